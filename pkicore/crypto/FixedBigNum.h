// Fixed-size multi-precision integers for RSA and KCDSA verification. Every
// number lives in caller storage; nothing here allocates. Outputs may name an
// input only where a function says so.
#pragma once

#include <cstddef>
#include <cstdint>

struct FixedBigNum {
  static constexpr int kWords = 300;                // 9600 bits
  static constexpr size_t kMaxOctets = kWords * 4;  // 1200
  // Largest modulus of an exponentiation: its products and 2^(2 x bits) fit.
  static constexpr int kMaxModulusWords = 128;  // 4096 bits

  int32_t sign;            // 0 non-negative, 1 negative
  uint32_t words[kWords];  // magnitude, least significant word first
  int32_t top;             // words in use; 0 or a zero word 0 both mean zero
};

// Montgomery context of one exponentiation; R = 2^ri.
struct MontContext {
  int32_t ri;       // bit length of N
  FixedBigNum RR;   // R^2 mod N
  FixedBigNum Ni;   // work number of the n' computation
  FixedBigNum N;    // the modulus
  uint32_t nPrime;  // -N^-1 mod 2^32
};

// out = the unsigned big-endian value of `len` octets. Returns 1, or 0 with
// nothing written when the octets exceed the capacity (1200).
int bnFromOctets(FixedBigNum& out, const uint8_t* data, size_t len);
// Writes |a| big-endian into exactly `len` octets, zero-padded on the left.
// Returns 1, or 0 when the value needs more octets.
int bnToOctets(const FixedBigNum& a, uint8_t* out, size_t len);
// out = the one-word value w (top 1), sign 0.
void bnSetWord(FixedBigNum& out, uint32_t w);
// True for both forms of zero.
bool bnIsZero(const FixedBigNum& a);
// True when |a| is odd.
bool bnIsOdd(const FixedBigNum& a);

int bnNumBits(const FixedBigNum& a);
// Sign of |a| - |b|; the difference of the word counts when they differ.
int bnCompareMagnitude(const FixedBigNum& a, const FixedBigNum& b);

// out = |a| + |b|; out.sign untouched. out may be a or b.
void bnAddMagnitude(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);
// out = |a| - |b| for |a| >= |b|; out.sign untouched. out may be a or b.
void bnSubMagnitude(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);
// Signed sum and difference. out may be a or b.
void bnAdd(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);
void bnSub(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);
// out = |a| - 1, sign copied. out may be a.
void bnDecrement(FixedBigNum& out, const FixedBigNum& a);
// Word-wise |a| xor |b|, sign 0, top at least 1. out may be a or b.
void bnXor(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);

// out = in x w over `count` words; returns the carry word.
uint32_t bnMulWords(uint32_t* out, const uint32_t* in, int count, uint32_t w);
// acc += in x w over `count` words; returns the carry word.
uint32_t bnMulAddWords(uint32_t* acc, const uint32_t* in, int count, uint32_t w);
// out[2i], out[2i + 1] = in[i]^2.
void bnSqrWords(uint32_t* out, const uint32_t* in, int count);

// out = a x b (out neither a nor b). Returns 1, or 0 with nothing written
// when the operands together exceed the capacity.
int bnMul(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& b);
// out = a^2 (out not a). Returns 1, or 0 as bnMul.
int bnSqr(FixedBigNum& out, const FixedBigNum& a);
// out = a x 2^bits. Returns 1, or 0 with nothing written past the capacity. out may be a.
int bnShiftLeft(FixedBigNum& out, const FixedBigNum& a, int bits);
// out = a / 2^bits, truncated. out may be a.
void bnShiftRight(FixedBigNum& out, const FixedBigNum& a, int bits);

// Long division. Returns 0 for a zero divisor (nothing written), else 1.
// quotient or remainder may be null, and either may be the dividend.
int bnDivMod(FixedBigNum* quotient, FixedBigNum* remainder, const FixedBigNum& dividend,
             const FixedBigNum& divisor);
// out = a mod m in 0 .. |m| - 1 for a non-negative m. out may be a.
void bnNonNegMod(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& m);
// out = a^-1 mod m. Returns 1; -1 with out untouched for a negative input;
// -1 with out = 0 when no inverse exists.
int bnModInverse(FixedBigNum& out, const FixedBigNum& a, const FixedBigNum& m);

// out = t x R^-1 mod N. out may be t.
void bnFromMontgomery(FixedBigNum& out, const FixedBigNum& t, const MontContext& ctx);
// out = base^e mod N for an odd N whose top word has its top bit set.
void bnModExpMont(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e,
                  const FixedBigNum& N, MontContext& ctx);
// out = base^e mod m by division.
void bnModExpSimple(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e,
                    const FixedBigNum& m);
// out = base^e mod m, Montgomery where it applies. Returns 1, or 0 with out
// untouched for a zero or negative modulus, a modulus above 4096 bits or a
// base with more words than the modulus.
int bnModExp(FixedBigNum& out, const FixedBigNum& base, const FixedBigNum& e, const FixedBigNum& m);
