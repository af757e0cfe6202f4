// A cross-reference for a file whose own is lost or wrong, rebuilt without
// copying the file. qpdf rebuilds a damaged table from the objects it finds
// at the top level of the file, but never looks inside object streams, so a
// file whose catalog, pages and fields lie in object streams stays unreadable
// to it once its startxref or its cross-reference stream is lost.
//
// The rebuild is one pass over the file: every "N G obj" header, the objects
// each object stream's header names (only object streams are decompressed;
// the data of every other stream whose length reads plainly is stepped over
// unread), the catalog the last cross-reference stream names, else the last
// object of /Type /Catalog. Its result is a cross-reference stream with its
// startxref, to be read after the file's own bytes (TailedInputSource), so
// that qpdf reads the document lazily as it reads an intact one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The bytes that, read after the size bytes at data, end them with a
// cross-reference stream naming every object found and the catalog, and
// the startxref that points at it. nullopt when no catalog is found, when
// the file is encrypted (its object streams cannot be read without its
// key), or when it names more objects than a document can hold.
std::optional<std::string> RebuiltXrefTail(const unsigned char* data, std::size_t size);

// Bytes [begin, end) of a file.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where the data of each stream at the top level of the file lies, in file
// order, found by the same pass as the rebuild: the data of a stream whose
// /Length reads plainly and is followed by "endstream", else up to the first
// "endstream" after it. Text inside them (a content stream, an attached
// file, metadata) is no object of the file.
std::vector<ByteSpan> StreamDataSpans(const unsigned char* data, std::size_t size);
