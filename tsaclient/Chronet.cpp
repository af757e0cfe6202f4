#include "tsaclient/Chronet.h"

#include <cstdlib>

#include "tsaclient/ChronetInput.h"
#include "tsaclient/ChronetModule.h"
#include "tsaclient/ChronetSettings.h"
#include "tsaclient/TSAClientToolkit.h"
#include "tsaclient/TsaHttpClient.h"
#include "tsaclient/TsaUrl.h"

namespace {

ChronetModule& Module() { return ChronetModule::instance(); }

TSAClientToolkit::Fields OutputsOf(TokenFieldOutputs& outputs) {
  return {&outputs.commonName,      &outputs.distinguishedName, &outputs.policy,
          &outputs.digestAlgorithm, &outputs.hashHex,           &outputs.serialNumberHex,
          &outputs.generationTime};
}

// A token check's result: the fields on success, else the toolkit's message
// with 300 for an imprint that differs from the data and 301 for the rest.
int FinishTokenCheck(const TSAClientToolkit& toolkit, int code, const TokenFieldOutputs& fields) {
  if (code == 0) {
    Module().storeFields(fields);
    return 0;
  }
  Module().setLastError(toolkit.m_message);
  return code == TSAClientToolkit::kHashMismatch ? 300 : 301;
}

// Credentials go only where the caller sent them, and never readable on the
// way: when the URL rule replaced the caller's URL, or the URL is plain http
// to another host than the loopback host, nothing is sent. Credentials
// written into the caller's URL count as set (the rule refuses such a URL).
// 0, or 201 or 202 with the reason as the last error text.
int CheckCredentialsMayGo(ChronetModule& module) {
  if (!HasBasicCredentials(module.userId().c_str(), module.password().c_str()) &&
      !module.urlCarriedCredentials())
    return 0;
  if (module.urlReplaced()) {
    module.setLastError(
        ("Credentials not sent : URL=[" + module.shownUrl() + "] is not the URL that was set")
            .c_str());
    return 201;
  }
  TsaUrlParts parts;
  if (ParseTsaUrl(module.url(), parts) && !MayCarryCredentials(parts)) {
    module.setLastError(
        ("Credentials not sent : URL=[" + module.shownUrl() + "] is plain HTTP").c_str());
    return 202;
  }
  return 0;
}

// The DER request over the data, sent to the configured authority. 0, or the
// result code of the failed step.
int ExchangeRequest(TSAClientToolkit& toolkit, const InputBytes& data, TsaHttpClient& http) {
  ChronetModule& module = Module();
  void* request = nullptr;
  int requestLength = 0;
  const int built = toolkit.makeRequest(data.data, data.length, &request, &requestLength);
  if (built != 0) {
    module.setLastError(toolkit.m_message);
    return built;
  }
  BString der;
  der.assign(static_cast<const char*>(request), requestLength);
  std::free(request);
  const int sent =
      http.post(module.url().c_str(), module.userId().c_str(), module.password().c_str(), der);
  if (sent != 0) {
    // The reason travels only when the authority was refused for its trust
    // (the CAFile, the TLS handshake or the server's certificate).
    std::string text = "Communication error : URL=[" + module.shownUrl() + "]";
    if (!http.refusal().empty()) text += " " + http.refusal();
    module.setLastError(text.c_str());
    return 200;
  }
  return 0;
}

}  // namespace

extern "C" {

const char* CHR_GetVersion(void) { return "1.0"; }

const char* CHR_GetLastError(void) { return Module().composeLastError(); }

void CHR_SetConfigHASH(const char* name) { Module().setHash(name); }

void CHR_SetConfigURL(const char* url) { Module().setUrl(url); }

void CHR_SetConfigID(const char* id) { Module().setUserId(id); }

void CHR_SetConfigPass(const char* password) { Module().setPassword(password); }

int CHR_IssueTimeStamp(int type, const void* data, int length) {
  ChronetModule& module = Module();
  module.clearTokenState();
  InputBytes bytes;
  if (const int code = DecodeInput(type, data, length, bytes); code != 0) return code;
  if (const int code = CheckCredentialsMayGo(module); code != 0) return code;
  TSAClientToolkit toolkit(module.hashSelection());
  TsaHttpOptions options;
  options.caFile = ChronetSettings::Load().caFile;
  TsaHttpClient http(options);
  if (const int code = ExchangeRequest(toolkit, bytes, http); code != 0) return code;
  TokenFieldOutputs fields;
  const BString& response = http.response();
  const int code =
      toolkit.checkIssuedToken(response.getString(), response.m_nLength, OutputsOf(fields));
  if (code == 0) module.setIssuedToken(toolkit.m_token);
  return FinishTokenCheck(toolkit, code, fields);
}

const char* CHR_GetIssuedToken(int form) { return Module().issuedToken(form); }

int CHR_VerifyTimeStamp(int dataType, const void* data, int dataLength, int tokenType,
                        const void* token, int tokenLength) {
  Module().clearTokenState();
  InputBytes bytes;
  if (const int code = DecodeInput(dataType, data, dataLength, bytes); code != 0) return code;
  InputBytes tokenBytes;
  if (const int code = DecodeTokenInput(tokenType, token, tokenLength, tokenBytes); code != 0)
    return code;
  TSAClientToolkit toolkit;
  TokenFieldOutputs fields;
  const int code = toolkit.verifyToken(bytes.data, bytes.length, tokenBytes.data, tokenBytes.length,
                                       OutputsOf(fields));
  return FinishTokenCheck(toolkit, code, fields);
}

int CHR_ParsingTimeStamp(int tokenType, const void* token, int tokenLength) {
  Module().clearTokenState();
  InputBytes tokenBytes;
  if (const int code = DecodeTokenInput(tokenType, token, tokenLength, tokenBytes); code != 0)
    return code;
  TSAClientToolkit toolkit;
  TokenFieldOutputs fields;
  const int code = toolkit.parseToken(1, tokenBytes.data, tokenBytes.length, OutputsOf(fields));
  return FinishTokenCheck(toolkit, code, fields);
}

const char* CHR_GetTokenCN(void) { return Module().commonName(); }
const char* CHR_GetTokenDN(void) { return Module().distinguishedName(); }
const char* CHR_GetTokenPolicy(void) { return Module().policy(); }
const char* CHR_GetTokenDigestAlgorithm(void) { return Module().digestAlgorithm(); }
const char* CHR_GetTokenHashHex(void) { return Module().hashHex(); }
const char* CHR_GetTokenSerialNumberHex(void) { return Module().serialNumberHex(); }
const char* CHR_GetTokenGenTime(void) { return Module().generationTime(); }

}  // extern "C"
