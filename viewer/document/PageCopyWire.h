// The bytes between the program and its page copier process
// (PageCopierMain.cpp). The opening is the form-field reader's
// (HelperRequest.h): the password and the document's length on standard
// input, the document as descriptor 3. Then, as often as the program wants
// a page, a request: kPageTag, the page's index (4 bytes), 1 for paper or
// 0 for the screen (1 byte) and the number of pages the program's engine
// counts (4 bytes). Each is answered in turn on standard output: kPageTag,
// a length (4 bytes) and that many bytes, a PDF of that page alone with
// every annotation drawn into its content as it is shown for the purpose;
// or kRefusedTag and one byte of PageCopyRefusal. Asked kSignaturesTag
// alone, first (the program asks it of a copier of its own where the
// form-field reader gave no answer), it answers the engine's signatures:
// kSignaturesTag, a length (4 bytes) and that many bytes, the engine's count
// (4 bytes) and for each index in turn whether the engine has a signature
// there (1 byte), its /Contents, /ByteRange (a count, 4 bytes, then 8-byte
// numbers), SubFilter, /Reason (the engine's UTF-16LE) and /M; each text
// and value a length and its bytes. The copier exits 0 at the
// end of its input, 2 when the opening was malformed. Numbers are
// little-endian (FieldReaderWire.h writes and reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/document/FieldReaderWire.h"

namespace pagewire {

constexpr char kPageTag = 'P';
constexpr char kRefusedTag = 'X';
constexpr char kSignaturesTag = 'S';

enum PageCopyRefusal : std::uint8_t { kDocumentUnreadable = 1, kPageNotCopied = 2 };

// The most bytes an answer for a document of documentSize bytes may have.
// A copy holds its page's share of the file, its objects out of the
// compressed streams they came in and the looks drawn for its widgets:
// eight times the whole file, and 64 MiB for any file, is far beyond an
// honest copy; an answer said to be longer comes from a faulty copier.
inline std::size_t MostAnswerBytes(std::size_t documentSize) {
  constexpr std::size_t kFloor = std::size_t{64} << 20;
  constexpr std::size_t kWireMost = 5 + std::size_t{0xFFFFFFFFu};
  if (documentSize >= (kWireMost - kFloor) / 8) return kWireMost;
  return kFloor + 8 * documentSize;
}

// The size of the whole answer at the front of received, 0 while it has
// not all come yet; an answer of an unknown kind counts as whole at once
// (one byte), which its reader then refuses.
inline std::size_t AnswerSize(const std::string& received) {
  if (received.empty()) return 0;
  if (received[0] == kRefusedTag) return received.size() >= 2 ? 2 : 0;
  if (received[0] != kPageTag && received[0] != kSignaturesTag) return 1;
  std::uint32_t length = 0;
  fieldwire::WireReader in(reinterpret_cast<const std::uint8_t*>(received.data()) + 1,
                           received.size() - 1);
  if (!in.U32(length)) return 0;
  const std::size_t whole = 5 + static_cast<std::size_t>(length);
  return received.size() >= whole ? whole : 0;
}

}  // namespace pagewire
