/*
 * Decodes and re-encodes a ContentInfo. Parsing stores the content type and, when a [0] element
 * follows, the whole encoding of the one element inside that wrapper, marking it in m_ucPresence.
 * makeX680Object writes the same two parts back, so the content comes out as it arrived.
 * getContentType turns the stored OID into text and carries the OID's error over.
 */
#include "ASN1Module/ASN1ContentInfo.h"

#include "ASN1Module/ASN1Structure.h"

namespace {
const char kClassName[] = "ASN1ContentInfo";
}

int ASN1ContentInfo::parseX680Object(const BString& der) {
  m_ucPresence = 0;  // nothing of an earlier decoding stays
  m_bstrContent.setString(nullptr);
  ASN1SequenceReader in(*this, __FILE__, kClassName);
  if (!in.open(der, __LINE__)) return 1;
  if (in.count() < 1) return in.fail(__LINE__, 2, "asnSeq", "At least 1 component is required.");
  // The OID tag is checked before decoding, so a wrong tag reports step 5 ahead of decode's steps
  // 3 and 4.
  if (!in.hasTag(0, -X680_TAG_OID)) {
    return in.fail(__LINE__, 5, "m_contentType", "contentType component is not X680_TAG_OID.");
  }
  if (const int step = in.decode(0, m_contentType, __LINE__, 3, 4, "m_contentType")) return step;
  in.recordTagging();
  // A lone content type is complete: m_bstrContent stays empty and the presence bit stays clear.
  if (in.count() == 1) return 0;
  if (!in.hasTag(1, 0)) return in.fail(__LINE__, 10, "asnSeq", "content option number is not 0.");

  // The wrapper, whatever its form, read as a SEQUENCE of its one element.
  BString wrapped;
  if (const int step = in.copyAs(1, 0x30, wrapped, __LINE__, 6)) return step;
  X680SEQUENCE asnSeqContent;
  if (asnSeqContent.parseX680Object(wrapped) != 0) {
    return in.fail(__LINE__, 7, "asnSeqContent", asnSeqContent.m_bstrErrorText.getString());
  }
  // An explicit wrapper holds exactly one element, so zero or two elements inside it fail as step
  // 8.
  if (asnSeqContent.m_nComponentCount != 1) {
    return in.fail(__LINE__, 8, "asnSeqContent", "asnSeqContent does not have 1 component.");
  }
  m_bstrContent.assign(asnSeqContent.getComponent(0));
  m_ucPresence |= kContentPresent;
  return 0;
}

BString& ASN1ContentInfo::getContentType() {
  const BString& oid = m_contentType.getOID();
  return deliver(*this, oid, m_contentType.m_nErrorCode, m_contentType.m_bstrErrorText, __FILE__,
                 __LINE__, kClassName, "getContentType", "m_contentType");
}

BString& ASN1ContentInfo::makeX680Object() {
  ASN1SequenceWriter out(*this, __FILE__, kClassName);
  if (!out.add(m_contentType, __LINE__, 1, "m_contentType")) return m_bstrOutput;
  if (m_ucPresence & kContentPresent) {
    // [0] EXPLICIT: a constructed context tag around the content as it arrived.
    X680SEQUENCE asnSeqContent;
    asnSeqContent.addComponent(m_bstrContent);
    asnSeqContent.m_ucTaggedType = X680_TAGGING_IMPLICIT;
    asnSeqContent.m_nOptionTagNo = 0;
    asnSeqContent.m_ucClass = X680_CLASS_CONTEXT;
    if (!out.add(asnSeqContent, __LINE__, 2, "asnSeqContent")) return m_bstrOutput;
  }
  return out.finish(__LINE__, 3);
}
