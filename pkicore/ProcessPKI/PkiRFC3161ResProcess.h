// PkiRFC3161ResProcess: takes an RFC 3161 time-stamp token apart, checks it
// (content types, TSTInfo version, one verified signer, the signer's ESS
// certificate binding, the TSA name and the time-stamping purpose) and hands
// out the authority's certificate and the message imprint.
#pragma once

#include <cstdint>
#include <memory>

#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"
#include "X680/PkiErrorBase.h"

class ASN1TSTInfo;
class ASN1SignerInfo;
class ASN1PKIStatusInfo;

class PkiRFC3161ResProcess : public PkiErrorBase {
 public:
  static constexpr int kNoSignerCert = 4096;

  PkiRFC3161ResProcess();
  ~PkiRFC3161ResProcess() override;

  // Checks a DER token (ContentInfo). Returns 0 or the failing step (1 to
  // 17); the second argument is not read.
  int parseTimeStampToken(const BString& token, int reserved = 0);
  // The DER of the authority's certificate; the error code is 0 or the
  // lookup's failing step (4096 when the token has no signer).
  BString& getTSACert();
  // The message imprint's hash algorithm OID text and hashed message; error code 1 on failure.
  BString& getHashAlg();
  BString& getHashedMsg();

  // Decodes a TimeStampResp and checks its PKIStatus. Granted (0 or 1): the
  // token is encoded again as DER, handed back in `token` (when not null) and
  // checked. Any other status fills the status text and failure information
  // and fails with 2, leaving `token` alone. Returns 0, 1 (does not decode),
  // 2 (status missing, out of range or not granted, or a status text that
  // does not decode) or the token check's step + 2; also left in the error code.
  int parseTimeStampResponse(const BString& response, BString* token);
  // The TSTInfo policy as blank-separated OID text; error code 1 on failure.
  BString& getPolicy();
  // The TSTInfo serial number's magnitude octets; error code 1 on failure.
  BString& getSerialNum();
  // The TSTInfo nonce's magnitude octets; error code 4096 without a nonce
  // (result string unchanged), 1 on failure.
  BString& getNonce();

  std::int32_t m_nStatus = 0;
  std::int32_t m_nSigningCertificate = 0;  // 1 when an ESS signing-certificate attribute was seen
  // The failing step of the SignedData check when parseTimeStampToken failed
  // with 3 (PkiRFC3852SignedDataProcess::kSignatureInvalid: the signature
  // does not verify); 0 otherwise.
  std::int32_t m_nSignedDataStep = 0;
  BString m_bstrStatusText;
  std::int32_t m_nFailInfo = 0;
  PkiRFC3852SignedDataProcess m_signedDataProcess;
  std::unique_ptr<ASN1TSTInfo> m_pTSTInfo;

 private:
  int fail(int line, int step, const char* label, const char* message);
  // Records `code` for `method` and makes it the error code; returns it.
  int failWith(const char* method, int line, const char* label, int code, const char* message);
  // Fills the status text and failure information of a status that is not granted.
  int takeRejection(ASN1PKIStatusInfo& statusInfo);
  bool haveTSTInfo(const char* method, int line);
  int readSignedAttributeTypes(ASN1SignerInfo& signerInfo);
  int checkTsaName(const BString& signerCert);
  int checkTimeStampingPurpose(const BString& signerCert);
  // Copies an imprint field into the result string; `field` is 0 for the
  // algorithm, 1 for the hashed message.
  BString& imprintField(const char* method, int field);
};
