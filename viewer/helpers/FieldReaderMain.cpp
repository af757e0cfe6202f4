// ovidex-fieldreader: the form-field reader process. The program starts it
// beside itself for each document with a form and hands it the document (a
// descriptor it maps) and its password (FieldReaderWire.h); it answers with
// the document's signature fields. A file qpdf cannot read is read in place
// through a cross-reference the reader rebuilds (XrefRebuild.h); only where
// that finds no catalog either does it fall back on the PDF engine's own
// copy of the file, made here. qpdf, the engine's copy, the
// libraries they pull in and everything they build for a long document live
// and die with this process, never in the program's memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/FieldReaderWire.h"
#include "viewer/helpers/HelperRequest.h"
#include "viewer/qpdfside/FieldTreeModule.h"

namespace {

using helperrequest::kDocument;
using helperrequest::WriteAll;

// A file of this process's own for the engine's copy of the document: an
// unnamed file in the temporary folder, so that the copy of a large
// document lies in the file cache rather than in memory; a memory file
// where the document is encrypted (the copy is not, and never goes to a
// disk) or the folder takes none. -1 when neither can be made.
int CopyFile(bool encrypted) {
  if (!encrypted) {
    const char* folder = std::getenv("TMPDIR");
    for (const char* dir : {folder, "/tmp"}) {
      if (dir == nullptr || *dir == '\0') continue;
      const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (fd >= 0) return fd;
    }
  }
  return ::memfd_create("ovidex-engine-copy", MFD_CLOEXEC);
}

// The engine's write record followed by the file it writes to.
struct FileWrite : FPDF_FILEWRITE {
  int fd = -1;
};

int AppendToFile(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  return WriteAll(static_cast<FileWrite*>(record)->fd, static_cast<const char*>(data), size) ? 1
                                                                                             : 0;
}

// A file's bytes mapped read-only, unmapped and closed when it goes.
class MappedCopy {
 public:
  explicit MappedCopy(int fd) : m_fd(fd) {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size <= 0) return;
    void* mapped =
        ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
    if (mapped == MAP_FAILED) return;
    m_data = static_cast<const unsigned char*>(mapped);
    m_size = static_cast<std::size_t>(st.st_size);
  }
  ~MappedCopy() {
    if (m_data != nullptr) ::munmap(const_cast<unsigned char*>(m_data), m_size);
    if (m_fd >= 0) ::close(m_fd);
  }
  MappedCopy(const MappedCopy&) = delete;
  MappedCopy& operator=(const MappedCopy&) = delete;
  const unsigned char* data() const { return m_data; }
  std::size_t size() const { return m_size; }

 private:
  int m_fd;
  const unsigned char* m_data = nullptr;
  std::size_t m_size = 0;
};

// The PDF engine's own copy of the document, saved without its security
// into a file of its own (CopyFile), for a file the engine repairs where
// qpdf cannot; -1 when the engine cannot load or save it either. The engine
// reads the document through its descriptor, so neither the document nor
// the copy is ever whole in this process's memory.
int EngineCopy(const char* password) {
  FPDF_InitLibrary();
  const std::string path = "/proc/self/fd/" + std::to_string(kDocument);
  FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), password);
  if (doc == nullptr) return -1;
  FileWrite write;
  write.version = 1;
  write.WriteBlock = AppendToFile;
  write.fd = CopyFile(FPDF_GetSecurityHandlerRevision(doc) != -1);
  const bool saved = write.fd >= 0 &&
                     FPDF_SaveAsCopy(doc, &write, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY) != 0;
  FPDF_CloseDocument(doc);
  if (!saved && write.fd >= 0) ::close(write.fd);
  return saved ? write.fd : -1;
}

// The answer as it grows, and the size of the form, known once every field
// is out. Its bytes go out a piece at a time, so that the answer for a form
// of many thousand fields is never whole in memory; sent says whether some
// went. listed: each entry of /Fields the engine counts as a signature, by
// its position there, and whether it holds a value.
struct Answer {
  std::string bytes;
  std::size_t fieldCount = 0;
  bool sent = false;
  std::vector<std::pair<int, bool>> listed;
  const char* password = "";
  int engineCount = -1;  // the engine's count of signatures; -1: it cannot open the document
};

// The document as the program's engine opens it; null where it cannot.
FPDF_DOCUMENT OpenWithEngine(const char* password) {
  FPDF_InitLibrary();
  const std::string path = "/proc/self/fd/" + std::to_string(kDocument);
  return FPDF_LoadDocument(path.c_str(), password);
}

// The engine's count of signatures, a walk of every entry of /Fields: made
// before qpdf reads the form, so that what the engine builds for it is free
// again by then (the process's peak is the larger of the two, not both).
int EngineSignatureCount(const char* password) {
  FPDF_DOCUMENT doc = OpenWithEngine(password);
  if (doc == nullptr) return -1;
  const int count = std::max(FPDF_GetSignatureCount(doc), 0);
  FPDF_CloseDocument(doc);
  return count;
}

// The engine's signatures as the program's engine reads them: its count,
// and the value at each listed entry that holds one (each lookup walks
// /Fields again; none for a form without values), so that the program asks
// its engine nothing that grows with the form.
void WriteEngineSignatures(Answer& answer) {
  fieldwire::WireWriter out(answer.bytes);
  out.U8(fieldwire::kEngineTag);
  // Values are looked up only where the program compares them: the engine
  // counts as many signatures as /Fields lists entries, some with a value.
  const bool lookUp = answer.engineCount == static_cast<int>(answer.listed.size()) &&
                      std::any_of(answer.listed.begin(), answer.listed.end(),
                                  [](const auto& entry) { return entry.second; });
  FPDF_DOCUMENT doc = lookUp ? OpenWithEngine(answer.password) : nullptr;
  if (answer.engineCount < 0 || (lookUp && doc == nullptr)) {
    out.U32(0xFFFFFFFFu);
    out.U32(0);
    return;
  }
  out.U32(static_cast<std::uint32_t>(answer.engineCount));
  if (!lookUp) {
    out.U32(0);
    return;
  }
  std::stable_sort(answer.listed.begin(), answer.listed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> valued;
  for (std::size_t i = 0; i < answer.listed.size(); ++i)
    if (answer.listed[i].second) valued.push_back(static_cast<int>(i));
  out.U32(static_cast<std::uint32_t>(valued.size()));
  for (int index : valued) {
    out.I32(index);
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, index);
    out.U8(sig != nullptr ? 1 : 0);
    std::vector<unsigned char> contents;
    std::vector<int> range;
    if (sig != nullptr) {
      contents.resize(FPDFSignatureObj_GetContents(sig, nullptr, 0));
      if (!contents.empty()) FPDFSignatureObj_GetContents(sig, contents.data(), contents.size());
      range.resize(static_cast<std::size_t>(FPDFSignatureObj_GetByteRange(sig, nullptr, 0)));
      if (!range.empty()) FPDFSignatureObj_GetByteRange(sig, range.data(), range.size());
    }
    out.Bytes(contents.data(), contents.size());
    out.U32(static_cast<std::uint32_t>(range.size()));
    for (int value : range) out.I64(value);
  }
  FPDF_CloseDocument(doc);
}

// Sends what the answer holds once it holds a piece's worth.
void SendPiece(Answer& answer) {
  constexpr std::size_t kPiece = 1 << 20;
  if (answer.bytes.size() < kPiece) return;
  if (!WriteAll(STDOUT_FILENO, answer.bytes.data(), answer.bytes.size()))
    std::_Exit(fieldwire::kUnreadable);
  answer.bytes.clear();
  answer.sent = true;
}

// Every field is out: the answer goes, and the process ends at once. The
// system takes back qpdf's objects for a long document far faster than
// qpdf would free them one by one.
[[noreturn]] void Finish(Answer& answer) {
  WriteEngineSignatures(answer);
  fieldwire::WireWriter out(answer.bytes);
  out.U8(fieldwire::kCountTag);
  out.U64(answer.fieldCount);
  out.U8(fieldwire::kEndTag);
  std::_Exit(WriteAll(STDOUT_FILENO, answer.bytes.data(), answer.bytes.size())
                 ? fieldwire::kRead
                 : fieldwire::kUnreadable);
}

void WriteField(void* context, const OvidexSigField* field) {
  Answer& answer = *static_cast<Answer*>(context);
  if (field == nullptr) Finish(answer);
  if (field->listedAt >= 0)
    answer.listed.emplace_back(field->listedAt,
                               field->isSignature != 0 && field->contentsLength > 0);
  fieldwire::WireWriter out(answer.bytes);
  out.U8(fieldwire::kFieldTag);
  out.U8(static_cast<std::uint8_t>((field->isSignature != 0 ? 1 : 0) |
                                   (field->valueOnKid != 0 ? 2 : 0) |
                                   (field->showsPassword != 0 ? 4 : 0)));
  out.Text(field->name);
  out.I32(field->listedAt);
  out.Bytes(field->contents, field->contentsLength);
  out.U32(static_cast<std::uint32_t>(field->byteRangeCount));
  for (std::size_t i = 0; i < field->byteRangeCount; ++i) out.I64(field->byteRange[i]);
  out.Text(field->subFilter);
  out.Text(field->reason);
  out.Text(field->signingTime);
  out.U32(static_cast<std::uint32_t>(field->widgetCount));
  for (std::size_t i = 0; i < field->widgetCount; ++i) {
    const OvidexWidgetPlace& place = field->widgets[i];
    out.I32(place.page);
    out.I32(place.annot);
    for (double corner : place.rect) out.F64(corner);
  }
  SendPiece(answer);
}

// The document's object count goes out at once, ahead of the fields: the
// program sets the reader's time by it (SignatureFields.cpp).
void WriteObjectCount(void*, std::size_t objects) {
  std::string record;
  fieldwire::WireWriter out(record);
  out.U8(fieldwire::kObjectsTag);
  out.U64(objects);
  WriteAll(STDOUT_FILENO, record.data(), record.size());
}

}  // namespace

int main() {
  std::string password;
  std::uint64_t length = 0;
  const unsigned char* document = helperrequest::Begin(password, length);
  if (document == nullptr) return fieldwire::kBadRequest;
  const auto size = static_cast<std::size_t>(length);

  Answer answer;
  answer.password = password.c_str();
  answer.engineCount = EngineSignatureCount(answer.password);
  int read = ovidex_read_signature_fields(document, size, password.c_str(), kDocument, &WriteField,
                                          &answer, &answer.fieldCount, &WriteObjectCount);
  // Here only when neither qpdf nor the reader's own rebuilt cross-reference
  // could read the document (a read ends in Finish). The fallback: the
  // engine's copy has its pages and fields as the viewer shows them; its
  // values' /ByteRange still name the bytes of the file as opened. The
  // engine keeps every stream it writes, so the copy costs about the file
  // in memory again.
  // A read that failed after part of its answer went out has no second go:
  // the program refuses an answer that is not whole.
  try {
    if (read == 0 && !answer.sent) {
      ::munmap(const_cast<unsigned char*>(document), size);
      const int engineCount = answer.engineCount;
      answer = Answer();
      answer.password = password.c_str();
      answer.engineCount = engineCount;
      const MappedCopy copy(EngineCopy(password.c_str()));
      if (copy.data() != nullptr)
        read = ovidex_read_signature_fields(copy.data(), copy.size(), "", -1, &WriteField, &answer,
                                            &answer.fieldCount, &WriteObjectCount);
    }
  } catch (const std::exception&) {
    read = 0;
  }
  explicit_bzero(&password[0], password.size());
  return read == 0 ? fieldwire::kUnreadable : fieldwire::kRead;
}
