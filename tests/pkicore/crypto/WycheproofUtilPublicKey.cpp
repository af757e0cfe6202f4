// The RSA, RSA-PSS and ECDSA schemas sent a second time through
// UtilPublicKey: the group's SubjectPublicKeyInfo (publicKeyDer), the
// signed message and the hash code, as the CMS processing hands them on.
// Groups whose key size, curve, hash or mask function UtilPublicKey does not
// serve are left out.
#include <QJsonArray>
#include <QString>

#include "ProcessPKI/UtilPublicKey.h"
#include "WycheproofVectors.h"

namespace wycheproof {

namespace {

// utilPublicKeyCases and groupVerifier compare the root's "schema" against these three names. A
// file of any other schema is not run here.
const QString kPkcs1Schema = "rsassa_pkcs1_verify_schema_v1.json";
const QString kPssSchema = "rsassa_pss_verify_schema_v1.json";
const QString kEcdsaSchema = "ecdsa_verify_schema_v1.json";

// Maps a group's sha name to the hash code verifySignature takes. Any other name gives 0, and
// groupVerifier then leaves the group out.
int hashCodeFor(const QString& sha) {
  if (sha == "SHA-1") return 1004;
  if (sha == "SHA-256") return 1005;
  if (sha == "SHA-512") return 1011;
  return 0;
}

// RSA groups run only at these four key sizes; every other size is left out.
bool rsaSizeServed(const QJsonObject& group) {
  const int bits = group["keySize"].toInt();
  return bits == 1024 || bits == 2048 || bits == 3072 || bits == 4096;
}

// Copies the octets into a BString; the size is passed as an int.
BString bytesOf(const Bytes& b) {
  BString s;
  s.assign(reinterpret_cast<const char*>(b.data()), int(b.size()));
  return s;
}

// The PSS parameters are captured by value. The pointer handed to verifySignature therefore points
// at the lambda's own copy, and null is passed when none was given. A return of 0 counts as
// accepted.
Verifier verifierOf(const Bytes& spki, int hash, const RsaPssParameters* pss) {
  const bool withPss = pss != nullptr;
  const RsaPssParameters params = withPss ? *pss : RsaPssParameters();
  return [=](const Bytes& msg, const Bytes& sig) {
    UtilPublicKey util;
    return util.verifySignature(bytesOf(spki), bytesOf(msg), bytesOf(sig), hash,
                                withPss ? &params : nullptr) == 0;
  };
}

// The hash code is checked first, then each schema's own conditions. For example, a PSS group with
// sha SHA-256 but mgfSha SHA-512 gives null.
Verifier groupVerifier(const QString& schema, const QJsonObject& group) {
  const QString sha = group["sha"].toString();
  const int hash = hashCodeFor(sha);
  const Bytes spki = hexField(group, "publicKeyDer");
  if (hash == 0) return nullptr;
  if (schema == kPkcs1Schema) {
    return rsaSizeServed(group) ? verifierOf(spki, hash, nullptr) : nullptr;
  }
  if (schema == kPssSchema) {
    if (!rsaSizeServed(group) || group["mgf"].toString() != "MGF1" ||
        group["mgfSha"].toString() != sha) {
      return nullptr;
    }
    RsaPssParameters params;
    // Hash and mask hash share one code, because groups whose mgfSha differs from sha were already
    // returned null.
    params.hashAlgorithm = params.maskGenHashAlgorithm = hash;
    params.saltLength = group["sLen"].toInt();
    return verifierOf(spki, hash, &params);
  }
  if (schema == kEcdsaSchema) {
    const bool p256 = group["publicKey"].toObject()["curve"].toString() == "secp256r1";
    // ECDSA groups run only for secp256r1 with the code that "SHA-256" maps to.
    return p256 && hash == 1005 ? verifierOf(spki, hash, nullptr) : nullptr;
  }
  return nullptr;
}

}  // namespace

Tally utilPublicKeyCases(const QJsonObject& root) {
  const QString schema = root["schema"].toString();
  // Any other schema returns an empty tally, so main prints no UtilPublicKey line for it. The
  // lambda takes schema by reference, and schema lives until runSignatureGroups returns.
  if (schema != kPkcs1Schema && schema != kPssSchema && schema != kEcdsaSchema) return Tally();
  return runSignatureGroups(root,
                            [&](const QJsonObject& group) { return groupVerifier(schema, group); });
}

}  // namespace wycheproof
