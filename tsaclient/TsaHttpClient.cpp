#include "tsaclient/TsaHttpClient.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/CurlLibrary.h"
#include "platform/StringFormat.h"
#include "tsaclient/CryptoBase64IF.h"
#include "tsaclient/TsaTrust.h"
#include "tsaclient/TsaUrl.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::CurlLibrary;
using platform::Format;

constexpr const char* kNotConnected = "인터넷에 연결되어 있지 않습니다.";

// What the transfer's callbacks see and record.
struct Exchange {
  const CurlLibrary* library = nullptr;
  CURL* curl = nullptr;
  std::string body;  // grows geometrically; copied into the client once complete
  std::size_t maxBodyBytes = 0;
  long answerMs = 0;
  bool connected = false;
  bool tooLarge = false;
  bool stalled = false;
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  Clock::time_point lastMove{};
  char errorText[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure
};

// Only a 200 answer's body is kept; any other status stops the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* userData) {
  auto* exchange = static_cast<Exchange*>(userData);
  const size_t length = size * count;
  long status = 0;
  exchange->library->easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return 0;
  const std::size_t held = exchange->body.size();
  const std::size_t cap = std::min<std::size_t>(exchange->maxBodyBytes, INT32_MAX);
  if (length > cap - held) {
    exchange->tooLarge = true;
    return 0;
  }
  exchange->body.append(data, length);
  return length;
}

// Called once the connection (TLS included) stands, before the request goes out.
int MarkConnected(void* userData, char*, char*, int, int) {
  auto* exchange = static_cast<Exchange*>(userData);
  exchange->connected = true;
  exchange->lastMove = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Ends the transfer when, once connected, no byte has moved for answerMs.
int WatchProgress(void* userData, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
  auto* exchange = static_cast<Exchange*>(userData);
  if (!exchange->connected) return 0;
  const Clock::time_point now = Clock::now();
  if (downNow != exchange->lastDown || upNow != exchange->lastUp) {
    exchange->lastDown = downNow;
    exchange->lastUp = upNow;
    exchange->lastMove = now;
    return 0;
  }
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - exchange->lastMove);
  if (idle.count() < exchange->answerMs) return 0;
  exchange->stalled = true;
  return 1;
}

void Wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

void Wipe(BString& secret) {
  if (secret.m_nLength > 0)
    OPENSSL_cleanse(secret.m_pData, static_cast<std::size_t>(secret.m_nLength));
  secret.setString(nullptr);
}

// Base64 of "id:password", the Basic scheme's credentials.
std::string BasicCredentials(const char* userId, const char* password) {
  BString credentials;
  credentials.setString(userId);
  credentials.appendString(":");
  credentials.appendString(password);
  BString encoded;
  CryptoBase64IF base64;
  const bool ok = base64.encode(credentials, encoded) == 0;
  std::string text =
      ok ? std::string(encoded.getString(), static_cast<std::size_t>(encoded.m_nLength))
         : std::string();
  Wipe(credentials);
  Wipe(encoded);
  return text;
}

// A handshake that failed, or a server certificate the trust store did not
// vouch for.
bool IsTlsRefusal(CURLcode result) {
  return result == CURLE_SSL_CONNECT_ERROR || result == CURLE_PEER_FAILED_VERIFICATION;
}

// libcurl's account of the refusal (OpenSSL's verify result for a
// certificate, as "SSL certificate problem: unable to get local issuer
// certificate"). It names the server and the reason, never the request's
// credentials.
std::string TlsRefusalText(const char* errorText) {
  std::string text = errorText;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "TLS handshake failed" : text;
}

using HeaderList = std::unique_ptr<curl_slist, CurlLibrary::SlistFreeAll>;

// The request's header lines; Authorization only when both credentials exist.
HeaderList RequestHeaders(const CurlLibrary& curl, const char* userId, const char* password) {
  curl_slist* list = curl.slist_append(nullptr, "Content-Type: application/timestamp-query");
  if (list != nullptr) list = curl.slist_append(list, "Expect:");  // no 100-continue round
  if (list != nullptr && HasBasicCredentials(userId, password)) {
    std::string line = "Authorization: Basic " + BasicCredentials(userId, password);
    curl_slist* extended = curl.slist_append(list, line.c_str());
    Wipe(line);
    if (extended == nullptr) curl.slist_free_all(list);
    list = extended;
  }
  return HeaderList(list, curl.slist_free_all);
}

// An https authority is checked against the trust store alone. Where
// libcurl runs on another TLS library than OpenSSL, it reads the CA file,
// or its own default bundle.
void SetTrust(platform::CurlOptions& set, const TsaHttpOptions& options,
              const platform::CurlTlsTrust* trust) {
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (trust != nullptr && trust->setStore != nullptr) {
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, platform::TrustOnlyTheStore);
    set(CURLOPT_SSL_CTX_DATA, trust);
  } else if (!options.caFile.empty()) {
    set(CURLOPT_CAINFO, options.caFile.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
}

bool SetOptions(const CurlLibrary& curl, CURL* c, const std::string& url,
                const TsaHttpOptions& options, const platform::CurlTlsTrust* trust,
                curl_slist* headers, const BString& request, Exchange& exchange) {
  platform::CurlOptions set(curl, c);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROXY, "");  // direct access, whatever the environment says
  set(CURLOPT_USERAGENT, TsaHttpClient::kUserAgent);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, options.connectMs);
  set(CURLOPT_TIMEOUT_MS, options.totalMs);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  SetTrust(set, options, trust);
  if (request.m_nLength > 0) {
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_POSTFIELDS, request.getString());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.m_nLength));
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  set(CURLOPT_WRITEFUNCTION, AppendBody);
  set(CURLOPT_WRITEDATA, &exchange);
  set(CURLOPT_PREREQFUNCTION, MarkConnected);
  set(CURLOPT_PREREQDATA, &exchange);
  set(CURLOPT_XFERINFOFUNCTION, WatchProgress);
  set(CURLOPT_XFERINFODATA, &exchange);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_ERRORBUFFER, exchange.errorText);
  return set.AllTook();
}

}  // namespace

bool HasBasicCredentials(const char* userId, const char* password) {
  return userId != nullptr && *userId != '\0' && password != nullptr && *password != '\0';
}

int TsaHttpClient::post(const char* url, const char* userId, const char* password,
                        const BString& request) {
  m_csError.clear();
  m_refusal.clear();
  m_nStatusCode = 0;
  m_bsResponse.setString(nullptr);
  const CurlLibrary* curl = platform::CurlForTransfers();
  if (curl == nullptr) {
    m_csError = kNotConnected;
    return 999;
  }
  const std::string urlText = url != nullptr ? url : "";
  TsaUrlParts parts;
  if (!ParseTsaUrl(urlText, parts)) {
    // An account in the refused URL is not repeated.
    m_csError = Format("정상적인 주소가 아닙니다.\r\n\r\n[%s]", WithoutUserInfo(urlText).c_str());
    return 1;
  }
  const char* host = parts.host.c_str();
  const int port = parts.port;
  if (HasBasicCredentials(userId, password) && !MayCarryCredentials(parts)) {
    m_csError = Format("Credentials are not sent over plain HTTP.(%s:%d)", host, port);
    return 2;
  }

  // Built before anything is sent, so that a CAFile that cannot serve fails
  // at once with its reason.
  TsaTrustStore anchors;
  platform::CurlTlsTrust trust;
  if (parts.scheme == "https") {
    anchors = OpenTsaTrust(m_options.caFile, m_csError);
    if (!anchors) {
      m_refusal = m_csError;
      return kTrustNotUsable;
    }
    trust = {curl->ssl_ctx_set1_cert_store, anchors.get()};
  }

  std::unique_ptr<CURL, CurlLibrary::EasyCleanup> handle(curl->easy_init(), curl->easy_cleanup);
  if (!handle) {
    m_csError = kNotConnected;
    return 999;
  }
  Exchange exchange;
  exchange.library = curl;
  exchange.curl = handle.get();
  exchange.maxBodyBytes = m_options.maxBodyBytes;
  exchange.answerMs = m_options.answerMs;
  const HeaderList headers = RequestHeaders(*curl, userId, password);
  if (!headers || !SetOptions(*curl, handle.get(), urlText, m_options, anchors ? &trust : nullptr,
                              headers.get(), request, exchange)) {
    m_csError = "데이터 송수신 오류";
    return 3;
  }

  const CURLcode result = curl->easy_perform(handle.get());
  long status = 0;
  curl->easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  m_nStatusCode = static_cast<int>(status);
  const bool timedOut = result == CURLE_OPERATION_TIMEDOUT || exchange.stalled;
  if (IsTlsRefusal(result)) m_refusal = TlsRefusalText(exchange.errorText);

  if (status != 0 && status != 200) {
    m_csError = Format("서버와의 통신오류:HTTP RESPONSE ERROR:%03d", m_nStatusCode);
    return 6;
  }
  if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    curl_off_t announced = -1;
    curl->easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const long long size = announced >= 0 ? static_cast<long long>(announced)
                                          : static_cast<long long>(m_options.maxBodyBytes) + 1;
    m_csError = Format("서버와의 통신오류:HTTP Length Error(%lld)", size);
    return 7;
  }
  if (result == CURLE_OK) {
    m_bsResponse.assign(exchange.body.data(), static_cast<int>(exchange.body.size()));
    if (m_bsResponse.m_nStatus == BString::kStatusOk) return 0;
    m_csError = "서버와의 통신 오류-데이터 수신오류";
    return 5;
  }

  // An answer whose status cannot be read (libcurl refuses a status line
  // below 100 or one that is not HTTP) counts as broken like a failed read.
  const bool unreadableStatus =
      result == CURLE_WEIRD_SERVER_REPLY || result == CURLE_UNSUPPORTED_PROTOCOL;
  if (status == 200 || (exchange.connected && unreadableStatus)) {
    m_csError = "서버와의 통신 오류-데이터 수신오류";
    return 5;
  }
  if (!exchange.connected)
    m_csError = timedOut ? Format("서버 연결 오류입니다.9(%s:%d)", host, port)
                         : Format("서버 연결 오류입니다1(THREAD EXIT).(%s:%d)", host, port);
  else
    m_csError = timedOut ? Format("서버 연결 오류입니다2.(%s:%d)", host, port)
                         : Format("서버 연결 오류입니다4(THREAD EXIT).(%s:%d) CODE=%d", host, port,
                                  static_cast<int>(result));
  return 999;
}
