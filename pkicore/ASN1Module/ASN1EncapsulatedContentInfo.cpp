/*
 * Decodes an EncapsulatedContentInfo: the content type OID and, when a second component follows,
 * the OCTET STRING content it wraps, marked by kEContentPresent. getContentType gives the OID as
 * text.
 */
#include "ASN1Module/ASN1EncapsulatedContentInfo.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1EncapsulatedContentInfo";
}

int ASN1EncapsulatedContentInfo::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  // Emptied first, so content from an earlier parse does not survive when this one has none.
  m_eContent.setValue(nullptr, 0);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  if (in.count() < 1) return in.fail(__LINE__, 2, "nCount", "At least 1 component is required.");
  if (const int step = in.expect(0, -X680_TAG_OID, m_eContentType, __LINE__, 3, 4, 5,
                                 "m_eContentType", "eContentType component is not X680_TAG_OID.")) {
    return step;
  }
  in.recordTagging();
  // One component means detached content: the parse succeeds with the presence bit clear and
  // m_eContent left empty.
  if (in.count() == 1) return 0;
  // The [0] element itself: the OCTET STRING decoder removes the explicit wrapper.
  if (const int step = in.expect(1, 0, m_eContent, __LINE__, 6, 7, 8, "m_eContent",
                                 "eContent option number is not 0.")) {
    return step;
  }
  m_ucPresence |= kEContentPresent;
  return 0;
}

BString& ASN1EncapsulatedContentInfo::getContentType() {
  const BString& oid = m_eContentType.getOID();
  return deliver(*this, oid, m_eContentType.m_nErrorCode, m_eContentType.m_bstrErrorText, __FILE__,
                 __LINE__, kClassName, "getContentType", "m_eContentType");
}
