// ovidex-fieldreader: the form-field reader process. The program starts it
// beside itself for each document with a form and hands it the document and
// its password (FieldReaderWire.h); it answers with the document's
// signature fields. qpdf, the libraries it pulls in and everything it builds
// for a long document live and die with this process, never in the
// program's memory.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "viewer/document/FieldReaderWire.h"
#include "viewer/document/FieldTreeModule.h"

namespace {

bool ReadAll(int fd, std::string& out) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(chunk, static_cast<std::size_t>(got));
  }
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

// Every field is out: the answer goes, and the process ends at once. The
// system takes back qpdf's objects for a long document far faster than
// qpdf would free them one by one.
[[noreturn]] void Finish(std::string& answer) {
  answer.push_back(fieldwire::kEndTag);
  std::_Exit(WriteAll(STDOUT_FILENO, answer) ? fieldwire::kRead : fieldwire::kUnreadable);
}

void WriteField(void* context, const OvidexSigField* field) {
  if (field == nullptr) Finish(*static_cast<std::string*>(context));
  fieldwire::WireWriter out(*static_cast<std::string*>(context));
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
  std::string request;
  if (!ReadAll(STDIN_FILENO, request)) return fieldwire::kBadRequest;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.data());
  fieldwire::WireReader header(bytes, request.size());
  const std::uint8_t* secret = nullptr;
  std::size_t secretLength = 0;
  if (!header.Bytes(secret, secretLength)) return fieldwire::kBadRequest;
  std::string password(reinterpret_cast<const char*>(secret), secretLength);
  const auto secretAt = static_cast<std::size_t>(secret - bytes);
  explicit_bzero(&request[secretAt], secretLength);
  const std::size_t documentAt = secretAt + secretLength;

  std::string answer;
  const int read = ovidex_read_signature_fields(
      reinterpret_cast<const unsigned char*>(request.data()) + documentAt,
      request.size() - documentAt, password.c_str(), &WriteField, &answer);
  // Here only when the document could not be read: a read ends in Finish.
  explicit_bzero(&password[0], password.size());
  return read == 0 ? fieldwire::kUnreadable : fieldwire::kRead;
}
