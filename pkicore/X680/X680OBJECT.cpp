/*
 * Decodes and encodes one BER element as a tag description plus its raw contents octets, and
 * records each failure as an error line wrapped around the inner ones. parseX680Object reads the
 * first identifier octet with CheckASN1Member, frames the whole element with a BerCursor and, for
 * an explicit tag, repeats both steps on the element inside. The results go into m_ucPrimitiveTag,
 * m_ucTaggedType, m_nOptionTagNo, m_ucClass, m_ucConstructed and m_bstrValue, and makeX680Object
 * builds the encoding back from those same fields. Typed subclasses decode through
 * parseTypedElement, which adds the check that the universal tag is their own. When an
 * indefinite-length search fails, the failure the cursor recorded is replayed into the error text,
 * innermost line first, each enclosing level wrapping it.
 */
#include "X680/X680OBJECT.h"

#include <cstring>

#include "X680/BerCursor.h"
#include "X680/ErrorText.h"

namespace {

const char kClassName[] = "X680OBJECT";
const char kLengthError[] = "ASN1 Format(Length) Error";
const char kNoEndFound[] = "Error at finding Indefinitive Length End(0x00 0x00)";
const char kSearchMethod[] = "findIndefiniteLengEnd";

}  // namespace

// m_ucOwnTag keeps the class's own universal tag, because decoding overwrites m_ucPrimitiveTag
// with the decoded tag and must be able to restore it.
X680OBJECT::X680OBJECT(std::uint8_t primitiveTag)
    : m_ucPrimitiveTag(primitiveTag), m_ucOwnTag(primitiveTag) {}

X680OBJECT::~X680OBJECT() = default;

// Forwards to the (data, length) overload, which subclasses such as X680IA5STRING override, so
// their checks apply to this overload too.
int X680OBJECT::setValue(const BString& value) { return setValue(value.m_pData, value.m_nLength); }

int X680OBJECT::setValue(const char* data, int length) {
  m_bstrValue.assign(data, length);
  return 0;
}

// A null text is set as length 0; otherwise the length stops at the first zero octet, so data with
// embedded zero octets needs the (data, length) overload.
int X680OBJECT::setValue(const char* text) {
  return setValue(text, text == nullptr ? 0 : static_cast<int>(std::strlen(text)));
}

BString& X680OBJECT::getValue() { return m_bstrValue; }

void X680OBJECT::setError(const char* file, int line, const char* className, const char* methodName,
                          const char* memberName, int code, const char* message) {
  recordErrorLine(m_bstrErrorText, file, line, className, methodName, memberName, code, message);
}

// classBits receives the top three bits, class and constructed bit together (0xA0 for a
// constructed context tag), and makeX680Object ORs them back unchanged. A universal identifier
// sets tag to its low five bits and tagging to none, leaves tagNo alone, and returns 1 with an
// error line for a number BerCursor refuses. Otherwise number 31 marks a high tag whose number
// follows, and any other number is explicit when constructed, implicit when primitive; tag is left
// unchanged in both cases.
int X680OBJECT::CheckASN1Member(std::uint8_t octet, std::uint8_t& tag, std::uint8_t& tagging,
                                int& tagNo, std::uint8_t& classBits) {
  classBits = octet & 0xE0;
  const std::uint8_t number = octet & 0x1F;
  if (octet < 0x40) {
    tagging = X680_TAGGING_NONE;
    if (BerCursor::isRefusedUniversalTag(octet)) {
      BString message;
      message.printf("Tag(%d) is not  ASN1 Member", number);
      setError(__FILE__, __LINE__, kClassName, "CheckASN1Member", "tag", 1, message.getString());
      return 1;
    }
    tag = number;
    return 0;
  }
  if (number == 31) {
    tagging = X680_TAGGING_HIGHTAG;
  } else {
    tagging = (octet & X680_CONSTRUCTED) ? X680_TAGGING_EXPLICIT : X680_TAGGING_IMPLICIT;
    tagNo = number;
  }
  return 0;
}

// Returns the octets consumed (the skipped identifier included) with the number in tagNo, or 0
// with an error line. With skipFirst at most three octets follow the identifier, the limit
// BerCursor uses, so it can replay a BadHighTag to record the reason. Example: 9F 81 00 gives (1
// << 7) | 0 = 128 and returns 3.
int X680OBJECT::GetHighTag(const unsigned char* data, std::int64_t available, int& tagNo,
                           bool skipFirst) {
  m_nErrorCode = 0;
  tagNo = 0;
  if (data == nullptr || available < (skipFirst ? 1 : 0)) available = 0;
  BerCursor in(data, static_cast<std::size_t>(available));
  const int first = skipFirst ? 1 : 0;
  if (skipFirst && !in.skip(1)) {
    setError(__FILE__, __LINE__, kClassName, "GetHighTag", "nTagValue", 0, kLengthError);
    return 0;
  }
  std::uint32_t value = 0;
  switch (in.readBase128(4 - first, value)) {
    case BerCursor::Number::Ok:
      tagNo = static_cast<int>(value);
      return static_cast<int>(in.offset());
    case BerCursor::Number::TooLong:
      setError(__FILE__, __LINE__, kClassName, "GetHighTag", "nTagValue", 0, "Too Long(>4)");
      return 0;
    case BerCursor::Number::Truncated:
      break;
  }
  setError(__FILE__, __LINE__, kClassName, "GetHighTag", "nTagValue", 0, kLengthError);
  return 0;
}

// Stores in `end` the offset of the 00 00 octets from `data` and returns 0; on failure `end` is
// left as it was and the code from recordSearchFailure (1 to 5) is returned.
int X680OBJECT::findIndefiniteLengEnd(const unsigned char* data, std::int64_t available, int& end) {
  if (data == nullptr || available < 0) available = 0;
  BerCursor in(data, static_cast<std::size_t>(available));
  std::size_t length = 0;
  BerCursor::Element failed;
  BerCursor::Frame failure = BerCursor::Frame::Ok;
  if (in.findEndOfContents(length, failed, failure) != BerCursor::Search::Found)
    return recordSearchFailure(in.lastSearchFailure(), 0);
  end = static_cast<int>(length);
  return 0;
}

// Builds the error text from the innermost failure outward: one line from recordInnermostFailure,
// then one line per enclosing search down to `depth`, each wrapping the text so far, and returns
// the last code. Example: a context-class indefinite element whose own search at depth 1 runs out
// of bytes gives failure.depth 1 with bit 0 set, so 5 is recorded and then 3 is returned.
int X680OBJECT::recordSearchFailure(const BerCursor::SearchFailure& failure, int depth) {
  int code = recordInnermostFailure(failure);
  // Each enclosing search failed at an unterminated element; only one that is
  // not of the universal class says 3.
  for (int level = failure.depth - 1; level >= depth; --level) {
    code = ((failure.nonUniversal >> level) & 1u) != 0 ? 3 : 4;
    setError(__FILE__, __LINE__, kClassName, kSearchMethod, "Value Length", code,
             m_bstrErrorText.getString());
  }
  return code;
}

// TooDeep and NoEnd both give 5. For a failed element, RefusedTag and BadHighTag re-run
// CheckASN1Member or GetHighTag on the recorded octets only to get their lines into the text, then
// wrap them with 1 or 2.
int X680OBJECT::recordInnermostFailure(const BerCursor::SearchFailure& failure) {
  const char* method = kSearchMethod;
  switch (failure.search) {
    case BerCursor::Search::TooDeep:
      setError(__FILE__, __LINE__, kClassName, method, "Value Length", 5,
               "Indefinite Length Nesting Too Deep");
      return 5;
    case BerCursor::Search::ElementFailed:
      break;
    default:
      setError(__FILE__, __LINE__, kClassName, method, "Value Length", 5, kNoEndFound);
      return 5;
  }
  const BerCursor::Element& failed = failure.failed;
  switch (failure.failure) {
    case BerCursor::Frame::RefusedTag: {
      std::uint8_t tag = 0, tagging = 0, classBits = 0;
      int tagNo = 0;
      CheckASN1Member(failed.identifier, tag, tagging, tagNo, classBits);  // records the line
      setError(__FILE__, __LINE__, kClassName, method, "checkASN1Member", 1,
               m_bstrErrorText.getString());
      return 1;
    }
    case BerCursor::Frame::BadHighTag: {
      int tagNo = 0;
      // records the line
      GetHighTag(failed.start, static_cast<std::int64_t>(failure.remainder), tagNo, true);
      setError(__FILE__, __LINE__, kClassName, method, "GetHighTag", 2,
               m_bstrErrorText.getString());
      return 2;
    }
    default:  // an indefinite length on a primitive element
      setError(__FILE__, __LINE__, kClassName, method, "Value Length", 4, kLengthError);
      return 4;
  }
}

// Appends BER length octets and returns how many: short form below 0x80 (a negative length is
// written as 0), else 0x80 plus the count of significant octets, followed by those octets
// big-endian. Example: 300 = 0x012C gives 82 01 2C and returns 3.
int X680OBJECT::encodeLength(int length, BString& out) {
  unsigned char octets[5];
  int count = 0;
  if (length < 0x80) {
    octets[count++] = static_cast<unsigned char>(length < 0 ? 0 : length);
  } else {
    int bytes = 0;
    for (auto rest = static_cast<std::uint32_t>(length); rest != 0; rest >>= 8) ++bytes;
    octets[count++] = static_cast<unsigned char>(0x80 | bytes);
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
      octets[count++] = static_cast<unsigned char>(static_cast<std::uint32_t>(length) >> shift);
    }
  }
  out.append(reinterpret_cast<const char*>(octets), count);
  return count;
}

// Appends the high tag number in base 128, bit 0x80 on every group but the last, preceded when
// withIdentifier by m_ucClass with low bits 0x1F; returns the octet count. Example: 200 = 1 * 128
// + 72 gives the groups 81 48.
int X680OBJECT::encodeTag(std::uint32_t number, BString& out, bool withIdentifier) {
  unsigned char octets[6];
  int count = 0;
  if (withIdentifier) octets[count++] = static_cast<unsigned char>(m_ucClass | 0x1F);
  int groups = 1;
  while (groups < 5 && (number >> (7 * groups)) != 0) ++groups;
  for (int g = groups - 1; g >= 0; --g) {
    const auto group = static_cast<unsigned char>((number >> (7 * g)) & 0x7F);
    octets[count++] = g > 0 ? static_cast<unsigned char>(group | 0x80) : group;
  }
  out.append(reinterpret_cast<const char*>(octets), count);
  return count;
}

// m_bstrOutput is emptied first and is returned both with the encoding and, empty, on error with
// m_nErrorCode 1 or 2. The inner part is identifier, length and value, without the identifier
// under an implicit tag; a tag then puts its own identifier in front, and only an explicit tag
// adds a length for the inner part. Example: value 05 with m_ucPrimitiveTag 0x02 under explicit
// [0] with m_ucClass 0xA0 gives inner 02 01 05 and output A0 03 02 01 05.
BString& X680OBJECT::makeX680Object() {
  const char* method = "makeX680Object";
  m_nErrorCode = 0;
  m_bstrOutput.setString(nullptr);
  const bool tagged = m_ucTaggedType != X680_TAGGING_NONE;
  // An X680_TAG_ANY value is already a whole element, so it can only be written inside an explicit
  // tag that has a number.
  if (m_ucPrimitiveTag == X680_TAG_ANY &&
      !(m_ucTaggedType == X680_TAGGING_EXPLICIT && m_nOptionTagNo >= 0)) {
    m_nErrorCode = 1;
    setError(__FILE__, __LINE__, kClassName, method, "m_ucTaggedType", 1, "ASN1 Format Error");
    return m_bstrOutput;
  }
  if (tagged && m_nOptionTagNo < 0) {
    m_nErrorCode = 2;
    setError(__FILE__, __LINE__, kClassName, method, "m_nOptionTagNo", 2, "ASN1 Format Error");
    return m_bstrOutput;
  }
  const bool isSet = m_ucPrimitiveTag == X680_TAG_SEQUENCE || m_ucPrimitiveTag == X680_TAG_SET;

  BString inner;
  if (m_ucPrimitiveTag == X680_TAG_ANY) {
    // An explicit tag around an element that is kept whole (a decoded tag
    // around a non-universal element): the value already is that element.
    inner.assign(m_bstrValue);
  } else {
    // With no tag or an explicit tag the element keeps its own identifier, constructed for
    // SEQUENCE and SET or when decoding saw the constructed bit.
    if (m_ucTaggedType != X680_TAGGING_IMPLICIT) {
      const bool constructed = isSet || m_ucConstructed == X680_CONSTRUCTED;
      const char identifier =
          static_cast<char>(m_ucPrimitiveTag | (constructed ? X680_CONSTRUCTED : 0));
      inner.append(&identifier, 1);
    }
    encodeLength(m_bstrValue.m_nLength, inner);
    inner.append(m_bstrValue);
  }
  if (!tagged) {
    m_bstrOutput.assign(inner);
    return m_bstrOutput;
  }
  // An implicit tag replaces a SEQUENCE or SET identifier, so the constructed bit that identifier
  // carried has to be set here; m_ucClass may already carry it when it came from decoding.
  const std::uint8_t implicitConstructed =
      (m_ucTaggedType == X680_TAGGING_IMPLICIT && isSet) ? X680_CONSTRUCTED : 0;
  // Numbers up to 30 fit in the identifier's low five bits; larger ones use the 0x1F form from
  // encodeTag, whose first octet then gets the constructed bit.
  if (m_nOptionTagNo <= 30) {
    const char identifier = static_cast<char>(m_nOptionTagNo | m_ucClass | implicitConstructed);
    m_bstrOutput.append(&identifier, 1);
  } else {
    encodeTag(static_cast<std::uint32_t>(m_nOptionTagNo), m_bstrOutput, true);
    if (m_bstrOutput.m_nLength > 0)
      m_bstrOutput.m_pData[0] |= static_cast<char>(implicitConstructed);
  }
  if (m_ucTaggedType == X680_TAGGING_EXPLICIT) encodeLength(inner.m_nLength, m_bstrOutput);
  m_bstrOutput.append(inner);
  return m_bstrOutput;
}

int X680OBJECT::failParse(int line, int code, const char* member, const char* message) {
  // The message is often our own error text; recordErrorLine copies it first.
  setError(__FILE__, line, kClassName, "parseX680Object", member, code, message);
  return code;
}

// Returns 0 or a code: 1 short or null input, 2 refused first tag, 3 bad high tag; under an
// explicit tag 4 or 7 for a long- or short-form outer length past the end, 4 for other outer
// length errors, 5 for no end of contents, 8 for a refused inner tag; for the element that holds
// the value, 9, 12, 10 and 9 as takeContents gives them. Octets after the first element are not
// read.
int X680OBJECT::parseX680Object(const BString& bsData) {
  // Nothing of an earlier decoding may survive into this one.
  m_ucPrimitiveTag = m_ucOwnTag;
  m_ucTaggedType = X680_TAGGING_NONE;
  m_nOptionTagNo = -1;
  m_ucClass = 0;
  m_ucConstructed = 0;

  const std::int64_t total = bsData.m_nLength;
  if (total < 2) return failParse(__LINE__, 1, "baData", kLengthError);
  if (bsData.m_pData == nullptr)
    return failParse(__LINE__, 1, "baData", "The bsData is NULL pointer.");
  const auto* data = reinterpret_cast<const unsigned char*>(bsData.m_pData);

  if (CheckASN1Member(data[0], m_ucPrimitiveTag, m_ucTaggedType, m_nOptionTagNo, m_ucClass) != 0) {
    return failParse(__LINE__, 2, "checkASN1Member", m_bstrErrorText.getString());
  }
  BerCursor in(data, static_cast<std::size_t>(total));
  BerCursor::Element element;
  const BerCursor::Frame frame = in.readElement(element);
  if (frame == BerCursor::Frame::BadHighTag) {
    int tagNo = 0;
    // GetHighTag is run again on the same octets only so that its reason is recorded beneath this
    // line.
    GetHighTag(data, total, tagNo, true);  // records the line
    return failParse(__LINE__, 3, "GetHighTag", m_bstrErrorText.getString());
  }
  if (m_ucTaggedType == X680_TAGGING_HIGHTAG) {
    m_nOptionTagNo = static_cast<std::int32_t>(element.tagNumber);
    // Only 0xBF, context class and constructed, counts as an explicit high tag; a number-31
    // identifier of any other class counts as implicit.
    m_ucTaggedType = data[0] == 0xBF ? X680_TAGGING_EXPLICIT : X680_TAGGING_IMPLICIT;
  }
  // With no tag or an implicit tag the element's own contents are the value.
  if (m_ucTaggedType != X680_TAGGING_EXPLICIT) {
    m_ucConstructed = data[0] & X680_CONSTRUCTED;
    return takeContents(in, element, frame, 9);
  }

  // Explicit tag: the outer contents are the element inside.
  switch (frame) {
    case BerCursor::Frame::Ok:
      break;
    case BerCursor::Frame::PastEnd:
      return failParse(__LINE__, element.longFormLength ? 4 : 7, "nValueLen", kLengthError);
    case BerCursor::Frame::Unterminated:
    case BerCursor::Frame::IndefinitePrimitive:
      recordUnterminated(in, element);
      return failParse(__LINE__, 5, "Value Length", m_bstrErrorText.getString());
    default:
      return failParse(__LINE__, 4, "nValueLen", kLengthError);
  }
  if (element.contentsLength == 0) {
    // Nothing inside: not an element of the expected universal type.
    m_ucPrimitiveTag = X680_TAG_ANY;
    m_bstrValue.setString(nullptr);
    return 0;
  }
  const unsigned char* inner = element.contents;
  std::uint8_t innerTagging = 0, innerClass = 0;
  int innerTagNo = 0;
  // CheckASN1Member writes the inner universal tag straight into m_ucPrimitiveTag; the inner
  // tagging, number and class are only used to see whether the inner element is itself tagged, and
  // m_ucClass keeps the outer class that makeX680Object needs.
  if (CheckASN1Member(inner[0], m_ucPrimitiveTag, innerTagging, innerTagNo, innerClass) != 0) {
    return failParse(__LINE__, 8, "checkASN1Member", m_bstrErrorText.getString());
  }
  if (innerTagging != X680_TAGGING_NONE) {
    // A tag inside a tag: the value is the inner element as it stands.
    m_ucPrimitiveTag = X680_TAG_ANY;
    m_bstrValue.assign(reinterpret_cast<const char*>(inner),
                       static_cast<int>(element.contentsLength));
    return 0;
  }
  m_ucConstructed = inner[0] & X680_CONSTRUCTED;
  // The inner element is framed within the outer contents only, so its length cannot reach past
  // them; its codes start at 9 as for an untagged element.
  BerCursor innerCursor(inner, element.contentsLength);
  BerCursor::Element innerElement;
  const BerCursor::Frame innerFrame = innerCursor.readElement(innerElement);
  return takeContents(innerCursor, innerElement, innerFrame, 9);
}

void X680OBJECT::recordUnterminated(const BerCursor& cursor, const BerCursor::Element& element) {
  if (!element.constructed()) return;  // the caller's own length error says it all
  // Uses the cursor's record of its last failed search, so the contents are not searched a second
  // time.
  recordSearchFailure(cursor.lastSearchFailure(), 0);
}

// Takes the contents of a framed element as the value. Codes: firstCode bad
// or long-form length past the end, +1 indefinite without end (or on a
// primitive element), +3 short-form length past the end.
int X680OBJECT::takeContents(const BerCursor& cursor, const BerCursor::Element& element,
                             BerCursor::Frame frame, int firstCode) {
  switch (frame) {
    case BerCursor::Frame::Ok:
      // For an indefinite length the contents stop before the end-of-contents octets, which are
      // not part of the value.
      m_bstrValue.assign(reinterpret_cast<const char*>(element.contents),
                         static_cast<int>(element.contentsLength));
      return 0;
    case BerCursor::Frame::PastEnd:
      return failParse(__LINE__, element.longFormLength ? firstCode : firstCode + 3, "nValueLen",
                       kLengthError);
    case BerCursor::Frame::IndefinitePrimitive:
      return failParse(__LINE__, firstCode + 1, "nValueLen", kLengthError);
    case BerCursor::Frame::Unterminated:
      recordUnterminated(cursor, element);
      return failParse(__LINE__, firstCode + 1, "Value Length", m_bstrErrorText.getString());
    default:
      return failParse(__LINE__, firstCode, "nValueLen", kLengthError);
  }
}

// Decodes through a qualified call to the base class, since a virtual call would come back to the
// subclass's own parseX680Object. Returns 1 when that decoding fails, 2 when an untagged or
// explicitly tagged element has another universal tag, else 0.
int X680OBJECT::parseTypedElement(const BString& bsData, const char* file, int line,
                                  const char* className, const char* wrongTagFormat) {
  if (X680OBJECT::parseX680Object(bsData) != 0) {
    setError(file, line, className, "parseX680Object", "X680OBJECT::parseX680Object", 1,
             m_bstrErrorText.getString());
    return 1;
  }
  // An implicit tag hides the universal tag, so it cannot be checked and is taken to be the
  // class's own.
  if (m_ucTaggedType == X680_TAGGING_IMPLICIT) {
    m_ucPrimitiveTag = m_ucOwnTag;
    return 0;
  }
  if (m_ucPrimitiveTag != m_ucOwnTag) {
    BString message;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    message.printf(wrongTagFormat, m_ucPrimitiveTag);  // each class's own fixed text
#pragma GCC diagnostic pop
    setError(file, line, className, "parseX680Object", "m_ucPrimitiveTag", 2, message.getString());
    return 2;
  }
  return 0;
}
