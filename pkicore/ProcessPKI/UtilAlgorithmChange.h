// UtilAlgorithmChange: turns hash and signature AlgorithmIdentifiers into the
// PKI core's hash algorithm codes.
#pragma once

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "ProcessPKI/RsaPssParameters.h"
#include "X680/PkiErrorBase.h"

class UtilAlgorithmChange : public PkiErrorBase {
 public:
  // Writes the hash algorithm code of a hash or signature AlgorithmIdentifier.
  // Returns 0, 1 (OID unreadable) or 9 (unknown hash; the code is not written).
  int parseHashAlgorithmID(ASN1AlgorithmIdentifier& hashAlgID, int& hashAlgorithm);
  // Decodes RSASSA-PSS-params from their DER; empty DER (absent parameters)
  // gives the defaults. Returns 0, or 1 (not RSASSA-PSS-params), 2 (hash),
  // 3 (mask generation other than MGF1), 4 (MGF1 hash), 5 (salt length) or
  // 6 (trailer field); `params` is written only on success.
  int parsePssParameters(const BString& der, RsaPssParameters& params);
  // Sets `algorithmID` to the hash algorithm of `code` (1001-1006, 1008,
  // 1011); MD2, MD4 and MD5 get NULL parameters. Returns 0, or 8 for any
  // other code (`algorithmID` untouched).
  int makeAlgorithmID(int code, ASN1AlgorithmIdentifier& algorithmID);
  // The hash algorithm code of a blank-separated OID text (null reads as
  // empty). Returns 0, a cipher's code 8-27 ("pMode is NULL."), or 29 (not found).
  int oid2code(const char* oidText, int& code);

 private:
  int readSmallInteger(X680OBJECT& integer, int& value);
};
