// ovidex-fieldreader: the form-field reader process. The program starts it
// beside itself for each document with a form and hands it the document (a
// descriptor it maps) and its password (FieldReaderWire.h); it answers with
// the document's signature fields. A file qpdf cannot read is read as the
// PDF engine's own copy of it, made here. qpdf, the engine's copy, the
// libraries they pull in and everything they build for a long document live
// and die with this process, never in the program's memory.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "pdfium_api.h"
#include "viewer/document/FieldReaderWire.h"
#include "viewer/document/FieldTreeModule.h"

namespace {

// Room for size bytes more in out, filled from fd; false at an early end.
bool ReadExactly(int fd, std::size_t size, std::string& out) {
  std::size_t done = out.size();
  out.resize(done + size);
  while (done < out.size()) {
    const ssize_t got = ::read(fd, &out[done], out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// An integer as wide as Integer, little-endian, read from fd.
template <typename Integer>
bool ReadInteger(int fd, Integer& value) {
  std::string bytes;
  if (!ReadExactly(fd, sizeof(Integer), bytes)) return false;
  fieldwire::WireReader in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if constexpr (sizeof(Integer) == 4) {
    return in.U32(value);
  } else {
    return in.U64(value);
  }
}

// The password and the document's length of the request; false when it is
// malformed or ends early.
bool ReadRequest(std::string& password, std::uint64_t& documentLength) {
  constexpr std::uint32_t kLongestPassword = 1 << 16;
  std::uint32_t passwordLength = 0;
  return ReadInteger(STDIN_FILENO, passwordLength) && passwordLength <= kLongestPassword &&
         ReadExactly(STDIN_FILENO, passwordLength, password) &&
         ReadInteger(STDIN_FILENO, documentLength);
}

// The document: length bytes of the file at descriptor kDocument, mapped
// read-only; null unless the file holds that many.
constexpr int kDocument = STDERR_FILENO + 1;
const unsigned char* MapDocument(std::uint64_t length) {
  struct stat st {};
  if (length == 0 || ::fstat(kDocument, &st) != 0 || !S_ISREG(st.st_mode) ||
      length > static_cast<std::uint64_t>(st.st_size))
    return nullptr;
  void* mapped =
      ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, kDocument, 0);
  ::close(kDocument);
  return mapped != MAP_FAILED ? static_cast<const unsigned char*>(mapped) : nullptr;
}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  std::string* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  static_cast<BufferWrite*>(record)->buffer->append(static_cast<const char*>(data), size);
  return 1;
}

// The PDF engine's own copy of the document, saved without its security,
// for a file the engine repairs where qpdf cannot; false when the engine
// cannot load or save it either.
bool EngineCopy(const unsigned char* data, std::size_t size, const char* password,
                std::string& copy) {
  FPDF_InitLibrary();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(data, size, password);
  if (doc == nullptr) return false;
  BufferWrite write;
  write.version = 1;
  write.WriteBlock = AppendToBuffer;
  write.buffer = &copy;
  copy.reserve(size);
  const bool saved = FPDF_SaveAsCopy(doc, &write, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY) != 0;
  FPDF_CloseDocument(doc);
  return saved;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The answer as it grows, and the size of the form, known once every field
// is out.
struct Answer {
  std::string bytes;
  std::size_t fieldCount = 0;
};

// Every field is out: the answer goes, and the process ends at once. The
// system takes back qpdf's objects for a long document far faster than
// qpdf would free them one by one.
[[noreturn]] void Finish(Answer& answer) {
  fieldwire::WireWriter out(answer.bytes);
  out.U8(fieldwire::kCountTag);
  out.U64(answer.fieldCount);
  out.U8(fieldwire::kEndTag);
  std::_Exit(WriteAll(STDOUT_FILENO, answer.bytes) ? fieldwire::kRead : fieldwire::kUnreadable);
}

void WriteField(void* context, const OvidexSigField* field) {
  if (field == nullptr) Finish(*static_cast<Answer*>(context));
  fieldwire::WireWriter out(static_cast<Answer*>(context)->bytes);
  out.U8(fieldwire::kFieldTag);
  out.U8(field->isSignature != 0 ? 1 : 0);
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
}

}  // namespace

int main() {
  // A reader whose program has ended has nobody left to answer.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::string password;
  std::uint64_t length = 0;
  const unsigned char* document = nullptr;
  try {
    if (!ReadRequest(password, length) || (document = MapDocument(length)) == nullptr)
      return fieldwire::kBadRequest;
  } catch (const std::exception&) {
    return fieldwire::kBadRequest;
  }
  const auto size = static_cast<std::size_t>(length);

  Answer answer;
  int read = ovidex_read_signature_fields(document, size, password.c_str(), &WriteField, &answer,
                                          &answer.fieldCount);
  // Here only when qpdf could not read the document (a read ends in
  // Finish): the engine's copy has its pages and fields as the viewer shows
  // them; its values' /ByteRange still name the bytes of the file as opened.
  std::string copy;
  try {
    if (read == 0 && EngineCopy(document, size, password.c_str(), copy)) {
      ::munmap(const_cast<unsigned char*>(document), size);
      read =
          ovidex_read_signature_fields(reinterpret_cast<const unsigned char*>(copy.data()),
                                       copy.size(), "", &WriteField, &answer, &answer.fieldCount);
    }
  } catch (const std::exception&) {
    read = 0;
  }
  explicit_bzero(&password[0], password.size());
  return read == 0 ? fieldwire::kUnreadable : fieldwire::kRead;
}
