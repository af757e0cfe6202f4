/*
 * Decodes a T61String through the shared typed-element parser and keeps its octets unconverted.
 */
#include "X680/X680T61STRING.h"

int X680T61STRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680T61STRING",
                           "TagType(%d) is not X680_TAG_T61STRING");
}
