// ASN1MessageImprint: MessageImprint (RFC 3161 2.4.1), the hash algorithm and
// the hashed message.
#pragma once

#include "ASN1Module/ASN1AlgorithmIdentifier.h"
#include "X680/X680OCTETSTRING.h"

class ASN1MessageImprint : public ASN1ErrorBase {
 public:
  // 0 or the failing step 1 to 8.
  int parseX680Object(const BString& der);
  // The hash algorithm as blank-separated OID text; error code 1 when unreadable.
  BString& getHashAlgorithm();
  // The digest octets; error code 1 when unreadable.
  BString& getHashedMessage();

  // Takes the identifier through its DER: 0, 1 (it does not encode) or 2
  // (the encoding does not decode).
  int setHashAlgorithm(ASN1AlgorithmIdentifier& algorithm);
  // The digest octets become the OCTET STRING's value.
  void setHashedMessage(const BString& digest);
  // The DER: 1 (hash algorithm), 2 (hashed message) or 3 (sequence) as error code.
  BString& makeX680Object();

  ASN1AlgorithmIdentifier m_hashAlgorithm;
  X680OCTETSTRING m_hashedMessage;
};
