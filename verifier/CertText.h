// Texts shown for certificates: names, serial numbers, times, algorithms.
#pragma once

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Utf16Text.h"
#include "verifier/OpenSslHandles.h"

namespace ovidex {

inline std::u16string Widen(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

// "YYYY-MM-DD hh:mm:ss" of a broken-down UTC time.
std::u16string FormatUtcTime(const std::tm& utc);
// The UTC time, then the same instant in the local time zone:
// "YYYY-MM-DD hh:mm:ss (UTC), YYYY-MM-DD hh:mm:ss (Local)".
std::u16string FormatUtcLocalTime(const std::tm& utc);
// "YYYY-MM-DD hh:mm:ss" from characters 3 to 16 of a PDF date "D:...";
// empty when the text is shorter or does not begin with "D:".
std::u16string PdfDateText(const char16_t* pdfDate);
// An ASN.1 time as UTC fields; nullopt when it does not decode.
std::optional<std::tm> ToUtc(const ASN1_TIME* time);
std::u16string FormatUtcTime(const ASN1_TIME* time);

// The value of a name attribute; empty when it does not convert.
std::u16string NameEntryText(const X509_NAME_ENTRY* entry);
// Common name (2.5.4.3) of the subject; empty when there is none.
std::u16string GetCommonName(const X509* cert);
// The name a person would recognise: common name, else unit, organisation,
// e-mail address, else the first attribute of the name.
std::u16string GetSimpleDisplayName(const X509_NAME* name);
// Serial number, "%02X" per byte of its encoding, most significant first.
std::u16string SerialNumberHex(const X509* cert);
// The same text for any serial number (a CRL entry's, say).
std::u16string SerialHex(const ASN1_INTEGER* serial);
// Dotted text of an object identifier.
std::string OidText(const ASN1_OBJECT* oid);
// The digest of that algorithm identifier when OpenSSL knows it and a
// provider offers it; null otherwise, and for MD5, whose collisions let one
// digest stand for other bytes.
DigestPtr FetchDigest(const ASN1_OBJECT* oid);
// Friendly name of a signature algorithm OID, else the OID text itself.
std::u16string SignatureAlgorithmName(const std::string& oid);

}  // namespace ovidex
