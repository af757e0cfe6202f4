// Cases of the "rsassa_pkcs1_verify_schema_v1" and "rsassa_pss_verify_schema_v1"
// schemas: the group's RSAPublicKey (publicKeyAsn) through the key reader,
// the message hashed by OpenSSL, the signature through our verifiers. Every
// case that verifies must fail again with a message bit or a signature bit
// flipped. Groups with a hash or mask function we do not verify are left out.
#include <openssl/evp.h>

#include <QJsonArray>
#include <QString>
#include <cstdio>
#include <functional>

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

Bytes digestOf(const QString& sha, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, sha.toLatin1().constData(), nullptr);
  EVP_Digest(msg.data(), msg.size(), out.data(), &length, md, nullptr);
  EVP_MD_free(md);
  out.resize(length);
  return out;
}

// Verifies a signature of a message; true when accepted.
using Verifier = std::function<bool(const Bytes& msg, const Bytes& sig)>;

const char* problemOf(const QJsonObject& test, const Verifier& verify) {
  const Bytes msg = hexField(test, "msg"), sig = hexField(test, "sig");
  const bool accepted = verify(msg, sig);
  if (const char* problem = outcomeProblem(test, accepted)) return problem;
  if (!accepted) return nullptr;
  Bytes m = msg;
  if (m.empty()) {
    m.push_back(0);
  } else {
    m[m.size() / 2] ^= 0x01;
  }
  if (verify(m, sig)) return "message bit flipped still verifies";
  Bytes s = sig;
  s[s.size() / 2] ^= 0x10;
  if (verify(msg, s)) return "signature bit flipped still verifies";
  return nullptr;
}

// Runs the tests of every group that `verifierFor` gives a verifier.
Tally runGroups(const QJsonObject& root,
                const std::function<Verifier(const QJsonObject& group)>& verifierFor) {
  Tally tally;
  for (const QJsonValue& groupValue : root["testGroups"].toArray()) {
    const QJsonObject group = groupValue.toObject();
    const Verifier verify = verifierFor(group);
    if (!verify) {
      std::printf("group with sha %s left out\n", qPrintable(group["sha"].toString()));
      continue;
    }
    for (const QJsonValue& testValue : group["tests"].toArray()) {
      const QJsonObject test = testValue.toObject();
      count(tally, test, problemOf(test, verify));
    }
  }
  return tally;
}

// The group's key; a key the reader refuses rejects every signature.
bool decodeGroupKey(const QJsonObject& group, AsymmRSA::Key& key) {
  const Bytes der = hexField(group, "publicKeyAsn");
  key = AsymmRSA::Key{};
  return AsymmRSA::decodePublicKey(&key, der.data(), der.size()) == 1;
}

}  // namespace

Tally rsaPkcs1VerifyCases(const QJsonObject& root) {
  return runGroups(root, [](const QJsonObject& group) -> Verifier {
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
  return runGroups(root, [](const QJsonObject& group) -> Verifier {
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
