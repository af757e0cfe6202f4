/*
 * Decodes an X.509 extension: the ID OID, an optional BOOLEAN critical flag and the OCTET STRING
 * value. getExtensionID returns the ID as text.
 */
#include "ASN1Module/ASN1Extension.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1Extension";
}

ASN1Extension::ASN1Extension() { m_critical.setValue("\x00", 1); }

int ASN1Extension::parseX680Object(const BString& der) {
  // Reset to the FALSE default on each parse, since a two-component encoding leaves m_critical
  // untouched.
  m_critical.setValue("\x00", 1);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2 && in.count() != 3) {
    return in.fail(__LINE__, 2, "asnSeq.getComponentCount()",
                   "The number of components is not 2 or 3.");
  }
  // The tag is checked before decoding, so a non-OID first component reports step 5 before steps 3
  // and 4 can occur.
  if (!in.hasTag(0, -X680_TAG_OID)) {
    return in.fail(__LINE__, 5, "m_extnID", "extnID component is not X680_TAG_OID.");
  }
  if (const int step = in.decode(0, m_extnID, __LINE__, 3, 4, "m_extnID")) return step;
  // The value's index depends on the count: 1 with two components, 2 when critical is present.
  int position = 1;
  if (in.count() == 3) {
    if (const int step = in.expect(1, -X680_TAG_BOOLEAN, m_critical, __LINE__, 6, 7, 8,
                                   "m_critical", "critical component is not X680_TAG_BOOLEAN.")) {
      return step;
    }
    position = 2;
  }
  return in.expect(position, -X680_TAG_OCTETSTRING, m_extnValue, __LINE__, 9, 10, 11, "m_extnValue",
                   "extnValue component is not X680_TAG_OCTETSTRING.");
}

BString& ASN1Extension::getExtensionID() {
  const BString& oid = m_extnID.getOID();
  return deliver(*this, oid, m_extnID.m_nErrorCode, m_extnID.m_bstrErrorText, __FILE__, __LINE__,
                 kClassName, "getExtensionID", "m_extnID");
}
