/*
 * Splits a DER ContentInfo through ASN1ContentInfo, recording the failing step with setError and
 * returning it, or copying out the content type and content on success.
 */
#include "ProcessPKI/PkiContentInfo.h"

#include "ASN1Module/ASN1ContentInfo.h"

int PkiContentInfo::processContentInfo(const BString& der, BString& contentType, BString& content) {
  ASN1ContentInfo contentInfo;
  if (contentInfo.parseX680Object(der) != 0) {
    setError(__FILE__, __LINE__, "PkiContentInfo", "processContentInfo", "contentInfo", 1,
             contentInfo.m_bstrErrorText.getString());
    return 1;
  }
  // getContentType reports failure through m_nErrorCode rather than its result, so the error code
  // must be checked after the call and before the type is used.
  const BString& type = contentInfo.getContentType();
  if (contentInfo.m_nErrorCode != 0) {
    setError(__FILE__, __LINE__, "PkiContentInfo", "processContentInfo", "contentInfo", 2,
             contentInfo.m_bstrErrorText.getString());
    return 2;
  }
  // The outputs are written only on success; on step 1 or 2 the caller's strings are left
  // unchanged.
  contentType.assign(type);
  content.assign(contentInfo.m_bstrContent);
  return 0;
}
