/*
 * Formats in two vsnprintf passes: the first, with a null buffer, measures the text, and the
 * second writes it into a string of that size.
 */
#include "platform/StringFormat.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // The measuring pass consumes the argument list, so the writing pass needs this copy.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

}  // namespace platform
