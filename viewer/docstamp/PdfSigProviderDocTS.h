// Document time-stamps: an RFC 3161 token over the signed bytes from a
// time-stamp authority, through the time-stamp library.
#pragma once

#include <string>
#include <string_view>

#include "viewer/docstamp/ChronetCalls.h"
#include "viewer/docstamp/PdfSigProvider.h"

class CPdfSigProviderDocTS : public CPdfSigProvider {
 public:
  CPdfSigProviderDocTS(const ChronetCalls& calls, std::string url, std::string userId,
                       std::string password);
  ~CPdfSigProviderDocTS() override;

  // The decoded token; info names its authority, algorithm, time and size.
  std::vector<std::uint8_t> Sign(const std::vector<std::uint8_t>& data, std::string& error,
                                 std::string& info) override;

 private:
  ChronetCalls m_calls;
  std::string m_tsaUrl;
  std::string m_tsaUserId;
  std::string m_tsaPassword;
};

namespace docts {

// The library's error text without its account lines: everything from the
// first "\nID=[" or "\nPASS=[" on is replaced by one line feed, so neither
// the user id nor the password is ever shown.
std::string WithoutAccountLines(std::string_view text);

// Hex text to bytes; false when the length is odd or a character is not a
// hex digit.
bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>& bytes);

// Zeros the characters of a secret and empties it.
void WipeSecret(std::string& secret);

}  // namespace docts
