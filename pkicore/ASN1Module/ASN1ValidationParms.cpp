/*
 * Decodes a two-component SEQUENCE into the seed BIT STRING and then the pgenCounter INTEGER; any
 * other count fails at step 2, and each component has three step numbers of its own.
 */
#include "ASN1Module/ASN1ValidationParms.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1ValidationParms::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, "ASN1ValidationParms");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  if (const int step = in.expect(0, -X680_TAG_BITSTRING, m_seed, __LINE__, 3, 4, 5, "m_seed",
                                 "seed component is not X680_TAG_BITSTRING.")) {
    return step;
  }
  return in.expect(1, -X680_TAG_INTEGER, m_pgenCounter, __LINE__, 6, 7, 8, "m_pgenCounter",
                   "pgenCounter component is not X680_TAG_INTEGER.");
}
