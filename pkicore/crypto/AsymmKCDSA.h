// KCDSA (TTAS.KO-12.0001) public keys and signatures read from DER.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FixedBigNum.h"

class AsymmKCDSA {
 public:
  // Slots of the public key, in record order.
  struct Key {
    static constexpr int kUnused = 0;  // the fourth INTEGER of the encoding
    static constexpr int kY = 1;
    static constexpr int kP = 2;
    static constexpr int kQ = 3;
    static constexpr int kG = 4;
    FixedBigNum slot[5];
  };

  virtual ~AsymmKCDSA() = default;

  // Reads SEQUENCE {p, q, g, INTEGER (unused), y} from the `max` octets of
  // `encoding` (the key's real length). Returns 1, or -1.
  static int decodePublicKey(Key* key, const uint8_t* encoding, size_t max);

  // Reads SEQUENCE {BIT STRING r, INTEGER s} in its one DER form from exactly
  // `max` octets: r with no unused bits, s a minimal positive INTEGER, nothing
  // after the SEQUENCE. Returns 1, or -1.
  static int decodeSignature(FixedBigNum& r, FixedBigNum& s, const uint8_t* encoding, size_t max);
};
