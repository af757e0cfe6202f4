/*
 * Decodes one DER certificate into an owned ASN1Certificate and exposes its parts through raw
 * pointers into that object, plus copies of the tbsCertificate DER, the serial number and the
 * unique ids. parseCertificate runs in a fixed order: a generic SEQUENCE parse to cut out the
 * tbsCertificate bytes, the full decode, the unique ids, then indexExtensions. indexExtensions
 * rejects repeated OIDs and records each extension's position in a named slot or an overflow slot.
 * Every failure goes through fail, which records the error and then calls reset, so an empty
 * m_bstrTBS means no usable certificate. The getters all write into the shared m_bstrResult and
 * signal through m_nErrorCode.
 */
#include "ProcessPKI/UtilCertParse.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ASN1Module/ASN1Extension.h"
#include "X680/X680SEQUENCE.h"

namespace {

constexpr const char* kClass = "UtilCertParse";

// The named extension slots in table order, OIDs as blank-separated text.
constexpr const char* kNamedSlotOids[UtilCertParse::kNamedSlots] = {
    "2 5 29 35",              // authority key identifier
    "2 5 29 14",              // subject key identifier
    "2 5 29 15",              // key usage
    "2 5 29 16",              // private key usage period
    "2 5 29 32",              // certificate policies
    "2 5 29 33",              // policy mappings
    "2 5 29 18",              // issuer alternative name
    "2 5 29 17",              // subject alternative name
    "2 5 29 9",               // subject directory attributes
    "2 5 29 19",              // basic constraints
    "2 5 29 30",              // name constraints
    "2 5 29 36",              // policy constraints
    "2 5 29 37",              // extended key usage
    "2 5 29 31",              // CRL distribution points
    "1 3 6 1 5 5 7 1 1",      // authority information access
    "1 2 410 200004 4 1",     //
    "2 23 43 3 1",            //
    "2 5 29 54",              // inhibit any-policy
    "2 5 29 46",              // freshest CRL
    "1 3 6 1 5 5 7 1 11",     // subject information access
    "1 3 6 1 5 5 7 1 3",      // qualified certificate statements
    "1 2 410 200012 1 2 1"};  //

// The 0-based index of the extended key usage OID, 2 5 29 37, in kNamedSlotOids.
constexpr int kExtendedKeyUsageSlot = 12;

}  // namespace

// m_nExtendedKeyUsage is bound to element 12 of m_nExtensionSlots, so it reads whatever
// placeExtension stores there with no separate update. Both slot arrays are then set to -1, which
// means absent.
UtilCertParse::UtilCertParse()
    : m_pCert(std::make_unique<ASN1Certificate>()),
      m_nExtendedKeyUsage(m_nExtensionSlots[kExtendedKeyUsageSlot]) {
  std::fill(std::begin(m_nExtensionSlots), std::end(m_nExtensionSlots), -1);
  std::fill(std::begin(m_nFurtherSlots), std::end(m_nFurtherSlots), -1);
}

UtilCertParse::~UtilCertParse() = default;

// Any slot outside 0 to 21 gives nullptr instead of an index past the table.
const char* UtilCertParse::namedSlotOid(int slot) {
  return slot >= 0 && slot < kNamedSlots ? kNamedSlotOids[slot] : nullptr;
}

// Clears the index, the copies and the views. It leaves m_pCert's decoded content and the error
// state alone, so the error fail has just recorded survives.
void UtilCertParse::reset() {
  std::fill(std::begin(m_nExtensionSlots), std::end(m_nExtensionSlots), -1);
  std::fill(std::begin(m_nFurtherSlots), std::end(m_nFurtherSlots), -1);
  m_nFurtherSlotCount = 0;
  m_nExtensionCount = 0;
  m_pTBSCert = nullptr;
  m_pSignature = nullptr;
  m_pIssuer = nullptr;
  m_pValidity = nullptr;
  m_pSubject = nullptr;
  m_pSubjectPublicKeyInfo = nullptr;
  m_pExtensions = nullptr;
  m_nVersion = 0;
  m_bstrTBS.setString(nullptr);
  m_bstrSerialNumber.setString(nullptr);
  m_bstrIssuerUniqueID.setString(nullptr);
  m_bstrSubjectUniqueID.setString(nullptr);
}

// setError runs before reset so the recorded error is kept. Every failure is reported under
// parseCertificate, whichever helper found it, and the step number is also the return value.
int UtilCertParse::fail(int line, int step, const char* label, const char* message) {
  setError(__FILE__, line, kClass, "parseCertificate", label, step, message);
  reset();
  return step;
}

int UtilCertParse::parseCertificate(const BString& der) {
  // A prior successful parse is cleared first; after a failed one, reset has already run.
  if (m_bstrTBS.m_nLength > 0) reset();
  X680SEQUENCE asnSeq;
  if (asnSeq.parseX680Object(der) != 0)
    return fail(__LINE__, 1, "asnSeq", asnSeq.m_bstrErrorText.getString());
  // getComponent(0) yields the raw bytes of the first element, kept as they were in the input. Its
  // failures show in asnSeq.m_nErrorCode or as an empty result, both checked next.
  m_bstrTBS.assign(asnSeq.getComponent(0));
  if (asnSeq.m_nErrorCode != 0 || m_bstrTBS.m_nLength == 0)
    return fail(__LINE__, 2, "asnSeq", asnSeq.m_bstrErrorText.getString());
  if (m_pCert->parseX680Object(der) != 0)
    return fail(__LINE__, 3, "m_pCert", m_pCert->m_bstrErrorText.getString());

  // These point into m_pCert and stay valid only until the next parseCertificate decodes into the
  // same object.
  m_pTBSCert = &m_pCert->m_tbsCertificate;
  m_nVersion = m_pTBSCert->m_version.getInt();
  m_bstrSerialNumber.assign(m_pTBSCert->m_serialNumber.m_bstrValue);
  m_pSignature = &m_pTBSCert->m_signature;
  m_pIssuer = &m_pTBSCert->m_issuer;
  m_pValidity = &m_pTBSCert->m_validity;
  m_pSubject = &m_pTBSCert->m_subject;
  m_pSubjectPublicKeyInfo = &m_pTBSCert->m_subjectPublicKeyInfo;
  if (const int step = takeUniqueIds()) return step;
  return indexExtensions();
}

int UtilCertParse::takeUniqueIds() {
  // The unused-bit count is written into one scratch variable for both ids and is not kept.
  int unusedBits = 0;
  if (m_pTBSCert->m_ucPresence & ASN1TBSCertificate::kIssuerUniqueIDPresent) {
    X680BITSTRING& id = m_pTBSCert->m_issuerUniqueID;
    m_bstrIssuerUniqueID.assign(id.getBitString(unusedBits));
    if (id.m_nErrorCode != 0)
      return fail(__LINE__, 5, "m_pTBSCert", id.m_bstrErrorText.getString());
  }
  if (m_pTBSCert->m_ucPresence & ASN1TBSCertificate::kSubjectUniqueIDPresent) {
    X680BITSTRING& id = m_pTBSCert->m_subjectUniqueID;
    m_bstrSubjectUniqueID.assign(id.getBitString(unusedBits));
    if (id.m_nErrorCode != 0)
      return fail(__LINE__, 6, "m_pTBSCert", id.m_bstrErrorText.getString());
  }
  return 0;
}

int UtilCertParse::indexExtensions() {
  if ((m_pTBSCert->m_ucPresence & ASN1TBSCertificate::kExtensionsPresent) == 0) return 0;
  m_pExtensions = &m_pTBSCert->m_extensions;
  const int count = m_pExtensions->m_SEQ.m_nComponentCount;
  // RFC 5280 4.2: a certificate must not carry two instances of one extension.
  std::vector<BString> seen;
  for (int i = 0; i < count; ++i) {
    // get(i) reports failure through m_pExtensions->m_nErrorCode, not by return.
    const BString encoding(m_pExtensions->get(i));
    if (m_pExtensions->m_nErrorCode != 0)
      return fail(__LINE__, 7, "m_pExtensions", m_pExtensions->m_bstrErrorText.getString());
    ASN1Extension extension;
    if (extension.parseX680Object(encoding) != 0)
      return fail(__LINE__, 8, "extension", extension.m_bstrErrorText.getString());
    const BString oid(extension.getExtensionID());
    if (extension.m_nErrorCode != 0)
      return fail(__LINE__, 8, "extension", extension.m_bstrErrorText.getString());
    // Each OID is compared with every earlier one, so the work grows with the square of the count;
    // an earlier OID that does not differ ends the parse at step 9.
    for (const BString& earlier : seen) {
      if (!earlier.differs(oid)) {
        BString message;
        message.printf("The extension(%s) appears more than once.", oid.getString());
        return fail(__LINE__, 9, "extension", message.getString());
      }
    }
    seen.push_back(oid);
    placeExtension(oid, i);
  }
  // Set only after the whole list passes, so a certificate that fails leaves it at 0.
  m_nExtensionCount = count;
  return 0;
}

// The first matching named slot takes the position. An OID outside the table goes into the next
// further slot while fewer than ten are used; later ones are not recorded. Example: with twelve
// unlisted extensions, the positions of the first ten are kept and m_nFurtherSlotCount stops at
// 10.
void UtilCertParse::placeExtension(const BString& oid, int position) {
  for (int slot = 0; slot < kNamedSlots; ++slot) {
    if (oid.equals(kNamedSlotOids[slot])) {
      m_nExtensionSlots[slot] = position;
      return;
    }
  }
  if (m_nFurtherSlotCount < kFurtherSlots) m_nFurtherSlots[m_nFurtherSlotCount++] = position;
}

// Returns a reference to m_bstrResult, which the next getter call overwrites. The key info is
// encoded again from its decoded form, not copied from the input bytes.
BString& UtilCertParse::getSubjectPublicKeyInfo() {
  m_nErrorCode = 0;
  if (m_bstrTBS.m_nLength == 0 || m_pSubjectPublicKeyInfo == nullptr) {
    setError(__FILE__, __LINE__, kClass, "getSubjectPublicKeyInfo", "m_pSubjectPublicKeyInfo", 1,
             "The m_pSubjectPublicKeyInfo is NULL.");
    m_nErrorCode = 1;
    return m_bstrResult;
  }
  m_bstrResult.assign(m_pSubjectPublicKeyInfo->makeX680Object());
  if (m_pSubjectPublicKeyInfo->m_nErrorCode != 0) {
    setError(__FILE__, __LINE__, kClass, "getSubjectPublicKeyInfo", "m_pSubjectPublicKeyInfo", 2,
             m_pSubjectPublicKeyInfo->m_bstrErrorText.getString());
    m_nErrorCode = 2;
  }
  return m_bstrResult;
}

BString& UtilCertParse::getExtensionValue(int position) {
  m_nErrorCode = 0;
  ASN1Extension ext;
  BString encoding;
  if (m_pExtensions != nullptr) encoding.assign(m_pExtensions->get(position));
  if (m_pExtensions == nullptr || m_pExtensions->m_nErrorCode != 0 ||
      ext.parseX680Object(encoding) != 0) {
    setError(__FILE__, __LINE__, kClass, "getExtensionValue", "ext", 1,
             ext.m_bstrErrorText.getString());
    m_nErrorCode = 1;
    return m_bstrResult;
  }
  // The m_bstrValue of extnValue is the OCTET STRING's content, which is the encoded extension
  // value itself.
  m_bstrResult.assign(ext.m_extnValue.m_bstrValue);
  return m_bstrResult;
}

BString& UtilCertParse::getExtendedKeyUsage() {
  // The result is emptied first, so a missing extension yields an empty string.
  m_bstrResult.setString(nullptr);
  m_nErrorCode = 0;
  if (m_nExtendedKeyUsage == -1) {
    setError(__FILE__, __LINE__, kClass, "getExtendedKeyUsage", "m_nExtendedKeyUsage",
             kNoExtendedKeyUsage, "ExtendedKeyUsage dose not exist.");
    m_nErrorCode = kNoExtendedKeyUsage;
    return m_bstrResult;
  }
  // getExtensionValue overwrites both m_bstrResult and m_nErrorCode; any failure there is reported
  // here as 1.
  getExtensionValue(m_nExtendedKeyUsage);
  if (m_nErrorCode != 0) {
    setError(__FILE__, __LINE__, kClass, "getExtendedKeyUsage", "this", 1,
             m_bstrErrorText.getString());
    m_nErrorCode = 1;
  }
  return m_bstrResult;
}
