/*
 * Records error lines for the processing classes into m_bstrErrorText, in the same format
 * X680OBJECT uses.
 */
#include "X680/PkiErrorBase.h"

#include "X680/ErrorText.h"

void PkiErrorBase::setError(const char* file, int line, const char* className,
                            const char* methodName, const char* memberName, int code,
                            const char* message) {
  recordErrorLine(m_bstrErrorText, file, line, className, methodName, memberName, code, message);
}
