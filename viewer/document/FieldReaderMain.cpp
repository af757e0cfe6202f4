// ovidex-fieldreader: the form-field reader process. The program starts it
// beside itself for each document with a form and hands it the document and
// its password (FieldReaderWire.h); it answers with the document's
// signature fields. qpdf, the libraries it pulls in and everything it builds
// for a long document live and die with this process, never in the
// program's memory.
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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

// The password and the document of the request; false when it is
// malformed or ends early.
bool ReadRequest(std::string& password, std::string& document) {
  constexpr std::uint32_t kLongestPassword = 1 << 16;
  std::uint32_t passwordLength = 0;
  std::uint64_t documentLength = 0;
  if (!ReadInteger(STDIN_FILENO, passwordLength) || passwordLength > kLongestPassword ||
      !ReadExactly(STDIN_FILENO, passwordLength, password) ||
      !ReadInteger(STDIN_FILENO, documentLength) || documentLength > document.max_size())
    return false;
  // The whole document, read into as much memory as it needs and no more
  // (none left for it throws).
  return ReadExactly(STDIN_FILENO, static_cast<std::size_t>(documentLength), document);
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
  std::string password, document;
  try {
    if (!ReadRequest(password, document)) return fieldwire::kBadRequest;
  } catch (const std::exception&) {
    return fieldwire::kBadRequest;
  }

  Answer answer;
  const int read = ovidex_read_signature_fields(
      reinterpret_cast<const unsigned char*>(document.data()), document.size(), password.c_str(),
      &WriteField, &answer, &answer.fieldCount);
  // Here only when the document could not be read: a read ends in Finish.
  explicit_bzero(&password[0], password.size());
  return read == 0 ? fieldwire::kUnreadable : fieldwire::kRead;
}
