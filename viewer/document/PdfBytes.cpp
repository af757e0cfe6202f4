/*
 * Byte-level helpers for the reader declared alongside. They parse digit runs, match a filter
 * name, find an object header by walking back from its "obj", locate stream data, check a stream's
 * /Length against "endstream", inflate Flate data up to a cap, and write a cross-reference stream
 * tail. Each works on raw pointers with explicit bounds and gives nullopt where the bytes do not
 * have the expected shape.
 */
#include "viewer/document/PdfBytes.h"

#include <zlib.h>

#include <algorithm>

namespace pdfbytes {

std::optional<std::uint64_t> Unsigned(std::string_view digits) {
  // Capping at 19 digits keeps the largest value, 10^19 - 1, below 2^64, so the multiply-and-add
  // never overflows.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool IsName(std::string_view raw, std::string_view name) {
  if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']')
    raw = raw.substr(1, raw.size() - 2);
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && IsWhite(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  return raw == name;
}

std::optional<std::size_t> HeaderStart(const unsigned char* data, std::size_t at,
                                       Reference& found) {
  std::size_t i = at;
  // Walks i backwards from where it stands over at most `most` accepted bytes and returns how many
  // it passed.
  const auto skip = [&](auto accept, std::size_t most) {
    const std::size_t end = i;
    while (i > 0 && end - i < most && accept(data[i - 1])) --i;
    return end - i;
  };
  if (skip(IsWhite, 16) == 0) return std::nullopt;
  const std::size_t genEnd = i;
  // Allowing one digit more than the limit lets a run that is too long be seen and rejected, not
  // read in part.
  const std::size_t genDigits = skip(IsDigit, 6);
  if (genDigits == 0 || genDigits > 5) return std::nullopt;
  const std::size_t genBegin = i;
  if (skip(IsWhite, 16) == 0) return std::nullopt;
  const std::size_t numberEnd = i;
  const std::size_t numberDigits = skip(IsDigit, 11);
  if (numberDigits == 0 || numberDigits > 10) return std::nullopt;
  // The number must start the file or follow a blank or delimiter, so "x12 0 obj" is rejected.
  if (i > 0 && !IsWhite(data[i - 1]) && !IsDelimiter(data[i - 1])) return std::nullopt;
  const auto number = Unsigned({reinterpret_cast<const char*>(data + i), numberEnd - i});
  const auto gen = Unsigned({reinterpret_cast<const char*>(data + genBegin), genEnd - genBegin});
  if (!number || !gen || *number == 0 || *number > kMaxObjectNumber || *gen > kMaxGeneration)
    return std::nullopt;
  found = {*number, *gen};
  // For "12 0 obj" with at on the 'o', this returns the offset of the '1'.
  return i;
}

std::optional<std::size_t> StreamDataStart(Cursor& cursor, std::size_t size) {
  cursor.SkipSpace();
  if (!cursor.StartsWith("stream")) return std::nullopt;
  // 6 is the length of "stream"; an optional CR and then an optional LF are passed over next.
  std::size_t at = cursor.at() + 6;
  if (at < size && cursor.bytes()[at] == '\r') ++at;
  if (at < size && cursor.bytes()[at] == '\n') ++at;
  return at;
}

bool EndsAt(const unsigned char* data, std::size_t size, std::size_t at) {
  Cursor after(data, size, at);
  after.SkipSpace();
  return after.StartsWith("endstream");
}

std::optional<std::string> Decoded(const Dictionary& dict, const unsigned char* data,
                                   std::size_t length, std::size_t most) {
  const std::string_view filter = dict.Raw("/Filter");
  if (filter.empty()) {
    if (length > most) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data), length);
  }
  if (!IsName(filter, "/FlateDecode") || dict.Has("/DecodeParms")) return std::nullopt;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(length);
  int rc = Z_OK;
  // Flate output may be far larger than its input, so kMaxObjectStream bounds the output whatever
  // the caller asks.
  most = std::min(most, kMaxObjectStream);
  while (rc == Z_OK && out.size() < most) {
    const std::size_t had = out.size();
    // The output grows in 64 KiB steps and is trimmed to what inflate wrote.
    out.resize(std::min(most, had + (std::size_t{1} << 16)));
    z.next_out = reinterpret_cast<unsigned char*>(&out[had]);
    z.avail_out = static_cast<uInt>(out.size() - had);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends early: keep what it gave
  }
  inflateEnd(&z);
  return out;
}

std::string XrefStreamTail(std::uint64_t size, std::vector<Entry> entries, Reference root,
                           const std::string& objects) {
  // The stream takes the number after the last entry, which relies on entries being sorted, or 1
  // when there are none.
  const std::uint64_t self = entries.empty() ? 1 : entries.back().number + 1;
  // Its offset lies past the leading "\n" and the objects, since TailObjectsStart is size + 1.
  const std::uint64_t offset = TailObjectsStart(size) + objects.size();
  entries.push_back({static_cast<std::uint32_t>(self), 1, 0, offset, 0});

  std::string rows;
  rows.reserve(entries.size() * 13);
  std::string index;
  // /Index lists runs of consecutive numbers: entries 3, 4, 5, 9 and self 10 give "3 3 9 2 ".
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t run = i + 1;
    while (run < entries.size() && entries[run].number == entries[run - 1].number + 1) ++run;
    index += std::to_string(entries[i].number) + " " + std::to_string(run - i) + " ";
    i = run;
  }
  // Each row is 13 bytes to match /W [1 8 4]: the type, then field2 as 8 big-endian bytes, then
  // field3 as 4.
  for (const Entry& e : entries) {
    rows += static_cast<char>(e.type);
    for (int shift = 56; shift >= 0; shift -= 8)
      rows += static_cast<char>((e.field2 >> shift) & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8)
      rows += static_cast<char>((e.field3 >> shift) & 0xFF);
  }
  return "\n" + objects + std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " +
         std::to_string(self + 1) + " /Root " + std::to_string(root.number) + " " +
         std::to_string(root.generation) + " R /W [1 8 4] /Index [" + index + "] /Length " +
         std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(offset) + "\n%%EOF\n";
}

}  // namespace pdfbytes
