/*
 * Decodes a TimeStampResp. It first requires the input to be exactly one DER element, then reads
 * the required status SEQUENCE into m_status. If the second component is a SEQUENCE, it decodes
 * the token ContentInfo into m_timeStampToken and sets kTokenPresent.
 */
#include "tsaclient/ASN1TimeStampRes.h"

#include "ASN1Module/ASN1Structure.h"
#include "X680/BerCursor.h"

namespace {

const char kClassName[] = "ASN1TimeStampRes";

// The response is one DER value: nothing may follow it.
bool IsOneValue(const BString& der) {
  // Absent or empty input is not one value.
  if (der.m_pData == nullptr || der.m_nLength < 1) return false;
  BerCursor in(reinterpret_cast<const unsigned char*>(der.m_pData),
               static_cast<std::size_t>(der.m_nLength));
  BerCursor::Element element;
  // One whole element must parse with no bytes left. For example, a SEQUENCE followed by 2 stray
  // bytes leaves remaining() at 2 and fails.
  return in.readElement(element) == BerCursor::Frame::Ok && in.remaining() == 0;
}

}  // namespace

int ASN1TimeStampRes::parseX680Object(const BString& der) {
  // Cleared first so that a failed decode never reports a token from an earlier response.
  m_ucPresence = 0;
  resetMember(m_timeStampToken);  // nothing of an earlier decoding stays
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  if (!IsOneValue(der)) {
    return in.fail(__LINE__, 1, "asnSeq", "Bytes follow the TimeStampResp.");
  }
  in.recordTagging();
  if (in.count() < 1) {
    return in.fail(__LINE__, 2, "count", "At least 1 components are required.");
  }
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_status, __LINE__, 3, 4, 5, "m_status",
                                 "status component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  // A response holding only the status ends decoding with success.
  if (!in.hasTag(1, -X680_TAG_SEQUENCE)) return 0;
  if (const int step = in.decode(1, m_timeStampToken, __LINE__, 6, 7, "m_timeStampToken")) {
    return step;
  }
  // The flag is set only once the token has decoded without error.
  m_ucPresence |= kTokenPresent;
  return 0;
}
