#include "verifier/DocTimeStamp.h"

#include <openssl/objects.h>

#include "verifier/CertText.h"

namespace ovidex {

void VerifyDocTimeStamp(CrlStore& /*crlStore*/, VerifyResult& result,
                        const VerifyRequest& request) {
  VerifyResult record;
  record.hasTimeStamp = 1;
  record.isDocTimeStamp = 1;
  record.signingTime = PdfDateText(request.signingTime);
  record.code = VerifyCode::NotJudged;
  record.reason = u"Document time-stamp not verified: time-stamp tokens cannot be checked yet";
  CopyVerifyResult(result, record);
}

void VerifySignatureTimeStamp(CMS_SignerInfo* signer, VerifyResult& result) {
  if (!signer) return;
  const int index = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
  if (index < 0) return;
  X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signer, index);
  if (attribute && X509_ATTRIBUTE_count(attribute) > 0) result.hasTimeStamp = 1;
}

}  // namespace ovidex
