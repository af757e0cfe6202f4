#include "ASN1Module/ASN1UtilDNSet.h"

#include <cstring>
#include <string>

#include "ASN1Module/ASN1AttributeTypeAndValue.h"
#include "ASN1Module/ASN1RelativeDistinguishedName.h"
#include "X680/X680BMPSTRING.h"
#include "X680/X680IA5STRING.h"
#include "X680/X680PRINTABLESTRING.h"
#include "X680/X680T61STRING.h"
#include "X680/X680UTF8STRING.h"

namespace {

struct KnownAttribute {
  const char* type;
  const char* key;
};

const KnownAttribute kAttributes[] = {
    {"2 5 4 6", "c"},
    {"2 5 4 10", "o"},
    {"2 5 4 11", "ou"},
    {"2 5 4 3", "cn"},
    {"2 5 4 7", "l"},
    {"1 2 840 113549 1 9 1", "e"},
    {"2 5 4 8", "s"},
    {"2 5 4 9", "street"},
    {"2 5 4 4", "sn"},
    {"2 5 4 5", "serialNumber"},
    {"2 5 4 12", "title"},
    {"2 5 4 15", "businessCategory"},
    {"2 5 4 42", "givenName"},
    {"2 5 4 43", "initials"},
    {"2 5 4 44", "generationQualifier"},
    {"2 5 4 46", "dnQualifier"},
    {"0 9 2342 19200300 100 1 25", "dc"},
};

constexpr std::uint8_t kUniversalString = 28;

// Decodes `encoding` with the string type `String`; false when it does not decode.
template <typename String>
bool decodeAs(const BString& encoding, BString& value) {
  String string;
  if (string.parseX680Object(encoding) != 0) return false;
  value.assign(string.getValue());
  return true;
}

// Swaps the octets of every two-octet unit (big-endian to little-endian).
BString swapUnits(const BString& units) {
  BString swapped(units);
  for (int i = 0; i + 1 < swapped.m_nLength; i += 2) {
    const char first = swapped.m_pData[i];
    swapped.m_pData[i] = swapped.m_pData[i + 1];
    swapped.m_pData[i + 1] = first;
  }
  return swapped;
}

// The text of an attribute value; 0 or RDN2Str's code.
int valueText(const BString& encoding, BString& text) {
  X680OBJECT any;
  if (any.parseX680Object(encoding) != 0) return 5;
  switch (any.m_ucPrimitiveTag) {
    case X680_TAG_UTF8STRING: {
      X680UTF8STRING utf8;
      if (utf8.parseX680Object(encoding) != 0) return 12;
      return utf8.toUTF16LE().toCP949(text) != 0 ? 14 : 0;
    }
    case X680_TAG_PRINTABLESTRING:
      return decodeAs<X680PRINTABLESTRING>(encoding, text) ? 0 : 8;
    case X680_TAG_T61STRING:
      return decodeAs<X680T61STRING>(encoding, text) ? 0 : 6;
    case X680_TAG_IA5STRING:
      return decodeAs<X680IA5STRING>(encoding, text) ? 0 : 19;
    case kUniversalString:
      return 10;
    case X680_TAG_BMPSTRING: {
      BString units;
      if (!decodeAs<X680BMPSTRING>(encoding, units)) return 15;
      if (units.m_nLength % 2 != 0) return 17;
      return swapUnits(units).toCP949(text) != 0 ? 18 : 0;
    }
    default:
      return 21;
  }
}

}  // namespace

const char* ASN1UtilDNSet::keyOfType(const BString& type) {
  for (const KnownAttribute& attribute : kAttributes) {
    if (type.equals(attribute.type)) return attribute.key;
  }
  return nullptr;
}

namespace {

// Calls visit(attribute, type, positionInRdn) for every attribute, most
// significant RDN last, and stops at its first non-zero result, which it
// returns; a name that does not decode gives 1 (RDN), 2 (attribute) or 3 (type).
template <typename Visit>
int walkAttributes(ASN1RDNSequence& name, Visit visit) {
  for (int index = name.m_SEQ.m_nComponentCount - 1; index >= 0; --index) {
    ASN1RelativeDistinguishedName rdn;
    if (rdn.parseX680Object(BString(name.get(index))) != 0) return 1;
    for (int i = 0; i < rdn.m_SET.m_nComponentCount; ++i) {
      ASN1AttributeTypeAndValue attribute;
      if (attribute.parseX680Object(BString(rdn.get(i))) != 0) return 2;
      const BString& type = attribute.getType();
      if (attribute.m_nErrorCode > 0) return 3;
      if (const int result = visit(attribute, type, i)) return result;
    }
  }
  return 0;
}

// Appends the text of every attribute; 0 or RDN2Str's code, with the text of
// the attributes before the failing one.
int appendNameText(ASN1RDNSequence& name, std::string& whole) {
  return walkAttributes(
      name, [&whole](ASN1AttributeTypeAndValue& attribute, const BString& type, int positionInRdn) {
        const char* key = ASN1UtilDNSet::keyOfType(type);
        if (key == nullptr) return 4;
        BString value;
        if (const int code = valueText(attribute.m_value, value)) return code;
        // The text is handed on as a C string: a NUL inside a value would cut it short.
        if (value.m_nLength > 0 && std::memchr(value.m_pData, 0, value.m_nLength) != nullptr) {
          return 22;
        }
        if (!whole.empty()) whole += positionInRdn > 0 ? "+" : ",";
        whole += key;
        whole += '=';
        whole.append(value.getString(), static_cast<std::size_t>(value.m_nLength));
        return 0;
      });
}

}  // namespace

int ASN1UtilDNSet::RDN2Str(ASN1RDNSequence& name, BString& text) {
  // Gathered whole before one copy into `text`: a BString append copies all
  // it holds, so a name of many attributes took quadratic time.
  std::string whole;
  const int code = appendNameText(name, whole);
  text.assign(whole.data(), static_cast<int>(whole.size()));
  return code;
}

int ASN1UtilDNSet::attributeText(ASN1RDNSequence& name, const char* type, BString& text) {
  constexpr int kFound = -1;
  text.setString(nullptr);
  int valueCode = 0;
  const int result = walkAttributes(
      name, [&](ASN1AttributeTypeAndValue& attribute, const BString& attributeType, int) {
        if (!attributeType.equals(type)) return 0;
        valueCode = valueText(attribute.m_value, text);
        return kFound;
      });
  return result == kFound ? valueCode : result;
}
