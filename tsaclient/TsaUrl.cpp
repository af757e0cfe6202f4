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

// The URL parsed by libcurl (any scheme it knows the shape of); null when
// it refuses the text.
UrlHandle ParsedUrl(const CurlLibrary& curl, std::string_view url) {
  if (url.empty() || HasControlCharacter(url)) return UrlHandle(nullptr, curl.url_cleanup);
  UrlHandle handle(curl.url(), curl.url_cleanup);
  const std::string text(url);
  if (handle && curl.url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                    CURLUE_OK)
    handle.reset();
  return handle;
}

// Whether the parsed URL names a user, a password or login options before
// its host.
bool NamesAccount(const CurlLibrary& curl, CURLU* url) {
  bool named = false;
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    char* value = nullptr;
    if (curl.url_get(url, part, &value, 0) == CURLUE_OK && value != nullptr) named = true;
    if (value != nullptr) curl.free(value);
  }
  return named;
}

// The host and port that libcurl reads in the parsed URL, as one text.
std::string HostAndPort(const CurlLibrary& curl, CURLU* url) {
  return UrlPart(curl, url, CURLUPART_HOST, 0) + ":" +
         UrlPart(curl, url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// Where the account of a URL that libcurl reads with one ends: at the '@'
// after which the rest reads as a URL without one, at the host and port
// libcurl reads in the whole (the last '@' before the host). npos when none
// does.
std::size_t AccountEndAsCurlReads(const CurlLibrary& curl, std::string_view url, std::size_t start,
                                  const std::string& hostAndPort) {
  for (std::size_t at = url.find('@', start); at != std::string_view::npos;
       at = url.find('@', at + 1)) {
    const UrlHandle rest =
        ParsedUrl(curl, std::string(url.substr(0, start)) + std::string(url.substr(at + 1)));
    if (rest && !NamesAccount(curl, rest.get()) && HostAndPort(curl, rest.get()) == hostAndPort)
      return at;
  }
  return std::string_view::npos;
}

// Where the text after the scheme's "://" begins (0 without a scheme).
std::size_t AuthorityStart(std::string_view url) {
  const std::size_t scheme = url.find("://");
  return scheme == std::string_view::npos ? 0 : scheme + 3;
}

// Whether what libcurl reads as the path of a URL without an account holds
// one: an '@' in the path with a ':' before it, after a user name holding
// '/' (https://us/er:secret@host/tsa), or a password whose first characters
// libcurl reads as a port (http://user:12/secret@host/tsa). Nothing is sent
// to such a URL: its host is the account's. A port and a path holding '@'
// (http://host:8080/tsa@v2) read alike and are refused alike, since
// http://acct:12/secret@intranet is the same text with a secret in it.
bool PathHoldsAccount(std::string_view url) {
  const std::size_t start = AuthorityStart(url);
  const std::size_t path = url.find_first_of("/?#", start);
  if (path == std::string_view::npos || url[path] != '/') return false;
  const std::size_t pathEnd = std::min(url.find_first_of("?#", path), url.size());
  const std::size_t at = url.find('@', path);
  return at < pathEnd && url.substr(start, at - start).find(':') != std::string_view::npos;
}

// Splits the URL; userInfo tells whether it names a user, a password or
// login options before its host, or holds an account in its path.
bool SplitUrl(std::string_view url, TsaUrlParts& parts, bool& userInfo) {
  parts = {};
  userInfo = false;
  const CurlLibrary* curl = platform::Curl();
  if (curl == nullptr) return false;
  const UrlHandle handle = ParsedUrl(*curl, url);
  if (!handle) return false;
  const std::string scheme = LowerCase(UrlPart(*curl, handle.get(), CURLUPART_SCHEME, 0));
  if (scheme != "http" && scheme != "https") return false;
  const std::string host = LowerCase(UrlPart(*curl, handle.get(), CURLUPART_HOST, 0));
  const std::string port = UrlPart(*curl, handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty() || port.empty()) return false;
  parts.scheme = scheme;
  parts.host = host;
  parts.port = std::atoi(port.c_str());
  userInfo = NamesAccount(*curl, handle.get()) || PathHoldsAccount(url);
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
  const std::size_t start = AuthorityStart(url);
  if (url.find('@', start) == std::string_view::npos) return std::string(url);
  // A password may hold '/', '?', '#', ':' or '@' as they are; libcurl then
  // refuses the URL, or reads it without an account, or with the account in
  // its path. A URL it refuses (or that cannot be read without libcurl) and
  // one whose path holds the account are cut at the last '@', so that no
  // piece of any account shows; one it reads with an account is cut where it
  // reads the host.
  std::size_t end = url.rfind('@');
  if (const CurlLibrary* curl = platform::Curl()) {
    if (const UrlHandle parsed = ParsedUrl(*curl, url); parsed && !PathHoldsAccount(url)) {
      if (!NamesAccount(*curl, parsed.get())) return std::string(url);
      end =
          std::min(end, AccountEndAsCurlReads(*curl, url, start, HostAndPort(*curl, parsed.get())));
    }
  }
  return std::string(url.substr(0, start)) + std::string(url.substr(end + 1));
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
