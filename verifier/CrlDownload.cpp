#include "verifier/CrlDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "verifier/CertificateStores.h"

namespace ovidex {
namespace {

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

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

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
  InitialiseCurlOnce();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return false;

  Download download{&body};
  const std::string caBundle = SystemCaBundlePath();
  // Stall detection has a granularity of whole seconds in libcurl.
  const long stallSeconds = std::max(1L, (timeouts.stallMs + 999) / 1000);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Ovidex/1.0 CRL Fetcher");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeouts.totalMs);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxCrlBytes));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);

  const CURLcode result = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const bool ok = result == CURLE_OK && !download.tooLarge && status >= 200 && status <= 299;
  if (!ok) body.clear();
  return !body.empty();
}

}  // namespace ovidex
