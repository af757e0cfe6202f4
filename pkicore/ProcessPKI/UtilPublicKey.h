// UtilPublicKey: verifies a signature with the public key of a certificate.
// It classifies the SubjectPublicKeyInfo's key into a key algorithm code,
// re-encodes the key in the form the crypto engine takes, combines it with
// the signature's hash (and RSASSA-PSS parameters) into a PKI algorithm code
// and has CryptoSignIF verify.
#pragma once

#include "ProcessPKI/RsaPssParameters.h"
#include "X680/PkiErrorBase.h"

struct FiniteFieldKind;

class UtilPublicKey : public PkiErrorBase {
 public:
  // Verifies `signature` over the signed `data` with the key of the DER
  // SubjectPublicKeyInfo. `hashAlgorithm` is the signature's hash code (0
  // counts as SHA-1); `pss` the decoded RSASSA-PSS parameters of an RSA-PSS
  // signature, null for PKCS #1 v1.5 and every other family. Returns 0 when
  // the signature is valid, else the failing step (1, 2, 3, 5 to 11, 21).
  int verifySignature(const BString& subjectPublicKeyInfo, const BString& data,
                      const BString& signature, int hashAlgorithm,
                      const RsaPssParameters* pss = nullptr);
  // Classifies a key by its algorithm OID text, key bytes and parameters'
  // DER into `keyAlgorithm` and writes the key in engine form into
  // `publicKey`. Returns 0 or the failing step.
  int GetPublicKeyAlgorithm(int& keyAlgorithm, const BString& algorithm,
                            const BString& subjectPublicKey, const BString& parameters,
                            BString& publicKey, int hashAlgorithm);
  // The signature code of an RSA key code with a hash and optional PSS
  // parameters. Returns 0 or the failing step (6 to 11).
  int selectRsaSignatureCode(int keyAlgorithm, int hashAlgorithm, const RsaPssParameters* pss,
                             int& signatureCode);

 private:
  int rsaKey(int& keyAlgorithm, const BString& subjectPublicKey, BString& publicKey);
  int kcdsaKey(int& keyAlgorithm, const BString& subjectPublicKey, const BString& parameters,
               BString& publicKey, int hashAlgorithm);
  template <class KeyObject>
  int finiteFieldKey(const FiniteFieldKind& kind, int& keyAlgorithm,
                     const BString& subjectPublicKey, const BString& parameters,
                     BString& publicKey);
  int ecKey(int& keyAlgorithm, const BString& algorithm, const BString& subjectPublicKey,
            const BString& parameters, BString& publicKey, int hashAlgorithm);
  int ecKeyForm(const BString& subjectPublicKey, BString& publicKey);
  // Reads p, the first INTEGER of DSA or DH parameters, unsigned; returns 0
  // or the step (parameters, INTEGER, negative) that failed.
  int primeOfParameters(const BString& parameters, BString& p, int paramsStep);
  int keyFail(int line, int step, const char* label, const char* message);
  int verifyFail(int line, int step, const char* label, const char* message);
  int selectFail(int line, int step, const char* label, const char* format, int value);
};
