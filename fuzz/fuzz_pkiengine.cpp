// Fuzz target for the certificate and public-key utilities. The whole input
// is tried as a certificate and as a SubjectPublicKeyInfo; then it is split
// into a selector octet, a key info and a signature (each behind a 2-octet
// big-endian length) and the signed data, and verified.
#include <cstddef>
#include <cstdint>

#include "ProcessPKI/UtilCertParse.h"
#include "ProcessPKI/UtilCertParse2.h"
#include "ProcessPKI/UtilExtKeyUsage.h"
#include "ProcessPKI/UtilPublicKey.h"
#include "ProcessPKI/UtilPublicKeyInfo.h"

namespace {

BString bytesOf(const uint8_t* data, size_t size) {
  BString s;
  s.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
  return s;
}

// Takes a piece of at most 2^16 - 1 octets behind its 2-octet length.
bool takePiece(const uint8_t*& data, size_t& size, BString& piece) {
  if (size < 2) return false;
  const size_t length = size_t(data[0]) << 8 | data[1];
  if (length > size - 2) return false;
  piece = bytesOf(data + 2, length);
  data += 2 + length;
  size -= 2 + length;
  return true;
}

void exerciseCertificate(const BString& input) {
  UtilCertParse parser;
  if (parser.parseCertificate(input) != 0) return;
  parser.getSubjectPublicKeyInfo();
  for (int i = 0; i <= parser.m_nExtensionCount; ++i) parser.getExtensionValue(i);
  const BString eku(parser.getExtendedKeyUsage());
  int timeStamping = 0;
  if (parser.m_nErrorCode == 0) UtilExtKeyUsage().parseExtKeyUsage(eku, timeStamping);
  UtilCertParse2().getSubjectDN(input);
}

void exerciseVerification(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static constexpr int kHashes[] = {0, 1003, 1004, 1005, 1006, 1011};
  const uint8_t selector = data[0];
  ++data;
  --size;
  BString keyInfo, signature;
  if (!takePiece(data, size, keyInfo) || !takePiece(data, size, signature)) return;
  const int hash = kHashes[(selector & 0x7F) % 6];
  RsaPssParameters pss;
  pss.hashAlgorithm = pss.maskGenHashAlgorithm = hash;
  pss.saltLength = selector & 0x3F;
  UtilPublicKey().verifySignature(keyInfo, bytesOf(data, size), signature, hash,
                                  (selector & 0x80) ? &pss : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const BString input = bytesOf(data, size);
  exerciseCertificate(input);
  UtilPublicKeyInfo().parsePubKeyInfo(input);
  exerciseVerification(data, size);
  return 0;
}
