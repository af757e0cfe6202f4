#include "viewer/qpdfside/QpdfInPlace.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "viewer/document/XrefRebuild.h"
#include "viewer/qpdfside/TailedInputSource.h"

namespace {

// qpdf's document of data, read as it stands, through its own
// cross-reference; throws where that is damaged.
std::unique_ptr<QPDF> OpenAsItStands(const unsigned char* data, std::size_t size,
                                     const char* password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(false);
  pdf->processMemoryFile("document", reinterpret_cast<const char*>(data), size, password);
  pdf->setAttemptRecovery(true);
  return pdf;
}

// qpdf's document of data read through the cross-reference our rebuild
// finds (XrefRebuild.h), object streams included; null where the rebuild
// finds none or qpdf cannot read the file through it.
std::unique_ptr<QPDF> OpenRebuilt(const unsigned char* data, std::size_t size,
                                  const char* password) {
  std::optional<std::string> tail = RebuiltXrefTail(data, size);
  if (!tail) return nullptr;
  try {
    return OpenWithTail(data, size, std::move(*tail), password);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// qpdf's document of data with the cross-reference qpdf rebuilds from the
// objects at the top level of the file. Where there is a descriptor of the
// file it reads that: the rebuild reads every byte of the file, and read
// through a descriptor they stay in the file cache instead of this
// process's memory.
std::unique_ptr<QPDF> OpenRecovered(const unsigned char* data, std::size_t size,
                                    const char* password, int fd) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  const int own = fd >= 0 ? ::dup(fd) : -1;
  FILE* file = own >= 0 ? ::fdopen(own, "rb") : nullptr;
  if (file != nullptr) {
    pdf->processFile("document", file, true, password);
  } else {
    if (own >= 0) ::close(own);
    pdf->processMemoryFile("document", reinterpret_cast<const char*>(data), size, password);
  }
  return pdf;
}

}  // namespace

std::unique_ptr<QPDF> OpenWithTail(const unsigned char* data, std::size_t size, std::string tail,
                                   const char* password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->setAttemptRecovery(false);
  pdf->processInputSource(
      std::make_shared<TailedInputSource>("document", data, size, std::move(tail)), password);
  return pdf;
}

std::unique_ptr<QPDF> OpenInPlace(const unsigned char* data, std::size_t size, const char* password,
                                  int fd) {
  try {
    return OpenAsItStands(data, size, password);
  } catch (const std::exception&) {
  }
  if (auto rebuilt = OpenRebuilt(data, size, password)) return rebuilt;
  return OpenRecovered(data, size, password, fd);
}
