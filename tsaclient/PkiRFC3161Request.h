// PkiRFC3161Request: builds the DER TimeStampReq over the caller's data.
//
// The four steps run in this order on one object: setMessageImprint,
// setNonce, setCertReq, makeTimeStampReq. Each returns 0 or the number of its
// failing step and leaves the reason in the error text.
#pragma once

#include <memory>

#include "X680/PkiErrorBase.h"
#include "tsaclient/ASN1TimeStampReq.h"

class PkiRFC3161Request : public PkiErrorBase {
 public:
  // Hashes the `length` bytes at `data`, in place, with the algorithm of
  // `hashOid` (blank-separated text) and stores the imprint. Returns 0, 1
  // (OID not a hash), 3 (imprint), 4 (hash), 6 (no memory) or 7 (request
  // structure).
  int setMessageImprint(const void* data, int length, const char* hashOid);
  // Stores the nonce as the smallest DER INTEGER of its unsigned value
  // (leading zero octets dropped). Returns 0, 1 (no memory) or 2 (empty nonce).
  int setNonce(const BString& nonce);
  // certReq is always TRUE: the token is checked against the TSA's own
  // certificate. Returns 0 or 1 (no memory).
  int setCertReq(bool certReq);
  // Version 1, then the DER into `der`. Returns 0, 1 (no memory) or 4.
  int makeTimeStampReq(BString& der);

  std::unique_ptr<ASN1TimeStampReq> m_pTimeStampReq;

 private:
  bool ensureRequest(const char* method, int line);
};
