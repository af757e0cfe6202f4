/*
 * Decodes, builds and reads a MessageImprint: a hash AlgorithmIdentifier SEQUENCE followed by an
 * OCTET STRING digest. Parsing requires exactly two components. The setters fill the members, and
 * makeX680Object encodes them in that order. Each getter forwards its member's error code and
 * error text through deliver.
 */
#include "ASN1Module/ASN1MessageImprint.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1MessageImprint";
}

int ASN1MessageImprint::parseX680Object(const BString& der) {
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Any component count other than two, fewer or more, fails at step 2.
  if (in.count() != 2) return in.fail(__LINE__, 2, "count", "At least 2 components are required.");
  if (const int step =
          in.expect(0, -X680_TAG_SEQUENCE, m_hashAlgorithm, __LINE__, 3, 4, 5, "m_hashAlgorithm",
                    "hashAlgorithm component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  return in.expect(1, -X680_TAG_OCTETSTRING, m_hashedMessage, __LINE__, 6, 7, 8, "m_hashedMessage",
                   "hashedMessage component is not X680_TAG_OCTETSTRING.");
}

BString& ASN1MessageImprint::getHashAlgorithm() {
  // The OID text is fetched before the deliver call, which also passes on m_hashAlgorithm's error
  // code and text.
  const BString& oid = m_hashAlgorithm.getAlgorithm();
  return deliver(*this, oid, m_hashAlgorithm.m_nErrorCode, m_hashAlgorithm.m_bstrErrorText,
                 __FILE__, __LINE__, kClassName, "getHashAlgorithm", "m_hashAlgorithm");
}

BString& ASN1MessageImprint::getHashedMessage() {
  return deliver(*this, m_hashedMessage.getValue(), m_hashedMessage.m_nErrorCode,
                 m_hashedMessage.m_bstrErrorText, __FILE__, __LINE__, kClassName,
                 "getHashedMessage", "m_hashedMessage");
}

int ASN1MessageImprint::setHashAlgorithm(ASN1AlgorithmIdentifier& algorithm) {
  // Copying through the DER means m_hashAlgorithm holds only what survives an encode and decode
  // round trip of the given identifier.
  return takeThroughDer(*this, algorithm, m_hashAlgorithm, __FILE__, __LINE__, kClassName,
                        "setHashAlgorithm", "m_hashAlgorithm");
}

void ASN1MessageImprint::setHashedMessage(const BString& digest) {
  m_hashedMessage.setValue(digest);
}

BString& ASN1MessageImprint::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_hashAlgorithm, __LINE__, 1, "m_hashAlgorithm")) return m_bstrOutput;
  if (!out.add(m_hashedMessage, __LINE__, 2, "m_hashedMessage")) return m_bstrOutput;
  return out.finish(__LINE__, 3);
}
