// The time-stamp service's account and host, per user and never built in:
// the user id and host are values under "Software\Ovidex\DocTimestamp", the
// password sits in a file of its own that only its user may read. None of
// them is ever shown or logged.
#pragma once

#include <cstdint>
#include <string>

struct TsaAccount {
  std::string host;
  std::string userId;
  std::string password;  // empty when there is no usable password file
};

namespace tsaaccount {

inline constexpr char kKeyPath[] = "Software\\Ovidex\\DocTimestamp";
inline constexpr char kDefaultUserId[] = "kelmora3846";
inline constexpr char kDefaultHost[] = "tsa.norvale.com";

// "TsaUserId" (default kDefaultUserId) and "TsaHost" (default kDefaultHost;
// a value that is not a plain host name with an optional port counts as
// absent), and the password file's first line. A password file that is not
// a regular file of this user, or that others may read or write, is not
// used.
TsaAccount Load();

// The host alone, as Load reads it; the password file is not read.
std::string LoadHost();

// <settings folder>/Ovidex/DocTimestamp.password
std::string PasswordFile();

// "https://" + host + the path of the algorithm (0 RSA, 1 ML-DSA-87,
// 2 secp256r1; any other value is RSA's).
std::string EndpointUrl(const std::string& host, std::int32_t algorithm);

}  // namespace tsaaccount
