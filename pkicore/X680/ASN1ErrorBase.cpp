/*
 * Passes an ASN.1 structure's error location, member, code and message to recordErrorLine, which
 * writes them into that structure's m_bstrErrorText.
 */
#include "X680/ASN1ErrorBase.h"

#include "X680/ErrorText.h"

void ASN1ErrorBase::setError(const char* file, int line, const char* className,
                             const char* methodName, const char* memberName, int code,
                             const char* message) {
  recordErrorLine(m_bstrErrorText, file, line, className, methodName, memberName, code, message);
}
