// ASN1UtilDNSet: a distinguished name as text, "cn=Alice,o=Example,c=KR".
#pragma once

#include "ASN1Module/ASN1RDNSequence.h"

class ASN1UtilDNSet {
 public:
  // Writes the pairs key=value of `name` into `text`, the last RDN first,
  // RDNs separated by "," and the attributes of one RDN by "+"; nothing is
  // escaped. Returns 0 or a failure code (text then holds the pairs so far):
  // 1 RDN, 2 attribute, 3 type, 4 unknown type, 5 value not decodable,
  // 6/8/12/15/19 T61/Printable/UTF8/BMP/IA5 value not decodable,
  // 10 UniversalString, 14/18 code page conversion, 17 odd BMPString,
  // 21 other value type, 22 a value holding a NUL octet.
  static int RDN2Str(ASN1RDNSequence& name, BString& text);

  // The text (as RDN2Str writes it) of the first attribute of `type`
  // (blank-separated OID text) in RDN2Str's order. Returns 0 with `text` set
  // (empty when the name has no such attribute), or RDN2Str's code.
  static int attributeText(ASN1RDNSequence& name, const char* type, BString& text);

  // The key that RDN2Str writes for an attribute type (blank-separated OID
  // text), or null when the type is not one of the known ones.
  static const char* keyOfType(const BString& type);
};
