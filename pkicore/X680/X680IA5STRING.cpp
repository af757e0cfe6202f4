/*
 * Restricts values set on an IA5String to the octets 0x20 to 0x7E; decoding checks only the tag.
 */
#include "X680/X680IA5STRING.h"

int X680IA5STRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680IA5STRING",
                           "TagType(%d)is not X680_TAG_IA5STRING");
}

// Control octets such as tab or CR are refused too; a null text skips the check.
int X680IA5STRING::setValue(const char* text, int length) {
  for (int i = 0; text != nullptr && i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) {
      BString message;
      message.printf("Value(%x)is not X680IA5STRING", c);
      setError(__FILE__, __LINE__, "X680IA5STRING", "setValue", "data", 1, message.getString());
      return 1;
    }
  }
  return X680OBJECT::setValue(text, length);
}
