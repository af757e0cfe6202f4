// The program's side of the opening that its document helpers (the
// form-field reader, the page copier) share (HelperRequest.h on theirs): the
// request with the password and the document's length, and the document as
// a descriptor the helper maps.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class MappedFile;
}

// The opening request: the password up to its first NUL, as the helpers
// take it, and the document's length. The caller wipes it once sent.
std::string HelperOpening(const QByteArray& password, std::size_t size);

// A memory file holding the bytes, sealed so that nobody changes or resizes
// it from here on; -1 when it cannot be made.
int SealedMemoryFile(const std::uint8_t* data, std::size_t size);

// A descriptor of the document for a helper: the opened file's own (file
// not null, its bytes still the file's) when viaFile, else a sealed memory
// file holding data; -1 when there is none.
int HelperDocumentDescriptor(const platform::MappedFile* file, const std::uint8_t* data,
                             std::size_t size, bool viaFile);
