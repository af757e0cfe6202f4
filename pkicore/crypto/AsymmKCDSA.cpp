#include "AsymmKCDSA.h"

#include "DerReader.h"

int AsymmKCDSA::decodePublicKey(Key* key, const uint8_t* encoding, size_t max) {
  if (key == nullptr) return -1;
  const DerField fields[] = {
      {DerField::Integer, &key->slot[Key::kP]}, {DerField::Integer, &key->slot[Key::kQ]},
      {DerField::Integer, &key->slot[Key::kG]}, {DerField::Integer, &key->slot[Key::kUnused]},
      {DerField::Integer, &key->slot[Key::kY]},
  };
  return derReadSequence(encoding, max, fields, 5, false);
}

int AsymmKCDSA::decodeSignature(FixedBigNum& r, FixedBigNum& s, const uint8_t* encoding,
                                size_t max) {
  const DerField fields[] = {{DerField::BitString, &r}, {DerField::Integer, &s}};
  return derReadSequence(encoding, max, fields, 2, true);
}
