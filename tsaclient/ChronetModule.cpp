/*
 * Holds the library's one process-wide state object. The setters normalise and keep the
 * configuration. The results are emptied by clearTokenState and refilled through setLastError,
 * setIssuedToken and storeFields. The getters hand out texts owned by the object's BString
 * members. The composed error and the issued token's hex and Base64 texts are rebuilt on each
 * getter call into their own members, so a returned pointer lasts only until that getter runs
 * again.
 */
#include "tsaclient/ChronetModule.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "tsaclient/ChronetSettings.h"
#include "tsaclient/CryptoBase64IF.h"
#include "tsaclient/TsaUrl.h"

namespace {

std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The old password's bytes are overwritten before the string takes the new text, so the earlier
// secret is not left in its buffer.
void WipeAndAssign(std::string& secret, const char* text) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret = TextOrEmpty(text);
}

void SetBytes(BString& target, const std::string& text) {
  target.assign(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// Frees all seven texts; std::free ignores null, so fields the toolkit left unset need no check.
TokenFieldOutputs::~TokenFieldOutputs() {
  for (char* text : {commonName, distinguishedName, policy, digestAlgorithm, hashHex,
                     serialNumberHex, generationTime})
    std::free(text);
}

// Only the three listed OIDs, written with blanks between the arcs, get a name; any other text
// comes back as it is, and null gives "".
std::string DigestAlgorithmName(const char* oid) {
  const std::string text = TextOrEmpty(oid);
  if (text == "2 16 840 1 101 3 4 2 1") return "SHA256";
  if (text == "2 16 840 1 101 3 4 2 3") return "SHA512";
  if (text == "1 3 14 3 2 26") return "SHA1";
  return text;
}

ChronetModule& ChronetModule::instance() {
  static ChronetModule module;
  return module;
}

void ChronetModule::setHash(const char* name) {
  // Exactly "SHA512" gives selection 2; every other text, null included, gives 1.
  m_hashSelection = name != nullptr && std::strcmp(name, "SHA512") == 0 ? 2 : 1;
}

void ChronetModule::setUrl(const char* url) {
  m_url = ChooseTsaUrl(url, ChronetSettings::Load());
  // Replaced when the kept URL differs from the caller's text, for example a disallowed host that
  // became the default URL; null always counts as replaced.
  m_urlReplaced = url == nullptr || m_url != url;
  // Judged on the caller's own text, not on the URL kept.
  m_urlCarriedCredentials = url != nullptr && CarriesUserInfo(url);
}

void ChronetModule::setUserId(const char* id) { m_userId = TextOrEmpty(id); }

void ChronetModule::setPassword(const char* password) { WipeAndAssign(m_password, password); }

void ChronetModule::clearTokenState() {
  for (BString* item : {&m_lastError, &m_issuedToken, &m_issuedTokenHex, &m_issuedTokenOther,
                        &m_commonName, &m_distinguishedName, &m_policy, &m_digestAlgorithm,
                        &m_hashHex, &m_serialNumberHex, &m_generationTime})
    item->setString(nullptr);
}

void ChronetModule::storeFields(const TokenFieldOutputs& fields) {
  m_commonName.setString(fields.commonName);
  m_distinguishedName.setString(fields.distinguishedName);
  std::string policy = TextOrEmpty(fields.policy);
  // Blank-separated arcs become dotted: "1 2 410" turns into "1.2.410".
  for (char& c : policy)
    if (c == ' ') c = '.';
  SetBytes(m_policy, policy);
  SetBytes(m_digestAlgorithm, DigestAlgorithmName(fields.digestAlgorithm));
  m_hashHex.setString(fields.hashHex);
  m_serialNumberHex.setString(fields.serialNumberHex);
  m_generationTime.setString(fields.generationTime);
}

std::string ChronetModule::shownUrl() const { return WithoutUserInfo(m_url); }

const char* ChronetModule::composeLastError() {
  // The password itself never leaves the library; only whether one is set.
  const std::string text = std::string(m_lastError.getString()) + "\nURL=[" + shownUrl() +
                           "]\nID=[" + m_userId + "]\nPASS=[" + (m_password.empty() ? "" : "***") +
                           "]\n";
  SetBytes(m_composedError, text);
  return m_composedError.getString();
}

const char* ChronetModule::issuedToken(int form) {
  // With no issued token, or an empty one, every form gives "".
  if (m_issuedToken.m_nLength < 1) return "";
  if (form == 2) {
    m_issuedTokenHex = m_issuedToken.toHex();
    return m_issuedTokenHex.getString();
  }
  CryptoBase64IF base64;
  // A failed encoding returns "" instead of an earlier Base64 text still held in
  // m_issuedTokenOther.
  if (base64.encode(m_issuedToken, m_issuedTokenOther) != 0) return "";
  return m_issuedTokenOther.getString();
}
