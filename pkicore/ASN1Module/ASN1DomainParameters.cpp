/*
 * Decodes Diffie-Hellman domain parameters: three required INTEGERs p, g and q, then an optional
 * INTEGER j and an optional validation SEQUENCE, each flagged in m_ucPresence. The getters hand
 * out p, g or q as unsigned octets and refuse a negative value; this is how
 * ASN1DHPublicKey::setParam reads them.
 */
#include "ASN1Module/ASN1DomainParameters.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1DomainParameters";
}

int ASN1DomainParameters::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_j);
  resetMember(m_validationParms);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Fewer than three components fail as step 2; more are allowed for the optional members.
  if (in.count() < 3) return in.fail(__LINE__, 2, "nCount", "At least 3 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_p, __LINE__, 3, 4, 5, "m_p",
                                 "p component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_INTEGER, m_g, __LINE__, 6, 7, 8, "m_g",
                                 "g component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(2, -X680_TAG_INTEGER, m_q, __LINE__, 9, 10, 11, "m_q",
                                 "q component is not X680_TAG_INTEGER.")) {
    return step;
  }
  // Both optional reads share position, which starts after q, so j is looked for before the
  // validation parameters.
  int position = 3;
  if (const int step = in.optional(position, -X680_TAG_INTEGER, m_j, __LINE__, 12, 13, "m_j",
                                   m_ucPresence, kJPresent)) {
    return step;
  }
  return in.optional(position, -X680_TAG_SEQUENCE, m_validationParms, __LINE__, 14, 15,
                     "m_validationParms", m_ucPresence, kValidationParmsPresent);
}

// Returns the INTEGER's octets as unsigned; a negative p is refused with the message given.
BString& ASN1DomainParameters::getOddPrime() {
  return deliverUnsigned(*this, m_p, __FILE__, __LINE__, kClassName, "getOddPrime", "m_p",
                         "OddPrime is negative.");
}

BString& ASN1DomainParameters::getGenerator() {
  return deliverUnsigned(*this, m_g, __FILE__, __LINE__, kClassName, "getGenerator", "m_g",
                         "Generator is negative.");
}

BString& ASN1DomainParameters::getFactor() {
  return deliverUnsigned(*this, m_q, __FILE__, __LINE__, kClassName, "getFactor", "m_q",
                         "Factor is negative.");
}
