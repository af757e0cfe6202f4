/*
 * Decodes and encodes SubjectPublicKeyInfo as exactly two components, an algorithm SEQUENCE and a
 * BIT STRING, through the shared reader and writer; any other count fails at step 2. Encoding adds
 * both members in order and wraps them under the tagging recorded when decoding. It returns the
 * owner's output, with the failing step in m_nErrorCode.
 */
#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1SubjectPublicKeyInfo";
}

int ASN1SubjectPublicKeyInfo::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_algorithm, __LINE__, 3, 4, 5,
                                 "m_algorithm", "algorithm component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  return in.expect(1, -X680_TAG_BITSTRING, m_subjectPublicKey, __LINE__, 6, 7, 8,
                   "m_subjectPublicKey", "subjectPublicKey component is not X680_TAG_BITSTRING.");
}

BString& ASN1SubjectPublicKeyInfo::getSubjectPublicKey() {
  return deliverBits(*this, m_subjectPublicKey, __FILE__, __LINE__, kClassName,
                     "getSubjectPublicKey", "m_subjectPublicKey");
}

BString& ASN1SubjectPublicKeyInfo::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_algorithm, __LINE__, 1, "m_algorithm")) return m_bstrOutput;
  if (!out.add(m_subjectPublicKey, __LINE__, 2, "m_subjectPublicKey")) return m_bstrOutput;
  return out.finish(__LINE__, 3);
}
