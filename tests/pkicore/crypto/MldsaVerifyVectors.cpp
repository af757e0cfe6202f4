// Runs one ML-DSA vector file of the Wycheproof "MlDsaVerify" schema through
// the pure, empty-context verifier and reports every failing tcId.
//
//   MldsaVerifyVectors <file.json>
//
// A case is expected to verify only when it is valid and carries no context
// (or an empty one): a valid signature made with a non-empty context must be
// rejected by the pure, empty-context verifier. Every case that verifies is
// also checked to fail with a bit flipped in the message, in c tilde and in
// the public key, and with the signature one byte shorter or longer.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <vector>

#include "crypto/AsymmMLDSA.h"

namespace {

using Bytes = std::vector<uint8_t>;
using VerifyFn = int (AsymmMLDSA::*)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                                     const uint8_t*, size_t);

Bytes fromHex(const QJsonValue& v) {
  const QByteArray raw = QByteArray::fromHex(v.toString().toLatin1());
  return Bytes(raw.begin(), raw.end());
}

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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <mldsa verify vectors .json>\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  const VerifyFn fn = verifierFor(root["algorithm"].toString());
  if (fn == nullptr) {
    std::fprintf(stderr, "unknown algorithm \"%s\"\n", qPrintable(root["algorithm"].toString()));
    return 2;
  }

  int run = 0, failed = 0;
  for (const QJsonValue& groupValue : root["testGroups"].toArray()) {
    const QJsonObject group = groupValue.toObject();
    if (group["type"].toString() != "MlDsaVerify") continue;
    const Bytes pk = fromHex(group["publicKey"]);
    for (const QJsonValue& testValue : group["tests"].toArray()) {
      const QJsonObject test = testValue.toObject();
      const Bytes msg = fromHex(test["msg"]), sig = fromHex(test["sig"]);
      const bool hasContext = !test["ctx"].toString().isEmpty();
      const bool expectValid = test["result"].toString() == "valid" && !hasContext;
      const int tcId = test["tcId"].toVariant().toInt();
      ++run;

      const bool valid = verify(fn, sig, msg, pk) == 0;
      const char* problem = nullptr;
      if (valid != expectValid) {
        problem = valid ? "accepted, expected rejection" : "rejected, expected acceptance";
      } else if (valid) {
        problem = tamperedFormThatVerifies(fn, sig, msg, pk);
      }
      if (problem != nullptr) {
        ++failed;
        std::printf("tcId %d (%s): %s\n", tcId, qPrintable(test["comment"].toString()), problem);
      }
    }
  }
  std::printf("%s: %d cases, %d failed\n", qPrintable(root["algorithm"].toString()), run, failed);
  return run > 0 && failed == 0 ? 0 : 1;
}
