// Cases of the "MlDsaVerify" schema, run through the pure, empty-context
// verifier.
//
// A case is expected to verify only when it is valid and carries no context
// (or an empty one): a valid signature made with a non-empty context must be
// rejected by the pure, empty-context verifier. Every case that verifies is
// also checked to fail with a bit flipped in the message, in c tilde and in
// the public key, and with the signature one byte shorter or longer.
#include <QJsonArray>
#include <QString>
#include <cstdio>

#include "WycheproofVectors.h"
#include "crypto/AsymmMLDSA.h"

namespace wycheproof {

namespace {

using VerifyFn = int (AsymmMLDSA::*)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                                     const uint8_t*, size_t);

VerifyFn verifierFor(const QString& algorithm) {
  if (algorithm == "ML-DSA-44") return &AsymmMLDSA::verify44;
  if (algorithm == "ML-DSA-65") return &AsymmMLDSA::verify65;
  if (algorithm == "ML-DSA-87") return &AsymmMLDSA::verify87;
  return nullptr;
}

int verify(VerifyFn fn, const Bytes& sig, const Bytes& msg, const Bytes& pk) {
  static const uint8_t kPurePrefix[2] = {0, 0};
  AsymmMLDSA verifier;
  return (verifier.*fn)(sig.data(), sig.size(), msg.data(), msg.size(), kPurePrefix, pk.data(),
                        pk.size());
}

// Returns the name of the first tampered form that still verifies, or null.
const char* tamperedFormThatVerifies(VerifyFn fn, const Bytes& sig, const Bytes& msg,
                                     const Bytes& pk) {
  Bytes m = msg;
  if (m.empty()) {
    m.push_back(0);
  } else {
    m[m.size() / 2] ^= 0x01;
  }
  if (verify(fn, sig, m, pk) == 0) return "message bit flipped";
  Bytes s = sig;
  s[0] ^= 0x80;
  if (verify(fn, s, msg, pk) == 0) return "c tilde bit flipped";
  Bytes k = pk;
  k[k.size() - 1] ^= 0x04;
  if (verify(fn, sig, msg, k) == 0) return "public key bit flipped";
  s = sig;
  s.pop_back();
  if (verify(fn, s, msg, pk) == 0) return "signature one byte shorter";
  s = sig;
  s.push_back(0);
  if (verify(fn, s, msg, pk) == 0) return "signature one byte longer";
  return nullptr;
}

}  // namespace

Tally mldsaVerifyCases(const QJsonObject& root) {
  Tally tally;
  const VerifyFn fn = verifierFor(root["algorithm"].toString());
  if (fn == nullptr) {
    std::printf("unknown algorithm \"%s\"\n", qPrintable(root["algorithm"].toString()));
    tally.failed = 1;
    return tally;
  }
  for (const QJsonValue& groupValue : root["testGroups"].toArray()) {
    const QJsonObject group = groupValue.toObject();
    if (group["type"].toString() != "MlDsaVerify") continue;
    const Bytes pk = hexField(group, "publicKey");
    for (const QJsonValue& testValue : group["tests"].toArray()) {
      const QJsonObject test = testValue.toObject();
      const Bytes msg = hexField(test, "msg"), sig = hexField(test, "sig");
      const bool hasContext = !test["ctx"].toString().isEmpty();
      const bool expectValid = test["result"].toString() == "valid" && !hasContext;

      const bool valid = verify(fn, sig, msg, pk) == 0;
      const char* problem = nullptr;
      if (valid != expectValid) {
        problem = valid ? "accepted, expected rejection" : "rejected, expected acceptance";
      } else if (valid) {
        problem = tamperedFormThatVerifies(fn, sig, msg, pk);
      }
      count(tally, test, problem);
    }
  }
  return tally;
}

}  // namespace wycheproof
