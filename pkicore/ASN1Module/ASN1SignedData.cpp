/*
 * Decodes SignedData by position: version, digest algorithms, the content, the optional [0]
 * certificates and [1] CRLs, then the signer infos. parseContent tries EncapsulatedContentInfo
 * first and falls back to ContentInfo, recording the form it used in m_ucContentForm. Presence
 * bits record which optional sets were found.
 */
#include "ASN1Module/ASN1SignedData.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1SignedData";
// This is the universal SET tag octet under which the implicitly tagged [0] and [1] components are
// decoded.
constexpr std::uint8_t kUniversalSet = 0x31;
}  // namespace

int ASN1SignedData::parseX680Object(const BString& der) {
  // Nothing of an earlier decoding stays.
  m_ucContentForm = kEncapsulatedContentInfo;
  m_ucPresence = 0;
  resetMember(m_encapContentInfo);
  resetMember(m_contentInfo);
  resetMember(m_certificates);
  resetMember(m_crls);

  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Four is the minimum: version, digestAlgorithms, the content and signerInfos.
  if (in.count() < 4) return in.fail(__LINE__, 2, "nCount", "At least 4 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_version, __LINE__, 3, 4, 5, "m_version",
                                 "version component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_SET, m_digestAlgorithms, __LINE__, 6, 7, 8,
                                 "m_digestAlgorithms", "")) {
    return step;
  }
  if (const int step = parseContent(in)) return step;

  int position = 3;
  // Certificates are looked for only when there are at least five components, since signerInfos
  // must still follow them.
  if (in.count() >= 5 && in.hasTag(position, 0)) {
    if (const int step = in.decodeAs(position, kUniversalSet, m_certificates, __LINE__, 12, 13,
                                     "m_certificates")) {
      return step;
    }
    m_ucPresence |= kCertificatesPresent;
    ++position;
  }
  // CRLs are looked for at whatever position follows: index 3, or 4 when certificates came first.
  if (in.hasTag(position, 1)) {
    if (const int step = in.decodeAs(position, kUniversalSet, m_crls, __LINE__, 14, 15, "m_crls")) {
      return step;
    }
    m_ucPresence |= kCrlsPresent;
    ++position;
  }
  // signerInfos sits at the next position: index 3 with neither optional set, 5 with both.
  return in.expect(position, -X680_TAG_SET, m_signerInfos, __LINE__, 16, 17, 18, "m_signerInfos",
                   "signerInfos component is not X680_TAG_SET.");
}

// The third component: an EncapsulatedContentInfo, or else (the older form)
// a ContentInfo.
int ASN1SignedData::parseContent(ASN1SequenceReader& in) {
  if (!in.hasTag(2, -X680_TAG_SEQUENCE)) {
    return in.fail(__LINE__, 11, "asnSeq",
                   "encapContentInfo(or contentInfo) component is not X680_TAG_SEQUENCE.");
  }
  BString component;
  if (const int step = in.copy(2, component, __LINE__, 9)) return step;
  // A successful EncapsulatedContentInfo decoding wins; ContentInfo is tried only after it fails.
  if (m_encapContentInfo.parseX680Object(component) == 0) return 0;
  if (m_contentInfo.parseX680Object(component) != 0) {
    return in.fail(__LINE__, 10, "m_contentInfo", m_contentInfo.m_bstrErrorText.getString());
  }
  m_ucContentForm = kContentInfo;
  return 0;
}
