/*
 * Decodes a PKIStatusInfo SEQUENCE into the status INTEGER, the optional free text and the
 * optional failure bits. m_ucPresence records which optional parts were found. Components are
 * matched by tag in order, so a missing one moves the position of those after it.
 */
#include "tsaclient/ASN1PKIStatusInfo.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1PKIStatusInfo";
}

int ASN1PKIStatusInfo::parseX680Object(const BString& der) {
  m_ucPresence = 0;
  resetMember(m_status);  // nothing of an earlier decoding stays
  resetMember(m_statusString);
  resetMember(m_failInfo);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 1) return in.fail(__LINE__, 2, "asnSeq", "At least 1 component is required.");
  int position = 0;
  if (in.hasTag(0, -X680_TAG_INTEGER)) {
    if (const int step = in.decode(0, m_status, __LINE__, 3, 4, "m_status")) return step;
    position = 1;
  }
  // A single component ends decoding with success, whatever its tag.
  if (in.count() == 1) return 0;
  if (in.hasTag(position, -X680_TAG_SEQUENCE)) {
    if (const int step = in.decode(position, m_statusString, __LINE__, 5, 6, "m_statusString")) {
      return step;
    }
    m_ucPresence |= kStatusStringPresent;
    // Two components leave nothing after the text.
    if (in.count() < 3) return 0;
    ++position;
  }
  // position is the index just past what was matched. For example, status then failInfo with no
  // text leaves position at 1, where the BIT STRING is found.
  if (in.hasTag(position, -X680_TAG_BITSTRING)) {
    if (const int step = in.decode(position, m_failInfo, __LINE__, 7, 8, "m_failInfo")) {
      return step;
    }
    m_ucPresence |= kFailInfoPresent;
  }
  return 0;
}
