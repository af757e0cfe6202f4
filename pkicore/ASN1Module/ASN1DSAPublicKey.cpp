/*
 * Holds a DSA-style public key. setParam reads p, q and g from a three-INTEGER parameter SEQUENCE,
 * setKey decodes y, and makeX680Object writes y first, then p, q and g.
 */
#include "ASN1Module/ASN1DSAPublicKey.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1DSAPublicKey";
}

int ASN1DSAPublicKey::setParam(const BString& der) {
  // The parameters' own tagging is not recorded: this object stands for the key.
  ASN1SequenceReader in(*this, __FILE__, kClassName, "setParam");
  if (!in.open(der, __LINE__)) return 1;
  // Exactly three components are accepted. Each INTEGER's check and decode take three step
  // numbers, 3 to 11 in order.
  if (in.count() != 3) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 3.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_p, __LINE__, 3, 4, 5, "m_p",
                                 "p component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_INTEGER, m_q, __LINE__, 6, 7, 8, "m_q",
                                 "q component is not X680_TAG_INTEGER.")) {
    return step;
  }
  return in.expect(2, -X680_TAG_INTEGER, m_g, __LINE__, 9, 10, 11, "m_g",
                   "g component is not X680_TAG_INTEGER.");
}

int ASN1DSAPublicKey::setKey(const BString& der) {
  return decodeMember(*this, m_y, der, __FILE__, __LINE__, kClassName, "setKey", "m_y");
}

// The output order y, p, q, g differs from the p, q, g order that setParam reads.
BString& ASN1DSAPublicKey::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_y, __LINE__, 1, "m_y")) return m_bstrOutput;
  if (!out.add(m_p, __LINE__, 2, "m_p")) return m_bstrOutput;
  if (!out.add(m_q, __LINE__, 3, "m_q")) return m_bstrOutput;
  if (!out.add(m_g, __LINE__, 4, "m_g")) return m_bstrOutput;
  return out.finish(__LINE__, 5);
}
