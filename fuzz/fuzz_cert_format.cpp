// Feeds every certificate d2i_X509 accepts to the chain dialog's texts.
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>

#include "verifier/CertFormat.h"

// The first input byte is reused below as a CRL reason code, so that lookup sees any value from 0
// to 255.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned char* p = data;
  // d2i_X509 reads one certificate from the front of the input and moves p past it; any bytes
  // after it are ignored.
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
  if (cert == nullptr) return 0;
  ovidex::FormatSubjectName(cert);
  ovidex::FormatIssuerName(cert);
  ovidex::FormatKeyUsage(cert);
  ovidex::FormatExtendedKeyUsage(cert);
  ovidex::FormatPublicKey(cert);
  ovidex::GetCrlDistributionUrls(cert);
  X509_free(cert);
  if (size > 0) ovidex::CrlReasonText(data[0]);
  return 0;
}
