/*
 * Helpers that turn OpenSSL values into display text. Name entries are converted to UTF-8 and
 * widened. Times are formatted as YYYY-MM-DD hh:mm:ss, serial numbers as upper-case hex of their
 * DER content, and OIDs as dotted text or known signature algorithm names. FetchDigest resolves a
 * digest implementation for a hash OID. Failures give an empty text, nullopt or null rather than
 * an error.
 */
#include "verifier/CertText.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <array>
#include <cstdio>
#include <utility>

namespace ovidex {

std::u16string NameEntryText(const X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  // A negative length means the conversion failed, and an empty text is returned.
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  if (length < 0) return {};
  std::u16string text =
      Widen(std::string_view(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)));
  OPENSSL_free(utf8);
  return text;
}

namespace {

std::string FormatFields(const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::u16string FirstEntryOf(const X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  return NameEntryText(X509_NAME_get_entry(name, index));
}

}  // namespace

std::u16string FormatUtcTime(const std::tm& utc) { return Widen(FormatFields(utc)); }

std::u16string FormatUtcLocalTime(const std::tm& utc) {
  std::tm copy = utc;
  // timegm reads the fields as UTC, so the instant is correct whatever the process time zone. It
  // is given a copy because it may normalise the fields it is passed.
  const time_t instant = timegm(&copy);
  std::tm local{};
  localtime_r(&instant, &local);
  return Widen(FormatFields(utc) + " (UTC), " + FormatFields(local) + " (Local)");
}

std::u16string PdfDateText(const char16_t* pdfDate) {
  // The text needs "D:" followed by at least 14 characters. "D:YYYYMMDDhhmmss..." becomes
  // "YYYY-MM-DD hh:mm:ss", and any time zone suffix is ignored.
  if (!pdfDate || pdfDate[0] != u'D' || pdfDate[1] != u':') return {};
  // Checking each place for a terminator stops a short string from being read past its end.
  for (int i = 2; i < 16; ++i)
    if (!pdfDate[i]) return {};
  const char16_t* d = pdfDate + 2;
  return std::u16string{d[0], d[1], d[2], d[3], u'-',  d[4],  d[5], u'-',  d[6], d[7],
                        u' ', d[8], d[9], u':', d[10], d[11], u':', d[12], d[13]};
}

std::optional<std::tm> ToUtc(const ASN1_TIME* time) {
  std::tm fields{};
  // ASN1_TIME_to_tm accepts both UTCTime and GeneralizedTime. Anything it cannot parse gives
  // nullopt.
  if (!time || ASN1_TIME_to_tm(time, &fields) != 1) return std::nullopt;
  return fields;
}

std::u16string FormatUtcTime(const ASN1_TIME* time) {
  const std::optional<std::tm> fields = ToUtc(time);
  return fields ? FormatUtcTime(*fields) : std::u16string();
}

std::u16string GetCommonName(const X509* cert) {
  if (!cert) return {};
  return FirstEntryOf(X509_get_subject_name(cert), NID_commonName);
}

std::u16string GetSimpleDisplayName(const X509_NAME* name) {
  if (!name) return {};
  // The lookup falls back through CN, OU, O and email address, and the first non-empty one wins.
  // If none has text, the first entry of the name is used.
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    std::u16string text = FirstEntryOf(name, nid);
    if (!text.empty()) return text;
  }
  if (X509_NAME_entry_count(name) > 0) return NameEntryText(X509_NAME_get_entry(name, 0));
  return {};
}

std::u16string SerialNumberHex(const X509* cert) {
  if (!cert) return {};
  return SerialHex(X509_get0_serialNumber(cert));
}

std::u16string SerialHex(const ASN1_INTEGER* serial) {
  if (!serial) return {};
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_INTEGER(serial, &der);
  if (length <= 0) return {};
  // Skip the tag and the length octets: the content octets are the number.
  size_t offset = 2;
  // In the long form, the low 7 bits of the length byte count the extra length bytes that follow.
  // For example, 0x82 adds 2, giving an offset of 4.
  if (length > 1 && (der[1] & 0x80)) offset += der[1] & 0x7F;
  std::u16string text;
  static const char16_t kHex[] = u"0123456789ABCDEF";
  // Each content byte gives two digits. A leading zero byte is kept, so serial 128 (DER 02 02 00
  // 80) prints as "0080", and negative serials print in two's complement.
  for (size_t i = offset; i < static_cast<size_t>(length); ++i) {
    text.push_back(kHex[der[i] >> 4]);
    text.push_back(kHex[der[i] & 0x0F]);
  }
  OPENSSL_free(der);
  return text;
}

DigestPtr FetchDigest(const ASN1_OBJECT* oid) {
  const EVP_MD* known = EVP_get_digestbyobj(oid);
  // MD5 is refused outright, so a token hashed with it gets no digest.
  if (!known || EVP_MD_get_type(known) == NID_md5) return nullptr;
  // Fetching by name returns a provider implementation. A failed fetch gives null, and the error
  // it queued is cleared.
  DigestPtr fetched(EVP_MD_fetch(nullptr, EVP_MD_get0_name(known), nullptr));
  ERR_clear_error();
  return fetched;
}

std::string OidText(const ASN1_OBJECT* oid) {
  if (!oid) return {};
  char text[256];
  const int length = OBJ_obj2txt(text, sizeof text, oid, 1);
  // A result at or above the buffer size means the text was cut off. An empty text is returned
  // rather than a truncated OID.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return {};
  return text;
}

std::u16string SignatureAlgorithmName(const std::string& oid) {
  static constexpr std::array<std::pair<const char*, const char*>, 27> kNames{{
      {"1.2.840.113549.1.1.4", "MD5withRSA"},
      {"1.2.840.113549.1.1.5", "SHA1withRSA"},
      {"1.2.840.113549.1.1.11", "SHA256withRSA"},
      {"1.2.840.113549.1.1.12", "SHA384withRSA"},
      {"1.2.840.113549.1.1.13", "SHA512withRSA"},
      {"1.2.840.10045.4.3.1", "SHA224withECDSA"},
      {"1.2.840.10045.4.3.2", "SHA256withECDSA"},
      {"1.2.840.10045.4.3.3", "SHA384withECDSA"},
      {"1.2.840.10045.4.3.4", "SHA512withECDSA"},
      {"1.3.101.112", "Ed25519"},
      {"1.3.101.113", "Ed448"},
      {"1.2.840.113549.1.1.10", "RSASSA-PSS"},
      {"2.16.840.1.101.3.4.3.17", "ML-DSA-44"},
      {"2.16.840.1.101.3.4.3.18", "ML-DSA-65"},
      {"2.16.840.1.101.3.4.3.19", "ML-DSA-87"},
      {"2.16.840.1.101.3.4.3.20", "SLH-DSA-SHA2-128s"},
      {"2.16.840.1.101.3.4.3.21", "SLH-DSA-SHA2-128f"},
      {"2.16.840.1.101.3.4.3.22", "SLH-DSA-SHA2-192s"},
      {"2.16.840.1.101.3.4.3.23", "SLH-DSA-SHA2-192f"},
      {"2.16.840.1.101.3.4.3.24", "SLH-DSA-SHA2-256s"},
      {"2.16.840.1.101.3.4.3.25", "SLH-DSA-SHA2-256f"},
      {"2.16.840.1.101.3.4.3.26", "SLH-DSA-SHAKE-128s"},
      {"2.16.840.1.101.3.4.3.27", "SLH-DSA-SHAKE-128f"},
      {"2.16.840.1.101.3.4.3.28", "SLH-DSA-SHAKE-192s"},
      {"2.16.840.1.101.3.4.3.29", "SLH-DSA-SHAKE-192f"},
      {"2.16.840.1.101.3.4.3.30", "SLH-DSA-SHAKE-256s"},
      {"2.16.840.1.101.3.4.3.31", "SLH-DSA-SHAKE-256f"},
  }};
  // Unknown OIDs come back as their dotted text.
  for (const auto& [text, name] : kNames)
    if (oid == text) return Widen(name);
  return Widen(oid);
}

}  // namespace ovidex
