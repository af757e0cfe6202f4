// Runs one Wycheproof vector file through the verifier its schema names and
// reports every failing tcId. A schema that nothing here verifies exits with
// the skip code, so CTest never counts it as a pass.
#include "WycheproofVectors.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <cstdio>

namespace wycheproof {

namespace {

// Exit code that CTest reads as "skipped" (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

// A table row maps an exact schema name to the function that runs its cases.
struct SchemaEntry {
  const char* schema;
  Tally (*cases)(const QJsonObject& root);
};

const SchemaEntry kSchemas[] = {
    {"mldsa_verify_schema.json", mldsaVerifyCases},
    {"rsassa_pkcs1_verify_schema_v1.json", rsaPkcs1VerifyCases},
    {"rsassa_pss_verify_schema_v1.json", rsaPssVerifyCases},
    {"ecdsa_verify_schema_v1.json", ecdsaVerifyCases},
};

// Linear search for an exact match. A null result makes main exit with kSkipped.
const SchemaEntry* entryFor(const QString& schema) {
  for (const SchemaEntry& entry : kSchemas) {
    if (schema == QLatin1String(entry.schema)) return &entry;
  }
  return nullptr;
}

// A case that verifies must fail again with a message bit or a signature bit flipped.
const char* problemOf(const QJsonObject& test, const Verifier& verify) {
  // The outcome is checked against "result" first, and only a case that was accepted gets the
  // tamper checks. For a 5-byte message, bit 0 of byte 2 is flipped; an empty message becomes one
  // zero byte instead.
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
  // Flips bit 4 of the signature's middle byte; for a 72-byte signature that is byte 36.
  s[s.size() / 2] ^= 0x10;
  if (verify(msg, s)) return "signature bit flipped still verifies";
  return nullptr;
}

}  // namespace

// The buffer is sized for the largest digest and then cut to the length OpenSSL wrote, for example
// 32 for SHA-256. The sha name is passed unchanged to EVP_MD_fetch as the algorithm name.
Bytes digestOf(const QString& sha, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, sha.toLatin1().constData(), nullptr);
  EVP_Digest(msg.data(), msg.size(), out.data(), &length, md, nullptr);
  EVP_MD_free(md);
  out.resize(length);
  return out;
}

// verifierFor is called once per group, and its Verifier is reused for every test of that group. A
// group given no Verifier is reported, and its tests count neither as run nor as failed.
Tally runSignatureGroups(const QJsonObject& root,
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

Bytes hexField(const QJsonObject& object, const char* name) {
  // A missing field reads as an empty string and so gives no octets.
  const QByteArray raw = QByteArray::fromHex(object[QLatin1String(name)].toString().toLatin1());
  return Bytes(raw.begin(), raw.end());
}

const char* outcomeProblem(const QJsonObject& test, bool accepted) {
  const QString result = test["result"].toString();
  // "acceptable" passes either way. Any result other than "valid", such as "invalid", expects
  // rejection.
  if (result == "acceptable") return nullptr;
  const bool expectValid = result == "valid";
  if (accepted == expectValid) return nullptr;
  return accepted ? "accepted, expected rejection" : "rejected, expected acceptance";
}

// Every case adds to run; only a case with a problem adds to failed and is printed.
void count(Tally& tally, const QJsonObject& test, const char* problem) {
  ++tally.run;
  if (problem == nullptr) return;
  ++tally.failed;
  std::printf("tcId %d (%s): %s\n", test["tcId"].toVariant().toInt(),
              qPrintable(test["comment"].toString()), problem);
}

}  // namespace wycheproof

// Exit codes are 2 for bad usage or an unreadable file, 77 when skipped, 1 when any case failed,
// and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <wycheproof vectors .json>\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  // Text that does not parse as a JSON object gives an empty object. Its schema is then empty, and
  // the file is skipped.
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  const QString schema = root["schema"].toString();
  const wycheproof::SchemaEntry* entry = wycheproof::entryFor(schema);
  if (entry == nullptr) {
    std::printf("schema \"%s\" has no verifier here: skipped\n", qPrintable(schema));
    return wycheproof::kSkipped;
  }
  // The schema's case function runs first, then the UtilPublicKey pass over the same file. The two
  // tallies are summed, so a failure in either fails the file.
  wycheproof::Tally tally = entry->cases(root);
  const wycheproof::Tally viaUtil = wycheproof::utilPublicKeyCases(root);
  if (viaUtil.run > 0) {
    std::printf("through UtilPublicKey: %d cases, %d failed\n", viaUtil.run, viaUtil.failed);
  }
  tally.run += viaUtil.run;
  tally.failed += viaUtil.failed;
  // For example, an ECDSA file whose groups are all on other curves runs nothing in either pass
  // and is skipped, not passed.
  if (tally.run == 0) {
    std::printf("no case of this file is one we verify: skipped\n");
    return wycheproof::kSkipped;
  }
  std::printf("%s (%s): %d cases, %d failed\n", qPrintable(root["algorithm"].toString()),
              qPrintable(schema), tally.run, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}
