/*
 * Converts between EccMpi integers and four 64-bit field words, accepting only values below p, and
 * writes the point at infinity as (1, 1, 0).
 */
#include "EccP256Field.h"

#include "EccGroup.h"

bool EccP256Field::fromMpi(Element& out, const EccMpi& x) {
  if (x.sign() < 0 && !x.isZero()) return false;
  const uint32_t used = x.usedLength();
  if (used > 8) return false;
  for (int i = 0; i < 4; ++i) {
    const uint64_t lo = 2 * i < int(used) ? x.limbs()[2 * i] : 0;
    const uint64_t hi = 2 * i + 1 < int(used) ? x.limbs()[2 * i + 1] : 0;
    out.w[i] = lo | (hi << 32);
  }
  for (int i = 3; i >= 0; --i) {
    // The first word that differs, counting from the top, decides the comparison; a value equal to
    // p falls through and is rejected.
    if (out.w[i] != eccp256::kP[i]) return out.w[i] < eccp256::kP[i];
  }
  return false;  // equal to p
}

int EccP256Field::toMpi(EccMpi& out, const Element& x) {
  uint8_t bytes[32];
  // bytes[31] takes the lowest byte, so the 32 bytes are big-endian.
  for (int i = 0; i < 32; ++i) bytes[31 - i] = uint8_t(x.w[i / 8] >> (8 * (i % 8)));
  return EccMpi::readBinary(out, bytes, sizeof bytes);
}

int EccP256Field::setInfinity(Point& R) {
  R.X = Element{{1, 0, 0, 0}};
  R.Y = Element{{1, 0, 0, 0}};
  R.Z = Element{};
  return 0;
}
