#include "X680/ErrorText.h"

PkiTraceCallback g_pkiTraceCallback = nullptr;

namespace {

// The part of `path` after its last '/' or '\', or the whole path.
const char* baseName(const char* path) {
  if (path == nullptr) return "";
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

}  // namespace

void recordErrorLine(BString& text, const char* file, int line, const char* className,
                     const char* methodName, const char* memberName, int code,
                     const char* message) {
  // The message is often `text` itself, so it is copied before `text` changes.
  BString savedMessage;
  savedMessage.setString(message);
  const bool hasMessage = savedMessage.m_nLength > 0;
  const int status = text.printf(hasMessage ? "[%s:%d]%s::%s-%s(%d)," : "[%s:%d]%s::%s-%s(%d)",
                                 baseName(file), line, className, methodName, memberName, code);
  if (status == BString::kStatusTooLong) {
    // The line did not fit: keep the message alone rather than the old text
    // followed by (often) the same text again.
    text.assign(savedMessage);
    return;
  }
  if (status != BString::kStatusOk) return;
  text.append(savedMessage);
}

int debugPrint(const char* format, ...) {
  PkiTraceCallback callback = g_pkiTraceCallback;
  if (callback == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int result = callback(format, args);
  va_end(args);
  return result;
}
