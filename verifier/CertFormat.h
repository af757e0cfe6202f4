// Texts the certificate chain dialog shows for parts of a certificate and for
// CRL reason codes. Each never fails: a missing certificate or extension, or
// one that does not decode, gives an empty text. Lines are separated by "\n".
#pragma once

#include <openssl/x509.h>

#include <string>

namespace ovidex {

// The subject (issuer) name, most specific part first, one relative
// distinguished name per line: "CN=Signer\nO=Org\nC=KR".
std::u16string FormatSubjectName(const X509* cert);
std::u16string FormatIssuerName(const X509* cert);
// Key usage names joined by ", "; encipher-only and decipher-only are not shown.
std::u16string FormatKeyUsage(const X509* cert);
// Extended key usage names joined by ", "; an OID without a name as its text.
std::u16string FormatExtendedKeyUsage(const X509* cert);
// The public key's algorithm and size: "rsaEncryption (2048 bits)".
std::u16string FormatPublicKey(const X509* cert);
// The URLs of the CRL distribution points, one per line.
std::u16string GetCrlDistributionUrls(const X509* cert);
// The name of an RFC 5280 CRLReason code; "Reason(n)" for others.
std::u16string CrlReasonText(unsigned int code);

}  // namespace ovidex
