#include "CryptoIF/NorCryptoHash.h"

#include <memory>
#include <new>

#include "crypto/HashHAS160.h"
#include "crypto/HashMD5.h"
#include "crypto/HashSHA1.h"
#include "crypto/HashSHA256.h"
#include "crypto/HashSHA512.h"

namespace norcrypto {

namespace {

template <class Digest>
void contextDigest(const uint8_t* data, size_t len, uint8_t* out) {
  Digest digest;
  typename Digest::Context ctx;
  digest.init(ctx);
  digest.update(ctx, data, len);
  digest.finish(ctx, out);
}

}  // namespace

size_t digestLength(Hash hash) {
  switch (hash) {
    case Hash::MD5:
      return HashMD5::kDigestSize;
    case Hash::SHA1:
      return HashSHA1::kDigestSize;
    case Hash::SHA256:
      return HashSHA256::kDigestSize;
    case Hash::SHA512:
      return HashSHA512::kDigestSize;
    case Hash::HAS160:
      return HashHAS160::kDigestSize;
  }
  return 0;
}

bool digest(Hash hash, const uint8_t* data, size_t len, uint8_t* out) {
  switch (hash) {
    case Hash::MD5:
      contextDigest<HashMD5>(data, len, out);
      return true;
    case Hash::SHA1:
      contextDigest<HashSHA1>(data, len, out);
      return true;
    case Hash::SHA256:
      contextDigest<HashSHA256>(data, len, out);
      return true;
    case Hash::SHA512: {
      std::unique_ptr<HashSHA512> ctx(new (std::nothrow) HashSHA512);
      if (!ctx) return false;
      HashSHA512::init(*ctx);
      HashSHA512::update(*ctx, data, len);
      HashSHA512::finish(*ctx, out);
      return true;
    }
    case Hash::HAS160:
      HashHAS160().digest(out, data, len);
      return true;
  }
  return false;
}

}  // namespace norcrypto
