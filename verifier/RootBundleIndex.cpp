#include "verifier/RootBundleIndex.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string_view>

#include "platform/RegularFile.h"

namespace ovidex {
namespace {

constexpr std::size_t kMaxBundleBytes = 64u << 20;

// One DER element at the front of [p, end): its tag and content. False when
// the bytes do not hold a whole element of a low tag number.
struct Element {
  std::uint8_t tag = 0;
  const std::uint8_t* content = nullptr;
  std::size_t length = 0;
  const std::uint8_t* next = nullptr;
};

// With whole false the content may run past end (a certificate decoded in
// part): next then stops at end.
bool ReadElement(const std::uint8_t* p, const std::uint8_t* end, Element& element,
                 bool whole = true) {
  if (end - p < 2 || (p[0] & 0x1F) == 0x1F) return false;
  element.tag = p[0];
  std::size_t length = p[1];
  p += 2;
  if (length & 0x80) {
    const std::size_t lengthBytes = length & 0x7F;
    if (lengthBytes == 0 || lengthBytes > 4 || static_cast<std::size_t>(end - p) < lengthBytes)
      return false;
    length = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | *p++;
  }
  const std::size_t available = static_cast<std::size_t>(end - p);
  if (length > available && whole) return false;
  element.content = p;
  element.length = std::min(length, available);
  element.next = p + element.length;
  return true;
}

// The subject name (its whole DER element) of a DER certificate, or of its
// first bytes: the sixth field of the to-be-signed part, or the seventh when
// a version leads.
bool LocateSubject(std::string_view der, std::string_view& subject) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(der.data());
  Element certificate, tbs, field;
  if (!ReadElement(begin, begin + der.size(), certificate, false) || certificate.tag != 0x30 ||
      !ReadElement(certificate.content, certificate.next, tbs, false) || tbs.tag != 0x30)
    return false;
  const std::uint8_t* p = tbs.content;
  if (!ReadElement(p, tbs.next, field)) return false;
  if (field.tag == 0xA0) p = field.next;           // version
  for (int skipped = 0; skipped < 4; ++skipped) {  // serial, signature, issuer, validity
    if (!ReadElement(p, tbs.next, field)) return false;
    p = field.next;
  }
  if (!ReadElement(p, tbs.next, field) || field.tag != 0x30) return false;
  subject = std::string_view(reinterpret_cast<const char*>(p), field.next - p);
  return true;
}

bool IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text string types that OpenSSL compares in a canonical form (as UTF-8,
// lower case, spacing collapsed); other values it compares byte for byte.
enum class ValueKind { Canonical, Raw, Unknown };

ValueKind KindOf(std::uint8_t tag) {
  switch (tag) {
    case 0x0C:  // UTF8String
    case 0x13:  // PrintableString
    case 0x16:  // IA5String
    case 0x1A:  // VisibleString
    case 0x14:  // T61String
      return ValueKind::Canonical;
    case 0x1E:  // BMPString
    case 0x1C:  // UniversalString
      return ValueKind::Unknown;
    default:
      return ValueKind::Raw;
  }
}

void AppendLength(std::string& key, std::size_t length) {
  key.append(reinterpret_cast<const char*>(&length), sizeof length);
}

// A key of a DER name that two names OpenSSL finds equal always share: the
// attribute types with each text value in lower case and without spaces.
// Empty when the name holds what the key cannot fold (two-byte strings,
// multi-valued RDNs, bytes past ASCII in a one-byte string type): such a
// name is compared in full with every name.
std::string NameKey(std::string_view der) {
  const auto* begin = reinterpret_cast<const std::uint8_t*>(der.data());
  Element name, rdn, ava, type, value;
  if (!ReadElement(begin, begin + der.size(), name) || name.tag != 0x30) return {};
  std::string key = "N";
  for (const std::uint8_t* p = name.content; p < name.next; p = rdn.next) {
    if (!ReadElement(p, name.next, rdn) || rdn.tag != 0x31 ||
        !ReadElement(rdn.content, rdn.next, ava) || ava.next != rdn.next || ava.tag != 0x30 ||
        !ReadElement(ava.content, ava.next, type) || type.tag != 0x06 ||
        !ReadElement(type.next, ava.next, value))
      return {};
    AppendLength(key, type.length);
    key.append(reinterpret_cast<const char*>(type.content), type.length);
    std::string text;
    switch (KindOf(value.tag)) {
      case ValueKind::Unknown:
        return {};
      case ValueKind::Raw:
        text.assign(1, static_cast<char>(value.tag));
        text.append(reinterpret_cast<const char*>(value.content), value.length);
        break;
      case ValueKind::Canonical:
        for (std::size_t i = 0; i < value.length; ++i) {
          const std::uint8_t c = value.content[i];
          if (c >= 0x80 && value.tag != 0x0C) return {};  // converted to UTF-8 by OpenSSL
          if (IsSpace(c)) continue;
          text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        break;
    }
    AppendLength(key, text.size());
    key += text;
  }
  return key;
}

bool IsCertificateLabel(std::string_view label, bool& withTrustSettings) {
  withTrustSettings = label == "TRUSTED CERTIFICATE";
  return withTrustSettings || label == "CERTIFICATE" || label == "X509 CERTIFICATE";
}

// The first maxBytes bytes or more (all when the body is shorter) of the
// Base64 body of a PEM block; empty when it is not Base64. Line breaks and
// blanks between the characters are skipped.
std::string DecodeBody(std::string_view body, std::size_t maxBytes) {
  const std::size_t maxChars = (maxBytes + 2) / 3 * 4;
  std::string compact(std::min(body.size(), maxChars), '\0');
  std::size_t used = 0;
  for (std::size_t i = 0; i < body.size() && used < compact.size(); ++i)
    if (!IsSpace(static_cast<std::uint8_t>(body[i]))) compact[used++] = body[i];
  if (used == 0 || used % 4 != 0) return {};
  std::string der(used / 4 * 3, '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                      reinterpret_cast<const unsigned char*>(compact.data()),
                                      static_cast<int>(used));
  if (decoded <= 0) return {};
  // The decoder counts the bytes that padding stands for.
  std::size_t length = static_cast<std::size_t>(decoded);
  for (std::size_t i = used; i > 0 && compact[i - 1] == '=' && length > 0; --i) --length;
  der.resize(length);
  return der;
}

// One line of the text from `at`, without its line break and without the
// blanks and control characters at its end, which OpenSSL drops before it
// compares a line with a marker; `at` moves to the next line.
std::string_view NextLine(std::string_view all, std::size_t& at) {
  const std::size_t end = std::min(all.find('\n', at), all.size());
  std::string_view line = all.substr(at, end - at);
  at = end < all.size() ? end + 1 : all.size();
  while (!line.empty() && static_cast<std::uint8_t>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

constexpr std::string_view kBeginMarker = "-----BEGIN ";
constexpr std::string_view kEndMarker = "-----END ";
constexpr std::string_view kDashes = "-----";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether the line opens a PEM block: "-----BEGIN <label>-----" from its
// first character, as OpenSSL reads markers (an indented marker, or one
// within a comment, opens nothing).
bool OpensBlock(std::string_view line, std::string_view& label) {
  if (!StartsWith(line, kBeginMarker) || line.size() < kBeginMarker.size() + kDashes.size() ||
      line.substr(line.size() - kDashes.size()) != kDashes)
    return false;
  label = line.substr(kBeginMarker.size(), line.size() - kBeginMarker.size() - kDashes.size());
  return true;
}

struct PemBlock {
  std::string_view label;
  std::string_view body;  // the lines between the markers
};

// The next whole block from `at`: a line that opens it, and the line
// "-----END <label>-----". A block that another marker interrupts, or that
// the text cuts short, is passed over (OpenSSL would load nothing of the
// file; the index keeps the blocks that are whole).
bool NextPemBlock(std::string_view all, std::size_t& at, PemBlock& block) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  bool open = false;
  std::size_t bodyStart = 0;
  while (at < all.size()) {
    const std::size_t lineStart = at;
    std::string_view line = NextLine(all, at);
    if (lineStart == 0 && StartsWith(line, kByteOrderMark))
      line.remove_prefix(kByteOrderMark.size());
    std::string_view label;
    if (OpensBlock(line, label)) {
      open = true;
      block.label = label;
      bodyStart = at;
      continue;
    }
    if (!open || !StartsWith(line, kEndMarker)) continue;
    open = false;
    const std::string_view closing = line.substr(kEndMarker.size());
    if (closing.size() == block.label.size() + kDashes.size() && StartsWith(closing, block.label) &&
        closing.substr(block.label.size()) == kDashes) {
      block.body = all.substr(bodyStart, lineStart - bodyStart);
      return true;
    }
  }
  return false;
}

// Subjects lie within the first bytes of a certificate: this much is decoded
// to find them, the rest only for a certificate whose name is asked for.
constexpr std::size_t kSubjectWindowBytes = 768;

}  // namespace

void RootBundleIndex::Load() const {
  if (!platform::ReadRegularFile(m_path, 1, kMaxBundleBytes, m_text)) return;
  const std::string_view all(m_text);
  bool anyBlock = false;
  PemBlock block;
  for (std::size_t at = 0; NextPemBlock(all, at, block);) {
    anyBlock = true;
    Entry entry{block.body, true, false, {}};
    if (!IsCertificateLabel(block.label, entry.withTrustSettings)) continue;
    std::string_view subject;
    std::string head = DecodeBody(entry.body, kSubjectWindowBytes);
    if (!LocateSubject(head, subject)) {
      head = DecodeBody(entry.body, entry.body.size());
      if (!LocateSubject(head, subject)) continue;
    }
    entry.nameKey = NameKey(subject);
    m_entries.push_back(std::move(entry));
  }
  std::string_view subject;
  if (!anyBlock && LocateSubject(all, subject))  // a single DER certificate
    m_entries.push_back({all, false, false, NameKey(subject)});
}

CertList RootBundleIndex::Named(const X509_NAME* name) const {
  std::call_once(m_loaded, [this] { Load(); });
  CertList found;
  unsigned char* der = nullptr;
  const int length = name ? i2d_X509_NAME(name, &der) : -1;
  if (length <= 0) return found;
  const std::string wanted = NameKey(std::string_view(reinterpret_cast<const char*>(der), length));
  OPENSSL_free(der);
  for (const Entry& entry : m_entries) {
    if (!wanted.empty() && !entry.nameKey.empty() && wanted != entry.nameKey) continue;
    const std::string bytes =
        entry.base64 ? DecodeBody(entry.body, entry.body.size()) : std::string(entry.body);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const long size = static_cast<long>(bytes.size());
    X509Ptr cert(entry.withTrustSettings ? d2i_X509_AUX(nullptr, &p, size)
                                         : d2i_X509(nullptr, &p, size));
    if (cert && X509_NAME_cmp(X509_get_subject_name(cert.get()), name) == 0)
      found.push_back(std::move(cert));
  }
  ERR_clear_error();
  return found;
}

std::size_t RootBundleIndex::Count() const {
  std::call_once(m_loaded, [this] { Load(); });
  return m_entries.size();
}

}  // namespace ovidex
