/*
 * Decodes a NULL, checking only that its universal tag matches.
 */
#include "X680/X680NULL.h"

int X680NULL::parseX680Object(const BString& bsData) {
  return parseTypedElement(bsData, __FILE__, __LINE__, "X680NULL",
                           "TagType(%d)is not X680_TAG_NULLTAG");
}
