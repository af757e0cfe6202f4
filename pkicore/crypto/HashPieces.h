// One digest over several pieces of input, for the digest classes that keep
// their state in a caller's Context (MD5, SHA-1, SHA-256, HAS-160).
#pragma once

#include <cstddef>
#include <cstdint>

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
  for (int i = 0; i < count; ++i) hash->update(ctx, pieces[i].data, pieces[i].length);
  hash->finish(ctx, out);
  return true;
}
