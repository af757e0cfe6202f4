/*
 * Decodes a TBSCertificate, read only: first the fixed members in order, then the optional tail. A
 * running position shifts every later component by one when the [0] version is present. Optional
 * members are reset before each decoding, so m_ucPresence and the members describe only the latest
 * input. The unique identifiers are handed out as bits without the unused-bits octet.
 */
#include "ASN1Module/ASN1TBSCertificate.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1TBSCertificate";
}

ASN1TBSCertificate::ASN1TBSCertificate() { resetOptionalMembers(); }

void ASN1TBSCertificate::resetOptionalMembers() {
  m_ucPresence = 0;
  // When version is absent, the member still holds 0 with explicit [0] context-constructed
  // tagging, which is the v1 default.
  m_version.setInt(0);
  m_version.m_ucTaggedType = X680_TAGGING_EXPLICIT;
  m_version.m_ucClass = X680_CLASS_CONTEXT | X680_CONSTRUCTED;
  m_version.m_nOptionTagNo = 0;
  m_issuerUniqueID.setValue(nullptr, 0);
  m_subjectUniqueID.setValue(nullptr, 0);
  // m_extensions is passed as the owner, so its recorded tagging is emptied along with its list.
  clearListOf(m_extensions, m_extensions.m_SEQ);
}

int ASN1TBSCertificate::parseX680Object(const BString& der) {
  resetOptionalMembers();  // nothing of an earlier decoding stays
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Six is the count without version or any optional member.
  if (in.count() < 6) return in.fail(__LINE__, 2, "nCount", "At least 6 components are required.");
  int position = 0;
  // Version is tried only with seven or more components. With exactly six, a [0] first component
  // fails the serialNumber tag check at step 7.
  if (in.count() >= 7 && in.hasTag(0, 0)) {
    if (const int step = in.decode(0, m_version, __LINE__, 3, 4, "m_version")) return step;
    m_ucPresence |= kVersionPresent;
    position = 1;
  }
  if (const int step =
          in.expect(position++, -X680_TAG_INTEGER, m_serialNumber, __LINE__, 5, 6, 7,
                    "m_serialNumber", "serialNumber component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_signature, __LINE__, 8, 9, 10,
                                 "m_signature", "signature component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_issuer, __LINE__, 11, 12, 13,
                                 "m_issuer", "issuer component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_validity, __LINE__, 14, 15, 16,
                                 "m_validity", "validity component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_subject, __LINE__, 17, 18, 19,
                                 "m_subject", "subject component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_subjectPublicKeyInfo, __LINE__,
                                 20, 21, 22, "m_subjectPublicKeyInfo",
                                 "subjectPublicKeyInfo component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  return parseOptionalTail(in, position);
}

// issuerUniqueID [1], subjectUniqueID [2] and extensions [3], each at most
// once and in this order. Anything else before the extensions fails rather
// than silently ending the scan; what follows the extensions is ignored.
int ASN1TBSCertificate::parseOptionalTail(ASN1SequenceReader& in, int position) {
  int expected = 1;  // the lowest tag number still allowed
  for (; position < in.count(); ++position) {
    // Example: tags [1][2][3] decode all three. [2][1] fails at step 29, because after [2]
    // expected is 3. [1][1] also fails, since a second [1] is no longer allowed.
    if (in.hasTag(position, 1) && expected <= 1) {
      if (const int step =
              in.decode(position, m_issuerUniqueID, __LINE__, 23, 24, "m_issuerUniqueID")) {
        return step;
      }
      m_ucPresence |= kIssuerUniqueIDPresent;
      expected = 2;
    } else if (in.hasTag(position, 2) && expected <= 2) {
      if (const int step =
              in.decode(position, m_subjectUniqueID, __LINE__, 25, 26, "m_subjectUniqueID")) {
        return step;
      }
      m_ucPresence |= kSubjectUniqueIDPresent;
      expected = 3;
    } else if (in.hasTag(position, 3)) {
      if (const int step = in.decode(position, m_extensions, __LINE__, 27, 28, "m_extensions")) {
        return step;
      }
      m_ucPresence |= kExtensionsPresent;
      return 0;
    } else {
      return in.fail(__LINE__, 29, "asnSeq", "Unexpected component before the extensions.");
    }
  }
  // Reached when the tail ends without extensions, including when it is empty.
  return 0;
}

BString& ASN1TBSCertificate::getIssuerUniqueID() {
  return deliverBits(*this, m_issuerUniqueID, __FILE__, __LINE__, kClassName, "getIssuerUniqueID",
                     "m_issuerUniqueID");
}

BString& ASN1TBSCertificate::getSubjectUniqueID() {
  return deliverBits(*this, m_subjectUniqueID, __FILE__, __LINE__, kClassName, "getSubjectUniqueID",
                     "m_subjectUniqueID");
}
