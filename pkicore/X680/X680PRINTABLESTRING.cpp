/*
 * Restricts a PrintableString to its character set when it is set from text, while decoding checks
 * only the tag.
 */
#include "X680/X680PRINTABLESTRING.h"

#include <cstring>

int X680PRINTABLESTRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680PRINTABLESTRING",
                           "TagType(%d)is not X680_TAG_PRINTABLESTRING");
}

bool isPrintableStringCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The NUL test is needed because strchr also finds the terminating NUL of its set, which would
  // accept a zero octet.
  return c != '\0' && std::strchr(" '()+,-./:=?", c) != nullptr;
}

int X680PRINTABLESTRING::setValue(const char* text, int length) {
  // A null text skips the check and goes to the base setter as it is; the first bad octet returns
  // 1 before anything changes.
  for (int i = 0; text != nullptr && i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isPrintableStringCharacter(c)) {
      BString message;
      message.printf("Value(%x)is not X680PRINTABLESTRING", c);
      setError(__FILE__, __LINE__, "X680PRINTABLESTRING", "setValue", "data", 1,
               message.getString());
      return 1;
    }
  }
  return X680OBJECT::setValue(text, length);
}
