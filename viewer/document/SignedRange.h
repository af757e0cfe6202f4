// The bytes a signature covers, cut from the file by its /ByteRange, and the
// check that the range is the one shape a sound signature has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signedrange {

// One part of the signed bytes: where it lies in the file.
struct Part {
  std::size_t offset = 0;
  std::size_t length = 0;
  // Written out: the form-field reader includes this as C++17.
  bool operator==(const Part& other) const {
    return offset == other.offset && length == other.length;
  }
};

// The parts named by range, taken as pairs (offset, length) of unsigned
// 32-bit numbers, in order. A part that does not lie wholly inside the file
// is left out, as is a trailing odd number and any part that would make the
// parts together longer than the file.
std::vector<Part> PartsOf(const std::vector<int>& range, std::size_t fileSize);

// How many bytes the parts hold together.
std::size_t TotalLength(const std::vector<Part>& parts);

// The bytes of parts of file (which holds every part), joined in order.
std::vector<std::uint8_t> Join(const std::vector<Part>& parts, const std::uint8_t* file);
// The same into joined, replacing what it held (and keeping its storage).
void JoinInto(const std::vector<Part>& parts, const std::uint8_t* file,
              std::vector<std::uint8_t>& joined);

// The bytes of PartsOf(range, fileSize) joined.
std::vector<std::uint8_t> JoinParts(const std::vector<int>& range, const std::uint8_t* file,
                                    std::size_t fileSize);

// Why a /ByteRange cannot stand for its signature.
enum class RangeFault { None, NotTwoParts, Negative, NotFromStart, OutsideFile, GapNotContents };

// The signature value as it stands in the file: the bytes of the hex string
// that fills the gap of range exactly (angle brackets included), where
// range is [0 a b c] and b + c lies inside the file. Every signer writes it
// there in clear, after hashing, whatever a reader of the document's objects
// makes of it (an encrypted file's strings are decrypted by qpdf and the
// engine alike, except /Contents of a /Type /Sig dictionary). nullopt
// otherwise, with why into *fault (when given; None where there is a value).
std::optional<std::vector<std::uint8_t>> GapValue(const std::vector<int>& range,
                                                  const std::uint8_t* file, std::size_t fileSize,
                                                  RangeFault* fault = nullptr);

// None when range is [0 a b c] with the bytes a..b-1 being exactly the hex
// string of contents (angle brackets included) and b + c inside the file;
// otherwise why the range cannot stand for the signature.
RangeFault CheckRange(const std::vector<int>& range, const std::uint8_t* file, std::size_t fileSize,
                      const std::vector<std::uint8_t>& contents);

// The fault in words, in the language of that code ("ko", "en", "ja"; Korean
// for any other); empty for None.
std::u16string RangeFaultText(RangeFault fault, std::u16string_view language);

}  // namespace signedrange
