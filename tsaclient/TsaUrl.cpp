#include "tsaclient/TsaUrl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/CurlLibrary.h"

namespace {

using platform::CurlLibrary;
using UrlHandle = std::unique_ptr<CURLU, CurlLibrary::UrlCleanup>;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// One part of a parsed URL, or an empty text when the URL has none.
std::string UrlPart(const CurlLibrary& curl, CURLU* url, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  if (curl.url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string copy(text);
  curl.free(text);
  return copy;
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// The host is the name itself or ends in "." followed by it.
bool IsNameOrSubdomain(const std::string& host, const std::string& name) {
  if (name.empty() || host.size() < name.size()) return false;
  if (host.compare(host.size() - name.size(), name.size(), name) != 0) return false;
  return host.size() == name.size() || host[host.size() - name.size() - 1] == '.';
}

// Splits the URL; userInfo tells whether it names a user, a password or
// login options before its host.
bool SplitUrl(std::string_view url, TsaUrlParts& parts, bool& userInfo) {
  parts = {};
  userInfo = false;
  if (url.empty() || HasControlCharacter(url)) return false;
  const CurlLibrary* curl = platform::Curl();
  if (curl == nullptr) return false;
  UrlHandle handle(curl->url(), curl->url_cleanup);
  if (!handle) return false;
  const std::string text(url);
  if (curl->url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return false;
  const std::string scheme = LowerCase(UrlPart(*curl, handle.get(), CURLUPART_SCHEME, 0));
  if (scheme != "http" && scheme != "https") return false;
  const std::string host = LowerCase(UrlPart(*curl, handle.get(), CURLUPART_HOST, 0));
  const std::string port = UrlPart(*curl, handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty() || port.empty()) return false;
  parts.scheme = scheme;
  parts.host = host;
  parts.port = std::atoi(port.c_str());
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    char* value = nullptr;
    if (curl->url_get(handle.get(), part, &value, 0) == CURLUE_OK && value != nullptr)
      userInfo = true;
    if (value != nullptr) curl->free(value);
  }
  return true;
}

}  // namespace

bool ParseTsaUrl(std::string_view url, TsaUrlParts& parts) {
  bool userInfo = false;
  if (SplitUrl(url, parts, userInfo) && !userInfo) return true;
  parts = {};
  return false;
}

bool CarriesUserInfo(std::string_view url) {
  TsaUrlParts parts;
  bool userInfo = false;
  return SplitUrl(url, parts, userInfo) && userInfo;
}

std::string WithoutUserInfo(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const std::size_t start = scheme + 3;
  const std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

bool MayCarryCredentials(const TsaUrlParts& parts) {
  return parts.scheme == "https" || (parts.scheme == "http" && IsLoopbackHost(parts.host));
}

bool IsAllowedTsaUrl(std::string_view url, const std::vector<std::string>& allowedNames) {
  TsaUrlParts parts;
  if (!ParseTsaUrl(url, parts)) return false;
  if (IsLoopbackHost(parts.host)) return true;
  return std::any_of(allowedNames.begin(), allowedNames.end(), [&](const std::string& name) {
    return IsNameOrSubdomain(parts.host, LowerCase(name));
  });
}
