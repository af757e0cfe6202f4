/*
 * Works on single polynomials. It samples matrix entries and the challenge from SHAKE streams,
 * does coefficient-wise arithmetic and reduction through the reduce module, calls the NTT through
 * the ntt module, corrects high parts through the rounding module, and handles bit packing. Each
 * module object is owned and freed here. No step reduces on its own, so the caller decides when to
 * call reduce and caddq and must keep the ranges each step expects.
 */
#include "AsymmMLDSA_poly.h"

#include <cstring>

#include "AsymmMLDSA_fips202.h"
#include "AsymmMLDSA_ntt.h"
#include "AsymmMLDSA_reduce.h"
#include "AsymmMLDSA_rounding.h"
#include "AsymmMLDSA_symmetric_shake.h"
#include "ByteOrder.h"

using mldsa::kN;
using mldsa::kQ;

namespace {

// Reads `bits`-bit little-endian values (bits <= 24) packed back to back.
void unpackBits(uint32_t out[kN], const uint8_t* in, unsigned bits) {
  // For bits = 10 and i = 3 the value spans bits 30..39, so first = 3 and last = 4; the two bytes
  // are joined high byte first, shifted right by 6 and masked. With at most 24 bits and an offset
  // below 8, the window needs at most four bytes, which fits in 32 bits.
  const uint32_t mask = (1u << bits) - 1;
  for (int i = 0; i < kN; ++i) {
    const size_t bitOffset = size_t(i) * bits;
    const size_t first = bitOffset / 8, last = (bitOffset + bits - 1) / 8;
    uint32_t window = 0;
    for (size_t b = last + 1; b-- > first;) window = window << 8 | in[b];
    out[i] = (window >> (bitOffset % 8)) & mask;
  }
}

}  // namespace

AsymmMLDSA_poly::AsymmMLDSA_poly()
    : m_pNtt(new AsymmMLDSA_ntt),
      m_pReduce(new AsymmMLDSA_reduce),
      m_pRounding(new AsymmMLDSA_rounding),
      m_pSymmetric(new AsymmMLDSA_symmetric_shake),
      m_pFips202(new AsymmMLDSA_fips202) {}

AsymmMLDSA_poly::~AsymmMLDSA_poly() {
  delete m_pNtt;
  delete m_pReduce;
  delete m_pRounding;
  delete m_pSymmetric;
  delete m_pFips202;
}

void AsymmMLDSA_poly::uniform(Poly& a, const uint8_t seed[32], uint16_t nonce) {
  // Five blocks give 840 bytes, or 280 candidates; each is accepted with probability just under 1,
  // so 256 accepted values rarely need another block.
  constexpr size_t kRate = AsymmMLDSA_fips202::kRate128;  // a multiple of 3
  constexpr size_t kFirstBlocks = 5;
  uint8_t buf[kFirstBlocks * kRate];
  AsymmMLDSA_symmetric_shake::Stream stream;
  m_pSymmetric->stream128Init(stream, seed, nonce);
  m_pSymmetric->squeezeBlocks(buf, kFirstBlocks, stream);
  size_t available = sizeof buf;
  int count = 0;
  for (;;) {
    for (size_t pos = 0; pos + 3 <= available && count < kN; pos += 3) {
      const uint32_t v =
          uint32_t(buf[pos]) | uint32_t(buf[pos + 1]) << 8 | uint32_t(buf[pos + 2] & 0x7F) << 16;
      if (v < uint32_t(kQ)) a.coeffs[count++] = int32_t(v);
    }
    if (count == kN) return;
    // A refill is one 168-byte block, 56 whole candidates, because the rate is a multiple of 3; no
    // candidate ever straddles two blocks.
    m_pSymmetric->squeezeBlocks(buf, 1, stream);
    available = kRate;
  }
}

void AsymmMLDSA_poly::challenge(Poly& c, const uint8_t* cTilde, size_t cTildeLen, int tau) {
  constexpr size_t kRate = AsymmMLDSA_fips202::kRate256;
  uint8_t buf[kRate];
  AsymmMLDSA_symmetric_shake::Stream stream;
  m_pSymmetric->stream256Init(stream, cTilde, cTildeLen);
  m_pSymmetric->squeezeBlocks(buf, 1, stream);
  // The first 8 bytes supply one sign bit per placed coefficient; tau is at most 60 in the shown
  // parameter sets, within the 64 bits.
  uint64_t signs = byteorder::loadLE64(buf);
  size_t pos = 8;
  std::memset(c.coeffs, 0, sizeof c.coeffs);
  // For each position i from 256 - tau upward, a byte j <= i picks a slot; the old value at j
  // moves to i and j takes the new ±1. With tau = 39, i starts at 217.
  for (int i = kN - tau; i < kN; ++i) {
    int j;
    do {
      if (pos == kRate) {
        m_pSymmetric->squeezeBlocks(buf, 1, stream);
        pos = 0;
      }
      // Bytes above i are skipped, so j is uniform over 0..i.
      j = buf[pos++];
    } while (j > i);
    c.coeffs[i] = c.coeffs[j];
    // Sign bit 0 gives +1 and sign bit 1 gives -1.
    c.coeffs[j] = 1 - 2 * int32_t(signs & 1);
    signs >>= 1;
  }
}

void AsymmMLDSA_poly::ntt(Poly& a) { m_pNtt->ntt(a.coeffs); }

void AsymmMLDSA_poly::invnttTomont(Poly& a) { m_pNtt->invnttTomont(a.coeffs); }

void AsymmMLDSA_poly::pointwiseMontgomery(Poly& c, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) {
    c.coeffs[i] = m_pReduce->montgomeryReduce(int64_t(a.coeffs[i]) * b.coeffs[i]);
  }
}

void AsymmMLDSA_poly::pointwiseAccumulate(Poly& c, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) {
    c.coeffs[i] += m_pReduce->montgomeryReduce(int64_t(a.coeffs[i]) * b.coeffs[i]);
  }
}

void AsymmMLDSA_poly::sub(Poly& c, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) c.coeffs[i] = a.coeffs[i] - b.coeffs[i];
}

void AsymmMLDSA_poly::reduce(Poly& a) {
  for (int32_t& x : a.coeffs) x = m_pReduce->reduce32(x);
}

void AsymmMLDSA_poly::caddq(Poly& a) {
  for (int32_t& x : a.coeffs) x = m_pReduce->caddq(x);
}

void AsymmMLDSA_poly::shiftl(Poly& a) {
  // With t1 coefficients below 2^10, the results stay below 2^23, under q.
  for (int32_t& x : a.coeffs) x *= 1 << mldsa::kD;
}

bool AsymmMLDSA_poly::chknorm(const Poly& a, int32_t bound) {
  for (int32_t x : a.coeffs) {
    // Widening to 64 bits before negating keeps INT32_MIN from overflowing.
    const int64_t magnitude = x < 0 ? -int64_t(x) : x;
    if (magnitude >= bound) return true;
  }
  return false;
}

void AsymmMLDSA_poly::useHint(Poly& b, const Poly& a, const uint8_t hint[kN], int32_t gamma2) {
  for (int i = 0; i < kN; ++i) b.coeffs[i] = m_pRounding->useHint(a.coeffs[i], hint[i], gamma2);
}

void AsymmMLDSA_poly::unpackT1(Poly& t1, const uint8_t* in) {
  uint32_t values[kN];
  unpackBits(values, in, 10);
  for (int i = 0; i < kN; ++i) t1.coeffs[i] = int32_t(values[i]);
}

void AsymmMLDSA_poly::unpackZ(Poly& z, const uint8_t* in, int32_t gamma1, unsigned bits) {
  uint32_t values[kN];
  unpackBits(values, in, bits);
  // Stored values 0 .. 2^bits - 1 map to gamma1 down to gamma1 - 2^bits + 1; with gamma1 = 2^17
  // and 18 bits that is 131072 down to -131071.
  for (int i = 0; i < kN; ++i) z.coeffs[i] = gamma1 - int32_t(values[i]);
}

void AsymmMLDSA_poly::packW1(uint8_t* out, const Poly& w1, unsigned bits) {
  // The output is zeroed first because the loop below ORs each coefficient's pieces into it.
  std::memset(out, 0, size_t(kN) * bits / 8);
  for (int i = 0; i < kN; ++i) {
    const size_t bitOffset = size_t(i) * bits;
    // With 4 bits a coefficient stays in one byte; with 6 bits it can straddle two, and the shift
    // walks the 32-bit value across them. Coefficients must lie in 0 .. 2^bits - 1.
    const uint32_t v = uint32_t(w1.coeffs[i]) << (bitOffset % 8);
    for (size_t b = bitOffset / 8, shift = 0; b <= (bitOffset + bits - 1) / 8; ++b, shift += 8) {
      out[b] |= uint8_t(v >> shift);
    }
  }
}
