/*
 * Formats failure texts for the crypto interfaces: setError writes one line through
 * recordErrorLine, and setUnsupportedAlgID builds its label from the algorithm code.
 */
#include "CryptoIF/CryptoErrorBase.h"

#include "X680/ErrorText.h"

void CryptoErrorBase::setError(const char* file, int line, const char* className,
                               const char* methodName, const char* label, int code,
                               const char* message) {
  recordErrorLine(m_bstrErrorText, file, line, className, methodName, label, code, message);
}

void CryptoErrorBase::setUnsupportedAlgID(const char* file, int line, const char* className,
                                          const char* methodName, int algorithmCode) {
  BString label;
  label.printf("The AlgID(%d) is not supported.", algorithmCode);
  // The label carries the message, for example "The AlgID(42) is not supported.", and the message
  // argument is null.
  setError(file, line, className, methodName, label.getString(), 1, nullptr);
}
