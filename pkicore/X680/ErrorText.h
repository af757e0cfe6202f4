// The error line shared by every object of the PKI core, and the trace hook.
//
// A line reads "[file:line]Class::method-member(code)" and, when there is a
// message, "," and the message. The message is usually the error text of an
// inner object, so one read of the outermost text shows the whole path.
#pragma once

#include <cstdarg>

#include "X680/BString.h"

// Replaces `text` by one error line followed by `message` (may be null or
// empty). `file` is a source path; only its base name is written.
void recordErrorLine(BString& text, const char* file, int line, const char* className,
                     const char* methodName, const char* memberName, int code, const char* message);

// The process-wide trace callback; null (nothing traced) unless someone sets it.
using PkiTraceCallback = int (*)(const char* format, va_list args);
extern PkiTraceCallback g_pkiTraceCallback;

// Forwards to the trace callback when one is set and returns its result;
// otherwise returns 0 without evaluating the format.
int debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
