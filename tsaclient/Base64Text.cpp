/*
 * Encodes bytes as one padded Base64 line with OpenSSL's EVP_EncodeBlock.
 */
#include "tsaclient/Base64Text.h"

#include <openssl/evp.h>

std::string EncodeBase64(std::string_view bytes) {
  // Every 3 input bytes, rounded up, give 4 characters, plus one byte for the terminating NUL; for
  // example, 5 bytes need 8 + 1.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  // Drops the NUL; a non-positive length gives an empty string.
  encoded.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return encoded;
}
