// UtilPublicKeyInfo: splits a DER SubjectPublicKeyInfo into the algorithm
// OID, the parameters and the key bytes.
#pragma once

#include "X680/PkiErrorBase.h"

class UtilPublicKeyInfo : public PkiErrorBase {
 public:
  // Returns 0, 1 (not a SubjectPublicKeyInfo) or 2 (rsaEncryption whose
  // parameters are not NULL).
  int parsePubKeyInfo(const BString& der);

  BString m_bstrAlgorithm;         // blank-separated OID text
  BString m_bstrParameters;        // their DER; empty when absent
  BString m_bstrSubjectPublicKey;  // the BIT STRING's content without the unused-bits octet
};
