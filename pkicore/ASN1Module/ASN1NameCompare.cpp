#include "ASN1Module/ASN1NameCompare.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ASN1Module/ASN1AttributeTypeAndValue.h"
#include "ASN1Module/ASN1RDNSequence.h"
#include "ASN1Module/ASN1RelativeDistinguishedName.h"
#include "X680/X680BMPSTRING.h"
#include "X680/X680IA5STRING.h"
#include "X680/X680PRINTABLESTRING.h"
#include "X680/X680T61STRING.h"
#include "X680/X680UTF8STRING.h"

namespace {

constexpr std::size_t kMaxKeyLength = 15;
constexpr std::size_t kMaxValueLength = 256;
constexpr std::size_t kMaxEntries = 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool sameBytes(const BString& a, const BString& b) { return !a.differs(b); }

// Decodes `value` with the string type `String` into its value octets.
template <typename String>
bool decodeInPlace(BString& value) {
  String string;
  if (string.parseX680Object(value) != 0) return false;
  value.assign(string.getValue());
  return true;
}

// One RDN of a decoded name, reduced to its single attribute; 0 or `code`
// for an RDN that does not decode, code + 1 for one with several attributes,
// code + 2 for an attribute that does not decode, code + 3 for its type.
int singleAttribute(ASN1RDNSequence& name, int index, ASN1AttributeTypeAndValue& attribute,
                    BString& type, int code) {
  ASN1RelativeDistinguishedName rdn;
  if (rdn.parseX680Object(BString(name.get(index))) != 0) return code;
  if (rdn.m_SET.m_nComponentCount != 1) return code + 1;
  if (attribute.parseX680Object(BString(rdn.get(0))) != 0) return code + 2;
  type.assign(attribute.getType());
  return attribute.m_nErrorCode > 0 ? code + 3 : 0;
}

// Whether two attribute values of the same type are the same; 0 and `same`
// set, or 12/13 (a value does not decode) or 14/15 (no comparable text).
int sameValue(const BString& mine, const BString& theirs, bool& same) {
  same = false;
  X680OBJECT mineAny, theirsAny;
  if (mineAny.parseX680Object(mine) != 0) return 12;
  if (theirsAny.parseX680Object(theirs) != 0) return 13;
  if (mineAny.m_ucPrimitiveTag != theirsAny.m_ucPrimitiveTag) return 0;
  BString a(mine), b(theirs);
  if (decodeDirectoryString(mineAny.m_ucPrimitiveTag, a) != 0) return 14;
  if (decodeDirectoryString(theirsAny.m_ucPrimitiveTag, b) != 0) return 15;
  if (!sameBytes(a, b)) {
    normalizeSpaces(a);
    normalizeSpaces(b);
  }
  same = sameBytes(a, b);
  return 0;
}

// The canonical key of a text name, or null when it is not one of the known keys.
const char* canonicalKey(const std::string& upperKey) {
  static const char* const kKeys[] = {"CN",
                                      "OU",
                                      "O",
                                      "C",
                                      "L",
                                      "E",
                                      "S",
                                      "STREET",
                                      "SN",
                                      "SERIALNUMBER",
                                      "TITLE",
                                      "BUSINESSCATEGORY",
                                      "GIVENNAME",
                                      "INITIALS",
                                      "GENERATIONQUALIFIER",
                                      "DNQUALIFIER",
                                      "DC"};
  if (upperKey == "ST") return "STREET";
  for (const char* key : kKeys) {
    if (upperKey == key) return key;
  }
  return nullptr;
}

struct TextEntry {
  const char* key;
  BString value;
};

std::string trimBlanks(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The end of the value starting at `start`: the first comma after which an
// equals sign comes before any further comma, or the end of the text.
std::size_t valueEnd(const std::string& text, std::size_t start) {
  for (std::size_t comma = text.find(',', start); comma != std::string::npos;
       comma = text.find(',', comma + 1)) {
    const std::size_t equals = text.find('=', comma + 1);
    const std::size_t nextComma = text.find(',', comma + 1);
    if (equals != std::string::npos && equals < nextComma) return comma;
  }
  return text.size();
}

// Reads the entries of a name text. Returns 0, 2 (a key too long), `unknownKeyCode`
// or 1 (a value or the entry count beyond the limits).
int readEntries(const BString& text, std::vector<TextEntry>& entries, int unknownKeyCode) {
  const std::string whole(text.getString(), static_cast<std::size_t>(text.m_nLength));
  std::size_t position = 0;
  for (std::size_t equals; (equals = whole.find('=', position)) != std::string::npos;) {
    std::string key = trimBlanks(whole.substr(position, equals - position));
    if (key.size() > kMaxKeyLength) return 2;
    std::size_t valueStart = equals + 1;
    while (valueStart < whole.size() && isBlank(whole[valueStart])) ++valueStart;
    // The value runs up to the first comma that starts the next key=value
    // pair: a comma or "+key=" inside a value stays part of it.
    const std::size_t end = valueEnd(whole, valueStart);
    const std::string value = trimBlanks(whole.substr(valueStart, end - valueStart));
    position = end < whole.size() ? end + 1 : whole.size();
    BString normalized;
    normalized.assign(value.data(), static_cast<int>(value.size()));
    normalizeSpaces(normalized);
    if (static_cast<std::size_t>(normalized.m_nLength) > kMaxValueLength) return 1;
    toUpperIfPrintable(normalized);
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    const char* canonical = canonicalKey(key);
    if (canonical == nullptr) return unknownKeyCode;
    if (entries.size() == kMaxEntries) return 1;
    entries.push_back(TextEntry{canonical, std::move(normalized)});
  }
  return 0;
}

}  // namespace

void normalizeSpaces(BString& text) {
  std::string collapsed;
  for (int i = 0; i < text.m_nLength; ++i) {
    const char c = text.m_pData[i];
    if (!isBlank(c)) {
      collapsed += c;
    } else if (collapsed.empty() || collapsed.back() != ' ') {
      collapsed += ' ';
    }
  }
  if (!collapsed.empty() && collapsed.front() == ' ') collapsed.erase(0, 1);
  if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  text.assign(collapsed.data(), static_cast<int>(collapsed.size()));
}

void toUpperIfPrintable(BString& text) {
  for (int i = 0; i < text.m_nLength; ++i) {
    if (!isPrintableStringCharacter(static_cast<unsigned char>(text.m_pData[i]))) return;
  }
  for (int i = 0; i < text.m_nLength; ++i) {
    char& c = text.m_pData[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

int decodeDirectoryString(int tag, BString& value) {
  switch (tag) {
    case X680_TAG_T61STRING:
      return decodeInPlace<X680T61STRING>(value) ? 0 : 1;
    case X680_TAG_PRINTABLESTRING:
      if (!decodeInPlace<X680PRINTABLESTRING>(value)) return 3;
      for (int i = 0; i < value.m_nLength; ++i) {
        char& c = value.m_pData[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return 0;
    case X680_TAG_UTF8STRING:
      // Compared as the UTF-8 octets themselves: a lossy conversion would
      // make different letters equal.
      return decodeInPlace<X680UTF8STRING>(value) ? 0 : 5;
    case X680_TAG_BMPSTRING:
      if (!decodeInPlace<X680BMPSTRING>(value)) return 8;
      return value.m_nLength % 2 != 0 ? 10 : 0;
    case X680_TAG_IA5STRING:
      return decodeInPlace<X680IA5STRING>(value) ? 0 : 12;
    default:
      return 14;
  }
}

int ASN1RDNSequence::compare(ASN1RDNSequence& other) {
  const int count = m_SEQ.m_nComponentCount;
  if (count != other.m_SEQ.m_nComponentCount) return 1;
  // Each RDN of the other name may stand for one RDN of this name only.
  std::vector<bool> used(static_cast<std::size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    ASN1AttributeTypeAndValue mine;
    BString myType;
    if (const int code = singleAttribute(*this, i, mine, myType, 2)) return code;
    bool found = false;
    for (int j = 0; j < count && !found; ++j) {
      if (used[static_cast<std::size_t>(j)]) continue;
      ASN1AttributeTypeAndValue theirs;
      BString theirType;
      if (const int code = singleAttribute(other, j, theirs, theirType, 7)) return code;
      if (!sameBytes(myType, theirType)) continue;
      if (const int code = sameValue(mine.m_value, theirs.m_value, found)) return code;
      if (found) used[static_cast<std::size_t>(j)] = true;
    }
    if (!found) return 16;
  }
  return 0;
}

int CompareByName(const BString& first, const BString& second) {
  if (first.m_nLength <= 0 || second.m_nLength <= 0) return 1;
  if (&first == &second || sameBytes(first, second)) return 0;
  std::vector<TextEntry> firstEntries, secondEntries;
  if (const int code = readEntries(first, firstEntries, 3)) return code;
  if (firstEntries.empty()) return 1;  // nothing to compare is no match
  if (const int code = readEntries(second, secondEntries, 4)) return code;
  if (secondEntries.size() != firstEntries.size()) return 1;
  // Each entry of the first text may be matched once.
  std::vector<bool> used(firstEntries.size(), false);
  std::size_t matches = 0;
  for (const TextEntry& entry : secondEntries) {
    for (std::size_t i = 0; i < firstEntries.size(); ++i) {
      if (!used[i] && std::strcmp(firstEntries[i].key, entry.key) == 0 &&
          sameBytes(firstEntries[i].value, entry.value)) {
        used[i] = true;
        ++matches;
        break;
      }
    }
  }
  return matches == firstEntries.size() ? 0 : 1;
}
