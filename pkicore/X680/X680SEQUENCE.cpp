/*
 * Splits a SEQUENCE value into its top-level elements and builds one from encoded components, both
 * through a table of ComponentInfo entries that index into m_bstrValue. Decoding runs
 * parseConstructed: the shared element decoder fills m_bstrValue, then ExtractComponentInfo walks
 * it with BerCursor, recording each element's offset and tag, and derives the lengths last from
 * consecutive offsets. getComponent copies one entry's bytes out. addComponent appends bytes and
 * an entry together. The table grows in steps of 20 entries into a new array that receives the
 * used entries.
 */
#include "X680/X680SEQUENCE.h"

#include <cstdint>
#include <new>
#include <utility>

#include "X680/BerCursor.h"

namespace {

const char kClassName[] = "X680SEQUENCE";

// The number of whole elements at the start of the value.
std::int64_t countElements(const unsigned char* value, std::size_t length) {
  std::int64_t count = 0;
  BerCursor in(value, length);
  while (in.remaining() > 0) {
    BerCursor::Element element;
    if (in.readElement(element) != BerCursor::Frame::Ok) break;
    ++count;
  }
  return count;
}

}  // namespace

X680SEQUENCE::X680SEQUENCE() : X680SEQUENCE(X680_TAG_SEQUENCE) {}

X680SEQUENCE::X680SEQUENCE(std::uint8_t universalTag)
    : X680OBJECT(universalTag), m_pComponentInfo(new (std::nothrow) ComponentInfo[kTableGrowth]) {
  if (!m_pComponentInfo) m_nComponentCapacity = 0;
}

X680SEQUENCE::~X680SEQUENCE() = default;

int X680SEQUENCE::parseX680Object(const BString& bsData) {
  return parseConstructed(bsData, __FILE__, __LINE__, kClassName,
                          "TagType(%d)is not X680_TAG_SEQUENCE");
}

int X680SEQUENCE::parseConstructed(const BString& bsData, const char* file, int line,
                                   const char* className, const char* wrongTagFormat) {
  m_nComponentCount = 0;  // no component of an earlier decoding survives
  const int result = parseTypedElement(bsData, file, line, className, wrongTagFormat);
  if (result != 0) return result;
  if (ExtractComponentInfo() != 0) {
    // Entries recorded before the failure are dropped as well, so no partial split is left.
    m_nComponentCount = 0;
    setError(file, line, className, "parseX680Object", "ExtractComponentInfo", 3,
             m_bstrErrorText.getString());
    return 3;
  }
  return 0;
}

int X680SEQUENCE::ExtractComponentInfo() {
  const char* method = "ExtractComponentInfo";
  m_nComponentCount = 0;
  const auto* value = reinterpret_cast<const unsigned char*>(m_bstrValue.m_pData);
  const std::int64_t valueLength = value == nullptr ? 0 : m_bstrValue.m_nLength;
  // The table is sized once for every element: grown 20 entries at a time
  // while splitting, a value of n elements would copy the table n / 20 times.
  if (ReserveComponentInfo(countElements(value, static_cast<std::size_t>(valueLength)) + 1) != 0) {
    setError(__FILE__, __LINE__, kClassName, method, "ReallocCompontntInfo", 2,
             m_bstrErrorText.getString());
    return 2;
  }
  // The reserve above holds one entry beyond the whole elements because this loop also records an
  // entry for a cut last element, which countElements stops before.
  BerCursor in(value, static_cast<std::size_t>(valueLength));
  while (in.remaining() > 0) {
    // The reserve can be clamped, so growth on demand is still checked for each entry.
    if (m_nComponentCount >= m_nComponentCapacity && ReallocCompontntInfo() != 0) {
      setError(__FILE__, __LINE__, kClassName, method, "ReallocCompontntInfo", 2,
               m_bstrErrorText.getString());
      return 2;
    }
    const std::size_t offset = in.offset();
    BerCursor::Element element;
    const BerCursor::Frame frame = in.readElement(element);
    if (frame == BerCursor::Frame::RefusedTag) {
      std::uint8_t tag = 0, tagging = 0, classBits = 0;
      int tagNo = 0;
      // Called again only so CheckASN1Member records its own error line for the refused
      // identifier; the outcome is already known from the frame.
      CheckASN1Member(element.identifier, tag, tagging, tagNo, classBits);  // records the line
      setError(__FILE__, __LINE__, kClassName, method, "checkASN1Member", 1,
               m_bstrErrorText.getString());
      return 1;
    }
    if (frame == BerCursor::Frame::BadHighTag) {
      int tagNo = 0;
      // Repeats the high tag read so GetHighTag records why it failed; the error is then reported
      // under X680OBJECT's names with code 3.
      GetHighTag(element.start, static_cast<std::int64_t>(in.remaining()), tagNo, true);
      setError(__FILE__, __LINE__, "X680OBJECT", "parseX680Object", "GetHighTag", 3,
               m_bstrErrorText.getString());
      return 3;
    }
    ComponentInfo& entry = m_pComponentInfo[m_nComponentCount++];
    entry.offset = static_cast<std::int32_t>(offset);
    entry.length = 0;
    // Universal tags are stored negated and other classes as they are: a universal INTEGER gives
    // -2, a context [3] gives 3.
    entry.tag = element.classBits() == 0 ? -static_cast<int>(element.tagNumber)
                                         : static_cast<int>(element.tagNumber);
    if (frame == BerCursor::Frame::Unterminated || frame == BerCursor::Frame::IndefinitePrimitive) {
      // Code 4 for a constructed element of a non-universal class, 5 otherwise; only an
      // unterminated search has failure lines to record, down to level 0.
      const int code = (element.classBits() != 0 && element.constructed()) ? 4 : 5;
      if (frame == BerCursor::Frame::Unterminated) recordSearchFailure(in.lastSearchFailure(), 0);
      setError(__FILE__, __LINE__, kClassName, method, "findIndefiniteLengEnd", code,
               m_bstrErrorText.getString());
      return code;
    }
    // The last component runs past the value: it is cut at the end and fails
    // when it is decoded itself.
    if (frame != BerCursor::Frame::Ok) break;
  }
  // Each length runs to the next offset and the last to the value's end, so a cut last element
  // gets the bytes left: offsets 0 and 5 in a 12-byte value give lengths 5 and 7.
  for (int i = 0; i < m_nComponentCount; ++i) {
    const std::int32_t next = i + 1 < m_nComponentCount ? m_pComponentInfo[i + 1].offset
                                                        : static_cast<std::int32_t>(valueLength);
    m_pComponentInfo[i].length = next - m_pComponentInfo[i].offset;
  }
  return 0;
}

BString& X680SEQUENCE::getComponent(int index) {
  m_nErrorCode = 0;
  m_bstrOutput.setString(nullptr);
  if (index < 0 || index >= m_nComponentCount) {
    BString message;
    message.printf("Component No(%d) <= index(%d) Error", m_nComponentCount, index);
    setError(__FILE__, __LINE__, kClassName, "getComponent", "index", 1, message.getString());
    m_nErrorCode = 1;
    return m_bstrOutput;
  }
  const ComponentInfo& entry = m_pComponentInfo[index];
  m_bstrOutput.assign(m_bstrValue.m_pData + entry.offset, entry.length);
  return m_bstrOutput;
}

int X680SEQUENCE::addComponent(const BString& encoded) {
  if (m_nComponentCount >= m_nComponentCapacity && ReallocCompontntInfo() != 0) {
    setError(__FILE__, __LINE__, kClassName, "addComponent", "ReallocCompontntInfo", 1,
             m_bstrErrorText.getString());
    return 1;
  }
  ComponentInfo& entry = m_pComponentInfo[m_nComponentCount];
  // The entry is filled before the append, but the count rises only after a successful append, so
  // a failed append leaves no entry counted.
  entry.offset = m_bstrValue.m_nLength;
  entry.length = encoded.m_nLength;
  entry.tag = -1;
  m_bstrValue.append(encoded);
  if (m_bstrValue.m_nStatus != BString::kStatusOk) {
    setError(__FILE__, __LINE__, kClassName, "addComponent", "m_bstrValue", 1,
             "Memory Allocation Error");
    return 1;
  }
  ++m_nComponentCount;
  return 0;
}

int X680SEQUENCE::ReallocCompontntInfo() { return growComponentInfo(kTableGrowth); }

int X680SEQUENCE::ReserveComponentInfo(std::int64_t count) {
  if (count <= m_nComponentCapacity) return 0;
  // Clamped so that the capacity plus the rounded growth stays within int32.
  if (count > INT32_MAX - kTableGrowth) count = INT32_MAX - kTableGrowth;
  const std::int64_t missing = count - m_nComponentCapacity;
  // Rounded up to whole steps: with capacity 20 and count 45, 25 entries are missing, so the table
  // grows by 40 to 60.
  return growComponentInfo(
      static_cast<int>((missing + kTableGrowth - 1) / kTableGrowth * kTableGrowth));
}

int X680SEQUENCE::growComponentInfo(int entries) {
  const int capacity = m_nComponentCapacity + entries;
  // The new array replaces the old one only once it exists, so on failure the table and capacity
  // are unchanged; only the m_nComponentCount used entries are copied.
  std::unique_ptr<ComponentInfo[]> grown(new (std::nothrow) ComponentInfo[capacity]);
  if (!grown) {
    setError(__FILE__, __LINE__, kClassName, "ReallocCompontntInfo", "pComponentInfo", 1,
             "Memory Allocation Error");
    return 1;
  }
  for (int i = 0; i < m_nComponentCount; ++i) grown[i] = m_pComponentInfo[i];
  m_pComponentInfo = std::move(grown);
  m_nComponentCapacity = capacity;
  return 0;
}
