// What the program's helper processes that read a document (the form-field
// reader, the page copier) share on their side of the wire: the opening
// request on standard input (the password as bytes: its length, then them;
// then the document's length, 8 bytes, little-endian) and the document
// itself, the file open as descriptor 3, mapped read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace helperrequest {

// The document's descriptor in the helper.
constexpr int kDocument = 3;

// Room for size bytes more in out, filled from fd; false at an early end.
bool ReadExactly(int fd, std::size_t size, std::string& out);

// An unsigned little-endian integer of bytes bytes (4 or 8) from fd.
bool ReadU32(int fd, std::uint32_t& value);
bool ReadU64(int fd, std::uint64_t& value);

// The password and the document's length of the opening request; false
// when it is malformed or ends early.
bool ReadOpening(std::string& password, std::uint64_t& documentLength);

// The document: length bytes of the file at kDocument, mapped read-only;
// null unless the file holds that many. The descriptor stays open.
const unsigned char* MapDocument(std::uint64_t length);

bool WriteAll(int fd, const char* bytes, std::size_t size);

// Whether fd has bytes to read (or its end) now, without waiting.
bool InputWaiting(int fd);

// The helper ends with the program that started it: nobody is left to
// answer.
void EndWithParent();

// What every such helper does first: ends with the program that started
// it, reads the opening and maps the document. The document, null when the
// opening was malformed or the document cannot be mapped.
const unsigned char* Begin(std::string& password, std::uint64_t& documentLength);

}  // namespace helperrequest
