// Small BER/DER readers for the keys and signatures of the RSA and KCDSA
// verifiers: object headers, INTEGERs, BIT STRINGs and SEQUENCEs of them,
// read into FixedBigNum values. Every read stays within the `max` octets it
// is given, which must be the octets that really remain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FixedBigNum.h"

struct DerString {
  static constexpr int32_t kInteger = 2;
  static constexpr int32_t kNegativeInteger = 258;
  static constexpr int32_t kBitString = 3;
  static constexpr int32_t kUnusedBitsPresent = 8;

  int32_t length = 0;       // octets in data
  int32_t type = kInteger;  // kInteger, kNegativeInteger or kBitString
  uint8_t* data = nullptr;  // INTEGER magnitude big-endian, or BIT STRING octets
  int32_t flags = 0;        // BIT STRING: kUnusedBitsPresent | unused-bit count

  DerString() = default;
  explicit DerString(int32_t t) : type(t) {}
  ~DerString() { delete[] data; }
  DerString(const DerString&) = delete;
  DerString& operator=(const DerString&) = delete;
};

// Header result bits; kDerMalformed alone means the header could not be read.
constexpr int kDerMalformed = 0x80;
constexpr int kDerConstructed = 0x20;
constexpr int kDerIndefinite = 1;

// Reads an identifier and length within `max` octets. On success the cursor
// stands on the first content octet and the result is kDerConstructed and
// kDerIndefinite as they apply (an indefinite length reports 0); otherwise
// kDerMalformed. Lengths take at most four octets and fit a signed 32-bit value.
int derGetObjectHeader(const uint8_t*& cursor, int32_t& length, int32_t& tagNumber,
                       int32_t& classBits, size_t max);

// Reads an INTEGER (tag number 2, class not examined) into `record`, which is
// allocated when null. Returns 1 with the cursor past the content, or -1 (a
// record allocated here is then freed and `record` is null again). Empty
// content, content past `max` and magnitudes above 1200 octets fail.
int derReadInteger(DerString*& record, const uint8_t*& cursor, size_t max);

// Reads a BIT STRING (tag number 3) into `record`, allocated when null.
// Returns the record, or null on failure (freeing a record allocated here).
DerString* derReadBitString(DerString* record, const uint8_t*& cursor, size_t max);

// One element of a SEQUENCE read into a number. In strict DER a BIT STRING
// with a non-zero `octets` must carry exactly that many octets.
struct DerField {
  enum Kind { Integer, BitString } kind;
  FixedBigNum* out;
  size_t octets = 0;
};

// Reads a SEQUENCE of the given elements, in order, from `max` octets.
// Returns 1, or -1 at the first failure. Lenient as keys are read: any class,
// indefinite lengths, negative INTEGERs as their magnitude, octets after the
// SEQUENCE ignored. `strictDer` admits instead exactly one encoding: universal
// tags, minimal definite lengths, minimal positive INTEGERs, BIT STRINGs with
// no unused bits, nothing after the SEQUENCE.
int derReadSequence(const uint8_t* encoding, size_t max, const DerField* fields, int count,
                    bool strictDer);
