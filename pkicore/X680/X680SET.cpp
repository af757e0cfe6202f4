/*
 * Decodes a SET through the same constructed-element parser as SEQUENCE, but under the SET tag.
 */
#include "X680/X680SET.h"

X680SET::X680SET() : X680SEQUENCE(X680_TAG_SET) {}

int X680SET::parseX680Object(const BString& bsData) {
  return parseConstructed(bsData, __FILE__, __LINE__, "X680SET", "TagType(%d)is not X680_TAG_SET");
}
