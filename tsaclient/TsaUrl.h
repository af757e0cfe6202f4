// Reading and choosing the time-stamp authority's URL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts of an http or https URL that the exchange and the URL rule use.
struct TsaUrlParts {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // the URL's port, else the scheme's default
};

// Splits an http or https URL. False for anything else: other schemes, no
// host, control characters, text that is not a URL at all, and a URL with a
// user name or password in it, which would go out with the request
// whatever the rules for the account: before its host, or where libcurl
// reads a path (an '@' after a ':', as in http://user:12/secret@host/tsa,
// unless a lone word ends the path after it, as in http://host:8080/tsa@v2).
bool ParseTsaUrl(std::string_view url, TsaUrlParts& parts);

// True for an http or https URL that carries a user name, a password or
// login options, before its host or in its path as ParseTsaUrl tells.
bool CarriesUserInfo(std::string_view url);

// The URL without the user name, password or login options before its host,
// for showing it, however the account is written. Where libcurl reads the
// URL with an account, the account ends where libcurl reads the host (the
// last '@' before it); a URL that libcurl refuses (as it refuses a password
// holding '/', '?', '#' or '@' as they are), and one whose path holds an
// account, are cut at the last '@'. A URL that libcurl reads without an
// account, and text without '@' after its scheme, stand as they are.
std::string WithoutUserInfo(std::string_view url);

// True when Basic credentials may go to this URL: over https, or over plain
// http only to the loopback host, where nobody else can read them on the way.
bool MayCarryCredentials(const TsaUrlParts& parts);

// True when the URL is http or https and its host is one of the allowed
// names, a subdomain of one, or the loopback host (localhost, 127.0.0.1, ::1).
// Names compare without regard to case; only the host counts, never the path
// or the query.
bool IsAllowedTsaUrl(std::string_view url, const std::vector<std::string>& allowedNames);
