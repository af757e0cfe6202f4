// Growable signed integer of the elliptic-curve code: 32-bit limbs, least
// significant first. It carries public values only (curve parameters,
// coordinates, signature values, digests), so nothing here is constant-time;
// storage is still cleared before it is released.
//
// Every operation returns 0 or a code; after a code the output may hold a
// partial result and must only be released. An output may be the same object
// as any input, except the modulus of `mod`.
#pragma once

#include <cstddef>
#include <cstdint>

class EccMpi {
 public:
  static constexpr int kNoInverse = 1;
  static constexpr int kBadDivisor = 2;  // zero divisor or non-positive modulus
  static constexpr int kNoMemory = 100;

  EccMpi() = default;
  ~EccMpi() { release(); }
  EccMpi(const EccMpi&) = delete;
  EccMpi& operator=(const EccMpi&) = delete;

  // Clears and frees the limbs; the value becomes 0 with capacity 0.
  void release();
  // Exchanges value and storage with `other` without copying limbs.
  void swap(EccMpi& other) noexcept;

  int sign() const { return m_sign; }
  uint32_t capacity() const { return m_capacity; }
  const uint32_t* limbs() const { return m_limbs; }
  uint32_t* limbs() { return m_limbs; }
  // Index of the most significant non-zero limb plus one (0 for zero).
  uint32_t usedLength() const;
  uint32_t bitLength() const;
  bool isZero() const { return usedLength() == 0; }
  // Bit j of the magnitude; 0 beyond the allocated limbs.
  int bit(uint64_t j) const;

  // Capacity at least max(n, 1); new limbs are zero. 100 when memory is short.
  static int grow(EccMpi& X, uint32_t n);
  static int copy(EccMpi& X, const EccMpi& Y);
  static int setInt(EccMpi& X, uint32_t z);
  // X = the unsigned big-endian number in `bytes` (0 for no bytes).
  static int readBinary(EccMpi& X, const uint8_t* bytes, size_t length);

  // 1, 0 or -1 as the first is greater than, equal to or less than the second.
  static int compareAbs(const EccMpi& X, const EccMpi& Y);
  static int compare(const EccMpi& X, const EccMpi& Y);
  static int compareInt(const EccMpi& X, uint32_t z);

  static int addAbs(EccMpi& X, const EccMpi& A, const EccMpi& B);
  // Requires abs(A) >= abs(B).
  static int subAbs(EccMpi& X, const EccMpi& A, const EccMpi& B);
  static int add(EccMpi& X, const EccMpi& A, const EccMpi& B);
  static int sub(EccMpi& X, const EccMpi& A, const EccMpi& B);
  // Shifts the magnitude right by k bits within the capacity.
  static int shiftRight(EccMpi& X, uint32_t k);
  static int mul(EccMpi& X, const EccMpi& A, const EccMpi& B);
  // d[0..] += s[0..n) * b; the carry runs on until it is zero, so d must have room.
  static void mulAddLimb(uint32_t* d, const uint32_t* s, uint32_t n, uint32_t b);
  // Q = floor(A / B), R = A - Q B for A >= 0, B > 0; either output may be null.
  static int divide(EccMpi* Q, EccMpi* R, const EccMpi& A, const EccMpi& B);
  // R = A mod N in 0 to N - 1 (also for a negative A); N must not be R.
  static int mod(EccMpi& R, const EccMpi& A, const EccMpi& N);
  // X = A^-1 mod N in 1 to N - 1; 1 when gcd(A, N) is not 1.
  static int invMod(EccMpi& X, const EccMpi& A, const EccMpi& N);

 private:
  // X = A + signB * abs(B), with signB +1 or -1.
  static int addSigned(EccMpi& X, const EccMpi& A, const EccMpi& B, int signB);

  int32_t m_sign = 1;  // a zero may carry -1; comparisons treat it as zero
  uint32_t m_capacity = 0;
  uint32_t* m_limbs = nullptr;
};
