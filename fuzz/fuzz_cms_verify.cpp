// Feeds arbitrary /Contents bytes through the CMS verification path and the
// document time-stamp path over a fixed run of signed bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "verifier/VerifyPipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool isolated = [] {
    // No system bundle, user stores or CRL cache: only the input's own
    // certificates.
    setenv("SSL_CERT_FILE", "/nonexistent", 1);
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    setenv("XDG_CACHE_HOME", "/nonexistent", 1);
    return true;
  }();
  (void)isolated;
  static const std::uint8_t kSigned[] = "signed bytes";
  VerifyRequest request{};
  request.contents = size ? data : nullptr;
  request.contentsLength = static_cast<std::uint32_t>(size);
  request.signedData = kSigned;
  request.signedDataLength = sizeof kSigned - 1;
  request.signingTime = u"D:20240102030405Z";
  for (const char16_t* subFilter : {u"adbe.pkcs7.detached", u"ETSI.RFC3161"}) {
    request.subFilter = subFilter;
    ovidex::CrlStore crls;
    ovidex::VerifyResult result;
    ovidex::VerifySignatureRequest(crls, result, request);
  }
  return 0;
}
