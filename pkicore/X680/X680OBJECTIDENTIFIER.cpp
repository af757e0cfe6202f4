/*
 * Converts an OBJECT IDENTIFIER between its encoded contents in m_bstrValue and decimal text.
 * parseX680Object only checks the tag through the shared decoder. getOID splits the contents into
 * base-128 subidentifiers and prints them as blank-separated arcs into m_bstrOutput. setOID reads
 * arcs from any text with readArcs and encodes them back with encodeTag. The first two arcs share
 * one subidentifier, 40 times the first plus the second, so getOID splits that pair and setOID
 * joins it.
 */
#include "X680/X680OBJECTIDENTIFIER.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace {
const char kClassName[] = "X680OBJECTIDENTIFIER";
const char kFormatError[] = "ASN1 OID Format Error";
}  // namespace

int X680OBJECTIDENTIFIER::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, kClassName,
                           "TagType(%d) is not X680_TAG_OID");
}

BString& X680OBJECTIDENTIFIER::getOID() {
  m_nErrorCode = 0;
  m_bstrOutput.setString(nullptr);
  const auto* value = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  const int length = value == nullptr ? 0 : m_bstrValue.m_nLength;
  if (length == 0) {
    setError(__FILE__, __LINE__, kClassName, "getOID", "nOID", 2, kFormatError);
    m_nErrorCode = 2;
    return m_bstrOutput;
  }
  // At most 19 subidentifiers are kept; a twentieth makes used 0 below and fails with code 1
  // before the array could overflow.
  int subidentifiers[kMaxSubidentifiers];
  int count = 0;
  for (int offset = 0; offset < length; ++count) {
    // Each subidentifier has at most 4 octets; an unfinished last one fails too.
    const int used = count < kMaxSubidentifiers
                         ? GetHighTag(value + offset, length - offset, subidentifiers[count], false)
                         : 0;
    if (used == 0) {
      setError(__FILE__, __LINE__, kClassName, "getOID", "nOID", 1, kFormatError);
      m_nErrorCode = 1;
      return m_bstrOutput;
    }
    offset += used;
  }
  const int first = subidentifiers[0];
  // The first subidentifier holds two arcs: below 40 the first arc is 0, below 80 it is 1,
  // otherwise 2 with all the rest as the second arc, so 42 prints "1 2" and 100 prints "2 20".
  const int arc0 = first < 40 ? 0 : (first < 80 ? 1 : 2);
  // Every arc fits an int: blank, sign and ten digits each.
  char text[(kMaxSubidentifiers + 1) * 12];
  char* end = text + sizeof text;
  char* cursor = std::to_chars(text, end, arc0).ptr;
  *cursor++ = ' ';
  cursor = std::to_chars(cursor, end, first - 40 * arc0).ptr;
  // Subidentifiers after the first are printed as they are, one arc each.
  for (int i = 1; i < count; ++i) {
    *cursor++ = ' ';
    cursor = std::to_chars(cursor, end, subidentifiers[i]).ptr;
  }
  m_bstrOutput.assign(text, static_cast<int>(cursor - text));
  return m_bstrOutput;
}

namespace {

// Largest arc readArcs accepts; a running value above it fails the whole text at once.
constexpr std::uint32_t kMaxArc = 2147483647u;

// Reads the arcs of `text`; returns their count, or -1 when there are more
// than `capacity` or one is too large.
int readArcs(const BString& text, std::uint32_t* arcs, int capacity) {
  int count = 0;
  std::uint64_t value = 0;
  bool inNumber = false;
  // The terminating NUL ends the last number.
  for (std::int32_t i = 0; i <= text.m_nLength; ++i) {
    const char c = i < text.m_nLength ? text.m_pData[i] : '\0';
    if (c >= '0' && c <= '9') {
      // The value is at most kMaxArc before each multiply, so the 64-bit result cannot overflow;
      // leading zeros give the same arc, as "007" reads 7.
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > kMaxArc) return -1;
      inNumber = true;
      continue;
    }
    if (!inNumber) continue;
    // Reached only where a number ends, so separators of any kind or length, leading or trailing,
    // add no arc.
    if (count == capacity) return -1;
    arcs[count++] = static_cast<std::uint32_t>(value);
    value = 0;
    inNumber = false;
  }
  return count;
}

}  // namespace

int X680OBJECTIDENTIFIER::formatError(int line, const BString& text, int code) {
  BString message;
  message.printf("Value(%s) is not ASN1 OID Format", text.getString());
  setError(__FILE__, line, kClassName, "setOID", "nOID", code, message.getString());
  m_nErrorCode = code;
  return code;
}

int X680OBJECTIDENTIFIER::setOID(const char* text, int length) {
  BString copy;
  copy.assign(text, length);
  std::uint32_t arcs[kMaxSubidentifiers];
  const int count = readArcs(copy, arcs, kMaxSubidentifiers);
  // X.660: the first arc is 0, 1 or 2, and below 2 the second is under 40.
  const bool badFirstPair = count >= 2 && (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40));
  // Code 1 covers the -1 from readArcs and a bad first pair, and code 2 one arc or none.
  // m_bstrValue stays unchanged because the new contents are built in a local first.
  if (count < 0 || badFirstPair) return formatError(__LINE__, copy, 1);
  if (count < 2) return formatError(__LINE__, copy, 2);
  BString value;
  // Example "1.2.840": the pair gives 40 * 1 + 2 = 42, one octet, and 840 = 6 * 128 + 72 gives two
  // octets, so the contents are three octets.
  encodeTag(40 * arcs[0] + arcs[1], value, false);
  for (int i = 2; i < count; ++i) encodeTag(arcs[i], value, false);
  m_nErrorCode = 0;
  m_bstrValue = std::move(value);
  return 0;
}
