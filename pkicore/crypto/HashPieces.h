// One digest over several pieces of input, for the digest classes that keep
// their state in a caller's Context (MD5, SHA-1, SHA-256, HAS-160) and for
// SHA-512, whose object is its own context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HashSHA512.h"
#include "StagedInput.h"

struct HashPiece {
  const uint8_t* data;
  size_t length;
};

// Writes the digest of the pieces, one after another, to out. Returns false
// (writing nothing) when the digest object is missing.
template <class Hash>
bool hashPieces(Hash* hash, const HashPiece* pieces, int count, uint8_t* out) {
  if (hash == nullptr) return false;
  typename Hash::Context ctx;
  hash->init(ctx);
  for (int i = 0; i < count; ++i)
    stagedinput::Feed(pieces[i].data, pieces[i].length,
                      [&](const uint8_t* bytes, size_t n) { hash->update(ctx, bytes, n); });
  hash->finish(ctx, out);
  return true;
}

// SHA-512's state is the object itself (large, so callers keep it on the heap).
inline bool hashPieces(HashSHA512* hash, const HashPiece* pieces, int count, uint8_t* out) {
  if (hash == nullptr) return false;
  HashSHA512::init(*hash);
  for (int i = 0; i < count; ++i)
    stagedinput::Feed(pieces[i].data, pieces[i].length,
                      [&](const uint8_t* bytes, size_t n) { HashSHA512::update(*hash, bytes, n); });
  HashSHA512::finish(*hash, out);
  return true;
}
