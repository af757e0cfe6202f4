/*
 * Implements the shared decoding, encoding and getter steps of the structure classes.
 * recordTagging stores the tagging of a decoded input on the owner, and applyTagging puts it back
 * on a SEQUENCE, so a structure re-encodes under the tag it arrived with. Every failure records
 * one setError line naming file, line, class, method, member and step, and the step is returned or
 * left in m_nErrorCode. Results go into the owner's m_bstrOutput, and a reference to it is
 * returned.
 */
#include "ASN1Module/ASN1Structure.h"

void recordTagging(ASN1ErrorBase& owner, const X680OBJECT& tagging) {
  owner.m_ucTaggedType = tagging.m_ucTaggedType;
  if (tagging.m_ucTaggedType != X680_TAGGING_NONE) {
    owner.m_nOptionTagNo = tagging.m_nOptionTagNo;
    // Only the two class bits are kept; the constructed bit is dropped, and applyTagging adds it
    // back for explicit tagging only.
    owner.m_ucClass = tagging.m_ucClass & 0xC0;
  }
}

void applyTagging(const ASN1ErrorBase& owner, X680OBJECT& target) {
  // Cleared first, so an owner that recorded no tagging yields an untagged encoding.
  target.m_ucTaggedType = X680_TAGGING_NONE;
  if (owner.m_ucTaggedType != X680_TAGGING_IMPLICIT &&
      owner.m_ucTaggedType != X680_TAGGING_EXPLICIT) {
    return;
  }
  target.m_ucTaggedType = owner.m_ucTaggedType;
  target.m_nOptionTagNo = owner.m_nOptionTagNo;
  // An explicit tag encloses another encoding, so its identifier needs the constructed bit.
  target.m_ucClass = owner.m_ucTaggedType == X680_TAGGING_EXPLICIT
                         ? static_cast<std::uint8_t>(owner.m_ucClass | X680_CONSTRUCTED)
                         : owner.m_ucClass;
}

bool ASN1SequenceReader::open(const BString& der, int line) {
  if (m_seq.parseX680Object(der) == 0) return true;
  fail(line, 1, "asnSeq", m_seq.m_bstrErrorText.getString());
  return false;
}

int ASN1SequenceReader::fail(int line, int step, const char* member, const char* message) {
  m_owner.setError(m_file, line, m_className, m_method, member, step, message);
  return step;
}

int ASN1SequenceReader::copy(int position, BString& out, int line, int copyStep) {
  out.assign(m_seq.getComponent(position));
  if (m_seq.m_nErrorCode > 0)
    return fail(line, copyStep, "asnSeq", m_seq.m_bstrErrorText.getString());
  return 0;
}

int ASN1SequenceReader::copyAs(int position, std::uint8_t identifier, BString& out, int line,
                               int copyStep) {
  if (const int step = copy(position, out, line, copyStep)) return step;
  // Only the first octet is overwritten, and the length and contents stay untouched. For example,
  // an IMPLICIT [0] SET OF arriving as 0xA0 becomes 0x31, a universal SET.
  if (out.m_nLength > 0) out.m_pData[0] = static_cast<char>(identifier);
  return 0;
}

ASN1SequenceWriter::ASN1SequenceWriter(ASN1ErrorBase& owner, const char* file,
                                       const char* className)
    : m_owner(owner), m_file(file), m_className(className) {
  // Cleared at construction, so an early return after a failed add leaves an empty result with the
  // step set by failed().
  m_owner.m_bstrOutput.setString(nullptr);
  m_owner.m_nErrorCode = 0;
}

bool ASN1SequenceWriter::failed(int line, int step, const char* memberName,
                                const BString& memberText) {
  m_owner.setError(m_file, line, m_className, "makeX680Object", memberName, step,
                   memberText.getString());
  m_owner.m_nErrorCode = step;
  return false;
}

BString& ASN1SequenceWriter::finish(int line, int step) {
  applyTagging(m_owner, m_seq);
  const BString& der = m_seq.makeX680Object();
  if (m_seq.m_nErrorCode > 0) {
    failed(line, step, "asnSeq", m_seq.m_bstrErrorText);
    return m_owner.m_bstrOutput;
  }
  // The result is copied into the owner only on success; after a SEQUENCE error it stays empty
  // from the constructor.
  m_owner.m_bstrOutput.assign(der);
  return m_owner.m_bstrOutput;
}

BString& deliver(ASN1ErrorBase& owner, const BString& value, int memberError,
                 const BString& memberText, const char* file, int line, const char* className,
                 const char* getter, const char* memberName, int step) {
  owner.m_nErrorCode = 0;
  // The value is copied even when the member failed, so the result string holds whatever the
  // member returned next to the error line.
  owner.m_bstrOutput.assign(value);
  if (memberError > 0) {
    owner.setError(file, line, className, getter, memberName, step, memberText.getString());
    owner.m_nErrorCode = step;
  }
  return owner.m_bstrOutput;
}

BString& deliverUnsigned(ASN1ErrorBase& owner, X680INTEGER& member, const char* file, int line,
                         const char* className, const char* getter, const char* memberName,
                         const char* negativeMessage) {
  owner.m_nErrorCode = 0;
  // getUnsigned writes straight into the owner's result string; a negative return marks failure.
  if (member.getUnsigned(owner.m_bstrOutput, false) < 0) {
    owner.setError(
        file, line, className, getter, memberName, 1,
        negativeMessage != nullptr ? negativeMessage : member.m_bstrErrorText.getString());
    owner.m_nErrorCode = 1;
  }
  return owner.m_bstrOutput;
}

BString& deliverBits(ASN1ErrorBase& owner, X680BITSTRING& member, const char* file, int line,
                     const char* className, const char* getter, const char* memberName) {
  int unusedBits = 0;
  const BString& bits = member.getBitString(unusedBits);
  return deliver(owner, bits, member.m_nErrorCode, member.m_bstrErrorText, file, line, className,
                 getter, memberName);
}

int decodeListOf(ASN1ErrorBase& owner, X680SEQUENCE& list, const BString& der, const char* file,
                 int line, const char* className, const char* memberName) {
  if (list.parseX680Object(der) != 0) {
    owner.setError(file, line, className, "parseX680Object", memberName, 1,
                   list.m_bstrErrorText.getString());
    return 1;
  }
  // Tagging is recorded only after a successful decode, so a failed decode leaves the owner's
  // earlier tagging in place.
  recordTagging(owner, list);
  return 0;
}

BString& getListElement(ASN1ErrorBase& owner, X680SEQUENCE& list, int index, const char* file,
                        int line, const char* className, const char* memberName,
                        const char* getter) {
  const BString& element = list.getComponent(index);
  return deliver(owner, element, list.m_nErrorCode, list.m_bstrErrorText, file, line, className,
                 getter, memberName);
}

BString& makeListOf(ASN1ErrorBase& owner, X680SEQUENCE& list, const char* file, int line,
                    const char* className, const char* memberName) {
  applyTagging(owner, list);
  const BString& der = list.makeX680Object();
  // The encoding is kept in the output even when the list reports an error.
  owner.m_nErrorCode = 0;
  owner.m_bstrOutput.assign(der);
  if (list.m_nErrorCode > 0) {
    owner.setError(file, line, className, "makeX680Object", memberName, 1,
                   list.m_bstrErrorText.getString());
    owner.m_nErrorCode = 1;
  }
  return owner.m_bstrOutput;
}

void clearListOf(ASN1ErrorBase& owner, X680SEQUENCE& list) {
  list.setValue(nullptr, 0);
  // The count is cleared together with the value. Resetting the mode means the next makeListOf
  // emits an untagged list.
  list.m_nComponentCount = 0;
  owner.m_ucTaggedType = X680_TAGGING_NONE;
}
