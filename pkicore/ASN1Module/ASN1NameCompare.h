// Comparison of distinguished names: decoded (ASN1RDNSequence::compare) and
// as RDN2Str texts (CompareByName), with their small helpers.
#pragma once

#include "X680/BString.h"

// Compares two name texts of the form "cn=Alice,o=Example,c=KR": keys without
// regard to case (ST is STREET), values exactly except that PrintableString
// values ignore case, blank runs count as one blank and the order of the
// entries does not matter. Returns 0 for the same name; 1 different (also an
// empty text, a first text without entries, or one beyond the limits), 2 a
// key longer than 15 characters, 3 an unknown key in the first text, 4 in the second.
int CompareByName(const BString& first, const BString& second);

// Replaces `value` (the whole encoding of a directory string with universal
// tag `tag`) by its comparable text; returns 0 or a failure code.
int decodeDirectoryString(int tag, BString& value);

// Turns every run of blanks and tabs into one blank and drops a leading and a
// trailing blank.
void normalizeSpaces(BString& text);

// Capitalises the letters of a text made only of PrintableString characters;
// leaves any other text unchanged.
void toUpperIfPrintable(BString& text);
