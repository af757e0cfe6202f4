// The bytes between the program and its form-field reader process
// (FieldReaderMain.cpp). The program writes the request to the reader's
// standard input: the password (as bytes: its length, then them) and the
// document's length (8 bytes); the document itself is the file open as the
// reader's descriptor 3 (the opened file, or a sealed memory file), which
// must hold at least that many bytes. The reader answers on its standard
// output first, as soon as it has opened the document, with the number of
// objects its cross-reference names (kObjectsTag, 8 bytes; once more for
// the engine's copy where it reads that instead), then with one record per
// field (kFieldTag, then the field's parts in the order FieldReaderMain.cpp
// writes them), then what the reader's own PDF engine counts as the
// document's signatures (kEngineTag: their count, 4 bytes, or all ones
// where the engine cannot open the document; then how many values follow,
// 4 bytes, and, where the engine counts as many as the reader lists, for
// each listed entry that holds a value its position among them, 4 bytes,
// whether the engine has a
// signature there, 1 byte, its /Contents and its /ByteRange as the engine
// reads them: 4 bytes of count and 8 bytes each), then the size of the whole
// form (kCountTag, 8 bytes: every field and kid, whatever its type) and
// kEndTag once every field is out; it
// exits 0 when it read the document, 1 when it could not, 2 when the
// request was malformed.
//
// Every number is little-endian; texts and byte strings are a length
// followed by their bytes. WireReader checks each length against what is
// left before it reads, so a short or garbled answer fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fieldwire {

constexpr char kObjectsTag = 'O';
constexpr char kFieldTag = 'F';
constexpr char kEngineTag = 'G';
constexpr char kCountTag = 'N';
constexpr char kEndTag = 'E';

enum ExitCode { kRead = 0, kUnreadable = 1, kBadRequest = 2 };

class WireWriter {
 public:
  explicit WireWriter(std::string& out) : m_out(out) {}

  void U8(std::uint8_t value) { m_out.push_back(static_cast<char>(value)); }
  void U32(std::uint32_t value) { Little(value, 4); }
  void I32(std::int32_t value) { Little(static_cast<std::uint32_t>(value), 4); }
  void U64(std::uint64_t value) { Little(value, 8); }
  void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
  void F64(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Little(bits, 8);
  }
  void Bytes(const void* data, std::size_t size) {
    U32(static_cast<std::uint32_t>(size));
    m_out.append(static_cast<const char*>(data), size);
  }
  void Text(const char* text) { Bytes(text, text != nullptr ? std::strlen(text) : 0); }

 private:
  void Little(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) m_out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }

  std::string& m_out;
};

// Reads from the front of a byte range. A read that would pass its end
// fails, leaves its output alone and makes every later read fail too.
class WireReader {
 public:
  WireReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

  bool U8(std::uint8_t& value) {
    std::uint64_t v = 0;
    if (!Little(1, v)) return false;
    value = static_cast<std::uint8_t>(v);
    return true;
  }
  bool U32(std::uint32_t& value) {
    std::uint64_t v = 0;
    if (!Little(4, v)) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  }
  bool I32(std::int32_t& value) {
    std::uint32_t v = 0;
    if (!U32(v)) return false;
    value = static_cast<std::int32_t>(v);
    return true;
  }
  bool U64(std::uint64_t& value) { return Little(8, value); }
  bool I64(std::int64_t& value) {
    std::uint64_t v = 0;
    if (!U64(v)) return false;
    value = static_cast<std::int64_t>(v);
    return true;
  }
  bool F64(double& value) {
    std::uint64_t bits = 0;
    if (!Little(8, bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // A length and that many bytes, borrowed from the range.
  bool Bytes(const std::uint8_t*& data, std::size_t& size) {
    std::uint32_t length = 0;
    if (!U32(length) || !Has(length)) return Fail();
    data = m_data;
    size = length;
    Skip(length);
    return true;
  }
  // Whether count items of itemSize bytes each can still follow: checked
  // before room is made for them.
  bool Has(std::size_t count, std::size_t itemSize = 1) const {
    return m_ok && (itemSize == 0 || count <= m_left / itemSize);
  }
  bool AtEnd() const { return m_ok && m_left == 0; }

 private:
  bool Little(int bytes, std::uint64_t& value) {
    if (!Has(static_cast<std::size_t>(bytes))) return Fail();
    value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(m_data[i]) << (8 * i);
    Skip(static_cast<std::size_t>(bytes));
    return true;
  }
  void Skip(std::size_t count) {
    m_data += count;
    m_left -= count;
  }
  bool Fail() {
    m_ok = false;
    return false;
  }

  const std::uint8_t* m_data;
  std::size_t m_left;
  bool m_ok = true;
};

}  // namespace fieldwire
