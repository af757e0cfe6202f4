/*
 * Builds a TimeStampReq DER from the version and imprint, then each optional member whose bit is
 * set in m_ucPresence, in the structure's order. ASN1SequenceWriter collects the members and
 * finish wraps them. After a failed add, the writer's error stands and the output is returned as
 * it is.
 */
#include "tsaclient/ASN1TimeStampReq.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1TimeStampReq";
}

int ASN1TimeStampReq::setMessageImprint(ASN1MessageImprint& imprint) {
  // m_messageImprint receives its own decoding of the argument's DER, so it is filled from the
  // bytes rather than by sharing the argument object.
  return takeThroughDer(*this, imprint, m_messageImprint, __FILE__, __LINE__, kClassName,
                        "setMessageImprint", "m_messageImprint");
}

BString& ASN1TimeStampReq::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_version, __LINE__, 1, "m_version")) return m_bstrOutput;
  if (!out.add(m_messageImprint, __LINE__, 2, "m_messageImprint")) return m_bstrOutput;
  if ((m_ucPresence & kReqPolicyPresent) && !out.add(m_reqPolicy, __LINE__, 3, "m_reqPolicy")) {
    return m_bstrOutput;
  }
  if ((m_ucPresence & kNoncePresent) && !out.add(m_nonce, __LINE__, 4, "m_nonce")) {
    return m_bstrOutput;
  }
  // certReq is DEFAULT FALSE: DER leaves FALSE out.
  if ((m_ucPresence & kCertReqPresent) && m_certReq.m_bstrValue.equals("\xFF") &&
      !out.add(m_certReq, __LINE__, 5, "m_certReq")) {
    return m_bstrOutput;
  }
  if (m_ucPresence & kExtensionsPresent) {
    // Set on every encoding, so the extensions are always written with context tag 0 instead of
    // their own SEQUENCE tag, whatever these fields held before.
    m_extensions.m_ucTaggedType = X680_TAGGING_IMPLICIT;
    m_extensions.m_nOptionTagNo = 0;
    m_extensions.m_ucClass = X680_CLASS_CONTEXT;
    if (!out.add(m_extensions, __LINE__, 6, "m_extensions")) return m_bstrOutput;
  }
  // A failure here, while closing the SEQUENCE, reports step 7.
  return out.finish(__LINE__, 7);
}
