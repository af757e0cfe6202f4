// X680INTEGER: an INTEGER, kept as received (two's complement, big-endian,
// not normalised).
#pragma once

#include "X680/X680OBJECT.h"

class X680INTEGER : public X680OBJECT {
 public:
  X680INTEGER() : X680OBJECT(X680_TAG_INTEGER) {}
  using X680OBJECT::setValue;
  int parseX680Object(const BString& bsData) override;

  // The signed value of a 1- to 4-octet value; 0 for any other length.
  int getInt();
  // Sets `n` (0 or more) in the shortest form that stays non-negative.
  void setInt(int n);
  // Sets an unsigned big-endian number, with 0x00 in front when its top bit is
  // set; null or length <= 0 empties the value. Always 0.
  int setUnsigned(const char* bytes, int length);
  // Copies the value into `out`, without a leading 0x00 or 0xFF octet of a
  // longer value unless `keepSign`. Returns -1 for a negative value, else 0.
  int getUnsigned(BString& out, bool keepSign);
};
