// UtilCertParse: decodes a DER certificate, keeps its decoded form, indexes
// its extensions by OID and hands out the SubjectPublicKeyInfo and the
// extended-key-usage extension.
#pragma once

#include <memory>

#include "ASN1Module/ASN1Certificate.h"
#include "X680/PkiErrorBase.h"

class UtilCertParse : public PkiErrorBase {
 public:
  static constexpr int kNamedSlots = 22;
  static constexpr int kFurtherSlots = 10;
  static constexpr int kNoExtendedKeyUsage = 4096;

  UtilCertParse();
  ~UtilCertParse() override;

  // Decodes `der`. Returns 0 or the failing step: 1 not a SEQUENCE, 2 no
  // tbsCertificate, 3 not a certificate, 5/6 unreadable issuer/subject unique
  // id, 7/8 an extension that cannot be taken or decoded, 9 two extensions
  // with one OID. After a failure the object holds no certificate.
  int parseCertificate(const BString& der);
  // The DER of the SubjectPublicKeyInfo, encoded anew. m_nErrorCode: 0, 1 (no
  // certificate parsed; result string unchanged) or 2 (encoding failed).
  BString& getSubjectPublicKeyInfo();
  // The extnValue content of the extension at `position`. m_nErrorCode: 0, or
  // 1 (result string unchanged) when there is no such extension or it does
  // not decode.
  BString& getExtensionValue(int position);
  // The DER ExtKeyUsageSyntax of the extended-key-usage extension, or an
  // empty string with m_nErrorCode 4096 when there is none (1 when it does
  // not decode).
  BString& getExtendedKeyUsage();

  std::unique_ptr<ASN1Certificate> m_pCert;
  BString m_bstrTBS;  // the tbsCertificate's DER; empty while no certificate is parsed
  ASN1TBSCertificate* m_pTBSCert = nullptr;
  int m_nVersion = 0;  // 0 for version 1, 2 for version 3
  BString m_bstrSerialNumber;
  ASN1AlgorithmIdentifier* m_pSignature = nullptr;
  ASN1RDNSequence* m_pIssuer = nullptr;
  ASN1Validity* m_pValidity = nullptr;
  ASN1RDNSequence* m_pSubject = nullptr;
  ASN1SubjectPublicKeyInfo* m_pSubjectPublicKeyInfo = nullptr;
  BString m_bstrIssuerUniqueID;
  BString m_bstrSubjectUniqueID;
  int m_nExtensionCount = 0;
  ASN1Extensions* m_pExtensions = nullptr;
  // Position of each extension of the named table (-1 when absent), in table order.
  int m_nExtensionSlots[kNamedSlots];
  int& m_nExtendedKeyUsage;  // slot 13
  // Positions of extensions outside the table; the first ten are kept.
  int m_nFurtherSlots[kFurtherSlots];
  int m_nFurtherSlotCount = 0;

  // The OID text of named slot `slot` (0-based), as the table compares it.
  static const char* namedSlotOid(int slot);

 private:
  void reset();
  int fail(int line, int step, const char* label, const char* message);
  int takeUniqueIds();
  int indexExtensions();
  void placeExtension(const BString& oid, int position);
};
