// A document's bytes as qpdf reads them in place: the one reading the
// form-field reader and the page copier share, so that both see the same
// objects of a damaged file.
#pragma once

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <memory>
#include <string>

// qpdf's document of data (size bytes, with password). A damaged
// cross-reference is rebuilt by our own rebuild first (XrefRebuild.h): it
// is one pass that steps over the data of streams, where qpdf's reads every
// byte, and it finds the objects of object streams, which qpdf's never looks
// for. qpdf's own comes after it (an encrypted file, a file whose catalog
// the rebuild does not find), reading through fd (a descriptor of the file;
// -1: none) where there is one. Throws where none of them reads the file.
std::unique_ptr<QPDF> OpenInPlace(const unsigned char* data, std::size_t size, const char* password,
                                  int fd);

// qpdf's document of data followed by tail (a cross-reference of our own
// and what it names: XrefRebuild.h, PageExcerpt.h), read as they stand:
// throws where they do not read, rather than let qpdf rebuild the file's
// cross-reference in their place.
std::unique_ptr<QPDF> OpenWithTail(const unsigned char* data, std::size_t size, std::string tail,
                                   const char* password = nullptr);
