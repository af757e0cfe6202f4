// The PKI core's hash algorithm codes (UtilAlgorithmChange::parseHashAlgorithmID
// gives them; CryptoHashIF and UtilPublicKey take them).
#pragma once

namespace hashcode {

inline constexpr int kMD5 = 1003;
inline constexpr int kSHA1 = 1004;
inline constexpr int kSHA256 = 1005;
inline constexpr int kHAS160 = 1006;
inline constexpr int kSHA512 = 1011;
inline constexpr int kSHA384 = 1012;

}  // namespace hashcode
