// The pattern every structure class follows, written once.
//
// A structure class decodes its SEQUENCE through an ASN1SequenceReader: it
// splits the input into components, checks count and tags, copies each
// component out and decodes it into the member, and chains the member's error
// text under a line of its own. It encodes through an ASN1SequenceWriter and
// hands components out through deliver(). Every line names the structure
// class's own file, the line of the check, the class and the step number.
#pragma once

#include <memory>

#include "X680/ASN1ErrorBase.h"
#include "X680/BString.h"
#include "X680/X680BITSTRING.h"
#include "X680/X680INTEGER.h"
#include "X680/X680SEQUENCE.h"

// Makes an optional member new and empty again, so that a second decoding
// keeps nothing of the first where its component is absent.
template <typename Member>
void resetMember(Member& member) {
  std::destroy_at(&member);
  std::construct_at(&member);
}

// Records `tagging` as the structure's own: the mode always, tag number and
// class bits (masked with 0xC0) when tagged.
void recordTagging(ASN1ErrorBase& owner, const X680OBJECT& tagging);
// Gives `target` the structure's recorded tagging for encoding: implicit with
// the class bits, or explicit with the class bits plus the constructed bit.
void applyTagging(const ASN1ErrorBase& owner, X680OBJECT& target);

class ASN1SequenceReader {
 public:
  // `method` names the operation in the error lines.
  ASN1SequenceReader(ASN1ErrorBase& owner, const char* file, const char* className,
                     const char* method = "parseX680Object")
      : m_owner(owner), m_file(file), m_className(className), m_method(method) {}

  // Decodes `der` as a SEQUENCE; failure records step 1, member "asnSeq".
  bool open(const BString& der, int line);
  void recordTagging() { ::recordTagging(m_owner, m_seq); }
  int count() const { return m_seq.m_nComponentCount; }
  // True when component `position` exists and carries tag code `tag`
  // (negated universal tag, or the tag number of any other class).
  bool hasTag(int position, int tag) const {
    return position >= 0 && position < count() && m_seq.m_pComponentInfo[position].tag == tag;
  }

  // Records a line with `message` (member, step) and returns the step.
  int fail(int line, int step, const char* member, const char* message);
  // Copies component `position` (its whole encoding) into `out`; returns 0
  // or `copyStep` with the sequence's text under member "asnSeq".
  int copy(int position, BString& out, int line, int copyStep);

  // Copies component `position` and decodes it into `member`; returns 0,
  // `copyStep`, or `decodeStep` with the member's text under `memberName`.
  template <typename Member>
  int decode(int position, Member& member, int line, int copyStep, int decodeStep,
             const char* memberName) {
    BString component;
    if (copy(position, component, line, copyStep) != 0) return copyStep;
    if (member.parseX680Object(component) != 0) {
      return fail(line, decodeStep, memberName, member.m_bstrErrorText.getString());
    }
    return 0;
  }

  // Copies component `position` with its identifier octet replaced by
  // `identifier`, so that an IMPLICIT [n] SET OF (or SEQUENCE) reads as the
  // universal type; returns 0 or `copyStep`.
  int copyAs(int position, std::uint8_t identifier, BString& out, int line, int copyStep);

  // copyAs(), then decodes the copy into `member` (failure `decodeStep`).
  template <typename Member>
  int decodeAs(int position, std::uint8_t identifier, Member& member, int line, int copyStep,
               int decodeStep, const char* memberName) {
    BString component;
    if (copyAs(position, identifier, component, line, copyStep) != 0) return copyStep;
    if (member.parseX680Object(component) != 0) {
      return fail(line, decodeStep, memberName, member.m_bstrErrorText.getString());
    }
    return 0;
  }

  // An optional component: taken only when component `position` exists and
  // carries `tag`; then it is decoded, `bit` is set in `presence` and the
  // position moves on. Otherwise nothing happens and the next optional
  // component is tried at the same position.
  template <typename Member>
  int optional(int& position, int tag, Member& member, int line, int copyStep, int decodeStep,
               const char* memberName, std::uint8_t& presence, std::uint8_t bit) {
    if (!hasTag(position, tag)) return 0;
    if (const int step = decode(position, member, line, copyStep, decodeStep, memberName)) {
      return step;
    }
    presence |= bit;
    ++position;
    return 0;
  }

  // A required component: first the tag check (failure `tagStep` with
  // `tagMessage`, member "asnSeq"), then decode().
  template <typename Member>
  int expect(int position, int tag, Member& member, int line, int copyStep, int decodeStep,
             int tagStep, const char* memberName, const char* tagMessage) {
    if (!hasTag(position, tag)) return fail(line, tagStep, "asnSeq", tagMessage);
    return decode(position, member, line, copyStep, decodeStep, memberName);
  }

  X680SEQUENCE m_seq;

 private:
  ASN1ErrorBase& m_owner;
  const char* m_file;
  const char* m_className;
  const char* m_method;
};

class ASN1SequenceWriter {
 public:
  // Empties the owner's result string and error code.
  ASN1SequenceWriter(ASN1ErrorBase& owner, const char* file, const char* className);

  // Adds the member's makeX680Object(); when the member reports an error,
  // records `memberName` with `step`, sets the owner's error code and returns false.
  template <typename Member>
  bool add(Member& member, int line, int step, const char* memberName) {
    const BString encoding(member.makeX680Object());
    if (member.m_nErrorCode > 0) return failed(line, step, memberName, member.m_bstrErrorText);
    m_seq.addComponent(encoding);
    return true;
  }
  // Adds an encoding that is kept as it stands.
  void addEncoded(const BString& encoding) { m_seq.addComponent(encoding); }
  // Wraps the components with the owner's recorded tagging into the owner's
  // result string; a SEQUENCE error records step `step`, member "asnSeq".
  BString& finish(int line, int step);

 private:
  bool failed(int line, int step, const char* memberName, const BString& memberText);

  ASN1ErrorBase& m_owner;
  const char* m_file;
  const char* m_className;
  X680SEQUENCE m_seq;
};

// Decodes `der` into a single member; a failure records (`method`,
// `memberName`, step 1) with the member's text and returns 1.
template <typename Member>
int decodeMember(ASN1ErrorBase& owner, Member& member, const BString& der, const char* file,
                 int line, const char* className, const char* method, const char* memberName) {
  if (member.parseX680Object(der) == 0) return 0;
  owner.setError(file, line, className, method, memberName, 1, member.m_bstrErrorText.getString());
  return 1;
}

// A getter's ending: the owner's result string receives `value`; when
// `memberError` is above 0 the line (getter, member, step) with the member's
// text is recorded and the error code becomes `step`. Returns the result string.
BString& deliver(ASN1ErrorBase& owner, const BString& value, int memberError,
                 const BString& memberText, const char* file, int line, const char* className,
                 const char* getter, const char* memberName, int step = 1);

// A getter of an INTEGER member as unsigned big-endian octets (a leading 0x00
// of a longer value dropped); a negative value records `negativeMessage`
// (or the member's text) and sets error code 1.
BString& deliverUnsigned(ASN1ErrorBase& owner, X680INTEGER& member, const char* file, int line,
                         const char* className, const char* getter, const char* memberName,
                         const char* negativeMessage);

// A getter of a BIT STRING member: its bits without the unused-bits octet.
BString& deliverBits(ASN1ErrorBase& owner, X680BITSTRING& member, const char* file, int line,
                     const char* className, const char* getter, const char* memberName);

// A setter that copies a structure through its DER: `source` is encoded
// (error 1, member "data", when it reports an error) and the encoding decoded
// into `target` (error 2, `targetName`). Returns 0, 1 or 2, also left in the
// owner's error code.
template <typename Source, typename Target>
int takeThroughDer(ASN1ErrorBase& owner, Source& source, Target& target, const char* file, int line,
                   const char* className, const char* method, const char* targetName) {
  owner.m_nErrorCode = 0;
  const BString der(source.makeX680Object());
  if (source.m_nErrorCode > 0) {
    owner.setError(file, line, className, method, "data", 1, source.m_bstrErrorText.getString());
    owner.m_nErrorCode = 1;
    return 1;
  }
  if (target.parseX680Object(der) != 0) {
    owner.setError(file, line, className, method, targetName, 2,
                   target.m_bstrErrorText.getString());
    owner.m_nErrorCode = 2;
    return 2;
  }
  return 0;
}

// SEQUENCE OF and SET OF types: decode into the list member (step 1 with the
// member's name on failure) and record its tagging.
int decodeListOf(ASN1ErrorBase& owner, X680SEQUENCE& list, const BString& der, const char* file,
                 int line, const char* className, const char* memberName);
// The whole encoding of element `index` in the owner's result string;
// out of range: line `getter`/member/step 1 and error code 1.
BString& getListElement(ASN1ErrorBase& owner, X680SEQUENCE& list, int index, const char* file,
                        int line, const char* className, const char* memberName,
                        const char* getter = "get");
// The list member's DER with the owner's recorded tagging, its elements as
// they were received; a failure records step 1 and sets error code 1.
BString& makeListOf(ASN1ErrorBase& owner, X680SEQUENCE& list, const char* file, int line,
                    const char* className, const char* memberName);
// Empties a list member and the owner's recorded tagging.
void clearListOf(ASN1ErrorBase& owner, X680SEQUENCE& list);
