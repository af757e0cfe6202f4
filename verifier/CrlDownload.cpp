#include "verifier/CrlDownload.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CurlLibrary.h"

namespace ovidex {
namespace {

// OpenSSL's default ciphers at security level 0, which lets TLS 1.0 and
// 1.1, SHA-1 signatures and short keys through.
constexpr const char* kAnyCipher = "DEFAULT:@SECLEVEL=0";

struct Download {
  std::vector<std::uint8_t>* body;
  bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* userData) {
  auto* download = static_cast<Download*>(userData);
  const size_t length = size * count;
  if (download->body->size() + length > kMaxCrlBytes) {
    download->tooLarge = true;
    return 0;  // aborts the transfer
  }
  download->body->insert(download->body->end(), data, data + length);
  return length;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() ||
        std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  return true;
}

std::mutex g_failedMutex;
std::map<std::string, std::chrono::steady_clock::time_point> g_failedAt;

}  // namespace

CrlWaitBudget::CrlWaitBudget(std::chrono::milliseconds limit)
    : m_deadline(std::chrono::steady_clock::now() + limit) {}

std::optional<CrlHttpTimeouts> CrlWaitBudget::NextDownload(std::size_t urlsLeft) const {
  using std::chrono::milliseconds;
  const auto left =
      std::chrono::duration_cast<milliseconds>(m_deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  const std::size_t sharers = std::max<std::size_t>(urlsLeft, 1) + m_laterUrls;
  const long share = std::max(1L, static_cast<long>(left.count()) / static_cast<long>(sharers));
  return CrlHttpTimeouts{share, share, share};
}

bool FailedRecently(const std::string& url) {
  std::lock_guard<std::mutex> lock(g_failedMutex);
  const auto found = g_failedAt.find(url);
  if (found == g_failedAt.end()) return false;
  if (std::chrono::steady_clock::now() - found->second < kFailedUrlMemory) return true;
  g_failedAt.erase(found);
  return false;
}

void RecordDownload(const std::string& url, bool succeeded) {
  std::lock_guard<std::mutex> lock(g_failedMutex);
  if (succeeded) {
    g_failedAt.erase(url);
    return;
  }
  // Entries past their time go first, so the table holds only live failures.
  const auto now = std::chrono::steady_clock::now();
  for (auto it = g_failedAt.begin(); it != g_failedAt.end();)
    it = now - it->second >= kFailedUrlMemory ? g_failedAt.erase(it) : std::next(it);
  g_failedAt[url] = now;
}

void ForgetFailedCrlUrls() {
  std::lock_guard<std::mutex> lock(g_failedMutex);
  g_failedAt.clear();
}

bool IsHttpUrl(const std::string& url) {
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool DownloadCrlHttp(const std::string& url, std::vector<std::uint8_t>& body,
                     const CrlHttpTimeouts& timeouts) {
  body.clear();
  if (!IsHttpUrl(url)) return false;
  const platform::CurlLibrary* curl = platform::CurlForTransfers();
  if (curl == nullptr) return false;
  std::unique_ptr<CURL, platform::CurlLibrary::EasyCleanup> handle(curl->easy_init(),
                                                                   curl->easy_cleanup);
  if (!handle) return false;

  Download download{&body};
  // Stall detection has a granularity of whole seconds in libcurl.
  const long stallSeconds = std::max(1L, (timeouts.stallMs + 999) / 1000);
  CURL* c = handle.get();
  platform::CurlOptions set(*curl, c);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_USERAGENT, "Ovidex/1.0 CRL Fetcher");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
  set(CURLOPT_TIMEOUT_MS, timeouts.totalMs);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, stallSeconds);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxCrlBytes));
  // A CRL is signed data: its signature and issuer decide whether it counts,
  // checked as for one fetched over http, not the channel it came through.
  // So the TLS server is not verified: a private CA's server, a certificate
  // for another host name, of an expired or a look-alike root must not cost
  // the revocation check. libcurl reads no certificate file or folder
  // (SSL_CERT_FILE may name a FIFO).
  set(CURLOPT_SSL_VERIFYPEER, 0L);
  set(CURLOPT_SSL_VERIFYHOST, 0L);
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  // For the same reason the channel takes whatever TLS version and cipher
  // the server speaks, TLS 1.0 and weak keys included, whatever minimum the
  // system sets for other connections: for this download only.
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_0));
  set(CURLOPT_SSL_CIPHER_LIST, kAnyCipher);
  // A name server that never answers holds libcurl's resolver thread; on a
  // time-out the transfer leaves it behind instead of waiting for it.
  set.IfKnown(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_WRITEFUNCTION, AppendBody);
  set(CURLOPT_WRITEDATA, &download);
  if (!set.AllTook()) return false;

  const CURLcode result = curl->easy_perform(c);
  long status = 0;
  curl->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const bool ok = result == CURLE_OK && !download.tooLarge && status >= 200 && status <= 299;
  if (!ok) body.clear();
  return !body.empty();
}

}  // namespace ovidex
