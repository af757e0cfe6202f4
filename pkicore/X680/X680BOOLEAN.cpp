/*
 * Decodes a BOOLEAN, checking only that its universal tag matches.
 */
#include "X680/X680BOOLEAN.h"

int X680BOOLEAN::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680BOOLEAN",
                           "TagType(%d) is not X680_TAG_BOOLEAN");
}
