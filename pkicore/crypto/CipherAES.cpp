/*
 * AES-encrypts single blocks. setKey expands the key into round-key words, using SubWord and an
 * rcon that doubles by xtime. encryptBlock then runs the rounds on a 16-byte column-major state,
 * XORing in four round-key words per round. The S-box is not a table: subByte computes it as an
 * inversion in GF(2^8) followed by the affine map. The field arithmetic derives its masks from
 * bits by subtraction from zero, not from branches on data.
 */
#include "crypto/CipherAES.h"

#include <cstring>

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ (0x1b & (0u - (a >> 7)))); }

// Product in GF(2^8) without branches or lookups that depend on the operands.
uint8_t gfMul(uint8_t a, uint8_t b) {
  // For each bit i of b, the mask 0u - bit is all ones or zero, so a·x^i is added only when the
  // bit is set. xtime advances a each step, for example from 0x80 to 0x1b.
  uint8_t product = 0;
  for (int i = 0; i < 8; ++i) {
    product ^= uint8_t(a & (0u - ((b >> i) & 1)));
    a = xtime(a);
  }
  return product;
}

// a^254, the multiplicative inverse (0 for 0), by a fixed addition chain.
uint8_t gfInverse(uint8_t a) {
  // The chain builds exponents 2, 3, 6, 12, 15, 30, 60, 120 and 127 (120+6+1), then squares to
  // reach 254. For non-zero a, a^255 = 1, so a^254 is the inverse, and 0 maps to 0.
  const uint8_t a2 = gfMul(a, a);
  const uint8_t a3 = gfMul(a2, a);
  const uint8_t a6 = gfMul(a3, a3);
  const uint8_t a12 = gfMul(a6, a6);
  const uint8_t a15 = gfMul(a12, a3);
  const uint8_t a30 = gfMul(a15, a15);
  const uint8_t a60 = gfMul(a30, a30);
  const uint8_t a120 = gfMul(a60, a60);
  const uint8_t a127 = gfMul(gfMul(a120, a6), a);
  return gfMul(a127, a127);
}

// Called only with n from 1 to 4, so neither shift count reaches 8.
uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

uint8_t subByte(uint8_t a) {
  const uint8_t b = gfInverse(a);
  // The affine map XORs four rotations and 0x63. Since the inverse of 0 is 0, subByte(0) is 0x63.
  return uint8_t(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
}

uint32_t subWord(uint32_t w) {
  return uint32_t(subByte(uint8_t(w))) | uint32_t(subByte(uint8_t(w >> 8))) << 8 |
         uint32_t(subByte(uint8_t(w >> 16))) << 16 | uint32_t(subByte(uint8_t(w >> 24))) << 24;
}

// Words hold their bytes little-endian, so FIPS 197's RotWord is a right rotation.
uint32_t rotWord(uint32_t w) { return (w >> 8) | (w << 24); }

// Key byte 0 becomes the low byte, matching addRoundKey's row r taken from bits 8r to 8r+7.
uint32_t loadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

using State = uint8_t[16];  // column-major, as FIPS 197 lays out the input

void addRoundKey(State s, const uint32_t* words) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) s[4 * c + r] ^= uint8_t(words[c] >> (8 * r));
}

void subBytes(State s) {
  for (int i = 0; i < 16; ++i) s[i] = subByte(s[i]);
}

void shiftRows(State s) {
  State t;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * c + r] = s[4 * ((c + r) % 4) + r];
  std::memcpy(s, t, sizeof(t));
}

void mixColumns(State s) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    // Adding all four bytes to a0 leaves a1^a2^a3, and xtime(a0^a1) adds 2a0^2a1, giving
    // 2a0^3a1^a2^a3 as the MixColumns matrix requires.
    const uint8_t all = uint8_t(a0 ^ a1 ^ a2 ^ a3);
    col[0] = uint8_t(a0 ^ all ^ xtime(uint8_t(a0 ^ a1)));
    col[1] = uint8_t(a1 ^ all ^ xtime(uint8_t(a1 ^ a2)));
    col[2] = uint8_t(a2 ^ all ^ xtime(uint8_t(a2 ^ a3)));
    col[3] = uint8_t(a3 ^ all ^ xtime(uint8_t(a3 ^ a0)));
  }
}

}  // namespace

int CipherAES::setKey(CipherAES& cipher, const uint8_t* key, size_t keyLen) {
  if (keyLen != 16 && keyLen != 24 && keyLen != 32) return kBadKeyLength;
  // Key lengths 16, 24 and 32 give nk 4, 6 and 8, and 10, 12 and 14 rounds. That is 44, 52 or 60
  // words, so the largest exactly fills roundKeys.
  const int nk = int(keyLen / 4);
  cipher.rounds = nk + 6;
  const int total = 4 * (cipher.rounds + 1);
  for (int i = 0; i < nk; ++i) cipher.roundKeys[i] = loadWord(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = cipher.roundKeys[i - 1];
    if (i % nk == 0) {
      temp = subWord(rotWord(temp)) ^ rcon;
      // rcon runs 01, 02, 04 and so on up to 80, then 1b and 36 after the reduction.
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    cipher.roundKeys[i] = cipher.roundKeys[i - nk] ^ temp;
  }
  return 0;
}

void CipherAES::encryptBlock(const CipherAES& cipher, const uint8_t in[kBlockSize],
                             uint8_t out[kBlockSize]) {
  State s;
  // Working on a local copy is what lets out be the same buffer as in.
  std::memcpy(s, in, sizeof(s));
  addRoundKey(s, cipher.roundKeys);
  for (int round = 1; round < cipher.rounds; ++round) {
    subBytes(s);
    shiftRows(s);
    mixColumns(s);
    addRoundKey(s, cipher.roundKeys + 4 * round);
  }
  // The last round omits mixColumns.
  subBytes(s);
  shiftRows(s);
  addRoundKey(s, cipher.roundKeys + 4 * cipher.rounds);
  std::memcpy(out, s, sizeof(s));
}
