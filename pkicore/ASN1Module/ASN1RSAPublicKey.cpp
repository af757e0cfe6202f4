/*
 * Decodes and encodes an RSA public key made of exactly two INTEGERs, the modulus and then the
 * exponent. While parsing, it records the modulus size in bits in m_nKeyLength. makeX680Object
 * writes the same two members, and getModulus returns the modulus as unsigned octets.
 */
#include "ASN1Module/ASN1RSAPublicKey.h"

#include "ASN1Module/ASN1Structure.h"

namespace {

const char kClassName[] = "ASN1RSAPublicKey";

// The bit length of a two's complement INTEGER read as unsigned: a leading
// 0x00 octet counts nothing, so a 2048-bit modulus gives 2048.
std::int32_t unsignedBitLength(const BString& value) {
  const auto* octets = reinterpret_cast<const unsigned char*>(value.m_pData);
  int count = value.m_nLength;
  // Leading zero octets are skipped, so for 00 80 the count drops to a single octet.
  while (count > 0 && *octets == 0) {
    ++octets;
    --count;
  }
  // An empty or all-zero value has a bit length of 0.
  if (count == 0) return 0;
  // Each octet after the top one counts 8 bits, and the loop then adds the significant bits of the
  // top octet: for 01 00 01, 16 + 1 gives 17.
  std::int32_t bits = 8 * (count - 1);
  for (unsigned top = *octets; top != 0; top >>= 1) ++bits;
  return bits;
}

}  // namespace

int ASN1RSAPublicKey::parseX680Object(const BString& der) {
  // Reset first, so a parse that fails before the modulus leaves 0 instead of the length of an
  // earlier key.
  m_nKeyLength = 0;
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() != 2) return in.fail(__LINE__, 2, "asnSeq", "The number of components is not 2.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_modulus, __LINE__, 3, 4, 5, "m_modulus",
                                 "modulus component is not X680_TAG_INTEGER.")) {
    return step;
  }
  // Computed as soon as the modulus decodes, so it is set even when the exponent then fails.
  m_nKeyLength = unsignedBitLength(m_modulus.getValue());
  return in.expect(1, -X680_TAG_INTEGER, m_publicExponent, __LINE__, 6, 7, 8, "m_publicExponent",
                   "publicExponent component is not X680_TAG_INTEGER.");
}

BString& ASN1RSAPublicKey::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_modulus, __LINE__, 1, "m_modulus")) return m_bstrOutput;
  if (!out.add(m_publicExponent, __LINE__, 2, "m_publicExponent")) return m_bstrOutput;
  return out.finish(__LINE__, 3);
}

BString& ASN1RSAPublicKey::getModulus() {
  return deliverUnsigned(*this, m_modulus, __FILE__, __LINE__, kClassName, "getModulus",
                         "m_modulus", nullptr);
}
