#include "DerReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kSequenceTag = 16;
constexpr int32_t kIntegerTag = 2;
constexpr int32_t kBitStringTag = 3;

// Octets of a minimal DER header for a one-octet identifier and `length`.
size_t minimalHeaderSize(int32_t length) {
  size_t size = 2;
  if (length >= 0x80) {
    for (uint32_t rest = uint32_t(length); rest != 0; rest >>= 8) ++size;
  }
  return size;
}

// Reads the header of a primitive element and checks that its content fits.
// Returns false for a malformed header, a constructed or indefinite element,
// another tag number, or content past `max`.
bool readPrimitiveHeader(const uint8_t*& cursor, size_t max, int32_t wantedTag, int32_t& length) {
  const uint8_t* start = cursor;
  int32_t tag = 0, classBits = 0;
  const int header = derGetObjectHeader(cursor, length, tag, classBits, max);
  if (header == kDerMalformed || (header & kDerIndefinite) != 0 || tag != wantedTag) {
    cursor = start;
    return false;
  }
  if (size_t(length) > max - size_t(cursor - start)) {
    cursor = start;
    return false;
  }
  return true;
}

// Gives the record a fresh buffer for `length` octets (plus one, so that an
// empty value has a buffer too). Returns false when none can be had.
bool replaceData(DerString& record, size_t length) {
  uint8_t* buffer = new (std::nothrow) uint8_t[length + 1];
  if (buffer == nullptr) return false;
  delete[] record.data;
  record.data = buffer;
  record.length = int32_t(length);
  return true;
}

// Two's-complement negative content (leading 0xFF already dropped) to its magnitude.
void negativeMagnitude(DerString& record, const uint8_t* content, size_t length) {
  size_t firstNonZero = length;
  for (size_t i = length; i-- > 0;) {
    if (content[i] != 0) {
      firstNonZero = i;
      break;
    }
  }
  if (firstNonZero == length) {  // -(2^(8 x length))
    record.data[0] = 0x01;
    std::memset(record.data + 1, 0, length);
    return;
  }
  for (size_t i = 0; i < length; ++i) {
    if (i > firstNonZero) {
      record.data[i] = 0;
    } else if (i == firstNonZero) {
      record.data[i] = uint8_t(0x100 - content[i]);
    } else {
      record.data[i] = uint8_t(~content[i]);
    }
  }
}

// True when the element at `cursor` is in its one DER form: universal class,
// primitive, one identifier octet, minimal definite length; an INTEGER minimal
// and positive, a BIT STRING with no unused bits (and of the field's octets).
bool isStrictDerElement(const uint8_t* cursor, size_t max, const DerField& field) {
  const uint8_t* start = cursor;
  int32_t length = 0, tag = 0, classBits = 0;
  const int header = derGetObjectHeader(cursor, length, tag, classBits, max);
  if (header != 0 || classBits != 0 || size_t(cursor - start) != minimalHeaderSize(length)) {
    return false;
  }
  if (length < 1 || size_t(length) > max - size_t(cursor - start)) return false;
  if (field.kind == DerField::BitString) {
    const bool lengthFits = field.octets == 0 || size_t(length) == field.octets + 1;
    return tag == kBitStringTag && cursor[0] == 0 && lengthFits;
  }
  if (tag != kIntegerTag || (cursor[0] & 0x80) != 0) return false;
  return !(length > 1 && cursor[0] == 0 && (cursor[1] & 0x80) == 0);
}

// Reads one element into its number; false on any failure.
bool readField(const DerField& field, DerString*& record, const uint8_t*& cursor, size_t max) {
  if (field.kind == DerField::Integer) {
    if (derReadInteger(record, cursor, max) != 1) return false;
  } else {
    DerString* read = derReadBitString(record, cursor, max);
    if (read == nullptr) return false;
    record = read;
  }
  return bnFromOctets(*field.out, record->data, size_t(record->length)) == 1;
}

}  // namespace

int derGetObjectHeader(const uint8_t*& cursor, int32_t& length, int32_t& tagNumber,
                       int32_t& classBits, size_t max) {
  if (cursor == nullptr || max < 2) return kDerMalformed;
  size_t pos = 0;
  const uint8_t identifier = cursor[pos++];
  classBits = identifier & 0xC0;
  int result = identifier & kDerConstructed;
  tagNumber = identifier & 0x1F;
  if (tagNumber == 0x1F) {
    // High tag number: seven bits an octet; four octets at most keep it in range.
    tagNumber = 0;
    for (int octets = 0;; ++octets) {
      if (pos >= max || octets == 4) return kDerMalformed;
      const uint8_t b = cursor[pos++];
      tagNumber = (tagNumber << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
  }
  if (pos >= max) return kDerMalformed;
  const uint8_t first = cursor[pos++];
  if (first == 0x80) {
    length = 0;
    result |= kDerIndefinite;
  } else if (first < 0x80) {
    length = first;
  } else {
    const size_t count = first & 0x7F;
    if (count > 4 || max - pos < count) return kDerMalformed;
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | cursor[pos++];
    if (value > 0x7FFFFFFFu) return kDerMalformed;
    length = int32_t(value);
  }
  cursor += pos;
  return result;
}

int derReadInteger(DerString*& record, const uint8_t*& cursor, size_t max) {
  const bool allocatedHere = record == nullptr;
  if (allocatedHere) {
    record = new (std::nothrow) DerString(DerString::kInteger);
    if (record == nullptr) return -1;
  }
  const uint8_t* start = cursor;
  int32_t length = 0;
  bool ok = readPrimitiveHeader(cursor, max, kIntegerTag, length) && length > 0;
  if (ok) {
    const uint8_t* content = cursor;
    size_t size = size_t(length);
    const bool negative = (content[0] & 0x80) != 0;
    const uint8_t sign = negative ? 0xFF : 0x00;
    if (size > 1 && content[0] == sign) {
      ++content;
      --size;
    }
    const bool allZero =
        negative && std::all_of(content, content + size, [](uint8_t b) { return b == 0; });
    const size_t magnitude = allZero ? size + 1 : size;
    ok = magnitude <= FixedBigNum::kMaxOctets && replaceData(*record, magnitude);
    if (ok) {
      if (negative) {
        record->type = DerString::kNegativeInteger;
        negativeMagnitude(*record, content, size);
      } else {
        record->type = DerString::kInteger;
        std::memcpy(record->data, content, size);
      }
      cursor += length;
    }
  }
  if (ok) return 1;
  cursor = start;
  if (allocatedHere) {
    delete record;
    record = nullptr;
  }
  return -1;
}

DerString* derReadBitString(DerString* record, const uint8_t*& cursor, size_t max) {
  const bool allocatedHere = record == nullptr;
  if (allocatedHere) {
    record = new (std::nothrow) DerString(DerString::kBitString);
    if (record == nullptr) return nullptr;
  }
  const uint8_t* start = cursor;
  int32_t length = 0;
  bool ok = readPrimitiveHeader(cursor, max, kBitStringTag, length) && length >= 1 &&
            size_t(length) - 1 <= FixedBigNum::kMaxOctets;
  if (ok) {
    const uint8_t unused = cursor[0];
    const size_t size = size_t(length) - 1;
    ok = replaceData(*record, size);
    if (ok) {
      record->type = DerString::kBitString;
      record->flags = (record->flags & ~7) | DerString::kUnusedBitsPresent | (unused & 7);
      std::memcpy(record->data, cursor + 1, size);
      if (size > 0) record->data[size - 1] &= unused >= 8 ? 0 : uint8_t(0xFF << unused);
      cursor += length;
    }
  }
  if (ok) return record;
  cursor = start;
  if (allocatedHere) delete record;
  return nullptr;
}

int derReadSequence(const uint8_t* encoding, size_t max, const DerField* fields, int count,
                    bool strictDer) {
  const uint8_t* cursor = encoding;
  int32_t length = 0, tag = 0, classBits = 0;
  const int header = derGetObjectHeader(cursor, length, tag, classBits, max);
  if (header == kDerMalformed || tag != kSequenceTag) return -1;
  const size_t headerSize = size_t(cursor - encoding);
  const bool indefinite = (header & kDerIndefinite) != 0;
  if (!indefinite && size_t(length) > max - headerSize) return -1;
  if (strictDer &&
      (indefinite || classBits != 0 || (header & kDerConstructed) == 0 ||
       headerSize != minimalHeaderSize(length) || headerSize + size_t(length) != max)) {
    return -1;
  }
  size_t remaining = indefinite ? max - headerSize : size_t(length);

  DerString* record = nullptr;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    const uint8_t* before = cursor;
    ok = (!strictDer || isStrictDerElement(cursor, remaining, fields[i])) &&
         readField(fields[i], record, cursor, remaining);
    remaining -= size_t(cursor - before);
  }
  delete record;
  if (!ok) return -1;
  if (indefinite) {
    // The body ends at the end-of-contents octets, or at the end of the input.
    if (remaining == 0) return 1;
    return remaining >= 2 && cursor[0] == 0 && cursor[1] == 0 ? 1 : -1;
  }
  return remaining == 0 ? 1 : -1;
}
