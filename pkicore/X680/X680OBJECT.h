// X680OBJECT: one ASN.1 value of the PKI core.
//
// It decodes one BER element (definite and indefinite lengths, high tag
// numbers, explicit and implicit context tagging; bytes after the element are
// ignored) and encodes its value as DER. One subclass per universal type adds
// the tag check and the type's own accessors.
#pragma once

#include <cstdint>

#include "X680/BString.h"
#include "X680/BerCursor.h"

// Universal tags used by the PKI core.
constexpr std::uint8_t X680_TAG_BOOLEAN = 1;
constexpr std::uint8_t X680_TAG_INTEGER = 2;
constexpr std::uint8_t X680_TAG_BITSTRING = 3;
constexpr std::uint8_t X680_TAG_OCTETSTRING = 4;
constexpr std::uint8_t X680_TAG_NULLTAG = 5;
constexpr std::uint8_t X680_TAG_OID = 6;
constexpr std::uint8_t X680_TAG_UTF8STRING = 12;
constexpr std::uint8_t X680_TAG_SEQUENCE = 16;
constexpr std::uint8_t X680_TAG_SET = 17;
constexpr std::uint8_t X680_TAG_PRINTABLESTRING = 19;
constexpr std::uint8_t X680_TAG_T61STRING = 20;
constexpr std::uint8_t X680_TAG_IA5STRING = 22;
constexpr std::uint8_t X680_TAG_UTCTIME = 23;
constexpr std::uint8_t X680_TAG_GENERALIZEDTIME = 24;
constexpr std::uint8_t X680_TAG_BMPSTRING = 30;
// The universal tag is not fixed: a plain X680OBJECT takes it from the data.
constexpr std::uint8_t X680_TAG_ANY = 255;

// Values of m_ucTaggedType.
constexpr std::uint8_t X680_TAGGING_NONE = 0;
constexpr std::uint8_t X680_TAGGING_IMPLICIT = 1;
constexpr std::uint8_t X680_TAGGING_EXPLICIT = 2;
constexpr std::uint8_t X680_TAGGING_HIGHTAG = 3;  // only while decoding

// Class bits of an identifier octet, and its constructed bit.
constexpr std::uint8_t X680_CLASS_CONTEXT = 0x80;
constexpr std::uint8_t X680_CONSTRUCTED = 0x20;

class X680OBJECT {
 public:
  explicit X680OBJECT(std::uint8_t primitiveTag = X680_TAG_ANY);
  X680OBJECT(const X680OBJECT&) = delete;
  X680OBJECT& operator=(const X680OBJECT&) = delete;
  virtual ~X680OBJECT();

  // The three setters end in the (const char*, int) one, so a subclass that
  // checks its text overrides only that one. Each returns 0 (1 when refused).
  virtual int setValue(const BString& value);
  virtual int setValue(const char* data, int length);
  virtual int setValue(const char* text);
  virtual BString& getValue();
  // Encodes as DER into m_bstrOutput. On failure m_nErrorCode is 1 or 2 and
  // the output is empty.
  virtual BString& makeX680Object();
  // Decodes one BER element. Returns 0 or the failing step (1 to 12).
  virtual int parseX680Object(const BString& bsData);

  // Classifies an identifier octet: universal tags into `tag` (13, 14, 15, 29
  // and 31 are refused with 1), other classes into tagging and tag number.
  int CheckASN1Member(std::uint8_t octet, std::uint8_t& tag, std::uint8_t& tagging, int& tagNo,
                      std::uint8_t& classBits);
  // Reads a base-128 number from at most `available` octets, past the first
  // identifier octet when `skipFirst` is set. Returns the octets consumed (the
  // identifier octet included), or 0 when the number is longer than 4 octets
  // in all or runs past `available`.
  int GetHighTag(const unsigned char* data, std::int64_t available, int& tagNo, bool skipFirst);
  // Finds the end-of-contents octets of an indefinite-length value in the
  // `available` bytes at `data`; `end` is their offset. Returns 0 or the step.
  int findIndefiniteLengEnd(const unsigned char* data, std::int64_t available, int& end);
  // Appends the DER length octets of `length`; returns their count.
  static int encodeLength(int length, BString& out);
  // Appends `number` in base 128, after the identifier octet m_ucClass | 0x1F
  // when `withIdentifier` is set; returns the count of octets appended.
  int encodeTag(std::uint32_t number, BString& out, bool withIdentifier = true);
  void setError(const char* file, int line, const char* className, const char* methodName,
                const char* memberName, int code, const char* message);

  std::uint8_t m_ucPrimitiveTag;
  std::uint8_t m_ucTaggedType = X680_TAGGING_NONE;
  std::int32_t m_nOptionTagNo = -1;
  std::uint8_t m_ucClass = 0;
  BString m_bstrValue;
  BString m_bstrOutput;
  std::uint8_t m_ucConstructed = 0;
  std::int32_t m_nErrorCode = 0;
  BString m_bstrErrorText;

 protected:
  std::uint8_t ownTag() const { return m_ucOwnTag; }

  // Steps shared by the decoders of the universal types: decode the element,
  // then accept it under implicit tagging (taking the class's own tag) or when
  // its universal tag is the class's own. `file` and `line` are the caller's.
  // Returns 0, 1 (element) or 2 (wrong tag, with `wrongTagFormat` filled).
  int parseTypedElement(const BString& bsData, const char* file, int line, const char* className,
                        const char* wrongTagFormat);
  // Records the lines of a failed end-of-contents search, from its innermost
  // level out to `depth`, as findIndefiniteLengEnd reports them. Returns the
  // code of level `depth`.
  int recordSearchFailure(const BerCursor::SearchFailure& failure, int depth);

 private:
  int failParse(int line, int code, const char* member, const char* message);
  int takeContents(const BerCursor& cursor, const BerCursor::Element& element,
                   BerCursor::Frame frame, int firstCode);
  // Records the lines of the failed end-of-contents search of `element`,
  // which `cursor` framed.
  void recordUnterminated(const BerCursor& cursor, const BerCursor::Element& element);
  // The lines of the innermost failed search; returns its code.
  int recordInnermostFailure(const BerCursor::SearchFailure& failure);

  const std::uint8_t m_ucOwnTag;
};
