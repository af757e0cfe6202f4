/*
 * Gets a time-stamp token over the data from a time-stamp authority through the library calls in
 * m_calls. The constructor keeps the authority's URL and account. Sign checks its input, sets up
 * the library with SHA256, that URL and that account, issues the stamp and then clears the
 * password in the library. It returns the token decoded from hex. The destructor wipes the kept
 * password.
 */
#include "viewer/docstamp/PdfSigProviderDocTS.h"

#include <string.h>

#include <algorithm>
#include <climits>

#include "platform/HexDigit.h"

namespace {

// A null pointer from the library becomes an empty string, because building a std::string from
// null is undefined.
std::string TextOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

}  // namespace

namespace docts {

// explicit_bzero overwrites the bytes in a way the compiler may not remove; clear alone would
// leave them in memory.
void WipeSecret(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// Keeps the text before the first line that starts with "ID=[" or "PASS=[", plus a line feed;
// "fail\nID=[u]\nPASS=[p]" gives "fail\n". Text with neither line is returned whole.
std::string WithoutAccountLines(std::string_view text) {
  const std::size_t id = text.find("\nID=[");
  const std::size_t pass = text.find("\nPASS=[");
  // npos is the largest size_t, so min picks the line found first, and cut is npos only when both
  // lines are missing.
  const std::size_t cut = std::min(id, pass);
  if (cut == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, cut)) + "\n";
}

// Two digits make one byte, high digit first: "0a1f" gives {0x0a, 0x1f}. bytes is cleared first
// and may hold part of the result when this returns false.
bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (hex.size() % 2 != 0) return false;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
  }
  return true;
}

}  // namespace docts

CPdfSigProviderDocTS::CPdfSigProviderDocTS(const ChronetCalls& calls, std::string url,
                                           std::string userId, std::string password)
    : m_calls(calls),
      m_tsaUrl(std::move(url)),
      m_tsaUserId(std::move(userId)),
      m_tsaPassword(std::move(password)) {}

CPdfSigProviderDocTS::~CPdfSigProviderDocTS() { docts::WipeSecret(m_tsaPassword); }

std::vector<std::uint8_t> CPdfSigProviderDocTS::Sign(const std::vector<std::uint8_t>& data,
                                                     std::string& error, std::string& info) {
  if (m_tsaUrl.empty()) {
    error = "TSA URL is not set";
    return {};
  }
  if (data.empty()) {
    error = "rawData is empty";
    return {};
  }
  // The library takes the length as an int.
  if (data.size() > INT_MAX) {
    error = "rawData is too large";
    return {};
  }
  if (!m_calls.complete()) {
    error = "The time-stamp library is not available";
    return {};
  }
  m_calls.setConfigHash("SHA256");
  m_calls.setConfigUrl(m_tsaUrl.c_str());
  // Set every run, empty ones too: an account of an earlier run must not
  // reach this authority.
  m_calls.setConfigId(m_tsaUserId.c_str());
  m_calls.setConfigPass(m_tsaPassword.c_str());
  const int rc = m_calls.issueTimeStamp(2, data.data(), static_cast<int>(data.size()));
  std::string lastError = rc != 0 ? TextOrEmpty(m_calls.getLastError()) : std::string();
  m_calls.setConfigPass("");  // the library holds the password no longer than the run
  if (rc != 0) {
    // The library's error text can repeat the account lines; they are cut off, and the full copy
    // is wiped.
    error = lastError.empty() ? "Unknown TSA error" : docts::WithoutAccountLines(lastError);
    docts::WipeSecret(lastError);
    return {};
  }
  const char* hex = m_calls.getIssuedToken(2);
  if (hex == nullptr || *hex == '\0') {
    error = "No token received from TSA";
    return {};
  }
  std::vector<std::uint8_t> token;
  if (!docts::DecodeHex(hex, token)) {
    // The odd-length case is told apart from a bad character, because DecodeHex reports both as
    // false.
    error = std::string_view(hex).size() % 2 != 0
                ? "TSA token hex string has odd length"
                : "TSA token hex string holds a character that is not a hex digit";
    return {};
  }
  // A value the library does not return shows as an empty field after its label.
  info = "CN: " + TextOrEmpty(m_calls.getTokenCn()) + "\nDN: " + TextOrEmpty(m_calls.getTokenDn()) +
         "\nAlgorithm: " + TextOrEmpty(m_calls.getTokenDigestAlgorithm()) +
         "\nTime: " + TextOrEmpty(m_calls.getTokenGenTime()) +
         "\nToken size: " + std::to_string(token.size()) + " bytes";
  return token;
}
