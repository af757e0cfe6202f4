/*
 * Decodes a BMPString, checking only that its universal tag matches.
 */
#include "X680/X680BMPSTRING.h"

int X680BMPSTRING::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680BMPSTRING",
                           "TagType(%d) is not X680_TAG_BMPSTRING");
}
