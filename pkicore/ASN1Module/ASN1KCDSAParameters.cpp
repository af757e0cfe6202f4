/*
 * Decodes and encodes KCDSA domain parameters. parseX680Object reads the required INTEGERs p, q
 * and g at indexes 0 to 2. It then reads the optional j, seed and count in that order and sets a
 * bit in m_ucPresence for each one found. makeX680Object writes the members back in the same order
 * and includes an optional member only when its bit is set. The getters return p, q and g as
 * unsigned octets and pass on the error text when a value is negative.
 */
#include "ASN1Module/ASN1KCDSAParameters.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1KCDSAParameters";
}

int ASN1KCDSAParameters::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  // The optional members are reset together with the presence byte, so a clear bit never sits next
  // to a value left from an earlier decoding.
  resetMember(m_j);
  resetMember(m_seed);
  resetMember(m_count);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 3) return in.fail(__LINE__, 2, "nCount", "At least 3 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_p, __LINE__, 3, 4, 5, "m_p",
                                 "p component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_INTEGER, m_q, __LINE__, 6, 7, 8, "m_q",
                                 "q component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(2, -X680_TAG_INTEGER, m_g, __LINE__, 9, 10, 11, "m_g",
                                 "g component is not X680_TAG_INTEGER.")) {
    return step;
  }
  // One position is shared by the three optional reads, which look for j, seed and count in this
  // order from index 3 onward.
  int position = 3;
  if (const int step = in.optional(position, -X680_TAG_INTEGER, m_j, __LINE__, 12, 13, "m_j",
                                   m_ucPresence, kJPresent)) {
    return step;
  }
  if (const int step = in.optional(position, -X680_TAG_OCTETSTRING, m_seed, __LINE__, 14, 15,
                                   "m_seed", m_ucPresence, kSeedPresent)) {
    return step;
  }
  return in.optional(position, -X680_TAG_INTEGER, m_count, __LINE__, 16, 17, "m_count",
                     m_ucPresence, kCountPresent);
}

BString& ASN1KCDSAParameters::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  // Each failed add returns m_bstrOutput at once with its step number 1 to 6, so no later member
  // is written.
  if (!out.add(m_p, __LINE__, 1, "m_p")) return m_bstrOutput;
  if (!out.add(m_q, __LINE__, 2, "m_q")) return m_bstrOutput;
  if (!out.add(m_g, __LINE__, 3, "m_g")) return m_bstrOutput;
  // An optional member is written only when its presence bit is set, so a parsed object re-encodes
  // with exactly the optional fields it was read with.
  if ((m_ucPresence & kJPresent) && !out.add(m_j, __LINE__, 4, "m_j")) return m_bstrOutput;
  if ((m_ucPresence & kSeedPresent) && !out.add(m_seed, __LINE__, 5, "m_seed")) {
    return m_bstrOutput;
  }
  if ((m_ucPresence & kCountPresent) && !out.add(m_count, __LINE__, 6, "m_count")) {
    return m_bstrOutput;
  }
  return out.finish(__LINE__, 7);
}

BString& ASN1KCDSAParameters::getOddPrime() {
  return deliverUnsigned(*this, m_p, __FILE__, __LINE__, kClassName, "getOddPrime", "m_p",
                         "OddPrime(P) is negative.");
}

BString& ASN1KCDSAParameters::getFactor() {
  return deliverUnsigned(*this, m_q, __FILE__, __LINE__, kClassName, "getFactor", "m_q",
                         "OddPrime(Q) is negative.");
}

BString& ASN1KCDSAParameters::getGenerator() {
  return deliverUnsigned(*this, m_g, __FILE__, __LINE__, kClassName, "getGenerator", "m_g",
                         "Generator(G) is negative.");
}
