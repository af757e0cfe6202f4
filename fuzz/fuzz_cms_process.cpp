// Fuzz target for the PKI processing of CMS: the input as a SignedData,
// decoded and verified (signers, attributes, counter-signatures), and as a
// time-stamp token with every getter. Any input must verify or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ProcessPKI/PkiContentInfo.h"
#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void processSignedData(const BString& der) {
  PkiRFC3852SignedDataProcess process;
  const int result = process.parseSignedData(der, true);
  check(result >= 0);
  BString out;
  process.getSignerInfoCnt();
  process.getSignerInfo_SignAlg(out);
  process.getSignerInfo_Signature(out);
  process.getSignerInfo_SignedAttributes(out);
  process.getSignerCert();
}

void processToken(const BString& der) {
  PkiRFC3161ResProcess process;
  const int result = process.parseTimeStampToken(der);
  check(result >= 0 && result <= 17);
  process.getTSACert();
  process.getHashAlg();
  process.getHashedMsg();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  BString der;
  der.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
  PkiContentInfo contentInfo;
  BString type, content;
  contentInfo.processContentInfo(der, type, content);
  processSignedData(der);
  processToken(der);
  return 0;
}
