/*
 * Decodes RSASSA-PSS-params, a SEQUENCE whose four fields are all optional and tagged [0] to [3].
 * Each field found sets its presence bit. The fields are reset first, so nothing stays from an
 * earlier decoding.
 */
#include "ASN1Module/ASN1RSASSA_PSS_params.h"

#include "ASN1Module/ASN1Structure.h"

int ASN1RSASSA_PSS_params::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  resetMember(m_hashAlgorithm);
  resetMember(m_maskGenAlgorithm);
  resetMember(m_saltLength);
  resetMember(m_trailerField);
  ASN1SequenceReader in(*this, __FILE__, "ASN1RSASSA_PSS_params");
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  // Each field is tagged explicitly; its decoder removes the wrapper.
  int position = 0;
  // The tags here are the context numbers 0 to 3, not negated universal tags. One shared position
  // carries through the four reads, which look for the fields in ascending tag order.
  if (const int step = in.optional(position, 0, m_hashAlgorithm, __LINE__, 1, 2, "m_hashAlgorithm",
                                   m_ucPresence, kHashAlgorithmPresent)) {
    return step;
  }
  if (const int step = in.optional(position, 1, m_maskGenAlgorithm, __LINE__, 3, 4,
                                   "m_maskGenAlgorithm", m_ucPresence, kMaskGenAlgorithmPresent)) {
    return step;
  }
  if (const int step = in.optional(position, 2, m_saltLength, __LINE__, 5, 6, "m_saltLength",
                                   m_ucPresence, kSaltLengthPresent)) {
    return step;
  }
  return in.optional(position, 3, m_trailerField, __LINE__, 7, 8, "m_trailerField", m_ucPresence,
                     kTrailerFieldPresent);
}
