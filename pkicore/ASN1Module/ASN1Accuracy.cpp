/*
 * Decodes an Accuracy whose three fields are each optional, and records in m_ucPresence which of
 * them were found.
 */
#include "ASN1Module/ASN1Accuracy.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1Accuracy::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_seconds);
  resetMember(m_millis);
  resetMember(m_micros);
  ASN1SequenceReader in(*this, __FILE__, "ASN1Accuracy");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  int position = 0;
  // The untagged INTEGER is tried first, then [0] and then [1], all with one shared position. The
  // first nonzero step is returned, and any later field stays reset.
  if (const int step = in.optional(position, -X680_TAG_INTEGER, m_seconds, __LINE__, 3, 4,
                                   "m_seconds", m_ucPresence, kSecondsPresent)) {
    return step;
  }
  if (const int step = in.optional(position, 0, m_millis, __LINE__, 5, 6, "m_millis", m_ucPresence,
                                   kMillisPresent)) {
    return step;
  }
  return in.optional(position, 1, m_micros, __LINE__, 7, 8, "m_micros", m_ucPresence,
                     kMicrosPresent);
}
