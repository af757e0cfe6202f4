/*
 * Verifies ML-DSA signatures for the 44, 65 and 87 parameter sets, which share one routine and
 * differ only in Params. The instance owns helper objects for packing, polynomials, vectors and
 * SHAKE. verify checks exact lengths, unpacks key and signature, bounds z, and hashes the public
 * key, prefix and message into mu. It then rebuilds w1 row by row using the hints and accepts only
 * when SHAKE256(mu || w1) starts with the signature's cTilde, returning 0, or -1 otherwise.
 */
#include "AsymmMLDSA.h"

#include <cstring>

#include "AsymmMLDSA_fips202.h"
#include "AsymmMLDSA_packing.h"
#include "AsymmMLDSA_poly.h"
#include "AsymmMLDSA_polyvec.h"
#include "AsymmMLDSA_symmetric_shake.h"

using mldsa::kMaxK;
using mldsa::kMaxL;
using mldsa::kN;
using mldsa::Poly;

AsymmMLDSA::AsymmMLDSA()
    : m_pPolyvec(new AsymmMLDSA_polyvec),
      m_pPoly(new AsymmMLDSA_poly),
      m_pPacking(new AsymmMLDSA_packing),
      m_pSymmetric(new AsymmMLDSA_symmetric_shake),
      m_pFips202(new AsymmMLDSA_fips202) {}

AsymmMLDSA::~AsymmMLDSA() {
  delete m_pPolyvec;
  delete m_pPoly;
  delete m_pPacking;
  delete m_pSymmetric;
  delete m_pFips202;
}

int AsymmMLDSA::verify44(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
                         const uint8_t prefix[2], const uint8_t* pk, size_t pkLen) {
  return verify(mldsa::kMLDSA44, sig, sigLen, msg, msgLen, prefix, pk, pkLen);
}

int AsymmMLDSA::verify65(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
                         const uint8_t prefix[2], const uint8_t* pk, size_t pkLen) {
  return verify(mldsa::kMLDSA65, sig, sigLen, msg, msgLen, prefix, pk, pkLen);
}

int AsymmMLDSA::verify87(const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
                         const uint8_t prefix[2], const uint8_t* pk, size_t pkLen) {
  return verify(mldsa::kMLDSA87, sig, sigLen, msg, msgLen, prefix, pk, pkLen);
}

int AsymmMLDSA::verify(const mldsa::Params& p, const uint8_t* sig, size_t sigLen,
                       const uint8_t* msg, size_t msgLen, const uint8_t prefix[2],
                       const uint8_t* pk, size_t pkLen) {
  // msg may be null only when the message is empty.
  if (sig == nullptr || pk == nullptr || (msg == nullptr && msgLen != 0)) return -1;
  // Sizes must match the parameter set exactly.
  if (sigLen != p.signatureBytes || pkLen != p.publicKeyBytes) return -1;

  uint8_t rho[mldsa::kSeedBytes];
  Poly t1[kMaxK];
  m_pPacking->unpackPk(rho, t1, pk, p);

  uint8_t cTilde[64];
  Poly z[kMaxL];
  uint8_t hint[kMaxK][kN];
  // A false unpack result rejects the signature before any hashing.
  if (!m_pPacking->unpackSig(cTilde, z, hint, sig, p)) return -1;
  // A nonzero chknorm result against gamma1 - beta rejects z.
  if (m_pPolyvec->chknorm(z, p.l, p.gamma1 - p.beta)) return -1;

  // mu = SHAKE256(tr || prefix || message), tr = SHAKE256(public key).
  uint8_t tr[mldsa::kTrBytes];
  m_pFips202->shake256(tr, pk, pkLen);
  AsymmMLDSA_fips202::Stream stream;
  m_pFips202->streamInit(stream, AsymmMLDSA_fips202::kRate256);
  m_pFips202->streamAbsorb(stream, tr, sizeof tr);
  m_pFips202->streamAbsorb(stream, prefix, 2);
  m_pFips202->streamAbsorb(stream, msg, msgLen);
  m_pFips202->streamFinalize(stream);
  uint8_t block[AsymmMLDSA_fips202::kRate256];
  // One squeezed block supplies mu, which is copied from the block's first kMuBytes.
  m_pFips202->squeezeBlocks(block, 1, stream.lanes, stream.rate);
  uint8_t mu[mldsa::kMuBytes];
  std::memcpy(mu, block, sizeof mu);

  Poly c;
  m_pPoly->challenge(c, cTilde, p.cTildeBytes, p.tau);
  m_pPoly->ntt(c);
  // c and z are moved into NTT form once, outside the row loop, because every row reuses them.
  m_pPolyvec->ntt(z, p.l);

  // w1 = UseHint(h, A z - c t1 2^d), one row at a time.
  uint8_t w1Packed[kMaxK * 192];
  const size_t w1Bytes = p.w1PolyBytes();
  for (int row = 0; row < p.k; ++row) {
    Poly w, ct1;
    m_pPolyvec->matrixRowProduct(w, rho, row, z, p.l);
    // t1[row] is scaled and transformed in place; each row's t1 is read only in its own iteration,
    // so the change does not reach later rows.
    m_pPoly->shiftl(t1[row]);
    m_pPoly->ntt(t1[row]);
    m_pPoly->pointwiseMontgomery(ct1, c, t1[row]);
    m_pPoly->sub(w, w, ct1);
    m_pPoly->reduce(w);
    // Returns w to normal form and applies caddq before useHint reads its coefficients.
    m_pPoly->invnttTomont(w);
    m_pPoly->caddq(w);
    m_pPoly->useHint(w, w, hint[row], p.gamma2);
    // Rows are packed back to back, w1Bytes each, into a buffer sized for kMaxK rows of at most
    // 192 bytes.
    m_pPoly->packW1(w1Packed + row * w1Bytes, w, p.w1Bits());
  }

  // The same stream is reinitialized and reused to hash mu || w1.
  m_pFips202->streamInit(stream, AsymmMLDSA_fips202::kRate256);
  m_pFips202->streamAbsorb(stream, mu, sizeof mu);
  m_pFips202->streamAbsorb(stream, w1Packed, p.k * w1Bytes);
  m_pFips202->streamFinalize(stream);
  m_pFips202->squeezeBlocks(block, 1, stream.lanes, stream.rate);
  // Only the first cTildeBytes of the block are compared with cTilde.
  return std::memcmp(block, cTilde, p.cTildeBytes) == 0 ? 0 : -1;
}
