#include "viewer/document/SignatureFields.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "platform/HelperProcess.h"
#include "platform/MappedFile.h"
#include "platform/ProgramFolder.h"
#include "platform/SecureWipe.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/FieldReaderWire.h"
#include "viewer/document/HelperDocument.h"
#include "viewer/document/PageCopyWire.h"

namespace {

using fieldwire::WireReader;

std::u16string FromUtf8(const std::uint8_t* text, std::size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(size))
      .toStdU16String();
}

int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Corners as stored may come the other way round.
SignatureRect Normalised(const double (&rect)[4]) {
  return {std::min(rect[0], rect[2]), std::max(rect[1], rect[3]), std::max(rect[0], rect[2]),
          std::min(rect[1], rect[3])};
}

bool ReadText(WireReader& in, std::u16string& text) {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!in.Bytes(bytes, size)) return false;
  text = FromUtf8(bytes, size);
  return true;
}

bool ReadWidgets(WireReader& in, std::vector<WidgetPlace>& widgets) {
  constexpr std::size_t kPlaceBytes = 4 + 4 + 4 * 8;
  std::uint32_t count = 0;
  if (!in.U32(count) || !in.Has(count, kPlaceBytes)) return false;
  widgets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t page = 0, annot = 0;
    double rect[4] = {0, 0, 0, 0};
    if (!in.I32(page) || !in.I32(annot)) return false;
    for (double& corner : rect) {
      if (!in.F64(corner)) return false;
    }
    widgets.push_back({page, annot, Normalised(rect)});
  }
  return true;
}

// A /ByteRange of count elements (their room already checked).
bool ReadByteRange(WireReader& in, std::uint32_t count, std::vector<int>& range) {
  range.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int64_t element = 0;
    if (!in.I64(element)) return false;
    range.push_back(ClampToInt(element));
  }
  return true;
}

// One field record, its tag already read (FieldReaderMain.cpp writes it).
bool ReadField(WireReader& in, SignatureField& field) {
  std::uint8_t isSignature = 0;  // and, in its second bit, valueOnKid; third, showsPassword
  std::int32_t listedAt = -1;
  const std::uint8_t* contents = nullptr;
  std::size_t contentsSize = 0;
  std::uint32_t rangeCount = 0;
  if (!in.U8(isSignature) || !ReadText(in, field.name) || !in.I32(listedAt) ||
      !in.Bytes(contents, contentsSize) || !in.U32(rangeCount) || !in.Has(rangeCount, 8))
    return false;
  field.isSignature = (isSignature & 1) != 0;
  field.valueOnKid = (isSignature & 2) != 0;
  field.showsPassword = (isSignature & 4) != 0;
  field.listedAt = listedAt;
  field.contents.assign(contents, contents + contentsSize);
  return ReadByteRange(in, rangeCount, field.byteRange) && ReadText(in, field.subFilter) &&
         ReadText(in, field.reason) && ReadText(in, field.signingTime) &&
         ReadWidgets(in, field.widgets);
}

// The engine's record (kEngineTag already read): nullopt in *engine where
// the reader's engine could not open the document. False when garbled.
bool ReadEngineSignatures(WireReader& in, std::optional<EngineSignatureList>& engine) {
  constexpr std::size_t kValueBytes = 4 + 1 + 4 + 4;
  std::uint32_t count = 0;
  std::uint32_t values = 0;
  if (!in.U32(count) || !in.U32(values) || !in.Has(values, kValueBytes)) return false;
  engine.reset();
  if (count > static_cast<std::uint32_t>(INT_MAX)) return values == 0;
  EngineSignatureList list;
  list.count = static_cast<int>(count);
  list.values.reserve(values);
  for (std::uint32_t i = 0; i < values; ++i) {
    EngineSignatureValue value;
    std::int32_t index = 0;
    std::uint8_t present = 0;
    const std::uint8_t* contents = nullptr;
    std::size_t contentsSize = 0;
    std::uint32_t rangeCount = 0;
    if (!in.I32(index) || !in.U8(present) || !in.Bytes(contents, contentsSize) ||
        !in.U32(rangeCount) || !in.Has(rangeCount, 8))
      return false;
    value.index = index;
    value.present = present != 0;
    value.contents.assign(contents, contents + contentsSize);
    if (!ReadByteRange(in, rangeCount, value.byteRange)) return false;
    list.values.push_back(std::move(value));
  }
  engine = std::move(list);
  return true;
}

// A text the engine fills as UTF-8 with its NUL: up to its first NUL.
bool ReadEngineText(WireReader& in, std::u16string& text) {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!in.Bytes(bytes, size)) return false;
  const auto* end = std::find(bytes, bytes + size, std::uint8_t{0});
  text = FromUtf8(bytes, static_cast<std::size_t>(end - bytes));
  return true;
}

// The engine's /Reason, UTF-16LE with its NUL: up to its first NUL.
bool ReadEngineReason(WireReader& in, std::u16string& text) {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (!in.Bytes(bytes, size)) return false;
  text.clear();
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return true;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Where the reader is and how long it may take: a fixed time (a test's),
// or zero for what FieldReaderBoundFor gives as the reader tells its work.
struct ReaderRun {
  QString program;
  std::chrono::milliseconds limit;
};

std::mutex g_setupMutex;
FieldReaderSetup g_setup;

ReaderRun ReaderRunFor() {
  const std::lock_guard<std::mutex> hold(g_setupMutex);
  return {g_setup.program.isEmpty()
              ? platform::PathBesideProgram(QStringLiteral(OVIDEX_FIELDREADER_FILE))
              : g_setup.program,
          g_setup.limit};
}

// The most objects the reader's leading records said its document names
// (the document's, then the engine's copy's); 0 before it said.
std::uint64_t ObjectsReported(WireReader& in) {
  std::uint64_t most = 0;
  for (;;) {
    WireReader ahead = in;
    std::uint8_t tag = 0;
    std::uint64_t objects = 0;
    if (!ahead.U8(tag) || tag != fieldwire::kObjectsTag || !ahead.U64(objects)) return most;
    most = std::max(most, objects);
    in = ahead;
  }
}

// The limits of a run on size bytes: the test's fixed time, or the bound
// that grows with the objects the reader says it has to read.
platform::HelperLimits LimitsOf(const ReaderRun& run, std::size_t size,
                                const std::atomic<bool>* stop, int document) {
  platform::HelperLimits limits{run.limit, stop, document};
  if (run.limit.count() > 0) return limits;
  const FieldReaderBound first = FieldReaderBoundFor(size, 0);
  limits.timeLimit = first.time;
  limits.cpuLimit = first.cpu;
  limits.rebound = [size](const std::string& output, std::chrono::milliseconds& time,
                          std::chrono::milliseconds& cpu) {
    WireReader in(reinterpret_cast<const std::uint8_t*>(output.data()), output.size());
    const FieldReaderBound bound = FieldReaderBoundFor(size, ObjectsReported(in));
    time = bound.time;
    cpu = bound.cpu;
  };
  return limits;
}

// Why a run gave no answer, as the list tells it.
FieldReaderFault FaultOf(platform::HelperFailure failure) {
  switch (failure) {
    case platform::HelperFailure::TimedOut:
      return FieldReaderFault::TimedOut;
    case platform::HelperFailure::Died:
      return FieldReaderFault::Crashed;
    case platform::HelperFailure::Stopped:
      return FieldReaderFault::Stopped;
    case platform::HelperFailure::None:
    case platform::HelperFailure::NotStarted:
    case platform::HelperFailure::TooLarge:  // the reader's run has no cap
      break;
  }
  return FieldReaderFault::NotRun;
}

// Why a run gave no answer, said once a process (the reader's absence) or
// each time (a reader ended for its time).
void TellNoAnswer(const ReaderRun& run, platform::HelperFailure failure) {
  if (failure == platform::HelperFailure::TimedOut) {
    qWarning("Ovidex: form-field reader ended at its time limit");
    return;
  }
  if (failure == platform::HelperFailure::Stopped) return;
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    qWarning("Ovidex: form-field reader not run: %s", qPrintable(run.program));
}

// Runs the form-field reader process on the document; its answer when it
// read the document, else why not in fault.
std::optional<std::string> RunFieldReader(const std::uint8_t* data, std::size_t size,
                                          const QByteArray& password,
                                          const platform::MappedFile* file,
                                          const std::atomic<bool>* stop, FieldReaderFault& fault) {
  const ReaderRun run = ReaderRunFor();
  // The document itself is the reader's descriptor 3.
  std::string request = HelperOpening(password, size);
  const std::span<const std::uint8_t> requestBytes(
      reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  std::optional<platform::HelperAnswer> answer;
  platform::HelperFailure failure = platform::HelperFailure::NotStarted;
  // The opened file's own descriptor first; a memory file holding the bytes
  // where there is none, or where a writer came while the reader read the
  // file (its answer may be of other bytes).
  const int fromFile = HelperDocumentDescriptor(file, data, size, true);
  for (const bool viaFile : {true, false}) {
    if (viaFile && fromFile < 0) continue;
    const Descriptor document(viaFile ? fromFile
                                      : HelperDocumentDescriptor(file, data, size, false));
    if (run.program.isEmpty() || document.get() < 0) break;
    answer = platform::RunHelper(run.program, {requestBytes},
                                 LimitsOf(run, size, stop, document.get()), &failure);
    if (!viaFile || !answer || !file->IsPrivateCopy()) break;
    answer.reset();
  }
  securewipe::Zero(request.data(), request.size());
  if (!answer) {
    TellNoAnswer(run, failure);
    fault = FaultOf(failure);
    return std::nullopt;
  }
  if (answer->exitCode != fieldwire::kRead) {
    fault = answer->exitCode == fieldwire::kUnreadable ? FieldReaderFault::Unreadable
                                                       : FieldReaderFault::Crashed;
    return std::nullopt;
  }
  fault = FieldReaderFault::None;
  return std::move(answer->output);
}

}  // namespace

std::optional<std::vector<SignatureField>> DecodeSignatureFields(
    const std::string& answer, std::uint64_t* fieldCount,
    std::optional<EngineSignatureList>* engine) {
  WireReader in(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  ObjectsReported(in);
  std::vector<SignatureField> fields;
  std::uint8_t tag = 0;
  // A failed read leaves the tag as it was, which is no count's.
  while (in.U8(tag) && tag == fieldwire::kFieldTag) {
    fields.emplace_back();
    if (!ReadField(in, fields.back())) return std::nullopt;
  }
  std::optional<EngineSignatureList> engineRead;
  if (tag == fieldwire::kEngineTag && (!ReadEngineSignatures(in, engineRead) || !in.U8(tag)))
    return std::nullopt;
  std::uint64_t count = 0;
  if (tag != fieldwire::kCountTag || !in.U64(count) || !in.U8(tag) || tag != fieldwire::kEndTag ||
      !in.AtEnd())
    return std::nullopt;
  if (fieldCount != nullptr) *fieldCount = count;
  if (engine != nullptr) *engine = std::move(engineRead);
  return fields;
}

std::optional<EngineSignatureList> DecodeCopierSignatures(const std::string& answer) {
  WireReader framed(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  std::uint8_t tag = 0;
  const std::uint8_t* payload = nullptr;
  std::size_t size = 0;
  if (!framed.U8(tag) || tag != static_cast<std::uint8_t>(pagewire::kSignaturesTag) ||
      !framed.Bytes(payload, size) || !framed.AtEnd())
    return std::nullopt;
  WireReader in(payload, size);
  std::uint32_t count = 0;
  // Each index takes a byte at least.
  if (!in.U32(count) || count > static_cast<std::uint32_t>(INT_MAX) || !in.Has(count))
    return std::nullopt;
  EngineSignatureList list;
  list.count = static_cast<int>(count);
  list.whole = true;
  list.values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    EngineSignatureValue value;
    value.index = static_cast<int>(i);
    std::uint8_t present = 0;
    if (!in.U8(present) || present > 1) return std::nullopt;
    value.present = present != 0;
    if (value.present) {
      const std::uint8_t* contents = nullptr;
      std::size_t contentsSize = 0;
      std::uint32_t rangeCount = 0;
      if (!in.Bytes(contents, contentsSize) || !in.U32(rangeCount) || !in.Has(rangeCount, 8) ||
          !ReadByteRange(in, rangeCount, value.byteRange) || !ReadEngineText(in, value.subFilter) ||
          !ReadEngineReason(in, value.reason) || !ReadEngineText(in, value.signingTime))
        return std::nullopt;
      value.contents.assign(contents, contents + contentsSize);
    }
    list.values.push_back(std::move(value));
  }
  if (!in.AtEnd()) return std::nullopt;
  return list;
}

std::optional<EngineSignatureList> ReadEngineSignaturesByCopier(const platform::MappedFile* file,
                                                                const QByteArray& password,
                                                                const std::atomic<bool>* stop) {
  const auto answer = CopierSignatureAnswer(file, password, stop);
  return answer ? DecodeCopierSignatures(*answer) : std::nullopt;
}

std::optional<std::vector<SignatureField>> ReadSignatureFields(
    const std::uint8_t* data, std::size_t size, const QByteArray& password,
    const platform::MappedFile* file, const std::atomic<bool>* stop, std::uint64_t* fieldCount,
    FieldReaderFault* fault, std::optional<EngineSignatureList>* engine) {
  FieldReaderFault why = FieldReaderFault::Unreadable;
  std::optional<std::vector<SignatureField>> fields;
  if (data != nullptr && size != 0) {
    if (const auto answer = RunFieldReader(data, size, password, file, stop, why)) {
      fields = DecodeSignatureFields(*answer, fieldCount, engine);
      if (!fields) why = FieldReaderFault::Garbled;
    }
  }
  if (fault != nullptr) *fault = why;
  return fields;
}

namespace {

// A reader built with the sanitizers does several times the work of one
// built for use: its bound grows with it, so that a busy machine running
// the sanitizers' tests does not end a reader that is working.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVIDEX_READER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(OVIDEX_READER_SANITIZED)
constexpr int kReaderWorkFactor = 4;
#else
constexpr int kReaderWorkFactor = 1;
#endif

}  // namespace

FieldReaderBound FieldReaderBoundFor(std::size_t size, std::uint64_t objects) {
  using std::chrono::milliseconds;
  constexpr milliseconds kFirst{10000 * kReaderWorkFactor}, kPerMiB{4000 * kReaderWorkFactor},
      kPerObjects{1000 * kReaderWorkFactor}, kMost{180000 * kReaderWorkFactor};
  constexpr std::uint64_t kObjectsPerStep = 5000;
  // Counted no further than the most needs, so nothing overflows.
  const auto mib = static_cast<std::int64_t>(std::min<std::size_t>(size >> 20, 1 << 10));
  const auto steps = static_cast<std::int64_t>(
      std::min<std::uint64_t>((objects + kObjectsPerStep - 1) / kObjectsPerStep, 1 << 10));
  const milliseconds cpu = std::min(kMost, kFirst + kPerMiB * mib + kPerObjects * steps);
  return {cpu, 2 * cpu};
}

void SetFieldReaderSetup(const FieldReaderSetup& setup) {
  const std::lock_guard<std::mutex> hold(g_setupMutex);
  g_setup = setup;
}
