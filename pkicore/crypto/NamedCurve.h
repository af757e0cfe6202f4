// The named elliptic curves over prime fields (SEC 2, RFC 5639) and the fast
// reductions modulo their special primes. Constant data, shared read-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EccGroup.h"

struct NamedCurve {
  // A big-endian parameter with its published length.
  struct Value {
    uint8_t bytes[66];
    size_t length;
  };

  // Curve kinds beyond those EccGroup doubles with a shortcut.
  static constexpr int kKindSecGeneral = 6;
  static constexpr int kKindBrainpool = 7;
  static constexpr size_t kCount = 22;

  const char* name;
  const uint8_t* oid;  // DER content octets, without tag and length
  size_t oidLength;
  int32_t kind;
  Value p, a, b, Gx, Gy, n;
  int cofactor;
  EccGroup::ReduceFn reduce;  // null: EccMpi::mod

  static const NamedCurve kTable[kCount];
  static const NamedCurve& secp256r1();
};

// X (0 <= X < p^2) becomes X mod p for the prime its name gives; 0 or 100.
int reduceSecp128r1(EccMpi& X, const EccMpi& p);
int reduceSecp160k1(EccMpi& X, const EccMpi& p);
int reduceSecp160r1(EccMpi& X, const EccMpi& p);
int reduceSecp192k1(EccMpi& X, const EccMpi& p);
int reduceSecp192r1(EccMpi& X, const EccMpi& p);
int reduceSecp224k1(EccMpi& X, const EccMpi& p);
int reduceSecp224r1(EccMpi& X, const EccMpi& p);
int reduceSecp256k1(EccMpi& X, const EccMpi& p);
int reduceSecp256r1(EccMpi& X, const EccMpi& p);
// The same on bare words: out = in mod p, in below p^2.
void reduceSecp256r1Words(const uint32_t in[16], uint32_t out[8]);
int reduceSecp384r1(EccMpi& X, const EccMpi& p);
int reduceSecp521r1(EccMpi& X, const EccMpi& p);
