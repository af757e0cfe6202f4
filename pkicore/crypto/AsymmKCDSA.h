// KCDSA (TTAS.KO-12.0001) signature verification, with the readers of its
// DER public keys and signatures. Verification only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FixedBigNum.h"
#include "HashPieces.h"

class HashHAS160;
class HashSHA1;
class HashSHA256;

class AsymmKCDSA {
 public:
  // Hash selectors: the hash of H = h(z || M) and of W'. Any value other
  // than kSHA1 and kSHA256 selects HAS-160.
  static constexpr int kHAS160 = 0;
  static constexpr int kSHA1 = 1;
  static constexpr int kSHA256 = 2;

  // Slots of the public key, in record order.
  struct Key {
    static constexpr int kUnused = 0;  // the fourth INTEGER of the encoding
    static constexpr int kY = 1;
    static constexpr int kP = 2;
    static constexpr int kQ = 3;
    static constexpr int kG = 4;
    FixedBigNum slot[5];
  };

  AsymmKCDSA();
  virtual ~AsymmKCDSA();
  AsymmKCDSA(const AsymmKCDSA&) = delete;
  AsymmKCDSA& operator=(const AsymmKCDSA&) = delete;

  // Octets of the selected hash's digest, and so of r: 20 or 32.
  static size_t digestLength(int hashSelector);

  // Reads SEQUENCE {p, q, g, INTEGER (unused), y} from the `max` octets of
  // `encoding` (the key's real length). Returns 1, or -1.
  static int decodePublicKey(Key* key, const uint8_t* encoding, size_t max);

  // Reads SEQUENCE {BIT STRING r, INTEGER s} in its one DER form from exactly
  // `max` octets: r of exactly rLength octets with no unused bits, s a
  // minimal positive INTEGER, nothing after the SEQUENCE. Returns 1, or -1.
  static int decodeSignature(FixedBigNum& r, FixedBigNum& s, const uint8_t* encoding, size_t max,
                             size_t rLength);

  // The value the signer combined with r: H = h(z || M), z = y mod 2^512 as
  // 64 octets (the hash's block), with the selected hash. Writes
  // digestLength(hashSelector) octets to H and returns their number, or -1
  // when y exceeds the key capacity or a digest object is missing.
  int hashMessage(const Key& key, int hashSelector, const uint8_t* message, size_t length,
                  uint8_t* H);

  // Verifies (r, s) for H (hLength octets, read big-endian): W' = y^s g^E
  // mod p with E = (r xor H) mod q, and r must equal the selected digest of
  // W' written in |p| octets. Returns 1 when valid, else -1 (also for
  // s = 0, s >= q, r longer than the digest, or a key with g or y outside
  // 1 < v < p, a zero q, an even p, or p above 4096 bits).
  int verify(const Key& key, int hashSelector, const uint8_t* H, size_t hLength,
             const FixedBigNum& r, const FixedBigNum& s);

 private:
  // The selected digest of the pieces one after another; false without its object.
  bool digest(int hashSelector, const HashPiece* pieces, int count, uint8_t* out);

  HashHAS160* m_pHAS160;
  HashSHA1* m_pSHA1;
  HashSHA256* m_pSHA256;
};
