/*
 * Builds what a document helper gets at opening: a request holding the password and the document's
 * length, and the document as a descriptor, either the opened file's own or a sealed memory file
 * holding the bytes.
 */
#include "viewer/document/HelperDocument.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/MappedFile.h"
#include "viewer/document/FieldReaderWire.h"

std::string HelperOpening(const QByteArray& password, std::size_t size) {
  std::string request;
  fieldwire::WireWriter writer(request);
  // The password ends at its first NUL, so "ab\0c" goes out as "ab" with length 2; a null array
  // sends no bytes.
  writer.Bytes(password.constData(),
               password.constData() != nullptr ? std::strlen(password.constData()) : 0);
  writer.U64(size);
  return request;
}

int SealedMemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("ovidex-document", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < size;) {
    // write may take fewer bytes than asked, so this loops; EINTR retries, and a zero or failed
    // write gives -1.
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int HelperDocumentDescriptor(const platform::MappedFile* file, const std::uint8_t* data,
                             std::size_t size, bool viaFile) {
  if (viaFile) return file != nullptr ? file->ReopenFile() : -1;
  return data != nullptr && size != 0 ? SealedMemoryFile(data, size) : -1;
}
