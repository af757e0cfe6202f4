#include "tsaclient/ASN1TimeStampRes.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1TimeStampRes";
}

int ASN1TimeStampRes::parseX680Object(const BString& der) {
  m_ucPresence = 0;
  resetMember(m_timeStampToken);  // nothing of an earlier decoding stays
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 1) {
    return in.fail(__LINE__, 2, "count", "At least 1 components are required.");
  }
  if (const int step = in.expect(0, -X680_TAG_SEQUENCE, m_status, __LINE__, 3, 4, 5, "m_status",
                                 "status component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (!in.hasTag(1, -X680_TAG_SEQUENCE)) return 0;
  if (const int step = in.decode(1, m_timeStampToken, __LINE__, 6, 7, "m_timeStampToken")) {
    return step;
  }
  m_ucPresence |= kTokenPresent;
  return 0;
}
