// Object identifiers the PKI core compares, as blank-separated text (getOID).
#pragma once

namespace oid {

// Selects the RSA key path in GetPublicKeyAlgorithm and the RSA signature-code step in
// verifySignature.
inline constexpr const char* kRsaEncryption = "1 2 840 113549 1 1 1";
// parsePssParameters refuses any mask generation OID other than this one.
inline constexpr const char* kMgf1 = "1 2 840 113549 1 1 8";
// Both KCDSA OIDs lead to the same key handling in kcdsaKey.
inline constexpr const char* kKcdsa = "1 2 410 200004 1 1";
inline constexpr const char* kKcdsa2 = "1 2 410 200004 1 21";
inline constexpr const char* kDsa = "1 2 840 10040 4 1";
inline constexpr const char* kDh = "1 2 840 10046 2 1";
// ecKey accepts SHA-1 or SHA-256 with this OID and allows P-256. The two EC OIDs after it accept
// only HAS160 and the three older curves.
inline constexpr const char* kEcPublicKey = "1 2 840 10045 2 1";
inline constexpr const char* kEcdsaWithSha1 = "1 2 840 10045 4 1";
inline constexpr const char* kEcKcdsa = "1 2 410 200004 1 100 2 1";
inline constexpr const char* kP256 = "1 2 840 10045 3 1 7";
inline constexpr const char* kSect163k1 = "1 3 132 0 1";
inline constexpr const char* kC2pnb163v1 = "1 2 840 10045 3 0 1";
inline constexpr const char* kSecp160r1 = "1 3 132 0 8";
// The ML-DSA key OIDs; GetPublicKeyAlgorithm passes their keys on unchanged.
inline constexpr const char* kMlDsa44 = "2 16 840 1 101 3 4 3 17";
inline constexpr const char* kMlDsa65 = "2 16 840 1 101 3 4 3 18";
inline constexpr const char* kMlDsa87 = "2 16 840 1 101 3 4 3 19";
// The purpose UtilExtKeyUsage looks for.
inline constexpr const char* kTimeStamping = "1 3 6 1 5 5 7 3 8";

// CMS and time-stamp content and attribute types, and their algorithms.
inline constexpr const char* kData = "1 2 840 113549 1 7 1";
inline constexpr const char* kSignedData = "1 2 840 113549 1 7 2";
inline constexpr const char* kContentType = "1 2 840 113549 1 9 3";
inline constexpr const char* kMessageDigest = "1 2 840 113549 1 9 4";
inline constexpr const char* kCounterSignature = "1 2 840 113549 1 9 6";
inline constexpr const char* kTstInfo = "1 2 840 113549 1 9 16 1 4";
inline constexpr const char* kSigningCertificate = "1 2 840 113549 1 9 16 2 12";
inline constexpr const char* kSigningCertificateV2 = "1 2 840 113549 1 9 16 2 47";
// The RSASSA-PSS signature algorithm OID, whose parameters parsePssParameters decodes.
inline constexpr const char* kRsaPss = "1 2 840 113549 1 1 10";
inline constexpr const char* kSubjectKeyIdentifier = "2 5 29 14";

}  // namespace oid
