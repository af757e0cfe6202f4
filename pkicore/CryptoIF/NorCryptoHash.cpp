/*
 * Maps each Hash value to its digest size and computes one-shot digests over a single buffer. MD5,
 * SHA-1, SHA-256 and HAS-160 objects live on the stack and go through onePiece. The SHA-384 and
 * SHA-512 objects are allocated with nothrow, so a failed allocation makes digest return false
 * instead of throwing. SHA-384 is driven step by step (init384, update, finish) and its result is
 * copied out of the object. The other five algorithms are handed to hashPieces.
 */
#include "CryptoIF/NorCryptoHash.h"

#include <cstring>
#include <memory>
#include <new>

#include "crypto/HashHAS160.h"
#include "crypto/HashMD5.h"
#include "crypto/HashPieces.h"
#include "crypto/HashSHA1.h"
#include "crypto/HashSHA256.h"
#include "crypto/HashSHA512.h"

namespace norcrypto {

namespace {

// The digest of one piece; false when the digest object is missing.
template <class Digest>
bool onePiece(Digest* digest, const uint8_t* data, size_t len, uint8_t* out) {
  // Wraps the whole input in one HashPiece, so hashPieces runs with a count of 1.
  const HashPiece piece{data, len};
  return hashPieces(digest, &piece, 1, out);
}

}  // namespace

// Gives the byte count that digest writes into `out` for the same hash, so callers can size and
// read their buffers from it.
size_t digestLength(Hash hash) {
  switch (hash) {
    case Hash::MD5:
      return HashMD5::kDigestSize;
    case Hash::SHA1:
      return HashSHA1::kDigestSize;
    case Hash::SHA256:
      return HashSHA256::kDigestSize;
    case Hash::SHA384:
      return HashSHA512::kDigestSize384;
    case Hash::SHA512:
      return HashSHA512::kDigestSize;
    case Hash::HAS160:
      return HashHAS160::kDigestSize;
  }
  // Reached only for a value outside the enumeration; 0 tells the caller there is no digest
  // length.
  return 0;
}

// Callers must pass an `out` of at least digestLength(hash) bytes; kMaxDigestSize covers every
// case.
bool digest(Hash hash, const uint8_t* data, size_t len, uint8_t* out) {
  switch (hash) {
    case Hash::MD5: {
      HashMD5 md5;
      return onePiece(&md5, data, len, out);
    }
    case Hash::SHA1: {
      HashSHA1 sha1;
      return onePiece(&sha1, data, len, out);
    }
    case Hash::SHA256: {
      HashSHA256 sha256;
      return onePiece(&sha256, data, len, out);
    }
    case Hash::SHA384: {
      // The SHA-384 object is allocated with nothrow, so a failed allocation becomes the false
      // result below instead of an exception.
      const std::unique_ptr<HashSHA512> sha384(new (std::nothrow) HashSHA512);
      if (!sha384) return false;
      HashSHA512::init384(*sha384);
      // The input reaches the hash through stagedinput::Feed, whose callback passes each span of
      // bytes on to update.
      stagedinput::Feed(data, len, [&](const uint8_t* bytes, size_t n) {
        HashSHA512::update(*sha384, bytes, n);
      });
      HashSHA512::finish(*sha384, nullptr);  // the digest is left in the chaining words
      // Only the first kDigestSize384 bytes of the chaining words are the SHA-384 result; the rest
      // of `h` is not copied.
      std::memcpy(out, sha384->h, HashSHA512::kDigestSize384);
      return true;
    }
    case Hash::SHA512: {
      // If this allocation fails, the null pointer goes to onePiece, which then returns false.
      const std::unique_ptr<HashSHA512> sha512(new (std::nothrow) HashSHA512);
      return onePiece(sha512.get(), data, len, out);
    }
    case Hash::HAS160: {
      HashHAS160 has160;
      return onePiece(&has160, data, len, out);
    }
  }
  // A value outside the enumeration writes nothing and reports failure.
  return false;
}

}  // namespace norcrypto
