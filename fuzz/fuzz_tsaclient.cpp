// Fuzz target for the time-stamp client's response and token checks: the
// input as a TimeStampResp (every status text read) and, through the
// toolkit, as a response (mode 0) and a token (mode 1). Any input must be
// accepted or refused cleanly, and a token handed back decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "tsaclient/ASN1TimeStampRes.h"
#include "tsaclient/TSAClientToolkit.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void readStatusTexts(ASN1TimeStampRes& res) {
  ASN1PKIFreeText& texts = res.m_status.m_statusString;
  for (int i = 0; i <= texts.m_SEQ.m_nComponentCount; ++i) texts.get(i);
}

void parseWithToolkit(int mode, const std::uint8_t* data, std::size_t size) {
  char* texts[7] = {};
  TSAClientToolkit toolkit;
  const TSAClientToolkit::Fields fields{&texts[0], &texts[1], &texts[2], &texts[3],
                                        &texts[4], &texts[5], &texts[6]};
  const int code = toolkit.parseToken(mode, data, static_cast<int>(size), fields);
  for (char* text : texts) {
    check(code == 0 || text == nullptr);
    std::free(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  BString input;
  input.assign(reinterpret_cast<const char*>(data), static_cast<int>(size));

  ASN1TimeStampRes res;
  if (res.parseX680Object(input) == 0) readStatusTexts(res);

  PkiRFC3161ResProcess process;
  BString token;
  if (process.parseTimeStampResponse(input, &token) == 0) {
    PkiRFC3161ResProcess again;
    check(again.parseTimeStampToken(token) == 0);
    process.getPolicy();
    process.getSerialNum();
    process.getNonce();
  }
  parseWithToolkit(0, data, size);
  parseWithToolkit(1, data, size);
  return 0;
}
