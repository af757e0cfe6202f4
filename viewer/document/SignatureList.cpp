#include "viewer/document/SignatureList.h"

#include <QString>
#include <algorithm>

#include "platform/PostMessage.h"
#include "viewer/document/SignatureEvent.h"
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

}  // namespace

CSignatureList::CSignatureList() : m_verifier(LibraryVerifier()) {}

CSignatureList::~CSignatureList() {
  Clear();
  m_language.clear();
}

void CSignatureList::Clear() {
  StopWorker();
  m_records.clear();
  m_notifyWnd = nullptr;
  m_fileData = nullptr;
  m_fileSize = 0;
}

bool CSignatureList::Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, const std::uint8_t* fileData,
                             int fileSize, const char16_t* language) {
  if (!CollectRecords(doc, fileData, fileSize, language)) return false;
  AttachWidgets(CollectSignatureWidgets(doc, form));
  return true;
}

bool CSignatureList::CollectRecords(FPDF_DOCUMENT doc, const std::uint8_t* fileData, int fileSize,
                                    const char16_t* language) {
  Clear();
  if (doc == nullptr || fileData == nullptr || fileSize <= 0) return false;
  m_fileData = fileData;
  m_fileSize = fileSize;
  m_language = language != nullptr && *language != 0 ? std::u16string(language) : u"ko";

  const int count = FPDF_GetSignatureCount(doc);
  if (count <= 0) return false;
  const auto size = static_cast<std::size_t>(fileSize);
  m_records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, i);
    if (sig == nullptr) continue;
    SignatureRecord record;
    record.index = i;
    record.label = LabelFor(i);
    record.subFilter = ReadAsciiText(sig, &FPDFSignatureObj_GetSubFilter);
    record.reason = ReadReason(sig);
    record.signingTime = ReadAsciiText(sig, &FPDFSignatureObj_GetTime);
    record.contents = ReadContents(sig);
    const std::vector<int> range = ReadByteRange(sig);
    // Without a value the library answers for itself (no signature data).
    if (!record.contents.empty())
      record.rangeProblem = signedrange::CheckRange(range, fileData, size, record.contents);
    // Only a value with a sound range goes to the library. The record keeps
    // where its bytes lie, not a copy: fields sharing one signature, or a
    // thousand signatures of one file, hold no copies of the file.
    if (!record.contents.empty() && record.rangeProblem.empty())
      record.signedParts = signedrange::PartsOf(range, size);
    m_records.push_back(std::move(record));
  }
  return !m_records.empty();
}

void CSignatureList::AttachWidgets(const std::vector<SignatureWidget>& widgets) {
  std::vector<bool> hasValue;
  hasValue.reserve(m_records.size());
  for (const SignatureRecord& record : m_records) hasValue.push_back(!record.contents.empty());
  const std::vector<int> match = MatchWidgets(widgets, hasValue);
  for (std::size_t i = 0; i < m_records.size(); ++i) {
    if (match[i] < 0) continue;
    m_records[i].page = widgets[static_cast<std::size_t>(match[i])].page;
    m_records[i].rect = widgets[static_cast<std::size_t>(match[i])].rect;
  }
}

std::vector<std::uint8_t> CSignatureList::SignedBytes(std::size_t i) const {
  return signedrange::Join(m_records[i].signedParts, m_fileData);
}

int CSignatureList::PositionOf(int index) const {
  // Records are in the order of their index.
  const auto it = std::lower_bound(
      m_records.begin(), m_records.end(), index,
      [](const SignatureRecord& record, int wanted) { return record.index < wanted; });
  if (it == m_records.end() || it->index != index) return -1;
  return static_cast<int>(it - m_records.begin());
}

bool CSignatureList::StartWorker(QObject* notify) {
  if (m_records.empty() || m_workerRunning.load()) return false;
  if (m_worker.joinable()) m_worker.join();  // an earlier worker that has ended
  m_notifyWnd = notify;
  m_stopRequested = false;
  m_workerRunning = true;
  m_worker = std::thread(VerifyThreadProc, this);
  return true;
}

void CSignatureList::StopWorker() {
  m_stopRequested = true;
  if (m_worker.joinable()) m_worker.join();
  m_workerRunning = false;
}

void CSignatureList::ShowDialog(int position, void* owner, const char16_t* language) const {
  if (position < 0 || static_cast<std::size_t>(position) >= m_records.size()) return;
  const auto at = static_cast<std::size_t>(position);
  const std::vector<std::uint8_t> signedBytes = SignedBytes(at);
  const std::u16string code = language != nullptr ? std::u16string(language) : std::u16string();
  ShowVerifyDialog(m_verifier, RequestFor(m_records[at], signedBytes, code, owner));
}

SignatureState CSignatureList::StateOf(std::size_t i) const {
  const std::lock_guard<std::mutex> hold(m_mutex);
  const SignatureRecord& record = m_records[i];
  return {record.result, record.pending, record.reasonText};
}

void CSignatureList::VerifyAll() {
  // One buffer, as large as the largest signed part of the file, for every
  // signature in turn: a new (or grown) one each time would have the system
  // hand out and clear as many fresh pages as the file for every signature.
  std::size_t largest = 0;
  for (const SignatureRecord& record : m_records)
    largest = std::max(largest, signedrange::TotalLength(record.signedParts));
  std::vector<std::uint8_t> signedBytes;
  signedBytes.reserve(largest);
  for (SignatureRecord& record : m_records) {
    if (m_stopRequested.load()) return;
    VerifyRecord(record, signedBytes);
  }
}

void CSignatureList::VerifyRecord(SignatureRecord& record, std::vector<std::uint8_t>& signedBytes) {
  std::u16string reason;
  int code = 1;
  if (record.rangeProblem.empty()) {
    // One signature's bytes at a time.
    signedrange::JoinInto(record.signedParts, m_fileData, signedBytes);
    const VerifyRequest request = RequestFor(record, signedBytes, m_language, m_notifyWnd);
    code = VerifyWithReason(m_verifier, request, reason);
  } else {
    reason = record.rangeProblem;
  }
  {
    const std::lock_guard<std::mutex> hold(m_mutex);
    record.result = code;
    record.pending = false;
    record.reasonText = code != 0 ? reason : std::u16string();
  }
  // A stopping worker belongs to a document that is closing: its results
  // must not reach the window any more.
  if (m_notifyWnd != nullptr && !m_stopRequested.load())
    sigevents::PostResult(m_notifyWnd, record.index, code);
}

unsigned VerifyThreadProc(CSignatureList* list) {
  list->VerifyAll();
  list->m_workerRunning = false;
  return 0;
}
