/*
 * Decodes a TSTInfo DER SEQUENCE into its members through an ASN1SequenceReader. The five required
 * components are read in fixed order, then parseOptionalPart handles the tail, setting one bit in
 * m_ucPresence for each optional it finds. Each failure returns its own step number, and the
 * reader leaves the error text on this object. resetOptionalMembers runs before every decoding, so
 * a reused object reports only what the latest input held.
 */
#include "ASN1Module/ASN1TSTInfo.h"

#include <utility>

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1TSTInfo";
}

ASN1TSTInfo::ASN1TSTInfo() { resetOptionalMembers(); }

void ASN1TSTInfo::resetOptionalMembers() {
  m_ucPresence = 0;
  resetMember(m_accuracy);
  // When ordering is absent it holds FALSE as a one-octet value, so reading it while
  // kOrderingPresent is clear still gives a defined boolean.
  m_ordering.setValue("\x00", 1);
  resetMember(m_nonce);
  resetMember(m_tsa);
  resetMember(m_extensions);
}

int ASN1TSTInfo::parseX680Object(const BString& der) {
  resetOptionalMembers();  // nothing of an earlier decoding stays
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  in.recordTagging();
  if (in.count() < 5) return in.fail(__LINE__, 2, "count", "At least 5 components are required.");
  if (const int step = in.expect(0, -X680_TAG_INTEGER, m_version, __LINE__, 3, 4, 5, "m_version",
                                 "version component is not X680_TAG_INTEGER.")) {
    return step;
  }
  if (const int step = in.expect(1, -X680_TAG_OID, m_policy, __LINE__, 6, 7, 8, "m_policy",
                                 "policy component is not X680_TAG_OID.")) {
    return step;
  }
  if (const int step =
          in.expect(2, -X680_TAG_SEQUENCE, m_messageImprint, __LINE__, 9, 10, 11,
                    "m_messageImprint", "messageImprint component is not X680_TAG_SEQUENCE.")) {
    return step;
  }
  if (const int step =
          in.expect(3, -X680_TAG_INTEGER, m_serialNumber, __LINE__, 12, 13, 14, "m_serialNumber",
                    "serialNumber component is not X680_TAG_INTEGER.")) {
    return step;
  }
  // genTime is checked, copied out and then decoded separately so that its parse can use the
  // strict flag 1. Steps 17 (tag), 15 (copy) and 16 (time) report these three failures.
  if (!in.hasTag(4, -X680_TAG_GENERALIZEDTIME)) {
    return in.fail(__LINE__, 17, "asnSeq", "genTime component is not X680_TAG_GENERALIZEDTIME.");
  }
  BString genTime;
  if (const int step = in.copy(4, genTime, __LINE__, 15)) return step;
  // Strict: a time before 1970 or beyond the calendar conversion is refused.
  if (m_genTime.parseX680Object(genTime, 1) != 0) {
    return in.fail(__LINE__, 16, "m_genTime", m_genTime.m_bstrErrorText.getString());
  }
  return parseOptionalPart(in);
}

// accuracy, ordering, nonce, [0] tsa and [1] extensions, each tried once in
// this order at the current position; what matches nothing is ignored.
int ASN1TSTInfo::parseOptionalPart(ASN1SequenceReader& in) {
  // The optionals start at index 5, just after the required components. Example: a tail with only
  // a nonce and a [0] leaves m_ucPresence at 0x04 | 0x08 = 0x0C.
  int position = 5;
  if (const int step = in.optional(position, -X680_TAG_SEQUENCE, m_accuracy, __LINE__, 18, 19,
                                   "m_accuracy", m_ucPresence, kAccuracyPresent)) {
    return step;
  }
  if (const int step = in.optional(position, -X680_TAG_BOOLEAN, m_ordering, __LINE__, 20, 21,
                                   "m_ordering", m_ucPresence, kOrderingPresent)) {
    return step;
  }
  if (const int step = in.optional(position, -X680_TAG_INTEGER, m_nonce, __LINE__, 23, 24,
                                   "m_nonce", m_ucPresence, kNoncePresent)) {
    return step;
  }
  if (in.hasTag(position, 0)) {
    // The first general name inside the wrapper; further ones are ignored.
    BString wrapped;
    // The explicit [0] wrapper is copied out retagged as 0x30, a SEQUENCE, so X680SEQUENCE can
    // parse it and give up the inner general name.
    if (const int step = in.copyAs(position, 0x30, wrapped, __LINE__, 25)) return step;
    X680SEQUENCE asn1Seq;
    asn1Seq.parseX680Object(wrapped);
    const BString name(asn1Seq.getComponent(0));
    // The parse's return value is not used; a failure is read from m_nErrorCode after component 0
    // is taken, and it shares step 25 with a failed copy.
    if (asn1Seq.m_nErrorCode > 0) {
      return in.fail(__LINE__, 25, "asn1Seq", asn1Seq.m_bstrErrorText.getString());
    }
    if (m_tsa.parseX680Object(name) != 0) {
      return in.fail(__LINE__, 26, "m_tsa", m_tsa.m_bstrErrorText.getString());
    }
    m_ucPresence |= kTsaPresent;
    ++position;
  }
  if (in.hasTag(position, 1)) {
    // The implicit [1] tag is replaced by 0x30, so the extensions decode as the SEQUENCE they
    // stand for.
    if (const int step =
            in.decodeAs(position, 0x30, m_extensions, __LINE__, 27, 28, "m_extensions")) {
      return step;
    }
    m_ucPresence |= kExtensionsPresent;
  }
  return 0;
}

int ASN1TSTInfo::getSerialNumber(BString& out) {
  // The magnitude goes into a local first, so `out` changes only on success; m_nErrorCode is set
  // on both paths.
  BString magnitude;
  if (m_serialNumber.getUnsigned(magnitude, false) < 0) {
    setError(__FILE__, __LINE__, kClassName, "getSerialNumber", "m_serialNumber", 1,
             "serial number is not negative");
    m_nErrorCode = 1;
    return 1;
  }
  m_nErrorCode = 0;
  out = std::move(magnitude);
  return 0;
}
