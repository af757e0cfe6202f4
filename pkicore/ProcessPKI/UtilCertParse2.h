// UtilCertParse2: the subject distinguished name of a DER certificate as text.
#pragma once

#include "X680/PkiErrorBase.h"

class UtilCertParse2 : public PkiErrorBase {
 public:
  // The subject as "key=value" text in the result string. m_nErrorCode: 0, 1
  // (not a certificate) or 2 (a name that cannot be written); the result
  // string is empty on failure.
  BString& getSubjectDN(const BString& der);
};
