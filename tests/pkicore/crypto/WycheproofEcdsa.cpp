// Cases of the "ecdsa_verify_schema_v1" schema on secp256r1: the group's
// publicKeyDer (the 91-byte SubjectPublicKeyInfo) and the same point
// re-wrapped in the 69-byte form each run every case; the message is hashed
// by the group's "sha" and e is its leftmost 256 bits (FIPS 186-4), so a
// P-256 file of any hash runs. Groups on other curves are left out.
#include <QJsonArray>
#include <QString>
#include <cstdio>

#include "WycheproofVectors.h"
#include "crypto/AsymmECDSA.h"

namespace wycheproof {

namespace {

// The 32 bytes verify reads: a longer digest's leftmost 256 bits, a shorter
// one as the same number.
Bytes digestInput(const QString& sha, const Bytes& msg) {
  const Bytes digest = digestOf(sha, msg);
  constexpr size_t kSize = AsymmECDSA::kDigestSize;
  if (digest.size() >= kSize) return Bytes(digest.begin(), digest.begin() + kSize);
  Bytes padded(kSize - digest.size(), 0);
  padded.insert(padded.end(), digest.begin(), digest.end());
  return padded;
}

// 30 43 02 41 and the 65-byte point that ends the 91-byte form.
Bytes shortKeyForm(const Bytes& spki) {
  Bytes key = {0x30, 0x43, 0x02, 0x41};
  if (spki.size() == size_t(AsymmECDSA::kSpkiKeyLength))
    key.insert(key.end(), spki.end() - 65, spki.end());
  return key;
}

Tally runKeyForm(const QJsonObject& root, bool shortForm) {
  return runSignatureGroups(root, [shortForm](const QJsonObject& group) -> Verifier {
    if (group["type"].toString() != "EcdsaVerify" ||
        group["publicKey"].toObject()["curve"].toString() != "secp256r1") {
      return nullptr;
    }
    const QString sha = group["sha"].toString();
    const Bytes spki = hexField(group, "publicKeyDer");
    const Bytes key = shortForm ? shortKeyForm(spki) : spki;
    return [=](const Bytes& msg, const Bytes& sig) {
      const Bytes digest = digestInput(sha, msg);
      return AsymmECDSA::verify(key.data(), int32_t(key.size()), digest.data(), sig.data(),
                                int32_t(sig.size())) == 0;
    };
  });
}

}  // namespace

Tally ecdsaVerifyCases(const QJsonObject& root) {
  std::printf("91-byte key form:\n");
  const Tally spki = runKeyForm(root, false);
  std::printf("69-byte key form:\n");
  const Tally shortForm = runKeyForm(root, true);
  return {spki.run + shortForm.run, spki.failed + shortForm.failed};
}

}  // namespace wycheproof
