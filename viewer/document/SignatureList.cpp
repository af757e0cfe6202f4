#include "viewer/document/SignatureList.h"

#include <malloc.h>

#include <QString>
#include <algorithm>
#include <map>

#include <condition_variable>

#include "platform/MappedFile.h"
#include "platform/PostMessage.h"
#include "platform/SecureWipe.h"
#include "viewer/document/SignatureEvent.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureScan.h"
#include "viewer/document/SignedRange.h"

namespace {

std::u16string FromUtf8(const std::vector<char>& bytes) {
  // The buffer is NUL-terminated; the text ends at its first NUL.
  return QString::fromUtf8(bytes.data()).toStdU16String();
}

// SubFilter and /M: 7-bit texts whose getters count the terminating NUL.
std::u16string ReadAsciiText(FPDF_SIGNATURE sig,
                             unsigned long (*get)(FPDF_SIGNATURE, char*, unsigned long)) {
  const unsigned long length = get(sig, nullptr, 0);
  if (length == 0) return {};
  std::vector<char> buffer(length + 1, 0);  // one NUL more than asked for
  get(sig, buffer.data(), length);
  return FromUtf8(buffer);
}

std::u16string ReadReason(FPDF_SIGNATURE sig) {
  const unsigned long bytes = FPDFSignatureObj_GetReason(sig, nullptr, 0);
  if (bytes < 2) return {};
  // Room for every byte and a NUL character beyond them.
  std::vector<char16_t> buffer(bytes / 2 + 2, 0);
  FPDFSignatureObj_GetReason(sig, buffer.data(), bytes);
  return std::u16string(buffer.data());
}

std::vector<std::uint8_t> ReadContents(FPDF_SIGNATURE sig) {
  std::vector<std::uint8_t> contents(FPDFSignatureObj_GetContents(sig, nullptr, 0));
  if (!contents.empty()) FPDFSignatureObj_GetContents(sig, contents.data(), contents.size());
  return contents;
}

std::vector<int> ReadByteRange(FPDF_SIGNATURE sig) {
  std::vector<int> range(FPDFSignatureObj_GetByteRange(sig, nullptr, 0));
  if (!range.empty()) FPDFSignatureObj_GetByteRange(sig, range.data(), range.size());
  return range;
}

std::u16string LabelFor(int index) {
  return QStringLiteral("서명 %1").arg(index + 1).left(31).toStdU16String();
}

// Fills the request from the record and its joined signed bytes; every
// pointer borrows them.
VerifyRequest RequestFor(const SignatureRecord& record,
                         const std::vector<std::uint8_t>& signedBytes,
                         const std::u16string& language, void* owner) {
  VerifyRequest request{};
  const auto textOrNull = [](const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); };
  request.index = record.index;
  if (!signedBytes.empty()) {
    request.signedData = signedBytes.data();
    request.signedDataLength = static_cast<std::uint32_t>(signedBytes.size());
  }
  if (!record.contents.empty()) {
    request.contents = record.contents.data();
    request.contentsLength = static_cast<std::uint32_t>(record.contents.size());
  }
  request.subFilter = textOrNull(record.subFilter);
  request.reason = textOrNull(record.reason);
  request.signingTime = textOrNull(record.signingTime);
  request.language = language.c_str();
  request.parentWindow = owner;
  return request;
}

// Every worker of every list, counted so that a program or a test can wait
// for the ones it let go.
struct WorkerCount {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

WorkerCount& Workers() {
  static WorkerCount* const count = new WorkerCount;  // outlives every thread
  return *count;
}

void WorkerStarted() {
  const std::lock_guard<std::mutex> hold(Workers().mutex);
  ++Workers().running;
}

void WorkerEnded() {
  // A verification allocates as much as the signed bytes, and a read of the
  // field tree as the reader's answer, and each frees it all: the memory goes
  // back to the system instead of staying with the allocator.
  malloc_trim(0);
  WorkerCount& workers = Workers();
  {
    const std::lock_guard<std::mutex> hold(workers.mutex);
    --workers.running;
  }
  workers.ended.notify_all();
}

void VerifyForDialogThreadProc(std::shared_ptr<SignatureJob> job, std::size_t at);

// The signature value's parts the records keep: /Contents, and where the
// signed bytes lie when the range is sound.
void SetValue(SignatureRecord& record, std::vector<std::uint8_t> contents,
              const std::vector<int>& range, const SignedFile& file) {
  record.contents = std::move(contents);
  // Without a value the library answers for itself (no signature data).
  if (record.contents.empty()) return;
  record.rangeFault = signedrange::CheckRange(range, file.data.get(), file.size, record.contents);
  // Only a value with a sound range goes to the library. The record keeps
  // where its bytes lie, not a copy: fields sharing one signature, or a
  // thousand signatures of one file, hold no copies of the file.
  if (record.rangeFault == signedrange::RangeFault::None)
    record.signedParts = signedrange::PartsOf(range, file.size);
}

// The entries the engine counts, in its order: those /Fields lists itself.
std::vector<const SignatureField*> EngineEntries(const std::vector<SignatureField>& fields) {
  std::vector<const SignatureField*> listed;
  for (const SignatureField& field : fields) {
    if (field.listedAt >= 0) listed.push_back(&field);
  }
  std::stable_sort(
      listed.begin(), listed.end(),
      [](const SignatureField* a, const SignatureField* b) { return a->listedAt < b->listedAt; });
  return listed;
}

// The engine's signature at index i as a pending record without a name;
// its /ByteRange into *range (when given).
SignatureRecord EngineRecord(FPDF_SIGNATURE sig, int i, const SignedFile& file,
                             std::vector<int>* range = nullptr) {
  SignatureRecord record;
  record.index = i;
  record.subFilter = ReadAsciiText(sig, &FPDFSignatureObj_GetSubFilter);
  record.reason = ReadReason(sig);
  record.signingTime = ReadAsciiText(sig, &FPDFSignatureObj_GetTime);
  std::vector<int> byteRange = ReadByteRange(sig);
  SetValue(record, ReadContents(sig), byteRange, file);
  if (range != nullptr) *range = std::move(byteRange);
  return record;
}

// Every signature the engine counts, and their ranges into *ranges (when
// given; one for each record, in order): from whole (the engine's whole
// list, read by a copier) where given, else from doc. Each lookup in doc
// walks the whole of /Fields, so this serves only where the field tree
// could not be read or disagrees with the engine.
std::vector<SignatureRecord> EngineRecords(FPDF_DOCUMENT doc, int count, const SignedFile& file,
                                           std::vector<std::vector<int>>* ranges = nullptr,
                                           const EngineSignatureList* whole = nullptr) {
  std::vector<SignatureRecord> records;
  if (whole != nullptr) {
    for (const EngineSignatureValue& value : whole->values) {
      if (!value.present) continue;
      SignatureRecord record;
      record.index = value.index;
      record.subFilter = value.subFilter;
      record.reason = value.reason;
      record.signingTime = value.signingTime;
      SetValue(record, value.contents, value.byteRange, file);
      records.push_back(std::move(record));
      if (ranges != nullptr) ranges->push_back(value.byteRange);
    }
    return records;
  }
  records.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, i);
    if (sig == nullptr) continue;
    std::vector<int> range;
    records.push_back(EngineRecord(sig, i, file, &range));
    if (ranges != nullptr) ranges->push_back(std::move(range));
  }
  return records;
}

// The engine's value (contents, read with its /ByteRange) as the file holds
// it: the bytes of its gap where that is a hex string (the engine decrypts
// an encrypted file's /DocTimeStamp value, written in clear); else its own.
std::vector<std::uint8_t> ValueAsWritten(std::vector<std::uint8_t> contents,
                                         const std::vector<int>& range, const SignedFile& file) {
  if (contents.empty()) return contents;
  auto asWritten = signedrange::GapValue(range, file.data.get(), file.size);
  return asWritten ? std::move(*asWritten) : contents;
}

// The value the engine reads at signature index i, as the file holds it;
// nullopt where it has no signature there. From engine (the reader's engine
// read it) where given, else from doc.
std::optional<std::vector<std::uint8_t>> EngineValueAt(FPDF_DOCUMENT doc, int i,
                                                       const EngineSignatureList* engine,
                                                       const SignedFile& file) {
  if (engine != nullptr) {
    const auto it = std::lower_bound(
        engine->values.begin(), engine->values.end(), i,
        [](const EngineSignatureValue& value, int wanted) { return value.index < wanted; });
    if (it == engine->values.end() || it->index != i || !it->present) return std::nullopt;
    return ValueAsWritten(it->contents, it->byteRange, file);
  }
  FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, i);
  if (sig == nullptr) return std::nullopt;
  return ValueAsWritten(ReadContents(sig), ReadByteRange(sig), file);
}

// Whether the engine's signatures are those entries one for one, each with
// the same value (none where the value is a widget kid's). Only the entries
// that hold a value are looked up in the engine (one walk of /Fields each,
// done by the reader's engine where it answered): a form of many unsigned
// fields costs one pass, and an entry the engine alone sees a value in gets
// no valid state from it anyway.
bool EngineAgrees(FPDF_DOCUMENT doc, int engineCount,
                  const std::vector<const SignatureField*>& listed,
                  const EngineSignatureList* engine, const SignedFile& file) {
  if (listed.size() != static_cast<std::size_t>(engineCount)) return false;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const SignatureField& entry = *listed[i];
    if (!entry.isSignature || entry.contents.empty()) continue;
    // The engine reads a value only where the field itself holds it.
    const std::vector<std::uint8_t> engineContents =
        entry.valueOnKid ? std::vector<std::uint8_t>() : entry.contents;
    const auto value = EngineValueAt(doc, static_cast<int>(i), engine, file);
    if (!value || *value != engineContents) return false;
  }
  return true;
}

SignatureRecord FieldRecord(const SignatureField& field, const SignedFile& file) {
  SignatureRecord record;
  record.fieldName = field.name;
  record.claimedWidgets = field.widgets;
  record.subFilter = field.subFilter;
  record.reason = field.reason;
  record.signingTime = field.signingTime;
  SetValue(record, field.contents, field.byteRange, file);
  return record;
}

// Where the field tree could not be read: every signature the engine lists,
// then every signature value in the file's bytes (scanned, or found here
// when null) that none of them is (the same /ByteRange is the same
// signature), in file order. The engine lists only the fields /Fields names
// itself; the bytes hold those below them and those only a page holds too.
// A value is taken as the bytes hold it: the engine decrypts an encrypted
// file's /DocTimeStamp value. A field the engine lists without a value,
// whose value a widget kid holds, is that kid's signature: listed once.
// None has a name, and none a widget: the engine does not tell which widget
// shows a signature of its list, nor do the bytes alone. The engine's list
// comes from whole where given, else from doc where mayWalk, else (a form
// of unknown size and no copier's list) the bytes alone serve.
std::vector<SignatureRecord> FallbackRecords(FPDF_DOCUMENT doc, int engineCount,
                                             const SignedFile& file,
                                             const std::vector<SignatureField>* scanned,
                                             const EngineSignatureList* whole, bool mayWalk) {
  std::vector<SignatureField> found;
  if (scanned == nullptr) {
    found = ScanSignatureValues(file.data.get(), file.size, HasEncryptedStrings(doc));
    scanned = &found;
  }
  std::map<std::vector<int>, const SignatureField*> byRange;
  for (const SignatureField& value : *scanned) byRange.emplace(value.byteRange, &value);
  std::vector<std::vector<int>> engineRanges;
  std::vector<SignatureRecord> records;
  if (whole != nullptr || mayWalk)
    records = EngineRecords(doc, engineCount, file, &engineRanges, whole);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto asWritten = byRange.find(engineRanges[i]);
    if (asWritten != byRange.end())
      SetValue(records[i], asWritten->second->contents, engineRanges[i], file);
  }
  const std::set<std::vector<int>> ranges(engineRanges.begin(), engineRanges.end());
  std::size_t onKids = 0;
  for (const SignatureField& value : *scanned) {
    if (ranges.count(value.byteRange) != 0) continue;
    records.push_back(FieldRecord(value, file));
    if (value.valueOnKid) ++onKids;
  }
  // Each value a kid holds stands for one field the engine saw empty.
  for (auto it = records.begin(); onKids > 0 && it != records.end();) {
    if (it->contents.empty()) {
      it = records.erase(it);
      --onKids;
    } else {
      ++it;
    }
  }
  return records;
}

// Whether the records need more of the engine's list than the reader gave:
// none of it, or a tree that the reader's engine does not agree with.
bool NeedsWholeEngineList(const std::optional<std::vector<SignatureField>>& fields,
                          const std::optional<EngineSignatureList>& engine,
                          const platform::MappedFile& file) {
  if (!fields || !engine) return true;
  const SignedFile bytes = SignedFile::Borrowed(file.data(), file.size());
  return !EngineAgrees(nullptr, engine->count, EngineEntries(*fields), &*engine, bytes);
}

}  // namespace

struct FieldTreeRead::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  bool done = false;
  std::optional<std::vector<SignatureField>> fields;
  std::atomic<bool> stop{false};
  std::uint64_t fieldCount = 0;
  FieldReaderFault fault = FieldReaderFault::None;
  std::vector<SignatureField> scanned;
  std::optional<EngineSignatureList> engine;
};

FieldTreeRead::FieldTreeRead(std::shared_ptr<const platform::MappedFile> file,
                             const QByteArray& password, bool textsEncrypted)
    : m_shared(std::make_shared<Shared>()) {
  WorkerStarted();
  // Its own copy: the caller wipes its password at once.
  QByteArray copy(password.constData(), password.size());
  std::thread([shared = m_shared, file = std::move(file), copy, textsEncrypted]() mutable {
    std::uint64_t fieldCount = 0;
    FieldReaderFault fault = FieldReaderFault::None;
    std::optional<EngineSignatureList> engine;
    auto fields = ReadSignatureFields(file->data(), file->size(), copy, file.get(), &shared->stop,
                                      &fieldCount, &fault, &engine);
    // Where the reader's engine tells too little to make the records by
    // (no answer, no engine, or an engine that disagrees with the tree),
    // the engine's whole list comes from a copier of its own rather than
    // from the window's engine, which would walk the whole form.
    if (fault != FieldReaderFault::Stopped && NeedsWholeEngineList(fields, engine, *file)) {
      if (auto whole = ReadEngineSignaturesByCopier(file.get(), copy, &shared->stop))
        engine = std::move(whole);
    }
    securewipe::Wipe(copy);
    std::vector<SignatureField> scanned;
    if (!fields && fault != FieldReaderFault::Stopped)
      scanned = ScanSignatureValues(file->data(), file->size(), textsEncrypted);
    file.reset();  // the bytes may go before the count drops
    {
      const std::lock_guard<std::mutex> hold(shared->mutex);
      shared->fields = std::move(fields);
      shared->fieldCount = fieldCount;
      shared->fault = fault;
      shared->scanned = std::move(scanned);
      shared->engine = std::move(engine);
      shared->done = true;
    }
    shared->ended.notify_all();
    shared.reset();
    WorkerEnded();
  }).detach();
}

FieldTreeRead::~FieldTreeRead() { m_shared->stop = true; }

bool FieldTreeRead::Done() const {
  const std::lock_guard<std::mutex> hold(m_shared->mutex);
  return m_shared->done;
}

void FieldTreeRead::Wait() const {
  std::unique_lock<std::mutex> hold(m_shared->mutex);
  m_shared->ended.wait(hold, [&] { return m_shared->done; });
}

const std::optional<std::vector<SignatureField>>& FieldTreeRead::Fields() const {
  // Written once, before done was set under the mutex that Done took.
  return m_shared->fields;
}

std::uint64_t FieldTreeRead::FieldCount() const { return m_shared->fieldCount; }

FieldReaderFault FieldTreeRead::Fault() const { return m_shared->fault; }

const std::vector<SignatureField>& FieldTreeRead::ScannedValues() const {
  return m_shared->scanned;
}

const EngineSignatureList* FieldTreeRead::EngineSignatures() const {
  return m_shared->engine ? &*m_shared->engine : nullptr;
}

bool HasForm(FPDF_DOCUMENT doc) { return doc != nullptr && FPDF_GetFormType(doc) != FORMTYPE_NONE; }

bool HasEncryptedStrings(FPDF_DOCUMENT doc) {
  return doc != nullptr && FPDF_GetSecurityHandlerRevision(doc) != -1;
}

SignedFile SignedFile::Borrowed(const std::uint8_t* data, std::size_t size) {
  // Shares no ownership: the caller keeps the bytes.
  return {std::shared_ptr<const std::uint8_t>(std::shared_ptr<void>(), data), size};
}

CSignatureList::CSignatureList()
    : m_job(std::make_shared<SignatureJob>()), m_verifier(LibraryVerifier()) {}

CSignatureList::~CSignatureList() { Clear(); }

void CSignatureList::Clear() {
  {
    const std::lock_guard<std::mutex> hold(m_job->mutex);
    m_job->notify = nullptr;
    m_job->stop = true;
  }
  // The worker holds its own share of the job: it may finish later.
  if (m_worker.joinable()) m_worker.detach();
  m_job = std::make_shared<SignatureJob>();
  m_readerFault = FieldReaderFault::None;
}

bool CSignatureList::WaitForAllWorkers(std::chrono::milliseconds timeout) {
  WorkerCount& workers = Workers();
  std::unique_lock<std::mutex> hold(workers.mutex);
  return workers.ended.wait_for(hold, timeout, [&] { return workers.running == 0; });
}

bool CSignatureList::Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, SignedFile file,
                             const char16_t* language, const QByteArray& password) {
  if (!CollectRecords(doc, std::move(file), language)) return false;
  FieldReaderFault fault = FieldReaderFault::None;
  std::optional<EngineSignatureList> engine;
  const auto fields = ReadSignatureFields(m_job->file.data.get(), m_job->file.size, password,
                                          nullptr, nullptr, nullptr, &fault, &engine);
  AddFields(doc, fields ? &*fields : nullptr, fault, nullptr, engine ? &*engine : nullptr);
  if (empty()) return false;
  AttachWidgets(CollectSignatureWidgets(doc, form, ClaimedPlaces()));
  return true;
}

bool CSignatureList::Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, const std::uint8_t* fileData,
                             int fileSize, const char16_t* language) {
  const std::size_t size = fileSize > 0 ? static_cast<std::size_t>(fileSize) : 0;
  return Collect(doc, form, SignedFile::Borrowed(fileData, size), language);
}

bool CSignatureList::CollectRecords(FPDF_DOCUMENT doc, SignedFile file, const char16_t* language) {
  Clear();
  if (doc == nullptr || file.data == nullptr || file.size == 0) return false;
  SignatureJob& job = *m_job;
  job.file = std::move(file);
  job.language = language != nullptr && *language != 0 ? std::u16string(language) : u"ko";
  // The engine counts no signature without a form.
  return HasForm(doc);
}

void CSignatureList::AddFields(FPDF_DOCUMENT doc, const std::vector<SignatureField>* fields,
                               FieldReaderFault whyNone, const std::vector<SignatureField>* scanned,
                               const EngineSignatureList* engine, bool engineMayWalk) {
  SignatureJob& job = *m_job;
  if (job.running.load() || job.file.data == nullptr || doc == nullptr) return;
  const EngineSignatureList* whole = engine != nullptr && engine->whole ? engine : nullptr;
  // The reader's engine read only what the tree is compared by.
  if (fields == nullptr) engine = whole;
  // One walk of /Fields, which the reader's or a copier's engine made where
  // it answered; this engine walks only a form known to be small, else its
  // count stays unknown (-1).
  const int engineCount =
      engine != nullptr ? engine->count : (engineMayWalk ? FPDF_GetSignatureCount(doc) : -1);
  std::vector<SignatureRecord> records;
  const std::vector<const SignatureField*> listed =
      fields != nullptr ? EngineEntries(*fields) : std::vector<const SignatureField*>();
  m_readerFault = FieldReaderFault::None;
  if (fields == nullptr) {
    // The list says that it stands in for the field tree, and why.
    m_readerFault = whyNone != FieldReaderFault::None ? whyNone : FieldReaderFault::NotRun;
    records = FallbackRecords(doc, engineCount, job.file, scanned, whole, engineMayWalk);
  } else if (engineCount < 0 || EngineAgrees(doc, engineCount, listed, engine, job.file) ||
             (whole == nullptr && !engineMayWalk)) {
    // Where no engine's list can be had for a large form, the tree's own
    // reading stands for it.
    // The engine's signatures in its order, with their names; an entry that
    // is no signature of its own (a parent, a field listed again) is left
    // out.
    for (const SignatureField* entry : listed) {
      if (entry->isSignature) records.push_back(FieldRecord(*entry, job.file));
    }
  } else {
    records = EngineRecords(doc, engineCount, job.file, nullptr, whole);
  }
  // The engine sees only the fields /Fields lists; the others follow.
  if (fields != nullptr) {
    for (const SignatureField& field : *fields) {
      if (field.isSignature && field.listedAt < 0) records.push_back(FieldRecord(field, job.file));
    }
  }
  // Numbered and labelled in list order, as the user counts them.
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].index = static_cast<int>(i);
    records[i].label = LabelFor(static_cast<int>(i));
  }
  job.records = std::move(records);
}

std::set<AnnotKey> CSignatureList::ClaimedPlaces() const {
  std::set<AnnotKey> places;
  for (const SignatureRecord& record : m_job->records) {
    for (const WidgetPlace& place : record.claimedWidgets) places.insert({place.page, place.annot});
  }
  return places;
}

void CSignatureList::AttachWidgets(const std::vector<SignatureWidget>& widgets) {
  std::vector<std::vector<WidgetPlace>> claims;
  claims.reserve(m_job->records.size());
  for (const SignatureRecord& record : m_job->records) claims.push_back(record.claimedWidgets);
  std::vector<std::vector<WidgetPlace>> placed = PlaceWidgets(widgets, claims);
  for (std::size_t i = 0; i < m_job->records.size(); ++i) {
    SignatureRecord& record = m_job->records[i];
    record.widgets = std::move(placed[i]);
    record.page = record.widgets.empty() ? -1 : record.widgets.front().page;
    record.rect = record.widgets.empty() ? SignatureRect{} : record.widgets.front().rect;
  }
}

std::vector<std::uint8_t> CSignatureList::SignedBytes(std::size_t i) const {
  return signedrange::Join(m_job->records[i].signedParts, m_job->file.data.get());
}

int CSignatureList::PositionOf(int index) const {
  // Records are in the order of their index.
  const std::vector<SignatureRecord>& records = m_job->records;
  const auto it = std::lower_bound(
      records.begin(), records.end(), index,
      [](const SignatureRecord& record, int wanted) { return record.index < wanted; });
  if (it == records.end() || it->index != index) return -1;
  return static_cast<int>(it - records.begin());
}

bool CSignatureList::StartWorker(QObject* notify) {
  if (m_job->records.empty() || m_job->running.load()) return false;
  if (m_worker.joinable()) m_worker.join();  // an earlier worker that has ended
  m_job->notify = notify;
  m_job->verifier = m_verifier;
  m_job->stop = false;
  m_job->running = true;
  WorkerStarted();
  m_worker = std::thread(VerifyThreadProc, m_job);
  return true;
}

bool CSignatureList::VerifyInBackground(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= m_job->records.size()) return false;
  {
    const std::lock_guard<std::mutex> hold(m_job->mutex);
    if (m_job->notify == nullptr) return false;
  }
  WorkerStarted();
  std::thread(VerifyForDialogThreadProc, m_job, static_cast<std::size_t>(position)).detach();
  return true;
}

void CSignatureList::StopWorker() {
  m_job->stop = true;
  if (m_worker.joinable()) m_worker.join();
}

void CSignatureList::ShowDialog(int position, void* owner, const char16_t* language) const {
  if (position < 0 || static_cast<std::size_t>(position) >= m_job->records.size()) return;
  const auto at = static_cast<std::size_t>(position);
  const std::vector<std::uint8_t> signedBytes = SignedBytes(at);
  const std::u16string code = language != nullptr ? std::u16string(language) : std::u16string();
  ShowVerifyDialog(m_verifier, RequestFor(m_job->records[at], signedBytes, code, owner));
}

SignatureState CSignatureList::StateOf(std::size_t i) const {
  const std::lock_guard<std::mutex> hold(m_job->mutex);
  const SignatureRecord& record = m_job->records[i];
  return {record.result, record.pending, record.reasonText};
}

namespace {

void VerifyRecord(SignatureJob& job, SignatureRecord& record,
                  std::vector<std::uint8_t>& signedBytes) {
  std::u16string reason;
  int code = 1;
  if (record.rangeFault == signedrange::RangeFault::None) {
    // One signature's bytes at a time.
    signedrange::JoinInto(record.signedParts, job.file.data.get(), signedBytes);
    void* owner = nullptr;
    {
      const std::lock_guard<std::mutex> hold(job.mutex);
      owner = job.notify;
    }
    const VerifyRequest request = RequestFor(record, signedBytes, job.language, owner);
    code = VerifyWithReason(job.verifier, request, reason);
  } else {
    // A value unlike what its gap holds is one the viewer cannot reconcile
    // with the signed bytes: not checked, never found altered.
    if (record.rangeFault == signedrange::RangeFault::GapNotContents) code = -1;
    reason = signedrange::RangeFaultText(record.rangeFault, job.language);
  }
  const std::lock_guard<std::mutex> hold(job.mutex);
  record.result = code;
  record.pending = false;
  record.reasonText = code != 0 ? reason : std::u16string();
  // A worker that was let go, or is stopping, belongs to a document that is
  // closing: its results must not reach the window any more. Posting under
  // the mutex keeps the window's receiver alive meanwhile.
  if (job.notify != nullptr && !job.stop.load())
    sigevents::PostResult(job.notify, record.index, code);
}

void VerifyAll(SignatureJob& job) {
  // One buffer, as large as the largest signed part of the file, for every
  // signature in turn: a new (or grown) one each time would have the system
  // hand out and clear as many fresh pages as the file for every signature.
  std::size_t largest = 0;
  for (const SignatureRecord& record : job.records)
    largest = std::max(largest, signedrange::TotalLength(record.signedParts));
  std::vector<std::uint8_t> signedBytes;
  signedBytes.reserve(largest);
  for (SignatureRecord& record : job.records) {
    if (job.stop.load()) return;
    VerifyRecord(job, record, signedBytes);
  }
}

}  // namespace

unsigned VerifyThreadProc(std::shared_ptr<SignatureJob> job) {
  VerifyAll(*job);
  job->running = false;
  job.reset();  // the records and the file may go before the count drops
  WorkerEnded();
  return 0;
}

namespace {

void VerifyForDialogThreadProc(std::shared_ptr<SignatureJob> job, std::size_t at) {
  const SignatureRecord& record = job->records[at];
  std::vector<std::uint8_t> signedBytes;
  signedrange::JoinInto(record.signedParts, job->file.data.get(), signedBytes);
  void* owner = nullptr;
  {
    const std::lock_guard<std::mutex> hold(job->mutex);
    owner = job->notify;
  }
  // The result stays the library's (the dialog verifies once more and finds
  // what this one fetched); the record keeps the worker's.
  VerifyOnly(job->verifier, RequestFor(record, signedBytes, job->language, owner));
  {
    const std::lock_guard<std::mutex> hold(job->mutex);
    if (job->notify != nullptr) sigevents::PostVerified(job->notify, record.index);
  }
  job.reset();
  WorkerEnded();
}

}  // namespace
