// Cases of the "rsassa_pkcs1_verify_schema_v1" and "rsassa_pss_verify_schema_v1"
// schemas: the group's RSAPublicKey (publicKeyAsn) through the key reader,
// the message hashed by OpenSSL, the signature through our verifiers. Every
// case that verifies must fail again with a message bit or a signature bit
// flipped. Groups with a hash or mask function we do not verify are left out.
#include <QJsonArray>
#include <QString>
#include <cstdio>

#include "WycheproofVectors.h"
#include "crypto/AsymmRSA.h"
#include "crypto/AsymmRSA2.h"

namespace wycheproof {

namespace {

int selectorFor(const QString& sha) {
  if (sha == "SHA-1") return AsymmRSA::kSHA1;
  if (sha == "SHA-256") return AsymmRSA::kSHA256;
  if (sha == "SHA-512") return AsymmRSA::kSHA512;
  return -1;
}

// The group's key; a key the reader refuses rejects every signature.
bool decodeGroupKey(const QJsonObject& group, AsymmRSA::Key& key) {
  const Bytes der = hexField(group, "publicKeyAsn");
  key = AsymmRSA::Key{};
  return AsymmRSA::decodePublicKey(&key, der.data(), der.size()) == 1;
}

}  // namespace

Tally rsaPkcs1VerifyCases(const QJsonObject& root) {
  return runSignatureGroups(root, [](const QJsonObject& group) -> Verifier {
    const QString sha = group["sha"].toString();
    const int selector = selectorFor(sha);
    if (selector < 0) return nullptr;
    AsymmRSA::Key key;
    const bool keyRead = decodeGroupKey(group, key);
    return [=](const Bytes& msg, const Bytes& sig) {
      if (!keyRead) return false;
      const Bytes digest = digestOf(sha, msg);
      AsymmRSA verifier;
      return verifier.verifyPKCS1(key, selector, digest.data(), digest.size(), sig.data(),
                                  sig.size()) == 1;
    };
  });
}

Tally rsaPssVerifyCases(const QJsonObject& root) {
  return runSignatureGroups(root, [](const QJsonObject& group) -> Verifier {
    const QString sha = group["sha"].toString();
    const int selector = selectorFor(sha);
    if (selector < 0 || group["mgf"].toString() != "MGF1" || group["mgfSha"].toString() != sha) {
      return nullptr;
    }
    const size_t saltLength = size_t(group["sLen"].toInt());
    AsymmRSA::Key key;
    const bool keyRead = decodeGroupKey(group, key);
    return [=](const Bytes& msg, const Bytes& sig) {
      if (!keyRead) return false;
      const Bytes digest = digestOf(sha, msg);
      AsymmRSA2 verifier;
      return verifier.verifyPSS(key, selector, digest.data(), digest.size(), saltLength, sig.data(),
                                sig.size()) == 1;
    };
  });
}

}  // namespace wycheproof
