#include "viewer/document/SignatureFields.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>

#include "platform/HelperProcess.h"
#include "platform/ProgramFolder.h"
#include "platform/SecureWipe.h"
#include "viewer/document/FieldReaderWire.h"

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

// One field record, its tag already read (FieldReaderMain.cpp writes it).
bool ReadField(WireReader& in, SignatureField& field) {
  std::uint8_t isSignature = 0;
  std::int32_t listedAt = -1;
  const std::uint8_t* contents = nullptr;
  std::size_t contentsSize = 0;
  std::uint32_t rangeCount = 0;
  if (!in.U8(isSignature) || !ReadText(in, field.name) || !in.I32(listedAt) ||
      !in.Bytes(contents, contentsSize) || !in.U32(rangeCount) || !in.Has(rangeCount, 8))
    return false;
  field.isSignature = isSignature != 0;
  field.listedAt = listedAt;
  field.contents.assign(contents, contents + contentsSize);
  field.byteRange.reserve(rangeCount);
  for (std::uint32_t i = 0; i < rangeCount; ++i) {
    std::int64_t value = 0;
    if (!in.I64(value)) return false;
    field.byteRange.push_back(ClampToInt(value));
  }
  return ReadText(in, field.subFilter) && ReadText(in, field.reason) &&
         ReadText(in, field.signingTime) && ReadWidgets(in, field.widgets);
}

// Runs the form-field reader process on the document; its answer when it
// read the document.
std::optional<std::string> RunFieldReader(const std::uint8_t* data, std::size_t size,
                                          const QByteArray& password) {
  const QString path = platform::PathBesideProgram(QStringLiteral(OVIDEX_FIELDREADER_FILE));
  // The password up to its first NUL, as the reader takes it.
  std::string header;
  fieldwire::WireWriter writer(header);
  writer.Bytes(password.constData(), std::strlen(password.constData()));
  writer.U64(size);
  const std::span<const std::uint8_t> headerBytes(
      reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  std::optional<platform::HelperAnswer> answer =
      path.isEmpty() ? std::nullopt : platform::RunHelper(path, {headerBytes, {data, size}});
  securewipe::Zero(header.data(), header.size());
  if (!answer) {
    // Without it signatures keep no names and draw no pictures; say why once.
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) qWarning("Ovidex: form-field reader not run: %s", qPrintable(path));
    return std::nullopt;
  }
  if (answer->exitCode != fieldwire::kRead) return std::nullopt;
  return std::move(answer->output);
}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  std::vector<std::uint8_t>* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  static_cast<BufferWrite*>(record)->buffer->insert(
      static_cast<BufferWrite*>(record)->buffer->end(), bytes, bytes + size);
  return 1;
}

}  // namespace

std::optional<std::vector<SignatureField>> DecodeSignatureFields(const std::string& answer,
                                                                 std::uint64_t* fieldCount) {
  WireReader in(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  std::vector<SignatureField> fields;
  std::uint8_t tag = 0;
  // A failed read leaves the tag as it was, which is no count's.
  while (in.U8(tag) && tag == fieldwire::kFieldTag) {
    fields.emplace_back();
    if (!ReadField(in, fields.back())) return std::nullopt;
  }
  std::uint64_t count = 0;
  if (tag != fieldwire::kCountTag || !in.U64(count) || !in.U8(tag) || tag != fieldwire::kEndTag ||
      !in.AtEnd())
    return std::nullopt;
  if (fieldCount != nullptr) *fieldCount = count;
  return fields;
}

std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size,
                                                               const QByteArray& password,
                                                               std::uint64_t* fieldCount) {
  if (data == nullptr || size == 0) return std::nullopt;
  const std::optional<std::string> answer = RunFieldReader(data, size, password);
  if (!answer) return std::nullopt;
  return DecodeSignatureFields(*answer, fieldCount);
}

std::optional<std::vector<SignatureField>> ReadSignatureFieldsOfEngineCopy(
    FPDF_DOCUMENT doc, std::uint64_t* fieldCount) {
  if (doc == nullptr) return std::nullopt;
  std::vector<std::uint8_t> copy;
  BufferWrite write;
  write.version = 1;
  write.WriteBlock = AppendToBuffer;
  write.buffer = &copy;
  if (!FPDF_SaveAsCopy(doc, &write, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY))
    return std::nullopt;
  return ReadSignatureFields(copy.data(), copy.size(), QByteArray(), fieldCount);
}
