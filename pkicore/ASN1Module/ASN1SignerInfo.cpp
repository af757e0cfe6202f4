/*
 * Decodes a SignerInfo SEQUENCE component by component through ASN1SequenceReader. A running
 * position is used because the optional [0] signed attributes shift every later index by one. Each
 * check has its own step number, so the returned code names the component that failed and whether
 * its tag, copy or decode failed.
 */
#include "ASN1Module/ASN1SignerInfo.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1SignerInfo";
constexpr std::uint8_t kUniversalSet = 0x31;
}  // namespace

// The decoding result is kept in m_nErrorCode, so callers check it after construction.
ASN1SignerInfo::ASN1SignerInfo(const BString& der) { m_nErrorCode = parseX680Object(der); }

int ASN1SignerInfo::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_signedAttrs);
  resetMember(m_unsignedAttrs);

  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Five is the count without either attribute set: version, sid, digestAlgorithm,
  // signatureAlgorithm and signature.
  if (in.count() < 5) return in.fail(__LINE__, 2, "asnSeq", "At least 5 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_version, __LINE__, 3, 4, 5, "m_version",
                                 "version component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.decode(1, m_sid, __LINE__, 6, 7, "m_sid")) return step;
  if (const int step =
          in.expect(2, -X680_TAG_SEQUENCE, m_digestAlgorithm, __LINE__, 8, 9, 10,
                    "m_digestAlgorithm", "digestAlgorithm component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  int position = 3;
  // With exactly five components a [0] at position 3 is not taken here, so position 3 is then
  // checked as signatureAlgorithm and fails its tag check at step 15.
  if (in.count() >= 6 && in.hasTag(position, 0)) {
    if (const int step = in.decodeAs(position, kUniversalSet, m_signedAttrs, __LINE__, 11, 12,
                                     "m_signedAttrs")) {
      return step;
    }
    m_ucPresence |= kSignedAttrsPresent;
    ++position;
  }
  if (const int step = in.expect(position++, -X680_TAG_SEQUENCE, m_signatureAlgorithm, __LINE__, 13,
                                 14, 15, "m_signatureAlgorithm",
                                 "signatureAlgorithm component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step =
          in.expect(position++, -X680_TAG_OCTETSTRING, m_signature, __LINE__, 16, 17, 18,
                    "m_signature", "signature component is not X680_TAG_OCTETSTRING.")) {
    return step;
  }
  if (in.hasTag(position, 1)) {
    if (const int step = in.decodeAs(position, kUniversalSet, m_unsignedAttrs, __LINE__, 19, 20,
                                     "m_unsignedAttrs")) {
      return step;
    }
    m_ucPresence |= kUnsignedAttrsPresent;
  }
  return 0;
}
