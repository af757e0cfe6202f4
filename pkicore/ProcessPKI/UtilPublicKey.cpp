/*
 * Turns a SubjectPublicKeyInfo into the crypto engine's key algorithm code and key encoding, and
 * verifies signatures with it through CryptoSignIF. verifySignature parses the key info and lets
 * GetPublicKeyAlgorithm dispatch on the key OID to rsaKey, kcdsaKey, finiteFieldKey (DSA and DH),
 * ecKey or the ML-DSA pass-through. For RSA only, it then maps the key code and hash through
 * selectRsaSignatureCode to a signature code. The three fail helpers record the error under a
 * public method's name and return the step number, which callers get back. keyAlgorithm is written
 * only when a key path succeeds.
 */
#include "ProcessPKI/UtilPublicKey.h"

#include "ASN1Module/ASN1DHPublicKey.h"
#include "ASN1Module/ASN1DSAPublicKey.h"
#include "ASN1Module/ASN1KCDSAParameters.h"
#include "ASN1Module/ASN1RSAPublicKey.h"
#include "ASN1Module/ASN1SubjectPublicKeyInfo.h"
#include "ASN1Module/ASN1ecpkParameters.h"
#include "CryptoIF/CryptoSignIF.h"
#include "ProcessPKI/HashAlgorithmCodes.h"
#include "ProcessPKI/UtilOids.h"
#include "X680/X680INTEGER.h"
#include "X680/X680SEQUENCE.h"

namespace {

constexpr const char* kClass = "UtilPublicKey";
constexpr const char* kGetKey = "GetPublicKeyAlgorithm";

// A hash of 0 means none was given and is read as SHA-1, both for the caller's hash and for the
// PSS parameter hashes.
int effectiveHash(int hashAlgorithm) {
  return hashAlgorithm == 0 ? hashcode::kSHA1 : hashAlgorithm;
}

// A key code by the byte length of its modulus or prime p; 0 when none fits.
int codeByLength(int length, const int (&codes)[3]) {
  switch (length) {
    case 64:
      return codes[0];
    case 128:
      return codes[1];
    case 256:
      return codes[2];
    default:
      return 0;
  }
}

// RSA signature codes per key size: MD5, SHA-1, SHA-256, SHA-512 for
// PKCS #1 v1.5, then SHA-1, SHA-256, SHA-512 for RSASSA-PSS (0: none).
struct RsaCodes {
  // The key code rsaKey gives for one modulus size: 4001 for 64 bytes, 4002 for 128, 4003 for 256,
  // 160001 for 384 and 160011 for 512.
  int keyAlgorithm;
  int pkcs1[4];
  int pss[3];
  // Step and message used when this key size has no code for the hash; the 3072 and 4096 rows
  // share step 11.
  int otherHashStep;
  const char* otherHashMessage;
};

// Row 4001 has no SHA-256, SHA-512 or PSS codes, and the two largest rows have no MD5, so those
// combinations end at the row's otherHashStep.
constexpr RsaCodes kRsaCodes[] = {
    {4001,
     {6001, 6004, 0, 0},
     {0, 0, 0},
     8,
     "The Hash algorithm (%d) does not suppoted for RSA signature."},
    {4002,
     {6002, 6005, 6061, 6065},
     {6111, 6112, 6115},
     9,
     "The Hash algorithm (%d) does not suppoted for RSA signature."},
    {4003,
     {6003, 6006, 6062, 6066},
     {6113, 6114, 6116},
     10,
     "The Hash algorithm (%d) does not suppoted for RSA2048 signature."},
    {160001,
     {0, 160002, 160003, 160004},
     {160005, 160006, 160007},
     11,
     "The Hash algorithm (%d) does not suppoted for RSA3072 signature."},
    {160011,
     {0, 160012, 160013, 160014},
     {160015, 160016, 160017},
     11,
     "The Hash algorithm (%d) does not suppoted for RSA4096 signature."}};

// Column of a hash in RsaCodes::pkcs1; -1 for a hash without one.
int pkcs1Column(int hash) {
  // The pss array has no MD5 column, so its index is this column minus 1. selectRsaSignatureCode
  // rejects MD5 with PSS before that index is formed.
  switch (hash) {
    case hashcode::kMD5:
      return 0;
    case hashcode::kSHA1:
      return 1;
    case hashcode::kSHA256:
      return 2;
    case hashcode::kSHA512:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

// DSA and Diffie-Hellman keys take the same steps, numbered from `firstStep`
// (parameters, p, p negative, p's length, setParam, setKey, encoding).
struct FiniteFieldKind {
  // Steps run from firstStep + 0 (unreadable parameters) to firstStep + 6 (failed encoding); DSA
  // uses 14 to 20 and DH uses 22 to 28.
  int firstStep;
  // Key codes for a prime p of 64, 128 and 256 bytes.
  int codes[3];
  const char* lengthFormat;
  const char* keyLabel;
};

constexpr FiniteFieldKind kDsaKind = {
    14, {6081, 6082, 6083}, "nLen(%d) is not proper DSA public key length.", "dsaPublicKey"};
constexpr FiniteFieldKind kDhKind = {
    22, {4031, 4032, 4033}, "nLen(%d) is not proper DH public key length.", "dhPublicKey"};

int UtilPublicKey::keyFail(int line, int step, const char* label, const char* message) {
  setError(__FILE__, line, kClass, kGetKey, label, step, message);
  return step;
}

int UtilPublicKey::verifyFail(int line, int step, const char* label, const char* message) {
  setError(__FILE__, line, kClass, "verifySignature", label, step, message);
  return step;
}

// Formats one integer into a message and records it under verifySignature.
int UtilPublicKey::selectFail(int line, int step, const char* label, const char* format,
                              int value) {
  BString message;
  // The formats are the constant texts of this file, each with one %d.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  message.printf(format, value);
#pragma GCC diagnostic pop
  return verifyFail(line, step, label, message.getString());
}

int UtilPublicKey::GetPublicKeyAlgorithm(int& keyAlgorithm, const BString& algorithm,
                                         const BString& subjectPublicKey, const BString& parameters,
                                         BString& publicKey, int hashAlgorithm) {
  // hash reaches only the KCDSA and EC paths; RSA, DSA, DH and ML-DSA keys ignore it.
  const int hash = effectiveHash(hashAlgorithm);
  if (algorithm.equals(oid::kRsaEncryption))
    return rsaKey(keyAlgorithm, subjectPublicKey, publicKey);
  if (algorithm.equals(oid::kKcdsa) || algorithm.equals(oid::kKcdsa2))
    return kcdsaKey(keyAlgorithm, subjectPublicKey, parameters, publicKey, hash);
  if (algorithm.equals(oid::kDsa)) {
    return finiteFieldKey<ASN1DSAPublicKey>(kDsaKind, keyAlgorithm, subjectPublicKey, parameters,
                                            publicKey);
  }
  if (algorithm.equals(oid::kDh)) {
    return finiteFieldKey<ASN1DHPublicKey>(kDhKind, keyAlgorithm, subjectPublicKey, parameters,
                                           publicKey);
  }
  if (algorithm.equals(oid::kEcPublicKey) || algorithm.equals(oid::kEcdsaWithSha1) ||
      algorithm.equals(oid::kEcKcdsa))
    return ecKey(keyAlgorithm, algorithm, subjectPublicKey, parameters, publicKey, hash);
  // ML-DSA keys are passed on as the raw subjectPublicKey bytes, with no decoding or length check.
  const struct {
    const char* oid;
    int code;
  } mldsa[] = {{oid::kMlDsa87, 6287}, {oid::kMlDsa65, 6265}, {oid::kMlDsa44, 6244}};
  for (const auto& set : mldsa) {
    if (algorithm.equals(set.oid)) {
      keyAlgorithm = set.code;
      publicKey.assign(subjectPublicKey);
      return 0;
    }
  }
  BString message;
  message.printf("bsPublicKeyAlgorithm(%s) is unknwon algorithm.", algorithm.getString());
  // An unknown key OID is step 42, the same number ecKeyForm uses for a failed SEQUENCE encoding.
  return keyFail(__LINE__, 42, "bsPublicKeyAlgorithm", message.getString());
}

int UtilPublicKey::rsaKey(int& keyAlgorithm, const BString& subjectPublicKey, BString& publicKey) {
  ASN1RSAPublicKey rsaPublicKey;
  if (rsaPublicKey.parseX680Object(subjectPublicKey) != 0)
    return keyFail(__LINE__, 1, "rsaPublicKey", rsaPublicKey.m_bstrErrorText.getString());
  const BString modulus(rsaPublicKey.getModulus());
  // getModulus signals a negative modulus through m_nErrorCode. The flag is taken here but acted
  // on after the length check, so a wrong length is reported as step 2 ahead of a sign problem at
  // step 3.
  const bool negative = rsaPublicKey.m_nErrorCode != 0;
  static constexpr int kSmallCodes[3] = {4001, 4002, 4003};
  int code = codeByLength(modulus.m_nLength, kSmallCodes);
  // The two larger sizes lie outside codeByLength's three lengths: 384 bytes is 3072 bits and 512
  // bytes is 4096 bits.
  if (modulus.m_nLength == 384) code = 160001;
  if (modulus.m_nLength == 512) code = 160011;
  if (code == 0) {
    BString message;
    // The message gives bits, so a 96-byte modulus reads nLen(768).
    message.printf("nLen(%d) is not proper RSA public key length.", modulus.m_nLength * 8);
    return keyFail(__LINE__, 2, "nPrivateKey", message.getString());
  }
  if (negative)
    return keyFail(__LINE__, 3, "rsaPublicKey", rsaPublicKey.m_bstrErrorText.getString());
  // The key is encoded again from its decoded form, not copied from the input.
  publicKey.assign(rsaPublicKey.makeX680Object());
  if (rsaPublicKey.m_nErrorCode != 0)
    return keyFail(__LINE__, 3, "rsaPublicKey", rsaPublicKey.m_bstrErrorText.getString());
  keyAlgorithm = code;
  return 0;
}

int UtilPublicKey::kcdsaKey(int& keyAlgorithm, const BString& subjectPublicKey,
                            const BString& parameters, BString& publicKey, int hash) {
  ASN1KCDSAParameters kcdsaParams;
  if (kcdsaParams.parseX680Object(parameters) != 0)
    return keyFail(__LINE__, 5, "kcdsaParams", kcdsaParams.m_bstrErrorText.getString());
  // p, q and g are rewrapped as unsigned INTEGERs so they can be joined into a parameter SEQUENCE
  // that ASN1DSAPublicKey accepts.
  const BString pBytes(kcdsaParams.getOddPrime());
  const BString qBytes(kcdsaParams.getFactor());
  const BString gBytes(kcdsaParams.getGenerator());
  X680INTEGER p, q, g;
  p.setUnsigned(pBytes.m_pData, pBytes.m_nLength);
  q.setUnsigned(qBytes.m_pData, qBytes.m_nLength);
  g.setUnsigned(gBytes.m_pData, gBytes.m_nLength);
  const int pLength = pBytes.m_nLength;

  static constexpr int kSha1Codes[3] = {6021, 6022, 6023};
  static constexpr int kHas160Codes[3] = {6031, 6032, 6033};
  // The hash is checked before the prime length, so an unsupported hash is step 9 whatever p's
  // size. Example: SHA-1 with a 128-byte p gives 6022.
  if (hash != hashcode::kSHA1 && hash != hashcode::kHAS160)
    return keyFail(__LINE__, 9, "nHashAlgorithm", "Only support sha1WithKCDSA, has160WithKCDSA.");
  const int code = codeByLength(pLength, hash == hashcode::kSHA1 ? kSha1Codes : kHas160Codes);
  if (code == 0) {
    BString message;
    message.printf(hash == hashcode::kSHA1 ? "The SHA1 with KCDSA %dbit is not supported."
                                           : "The HAS160 with KCDSA %dbit is not supported.",
                   pLength * 8);
    return keyFail(__LINE__, 12, "nPrivateKey", message.getString());
  }

  X680SEQUENCE dssParms;
  dssParms.addComponent(p.makeX680Object());
  dssParms.addComponent(q.makeX680Object());
  dssParms.addComponent(g.makeX680Object());
  ASN1DSAPublicKey dsaPublicKey;
  if (dsaPublicKey.setParam(dssParms.makeX680Object()) != 0)
    return keyFail(__LINE__, 10, "dsaPublicKey", dsaPublicKey.m_bstrErrorText.getString());
  if (dsaPublicKey.setKey(subjectPublicKey) != 0)
    return keyFail(__LINE__, 11, "dsaPublicKey", dsaPublicKey.m_bstrErrorText.getString());

  // The engine's KCDSA key: SEQUENCE { p, q, g, an unused INTEGER 0, y }.
  X680INTEGER unused;
  unused.setInt(0);
  X680SEQUENCE engineKey;
  // Each part is encoded and appended in order. Any encoding or append failure is step 12, the
  // same step as the length error.
  for (X680INTEGER* part :
       {&dsaPublicKey.m_p, &dsaPublicKey.m_q, &dsaPublicKey.m_g, &unused, &dsaPublicKey.m_y}) {
    const BString encoding(part->makeX680Object());
    if (part->m_nErrorCode != 0 || engineKey.addComponent(encoding) != 0)
      return keyFail(__LINE__, 12, "dsaPublicKey", part->m_bstrErrorText.getString());
  }
  publicKey.assign(engineKey.makeX680Object());
  if (engineKey.m_nErrorCode != 0)
    return keyFail(__LINE__, 12, "dsaPublicKey", engineKey.m_bstrErrorText.getString());
  keyAlgorithm = code;
  return 0;
}

// Takes the first component of the parameter SEQUENCE as the INTEGER p and returns its unsigned
// bytes; failures are paramsStep, paramsStep + 1 and paramsStep + 2. When getComponent itself
// failed, its error text is reported instead of the INTEGER parse's.
int UtilPublicKey::primeOfParameters(const BString& parameters, BString& p, int paramsStep) {
  X680SEQUENCE asnParams;
  if (asnParams.parseX680Object(parameters) != 0)
    return keyFail(__LINE__, paramsStep, "asnParams", asnParams.m_bstrErrorText.getString());
  const BString first(asnParams.getComponent(0));
  X680INTEGER asnParam_p;
  if (asnParam_p.parseX680Object(first) != 0) {
    const BString& why =
        asnParams.m_nErrorCode != 0 ? asnParams.m_bstrErrorText : asnParam_p.m_bstrErrorText;
    return keyFail(__LINE__, paramsStep + 1, "asnParam_p", why.getString());
  }
  if (asnParam_p.getUnsigned(p, false) != 0)
    return keyFail(__LINE__, paramsStep + 2, "asnParam_p", asnParam_p.m_bstrErrorText.getString());
  return 0;
}

template <class KeyObject>
int UtilPublicKey::finiteFieldKey(const FiniteFieldKind& kind, int& keyAlgorithm,
                                  const BString& subjectPublicKey, const BString& parameters,
                                  BString& publicKey) {
  BString p;
  if (const int step = primeOfParameters(parameters, p, kind.firstStep)) return step;
  // Length is judged on p's unsigned bytes. Example for DH: a 256-byte p gives 4033, while 192
  // bytes gives step 25 with nLen(1536).
  const int code = codeByLength(p.m_nLength, kind.codes);
  if (code == 0) {
    BString message;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    message.printf(kind.lengthFormat, p.m_nLength * 8);
#pragma GCC diagnostic pop
    return keyFail(__LINE__, kind.firstStep + 3, "nPrivateKey", message.getString());
  }
  KeyObject keyObject;
  // The key object gets the full original parameters, not the extracted p.
  if (keyObject.setParam(parameters) != 0)
    return keyFail(__LINE__, kind.firstStep + 4, kind.keyLabel,
                   keyObject.m_bstrErrorText.getString());
  if (keyObject.setKey(subjectPublicKey) != 0)
    return keyFail(__LINE__, kind.firstStep + 5, kind.keyLabel,
                   keyObject.m_bstrErrorText.getString());
  publicKey.assign(keyObject.makeX680Object());
  if (keyObject.m_nErrorCode != 0)
    return keyFail(__LINE__, kind.firstStep + 6, kind.keyLabel,
                   keyObject.m_bstrErrorText.getString());
  keyAlgorithm = code;
  return 0;
}

int UtilPublicKey::ecKey(int& keyAlgorithm, const BString& algorithm,
                         const BString& subjectPublicKey, const BString& parameters,
                         BString& publicKey, int hash) {
  // The constructor does the decoding and reports failure through m_nErrorCode.
  ASN1ecpkParameters ecpkParams(parameters);
  if (ecpkParams.m_nErrorCode != 0)
    return keyFail(__LINE__, 30, "ecpkParams", ecpkParams.m_bstrErrorText.getString());
  const BString curve(ecpkParams.getNamedCurve());
  if (ecpkParams.m_nErrorCode != 0)
    return keyFail(__LINE__, 31, "ecpkParams", ecpkParams.m_bstrErrorText.getString());
  if (curve.m_nLength == 0)
    return keyFail(__LINE__, 32, "bsNamedCurve", "bsNamedCurve length error.");

  // Codes of the three older curves: sect163k1, c2pnb163v1, secp160r1.
  const char* const olderCurves[3] = {oid::kSect163k1, oid::kC2pnb163v1, oid::kSecp160r1};
  // Returns the code at the index of the matching older curve, or 0 when none matches.
  auto olderCurveCode = [&](const int(&codes)[3]) {
    for (int i = 0; i < 3; ++i)
      if (curve.equals(olderCurves[i])) return codes[i];
    return 0;
  };
  int code = 0;
  int curveStep = 0;
  // For ecPublicKey, P-256 gives 6131 with either hash, and the older curves give a per-hash code.
  // Example: secp160r1 with SHA-256 is index 2, so 6093.
  if (algorithm.equals(oid::kEcPublicKey)) {
    static constexpr int kSha1Codes[3] = {6041, 6042, 6043};
    static constexpr int kSha256Codes[3] = {6091, 6092, 6093};
    if (hash != hashcode::kSHA1 && hash != hashcode::kSHA256)
      return keyFail(__LINE__, 35, "nHashAlgorithm",
                     "The ECDSA algorithm only support SHA1 and SHA256 algorithm.");
    code = curve.equals(oid::kP256)
               ? 6131
               : olderCurveCode(hash == hashcode::kSHA1 ? kSha1Codes : kSha256Codes);
    curveStep = hash == hashcode::kSHA1 ? 33 : 34;
  } else {
    // The other two EC OIDs need HAS160 and support only the older curves; P-256 gives 0 here.
    static constexpr int kHas160Codes[3] = {6101, 6102, 6103};
    if (hash != hashcode::kHAS160)
      return keyFail(__LINE__, 36, "nHashAlgorithm",
                     "The ECDSA algorithm only support HAS160 algorithm.");
    code = olderCurveCode(kHas160Codes);
    curveStep = 37;
  }
  // An unsupported curve is step 33 (SHA-1), 34 (SHA-256) or 37 (HAS160).
  if (code == 0) {
    BString message;
    message.printf("The named curve(%s) is not supported.", curve.getString());
    return keyFail(__LINE__, curveStep, "bsNamedCurve", message.getString());
  }
  if (const int step = ecKeyForm(subjectPublicKey, publicKey)) return step;
  keyAlgorithm = code;
  return 0;
}

// The point bytes become an unsigned INTEGER inside a one-element SEQUENCE, the form handed on as
// the EC public key.
int UtilPublicKey::ecKeyForm(const BString& subjectPublicKey, BString& publicKey) {
  X680INTEGER asnInt;
  asnInt.setUnsigned(subjectPublicKey.m_pData, subjectPublicKey.m_nLength);
  const BString point(asnInt.makeX680Object());
  if (asnInt.m_nErrorCode != 0)
    return keyFail(__LINE__, 41, "asnInt", asnInt.m_bstrErrorText.getString());
  X680SEQUENCE asnSeq;
  asnSeq.addComponent(point);
  publicKey.assign(asnSeq.makeX680Object());
  if (asnSeq.m_nErrorCode != 0)
    return keyFail(__LINE__, 42, "asnSeq", asnSeq.m_bstrErrorText.getString());
  return 0;
}

// keyAlgorithm must be one of rsaKey's codes. With pss, both parameter hashes must equal the
// signing hash after the 0-to-SHA-1 default, the trailer must be 1 and the salt non-negative, each
// else step 6. Example: key 4003 with SHA-256 gives 6062 for PKCS #1 v1.5, or pss[1], 6114, with
// PSS.
int UtilPublicKey::selectRsaSignatureCode(int keyAlgorithm, int hashAlgorithm,
                                          const RsaPssParameters* pss, int& signatureCode) {
  const int hash = effectiveHash(hashAlgorithm);
  if (pss != nullptr) {
    // The signature is checked exactly as its parameters say, or not at all.
    if (hash == hashcode::kMD5)
      return verifyFail(__LINE__, 6, "nHashAlgo", "The MD5 With RSA-PSS is not supported.");
    if (effectiveHash(pss->hashAlgorithm) != hash)
      return selectFail(__LINE__, 6, "nHashAlgo",
                        "The hash of the RSA-PSS parameters differs from the hash (%d).", hash);
    if (effectiveHash(pss->maskGenHashAlgorithm) != hash)
      return selectFail(__LINE__, 6, "nHashAlgo", "The MGF1 hash (%d) differs from the hash.",
                        pss->maskGenHashAlgorithm);
    if (pss->trailerField != 1)
      return selectFail(__LINE__, 6, "nHashAlgo", "The RSA-PSS trailer field (%d) is not 1.",
                        pss->trailerField);
    if (pss->saltLength < 0)
      return selectFail(__LINE__, 6, "nHashAlgo", "The RSA-PSS salt length (%d) is negative.",
                        pss->saltLength);
  }
  for (const RsaCodes& row : kRsaCodes) {
    if (row.keyAlgorithm != keyAlgorithm) continue;
    const int column = pkcs1Column(hash);
    // PSS with the smallest key, 4001, is step 7, whatever the hash.
    if (pss != nullptr && row.keyAlgorithm == 4001)
      return verifyFail(__LINE__, 7, "nHashAlgo", "The PSS only supported 1024 to 4096bit.");
    // A hash without a column, or a zero table entry, gives code 0 and so the row's otherHashStep.
    const int code = column < 0 ? 0 : pss != nullptr ? row.pss[column - 1] : row.pkcs1[column];
    if (code == 0)
      return selectFail(__LINE__, row.otherHashStep,
                        row.otherHashStep == 11 ? "nHashAlg" : "nHashAlgo", row.otherHashMessage,
                        hash);
    signatureCode = code;
    return 0;
  }
  // Reached when keyAlgorithm matches no row of kRsaCodes.
  return selectFail(__LINE__, 5, "this", "The key algorithm (%d) is not an RSA key size.",
                    keyAlgorithm);
}

int UtilPublicKey::verifySignature(const BString& subjectPublicKeyInfo, const BString& data,
                                   const BString& signature, int hashAlgorithm,
                                   const RsaPssParameters* pss) {
  // An empty signature stops at step 1, before any decoding.
  if (signature.m_nLength < 1)
    return verifyFail(__LINE__, 1, "bsSignature", "signature length error.");
  ASN1SubjectPublicKeyInfo spki;
  if (spki.parseX680Object(subjectPublicKeyInfo) != 0)
    return verifyFail(__LINE__, 2, "subjectPublicKeyInfo", spki.m_bstrErrorText.getString());
  const BString algorithm(spki.m_algorithm.getAlgorithm());
  if (spki.m_algorithm.m_nErrorCode != 0)
    return verifyFail(__LINE__, 3, "pAlgorithmId", spki.m_algorithm.m_bstrErrorText.getString());
  const BString subjectPublicKey(spki.getSubjectPublicKey());

  int code = 0;
  BString publicKey;
  // The key path's error text is copied into a separate BString before verifyFail records step 5,
  // since setError is what fills m_bstrErrorText.
  if (GetPublicKeyAlgorithm(code, algorithm, subjectPublicKey, spki.m_algorithm.m_parameters,
                            publicKey, hashAlgorithm) != 0)
    return verifyFail(__LINE__, 5, "this", BString(m_bstrErrorText).getString());

  const bool rsa = algorithm.equals(oid::kRsaEncryption);
  if (rsa) {
    // code goes in as the key code and comes back as the signature code.
    if (const int step = selectRsaSignatureCode(code, hashAlgorithm, pss, code)) return step;
  } else if (pss != nullptr) {
    // PSS parameters with any other key type are refused rather than ignored.
    return verifyFail(__LINE__, 6, "nHashAlgo", "RSA-PSS parameters need an RSA key.");
  }

  CryptoSignIF sign;
  // Verification without PSS parameters, and every non-RSA key, passes -1 as the salt length.
  const int saltLength = rsa && pss != nullptr ? pss->saltLength : -1;
  // For non-RSA keys, the key code from GetPublicKeyAlgorithm is passed on unchanged as the
  // algorithm.
  if (sign.VerifyData(code, publicKey, data, signature, saltLength) != 0)
    return verifyFail(__LINE__, 21, "sign.VerifyData", sign.m_bstrErrorText.getString());
  return 0;
}
