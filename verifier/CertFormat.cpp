/*
 * Turns parts of an X509 certificate into UTF-16 display texts. Names are walked entry by entry.
 * Key usage bits and extended key usage OIDs are mapped through fixed tables. The public key gets
 * its algorithm and bit size, and CRL distribution URLs are listed one per line. Extensions decode
 * through X509_get_ext_d2i into Decoded handles that free them when they leave scope.
 */
#include "verifier/CertFormat.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "verifier/CertText.h"
#include "verifier/CrlChecker.h"

namespace ovidex {
namespace {

// The masks test only the first content byte of the key usage bit string, highest bit first. Bits
// in any later byte are never read.
constexpr std::array<std::pair<unsigned char, const char16_t*>, 7> kKeyUsageNames = {{
    {0x80, u"Digital Signature"},
    {0x40, u"Non-Repudiation"},
    {0x20, u"Key Encipherment"},
    {0x10, u"Data Encipherment"},
    {0x08, u"Key Agreement"},
    {0x04, u"Certificate Sign"},
    {0x02, u"CRL Sign"},
}};

// An OID with no entry here is shown as its dotted text.
constexpr std::array<std::pair<const char*, const char16_t*>, 9> kExtendedKeyUsageNames = {{
    {"1.3.6.1.5.5.7.3.1", u"Server Authentication"},
    {"1.3.6.1.5.5.7.3.2", u"Client Authentication"},
    {"1.3.6.1.5.5.7.3.3", u"Code Signing"},
    {"1.3.6.1.5.5.7.3.4", u"Email Protection"},
    {"1.3.6.1.5.5.7.3.8", u"Time Stamping"},
    {"1.3.6.1.5.5.7.3.9", u"OCSP Signing"},
    {"2.5.29.37.0", u"Any Extended Key Usage"},
    {"1.3.6.1.4.1.311.10.3.4", u"Encrypting File System"},
    {"1.3.6.1.4.1.311.10.3.12", u"Document Signing"},
}};

// The separator goes only between items, so a list of one has none.
void AppendJoined(std::u16string& text, std::u16string_view separator, std::u16string_view item) {
  if (!text.empty()) text += separator;
  text += item;
}

// Attribute type as OpenSSL abbreviates it, else its dotted OID.
std::u16string AttributeName(const ASN1_OBJECT* type) {
  const int nid = OBJ_obj2nid(type);
  const char* shortName = nid != NID_undef ? OBJ_nid2sn(nid) : nullptr;
  return Widen(shortName ? std::string(shortName) : OidText(type));
}

std::u16string FormatName(const X509_NAME* name) {
  std::u16string text;
  if (!name) return text;
  // Most specific part first; attributes of one multi-valued part share a line.
  int previousSet = -1;
  // OpenSSL stores the entries least specific first, so the loop runs backwards. For a name C, O,
  // CN the text is the CN line, then O, then C.
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    // Entries with the same set index belong to one multi-valued RDN and are joined with " + ".
    if (!text.empty()) text += set == previousSet ? u" + " : u"\n";
    previousSet = set;
    text += AttributeName(X509_NAME_ENTRY_get_object(entry)) + u"=" + NameEntryText(entry);
  }
  return text;
}

// The free function is bound into the deleter type, so each handle is released by the matching
// OpenSSL routine.
template <class T, void (*Free)(T*)>
using Decoded = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

}  // namespace

std::u16string FormatSubjectName(const X509* cert) {
  return cert ? FormatName(X509_get_subject_name(cert)) : std::u16string();
}

std::u16string FormatIssuerName(const X509* cert) {
  return cert ? FormatName(X509_get_issuer_name(cert)) : std::u16string();
}

std::u16string FormatKeyUsage(const X509* cert) {
  std::u16string text;
  if (!cert) return text;
  const Decoded<ASN1_BIT_STRING, ASN1_BIT_STRING_free> usage(
      static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(cert, NID_key_usage, nullptr, nullptr)));
  // A missing or empty bit string shows nothing.
  if (!usage || ASN1_STRING_length(usage.get()) < 1) return text;
  const unsigned char bits = ASN1_STRING_get0_data(usage.get())[0];
  for (const auto& [mask, name] : kKeyUsageNames)
    if (bits & mask) AppendJoined(text, u", ", name);
  return text;
}

std::u16string FormatExtendedKeyUsage(const X509* cert) {
  std::u16string text;
  if (!cert) return text;
  const Decoded<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> usages(
      static_cast<EXTENDED_KEY_USAGE*>(
          X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)));
  if (!usages) return text;
  for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
    const std::string oid = OidText(sk_ASN1_OBJECT_value(usages.get(), i));
    std::u16string name = Widen(oid);
    for (const auto& [known, knownName] : kExtendedKeyUsageNames)
      if (oid == known) name = knownName;
    AppendJoined(text, u", ", name);
  }
  return text;
}

std::u16string FormatPublicKey(const X509* cert) {
  if (!cert) return {};
  const ASN1_OBJECT* algorithm = nullptr;
  // X509_PUBKEY_get0_param takes a non-const out pointer; the object is only read through it.
  if (X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&algorithm), nullptr, nullptr, nullptr,
                             X509_get_X509_PUBKEY(cert)) != 1 ||
      !algorithm)
    return {};
  const int nid = OBJ_obj2nid(algorithm);
  // The long name is used when OpenSSL knows the NID, such as rsaEncryption; otherwise the dotted
  // OID is shown.
  std::u16string text = Widen(nid != NID_undef ? std::string(OBJ_nid2ln(nid)) : OidText(algorithm));
  // A key OpenSSL cannot decode (an algorithm it does not know) has no size.
  const EVP_PKEY* key = X509_get0_pubkey(cert);
  const int bits = key ? EVP_PKEY_get_bits(key) : 0;
  if (bits > 0) text += Widen(" (" + std::to_string(bits) + " bits)");
  return text;
}

std::u16string GetCrlDistributionUrls(const X509* cert) {
  std::u16string text;
  if (!cert) return text;
  // A distribution point may list several URLs. All of them are flattened onto separate lines.
  for (const std::vector<std::string>& point : CrlDistributionUrls(cert))
    for (const std::string& url : point) AppendJoined(text, u"\n", Widen(url));
  return text;
}

std::u16string CrlReasonText(unsigned int code) {
  switch (code) {
    case 0:
      return u"Unspecified";
    case 1:
      return u"Key Compromise";
    case 2:
      return u"CA Compromise";
    case 3:
      return u"Affiliation Changed";
    case 4:
      return u"Superseded";
    case 5:
      return u"Cessation Of Operation";
    case 6:
      return u"Certificate Hold";
    case 8:
      return u"Remove From CRL";
    case 9:
      return u"Privilege Withdrawn";
    case 10:
      return u"AA Compromise";
    default:
      // Code 7 has no case, so it falls here as "Reason(7)", like any code not listed.
      return Widen("Reason(" + std::to_string(code) + ")");
  }
}

}  // namespace ovidex
