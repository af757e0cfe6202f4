// Wycheproof vector runner: one program for every vector file schema.
//
//   WycheproofVectors <file.json>
//
// The file's "schema" picks the case function that runs it. A schema gets one
// case function, in a file of its own, declared below and named in the table
// of WycheproofVectors.cpp; nothing else changes when a schema is added.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace wycheproof {

using Bytes = std::vector<uint8_t>;

// Cases run and cases whose outcome was wrong.
struct Tally {
  int run = 0;
  int failed = 0;
};

// The octets of a hex string field ("" gives none).
Bytes hexField(const QJsonObject& object, const char* name);

// Null when `accepted` is what the case expects ("acceptable" allows either),
// else the text that says what went wrong.
const char* outcomeProblem(const QJsonObject& test, bool accepted);

// Counts one case and, when `problem` is set, prints its tcId with the problem.
void count(Tally& tally, const QJsonObject& test, const char* problem);

// The digest of `msg` by the hash a group's "sha" names, through OpenSSL.
Bytes digestOf(const QString& sha, const Bytes& msg);

// Verifies a signature of a message; true when accepted.
using Verifier = std::function<bool(const Bytes& msg, const Bytes& sig)>;

// Runs the tests of every group that `verifierFor` gives a verifier (groups it
// leaves out are reported). A case that verifies must fail again with a
// message bit or a signature bit flipped.
Tally runSignatureGroups(const QJsonObject& root,
                         const std::function<Verifier(const QJsonObject& group)>& verifierFor);

// One function per schema: runs every test group of the parsed file.
Tally mldsaVerifyCases(const QJsonObject& root);
Tally rsaPkcs1VerifyCases(const QJsonObject& root);
Tally rsaPssVerifyCases(const QJsonObject& root);
Tally ecdsaVerifyCases(const QJsonObject& root);

// The RSA, RSA-PSS and ECDSA files again, through UtilPublicKey with the
// group's SubjectPublicKeyInfo; an empty tally for every other schema.
Tally utilPublicKeyCases(const QJsonObject& root);

}  // namespace wycheproof
