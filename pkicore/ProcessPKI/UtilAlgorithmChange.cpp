/*
 * Maps between hash or signature algorithm OIDs and the PKI core's integer hash codes, and decodes
 * RSASSA-PSS parameters; each failure is recorded through setError and its number is returned.
 * parsePssParameters relies on parseHashAlgorithmID for the PSS hash and the MGF1 hash, and on
 * readSmallInteger for the salt length and trailer field. It fills a local copy, so the caller's
 * struct changes only on success. makeAlgorithmID and oid2code work in the other direction,
 * starting from a code or an OID text, through the request hash table. oid2code also recognises
 * cipher OIDs and returns their own numbers as errors.
 */
#include "ProcessPKI/UtilAlgorithmChange.h"

#include <cstring>

#include "ASN1Module/ASN1RSASSA_PSS_params.h"
#include "ProcessPKI/UtilOids.h"
#include "X680/X680NULL.h"

namespace {

constexpr const char* kClass = "UtilAlgorithmChange";

// One OID text, compared with BString::equals, and the code it stands for; the cipher table reuses
// this shape to hold error numbers instead of hash codes.
struct HashOid {
  const char* oid;
  int code;
};

// Every OID parseHashAlgorithmID accepts. Codes 1004, 1005, 1011 and 1012 each appear under two
// OIDs, so a hash identifier and its matching signature identifier give one code. Codes 1001,
// 1002, 1003, 1006 and 1008 appear once.
constexpr HashOid kHashOids[] = {{"1 3 14 3 2 26", 1004},          {"1 2 840 113549 1 1 5", 1004},
                                 {"2 16 840 1 101 3 4 2 1", 1005}, {"1 2 840 113549 1 1 11", 1005},
                                 {"2 16 840 1 101 3 4 2 3", 1011}, {"1 2 840 113549 1 1 13", 1011},
                                 {"2 16 840 1 101 3 4 2 2", 1012}, {"1 2 840 113549 1 1 12", 1012},
                                 {"1 2 840 113549 2 2", 1001},     {"1 2 840 113549 2 4", 1002},
                                 {"1 2 840 113549 2 5", 1003},     {"1 2 410 200004 1 2", 1006},
                                 {"1 2 410 200004 1 25", 1008}};

// The hash algorithms a request can name, by code.
constexpr HashOid kRequestHashes[] = {
    {"1 2 840 113549 2 2", 1001},  {"1 2 840 113549 2 4", 1002},     {"1 2 840 113549 2 5", 1003},
    {"1 3 14 3 2 26", 1004},       {"2 16 840 1 101 3 4 2 1", 1005}, {"1 2 410 200004 1 2", 1006},
    {"1 2 410 200004 1 25", 1008}, {"2 16 840 1 101 3 4 2 3", 1011}};

// Cipher OIDs, each refused with its own code.
constexpr HashOid kCipherOids[] = {{"1 3 14 3 2 6", 8},
                                   {"1 3 14 3 2 7", 10},
                                   {"1 2 410 200004 1 3", 12},
                                   {"1 2 410 200004 1 4", 14},
                                   {"1 2 840 113549 3 2", 16},
                                   {"1 2 840 113549 3 7", 19},
                                   {"1 2 410 100001 1 3", 21},
                                   {"1 2 410 200004 5 100 3 1", 23},
                                   {"1 2 410 200004 5 100 2 1", 25},
                                   {"2 16 840 1 101 3 4 1 2", 27}};

// Salt lengths and trailer fields beyond this are not RSA-sized.
constexpr int kMaxPssInteger = 0xFFFF;

}  // namespace

// getAlgorithm reports failure through the identifier's m_nErrorCode rather than by return, so
// that field is checked after the read. hashAlgorithm is written only on a table match; on error 1
// or 9 it keeps its earlier value.
int UtilAlgorithmChange::parseHashAlgorithmID(ASN1AlgorithmIdentifier& hashAlgID,
                                              int& hashAlgorithm) {
  const BString oid(hashAlgID.getAlgorithm());
  if (hashAlgID.m_nErrorCode != 0) {
    setError(__FILE__, __LINE__, kClass, "parseHashAlgorithmID", "pHashAlgID", 1,
             hashAlgID.m_bstrErrorText.getString());
    return 1;
  }
  for (const HashOid& entry : kHashOids) {
    if (oid.equals(entry.oid)) {
      hashAlgorithm = entry.code;
      return 0;
    }
  }
  BString message;
  message.printf("bsHashAlg (%s) is unknown hash algorithm.", oid.getString());
  setError(__FILE__, __LINE__, kClass, "parseHashAlgID", "bsHashAlg", 9, message.getString());
  return 9;
}

// Accepts a DER INTEGER content of one to three bytes whose first byte has its top bit clear, so
// the value is non-negative, and folds the bytes big-endian. Example: 00 FF FF gives 65535 and
// passes; 01 00 00 gives 65536 and fails the kMaxPssInteger bound; a lone 80 is negative and
// fails. value is untouched on failure.
int UtilAlgorithmChange::readSmallInteger(X680OBJECT& integer, int& value) {
  const BString& v = integer.m_bstrValue;
  if (v.m_nLength < 1 || v.m_nLength > 3 || (v.m_pData[0] & 0x80) != 0) return 1;
  int n = 0;
  for (int i = 0; i < v.m_nLength; ++i) n = (n << 8) | static_cast<unsigned char>(v.m_pData[i]);
  if (n > kMaxPssInteger) return 1;
  value = n;
  return 0;
}

// decoded starts at the absent-parameter defaults, and each present field overrides only its own
// member. A PSS-params holding just a salt length therefore keeps SHA-1 for both hashes and a
// trailer field of 1.
int UtilAlgorithmChange::parsePssParameters(const BString& der, RsaPssParameters& params) {
  RsaPssParameters decoded;
  if (der.m_nLength == 0) {
    params = decoded;
    return 0;
  }
  ASN1RSASSA_PSS_params pss;
  if (pss.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, kClass, "parsePssParameters", "pssParams", 1,
             pss.m_bstrErrorText.getString());
    return 1;
  }
  // parseHashAlgorithmID has already recorded its own error, and that text is carried into the
  // step-2 error.
  if ((pss.m_ucPresence & ASN1RSASSA_PSS_params::kHashAlgorithmPresent) &&
      parseHashAlgorithmID(pss.m_hashAlgorithm, decoded.hashAlgorithm) != 0) {
    setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_hashAlgorithm", 2,
             m_bstrErrorText.getString());
    return 2;
  }
  if (pss.m_ucPresence & ASN1RSASSA_PSS_params::kMaskGenAlgorithmPresent) {
    const BString mgf(pss.m_maskGenAlgorithm.getAlgorithm());
    if (!mgf.equals(oid::kMgf1)) {
      BString message;
      message.printf("The mask generation function (%s) is not MGF1.", mgf.getString());
      setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_maskGenAlgorithm", 3,
               message.getString());
      return 3;
    }
    // The parameters of MGF1 are themselves an AlgorithmIdentifier naming the hash, so they are
    // decoded a second time from the raw m_parameters bytes.
    ASN1AlgorithmIdentifier mgfHash;
    if (mgfHash.parseX680Object(pss.m_maskGenAlgorithm.m_parameters) != 0) {
      setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_maskGenAlgorithm", 4,
               mgfHash.m_bstrErrorText.getString());
      return 4;
    }
    if (parseHashAlgorithmID(mgfHash, decoded.maskGenHashAlgorithm) != 0) {
      setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_maskGenAlgorithm", 4,
               m_bstrErrorText.getString());
      return 4;
    }
  }
  if ((pss.m_ucPresence & ASN1RSASSA_PSS_params::kSaltLengthPresent) &&
      readSmallInteger(pss.m_saltLength, decoded.saltLength) != 0) {
    setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_saltLength", 5,
             "The salt length is not a proper number.");
    return 5;
  }
  if ((pss.m_ucPresence & ASN1RSASSA_PSS_params::kTrailerFieldPresent) &&
      readSmallInteger(pss.m_trailerField, decoded.trailerField) != 0) {
    setError(__FILE__, __LINE__, kClass, "parsePssParameters", "m_trailerField", 6,
             "The trailer field is not a proper number.");
    return 6;
  }
  params = decoded;
  return 0;
}

// Only kRequestHashes is searched, so 1012, which parseHashAlgorithmID can produce, ends in error
// 8. For codes other than 1001 to 1003, neither m_parameters nor the parameters presence bit is
// touched, so whatever the identifier held before stays.
int UtilAlgorithmChange::makeAlgorithmID(int code, ASN1AlgorithmIdentifier& algorithmID) {
  for (const HashOid& entry : kRequestHashes) {
    if (entry.code != code) continue;
    algorithmID.m_algorithm.setOID(entry.oid, static_cast<int>(std::strlen(entry.oid)));
    if (code == 1001 || code == 1002 || code == 1003) {
      X680NULL null;
      algorithmID.m_parameters.assign(null.makeX680Object());
      algorithmID.m_ucPresence |= ASN1AlgorithmIdentifier::kParametersPresent;
    }
    return 0;
  }
  BString message;
  message.printf("nAlg (%d) is unknown algorithm code.", code);
  setError(__FILE__, __LINE__, kClass, "makeAlgorithmID", "nAlg", 8, message.getString());
  return 8;
}

// Hash OIDs are tried before cipher OIDs. On a cipher match, or when nothing matches (29), the
// number is recorded with setError and returned, and code is left unwritten.
int UtilAlgorithmChange::oid2code(const char* oidText, int& code) {
  BString oid;
  oid.setString(oidText);
  for (const HashOid& entry : kRequestHashes) {
    if (oid.equals(entry.oid)) {
      code = entry.code;
      return 0;
    }
  }
  for (const HashOid& entry : kCipherOids) {
    if (oid.equals(entry.oid)) {
      setError(__FILE__, __LINE__, kClass, "oid2code", "bsAlgOid", entry.code, "pMode is NULL.");
      return entry.code;
    }
  }
  BString message;
  message.printf("Algorithm OID not found [%s].", oid.getString());
  setError(__FILE__, __LINE__, kClass, "oid2code", "nAlg", 29, message.getString());
  return 29;
}
