/*
 * Decodes and encodes an AlgorithmIdentifier, keeping the parameters as their raw encoding. When
 * encoding, it fills in a NULL parameter unless the OID is one of the listed ECDSA and ML-DSA
 * identifiers.
 */
#include "ASN1Module/ASN1AlgorithmIdentifier.h"

#include "ASN1Module/ASN1Structure.h"

namespace {

const char kClassName[] = "ASN1AlgorithmIdentifier";

// Signature algorithms whose identifiers have absent parameters (RFC 5758
// for ECDSA, FIPS 204 identifiers for ML-DSA): adding NULL would change the
// bytes of what was signed or of the key info.
bool takesNoParameters(const BString& oid) {
  static const char* const kWithoutParameters[] = {
      "1 2 840 10045 4 1",       "1 2 840 10045 4 3 1",     "1 2 840 10045 4 3 2",
      "1 2 840 10045 4 3 3",     "1 2 840 10045 4 3 4",     "2 16 840 1 101 3 4 3 17",
      "2 16 840 1 101 3 4 3 18", "2 16 840 1 101 3 4 3 19",
  };
  for (const char* text : kWithoutParameters) {
    if (oid.equals(text)) return true;
  }
  return false;
}

}  // namespace

int ASN1AlgorithmIdentifier::parseX680Object(const BString& der) {
  m_ucPresence = 0;
  m_parameters.setString(nullptr);  // nothing of an earlier decoding stays
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // An empty SEQUENCE fails with step 2. Components after the second are never read.
  if (in.count() < 1) return in.fail(__LINE__, 2, "nCount", "At least 1 component is required.");
  if (const int step = in.decode(0, m_algorithm, __LINE__, 3, 4, "m_algorithm")) return step;
  if (in.count() > 1) {
    // Any element is taken as the parameters, including an explicit NULL, and it sets the presence
    // bit.
    if (const int step = in.copy(1, m_parameters, __LINE__, 5)) return step;
    m_ucPresence |= kParametersPresent;
  }
  return 0;
}

BString& ASN1AlgorithmIdentifier::getAlgorithm() {
  const BString& oid = m_algorithm.getOID();
  return deliver(*this, oid, m_algorithm.m_nErrorCode, m_algorithm.m_bstrErrorText, __FILE__,
                 __LINE__, kClassName, "getAlgorithm", "m_algorithm");
}

BString& ASN1AlgorithmIdentifier::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_algorithm, __LINE__, 1, "m_algorithm")) return m_bstrOutput;
  // The NULL is written into m_parameters itself, so after one call the member is no longer empty
  // and a later call writes the same bytes. For a listed OID with empty parameters, nothing
  // follows the OID.
  if (m_parameters.m_nLength == 0 && !takesNoParameters(m_algorithm.getOID())) {
    m_parameters.assign("\x05\x00", 2);
    m_ucPresence |= kParametersPresent;
  }
  if ((m_ucPresence & kParametersPresent) && m_parameters.m_nLength > 0) {
    out.addEncoded(m_parameters);
  }
  return out.finish(__LINE__, 2);
}
