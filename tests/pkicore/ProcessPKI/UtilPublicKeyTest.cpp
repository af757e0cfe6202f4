// UtilPublicKey: key classification and engine key forms, RSA signature
// codes, failure steps, and real signatures through verifySignature.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../CryptoIF/NobleVectors.h"
#include "CryptoIF/CryptoSignIF.h"
#include "ProcessPKI/UtilAlgorithmChange.h"
#include "ProcessPKI/UtilCertParse.h"
#include "ProcessPKI/UtilPublicKey.h"
#include "ProcessPKI/UtilPublicKeyInfo.h"
#include "ProcessPKITestUtil.h"
#include "X680/X680SEQUENCE.h"

using pkitest::bs;
using pkitest::endsWith;
using pkitest::fixture;
using pkitest::fixtureBs;
using pkitest::str;
using testsupport::derFromGenconf;
using testsupport::readFile;
using testsupport::toHex;

namespace {

// A parse failure is only recorded. The function still returns whatever getSubjectPublicKeyInfo
// gives.
std::string spkiOfCertificate(const std::string& name) {
  UtilCertParse parser;
  EXPECT_EQ(parser.parseCertificate(fixtureBs(name)), 0) << name;
  return str(parser.getSubjectPublicKeyInfo());
}

struct Classified {
  int step;
  int code;
  std::string key;
  std::string text;
};

// Parses the SPKI, then passes its algorithm, key bits and parameters to GetPublicKeyAlgorithm
// with the given hash. code starts at -1 so that failures can be checked for leaving it unset.
// Returns the step, the code, the engine-form key and the error text.
Classified classify(const std::string& spki, int hash) {
  UtilPublicKeyInfo info;
  EXPECT_EQ(info.parsePubKeyInfo(bs(spki)), 0) << str(info.m_bstrErrorText);
  UtilPublicKey util;
  int code = -1;
  BString key;
  const int step = util.GetPublicKeyAlgorithm(
      code, info.m_bstrAlgorithm, info.m_bstrSubjectPublicKey, info.m_bstrParameters, key, hash);
  return {step, code, str(key), str(util.m_bstrErrorText)};
}

// A SubjectPublicKeyInfo of `algorithm` (genconf item) and `key` (hex bytes).
std::string spkiOf(const std::string& algorithmItems, const std::string& keyHex) {
  // keyHex becomes the BIT STRING content through FORMAT:HEX. algorithmItems are the genconf lines
  // of the AlgorithmIdentifier section, so a single "oid=" line gives an identifier with no
  // parameters.
  return derFromGenconf("asn1=SEQUENCE:spki\n[spki]\nalg=SEQUENCE:alg\nkey=FORMAT:HEX,BITSTRING:" +
                        keyHex + "\n[alg]\n" + algorithmItems);
}

// Builds `bytes` octets: the first is `first` and octet i is 0x5a+i. With a first octet of 0x80 or
// more, the integer has bytes*8 bits, so kcdsaSpki(128) gives a 1024-bit p.
std::string hexInteger(int bytes, int first) {
  std::string hex;
  for (int i = 0; i < bytes; ++i) hex += toHex(std::string(1, char(i == 0 ? first : 0x5a + i)));
  return hex;
}

// KCDSA key: parameters p (pBytes), q, g and the public value y as an INTEGER.
std::string kcdsaSpki(int pBytes) {
  // p has pBytes octets and q has 20. g is one octet shorter than p and y two shorter, so both
  // stay below p.
  const std::string params =
      "oid=OID:1.2.410.200004.1.21\nparams=SEQUENCE:params\n[params]\n"
      "p=INTEGER:0x" +
      hexInteger(pBytes, 0xC1) + "\nq=INTEGER:0x" + hexInteger(20, 0x91) + "\ng=INTEGER:0x" +
      hexInteger(pBytes - 1, 0x31) + "\n";
  // y is DER-encoded as an INTEGER, and its hex becomes the BIT STRING content.
  const std::string y = testsupport::derFromGenstr("INTEGER:0x" + hexInteger(pBytes - 2, 0x21));
  return spkiOf(params, toHex(y));
}

TEST(UtilPublicKey, ClassifiesKeysAndHandsOnTheEngineForm) {
  const std::string p256 = spkiOfCertificate("engine/p256.der");
  const noble::Vector mldsa65 = noble::validVector(65);
  const std::string mldsaSpki =
      spkiOf("oid=OID:2.16.840.1.101.3.4.3.18\n", toHex(mldsa65.publicKey));
  // "04" plus 192 hex digits is 97 octets: 1 + 48 + 48 for a 384-bit curve point.
  const std::string p384 =
      spkiOf("oid=OID:id-ecPublicKey\ncurve=OID:secp384r1\n", "04" + std::string(192, 'a'));
  // 64 hex digits give a 32-octet key under the Ed25519 OID, which the classifier does not know.
  const std::string ed25519 = spkiOf("oid=OID:1.3.101.112\n", std::string(64, 'b'));
  const struct {
    std::string name;
    std::string spki;
    int hash;
    int step;
    int code;
    std::string textTail;
  } cases[] = {
      {"rsa512", spkiOfCertificate("engine/rsa512.der"), 1004, 0, 4001, ""},
      {"rsa1024", spkiOfCertificate("engine/rsa1024.der"), 1005, 0, 4002, ""},
      {"rsa2048", spkiOfCertificate("engine/rsa2048.der"), 0, 0, 4003, ""},
      {"rsa3072", spkiOfCertificate("engine/rsa3072.der"), 1011, 0, 160001, ""},
      {"rsa4096", spkiOfCertificate("engine/rsa4096.der"), 1003, 0, 160011, ""},
      {"rsa1000",
       spkiOf("oid=OID:rsaEncryption\nnull=NULL\n",
              toHex(derFromGenconf("asn1=SEQUENCE:k\n[k]\nn=INTEGER:0x" + hexInteger(125, 0xC3) +
                                   "\ne=INTEGER:65537\n"))),
       1004, 2, -1, "-nPrivateKey(2),nLen(1000) is not proper RSA public key length."},
      {"p256 sha1", p256, 1004, 0, 6131, ""},
      {"p256 sha256", p256, 1005, 0, 6131, ""},
      {"p256 sha512", p256, 1011, 35, -1,
       "-nHashAlgorithm(35),The ECDSA algorithm only support SHA1 and SHA256 algorithm."},
      {"p384", p384, 1005, 34, -1,
       "-bsNamedCurve(34),The named curve(1 3 132 0 34) is not supported."},
      {"mldsa65", mldsaSpki, 1005, 0, 6265, ""},
      {"ed25519", ed25519, 1004, 42, -1,
       "-bsPublicKeyAlgorithm(42),bsPublicKeyAlgorithm(1 3 101 112) is unknwon algorithm."},
      {"kcdsa512 sha1", kcdsaSpki(64), 1004, 0, 6021, ""},
      {"kcdsa1024 has160", kcdsaSpki(128), 1006, 0, 6032, ""},
      {"kcdsa1024 sha256", kcdsaSpki(128), 1005, 9, -1,
       "-nHashAlgorithm(9),Only support sha1WithKCDSA, has160WithKCDSA."},
      {"kcdsa768", kcdsaSpki(96), 1004, 12, -1,
       "-nPrivateKey(12),The SHA1 with KCDSA 768bit is not supported."},
      {"dsa1024", readFile(fixture("engine/dsa1024.spki")), 1004, 0, 6082, ""},
      {"dh2048", readFile(fixture("engine/dh2048.spki")), 1004, 0, 4033, ""},
      {"dsa without parameters", spkiOf("oid=OID:1.2.840.10040.4.1\n", "020105"), 1004, 14, -1,
       "-asnParams(14),"},
      {"dh without parameters", spkiOf("oid=OID:1.2.840.10046.2.1\n", "020105"), 1004, 22, -1,
       "-asnParams(22),"},
      {"dh, 768-bit p",
       spkiOf("oid=OID:1.2.840.10046.2.1\nparams=SEQUENCE:dh\n[dh]\np=INTEGER:0x" +
                  hexInteger(96, 0xC5) + "\ng=INTEGER:2\nq=INTEGER:0x" + hexInteger(20, 0x95) +
                  "\n",
              "020105"),
       1004, 25, -1, "-nPrivateKey(25),nLen(768) is not proper DH public key length."},
  };
  // A failing case must carry its text tail and leave code at -1. A passing case also checks the
  // engine key form for RSA, P-256 and ML-DSA.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified r = classify(c.spki, c.hash);
    EXPECT_EQ(r.step, c.step) << r.text;
    if (c.step != 0) {
      EXPECT_NE(r.text.find(c.textTail), std::string::npos) << r.text;
      EXPECT_EQ(r.code, -1) << "no code on failure";
      continue;
    }
    EXPECT_EQ(r.code, c.code);
    UtilPublicKeyInfo info;
    info.parsePubKeyInfo(bs(c.spki));
    const std::string bits = str(info.m_bstrSubjectPublicKey);
    // RSA keys are passed on as the BIT STRING content itself.
    if (c.name.rfind("rsa", 0) == 0) {
      EXPECT_EQ(toHex(r.key), toHex(bits)) << "RSAPublicKey re-encoded";
    }
    if (c.name.rfind("p256", 0) == 0) {
      // For P-256 the engine form is the BIT STRING content behind a fixed four-octet prefix.
      EXPECT_EQ(toHex(r.key), "30430241" + toHex(bits));
    }
    if (c.name == "mldsa65") {
      EXPECT_EQ(r.key, mldsa65.publicKey);
    }
  }
}

// Same 1024-bit key as kcdsa1024, but with hash 1004 the code is 6022 instead of 6032. The engine
// key adds a zero INTEGER between g and y.
TEST(UtilPublicKey, KcdsaKeyIsHandedOnAsPQGZeroY) {
  const Classified r = classify(kcdsaSpki(128), 1004);
  ASSERT_EQ(r.step, 0) << r.text;
  EXPECT_EQ(r.code, 6022);
  const std::string expected = derFromGenconf(
      "asn1=SEQUENCE:k\n[k]\np=INTEGER:0x" + hexInteger(128, 0xC1) + "\nq=INTEGER:0x" +
      hexInteger(20, 0x91) + "\ng=INTEGER:0x" + hexInteger(127, 0x31) +
      "\nz=INTEGER:0\ny=INTEGER:0x" + hexInteger(126, 0x21) + "\n");
  EXPECT_EQ(toHex(r.key), toHex(expected));
}

TEST(UtilPublicKey, RsaSignatureCodesByKeyHashAndPss) {
  // pss1 keeps the constructor's values. The cases treat them as hash 1004, so hash 1005 with pss1
  // fails as "differs from the hash (1005)".
  RsaPssParameters pss1, pss256, pss512, pssMd5;
  pss256.hashAlgorithm = pss256.maskGenHashAlgorithm = 1005;
  pss512.hashAlgorithm = pss512.maskGenHashAlgorithm = 1011;
  pssMd5.hashAlgorithm = pssMd5.maskGenHashAlgorithm = 1003;
  RsaPssParameters mgfOther = pss256;
  mgfOther.maskGenHashAlgorithm = 1004;
  RsaPssParameters trailer2 = pss1;
  trailer2.trailerField = 2;
  const struct {
    int key;
    int hash;
    const RsaPssParameters* pss;
    int step;
    int code;
    const char* textTail;
  } cases[] = {
      {4002, 1005, nullptr, 0, 6061, nullptr},
      {4002, 1004, &pss1, 0, 6111, nullptr},
      {4002, 0, &pss1, 0, 6111, nullptr},
      {4002, 1011, &pss512, 0, 6115, nullptr},
      {4002, 1011, nullptr, 0, 6065, nullptr},
      {4002, 1005, &pss256, 0, 6112, nullptr},
      {4003, 1004, nullptr, 0, 6006, nullptr},
      {4003, 1011, &pss512, 0, 6116, nullptr},
      {160001, 1004, &pss1, 0, 160005, nullptr},
      {160001, 1011, nullptr, 0, 160004, nullptr},
      {160011, 1005, &pss256, 0, 160016, nullptr},
      {160011, 0, nullptr, 0, 160012, nullptr},
      {4001, 1003, nullptr, 0, 6001, nullptr},
      {4001, 1004, nullptr, 0, 6004, nullptr},
      {4001, 1004, &pss1, 7, 0, "-nHashAlgo(7),The PSS only supported 1024 to 4096bit."},
      {4001, 1003, &pssMd5, 6, 0, "-nHashAlgo(6),The MD5 With RSA-PSS is not supported."},
      {4001, 1005, nullptr, 8, 0,
       "-nHashAlgo(8),The Hash algorithm (1005) does not suppoted for RSA signature."},
      {4002, 1006, nullptr, 9, 0,
       "-nHashAlgo(9),The Hash algorithm (1006) does not suppoted for RSA signature."},
      {4003, 1006, &pss1, 6, 0, "differs from the hash (1006)."},
      {4003, 1006, nullptr, 10, 0,
       "-nHashAlgo(10),The Hash algorithm (1006) does not suppoted for RSA2048 signature."},
      {160001, 1003, nullptr, 11, 0,
       "-nHashAlg(11),The Hash algorithm (1003) does not suppoted for RSA3072 signature."},
      {160011, 1006, nullptr, 11, 0,
       "-nHashAlg(11),The Hash algorithm (1006) does not suppoted for RSA4096 signature."},
      {4002, 1005, &mgfOther, 6, 0, "-nHashAlgo(6),The MGF1 hash (1004) differs from the hash."},
      {4002, 1004, &trailer2, 6, 0, "-nHashAlgo(6),The RSA-PSS trailer field (2) is not 1."},
      {4002, 1005, &pss1, 6, 0, "differs from the hash (1005)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.hash) + (c.pss ? " pss" : ""));
    UtilPublicKey util;
    // code starts at 0 and every failing case expects 0, so no failure writes a code.
    int code = 0;
    EXPECT_EQ(util.selectRsaSignatureCode(c.key, c.hash, c.pss, code), c.step);
    EXPECT_EQ(code, c.code);
    if (c.textTail) {
      EXPECT_TRUE(endsWith(str(util.m_bstrErrorText), c.textTail)) << str(util.m_bstrErrorText);
    }
  }
}

// Steps checked, in order: 1 for an empty signature, 2 for an SPKI that does not parse, and 5 when
// the key classification fails (it keeps the classifier's own text). Step 21 means the engine
// refused, and step 6 means PSS parameters were given with a non-RSA key.
TEST(UtilPublicKey, VerifySignatureStopsAtTheFirstFailingStep) {
  const std::string p256 = spkiOfCertificate("engine/p256.der");
  const std::string ed25519 = spkiOf("oid=OID:1.3.101.112\n", std::string(64, 'b'));
  const struct {
    std::string spki;
    std::string signature;
    int hash;
    int step;
    const char* textTail;
  } cases[] = {
      {"junk", "", 1004, 1,
       "UtilPublicKey::verifySignature-bsSignature(1),signature length error."},
      {"junk", "s", 1004, 2, nullptr},
      {ed25519, "s", 1004, 5,
       "-bsPublicKeyAlgorithm(42),bsPublicKeyAlgorithm(1 3 101 112) is unknwon algorithm."},
      {kcdsaSpki(64), "s", 1004, 21, "UtilPublicKey::verifySignature-sign.VerifyData(21),"},
      {p256, "s", 1011, 5, "The ECDSA algorithm only support SHA1 and SHA256 algorithm."},
  };
  for (const auto& c : cases) {
    UtilPublicKey util;
    EXPECT_EQ(util.verifySignature(bs(c.spki), bs("data"), bs(c.signature), c.hash), c.step);
    const std::string text = str(util.m_bstrErrorText);
    if (c.textTail) {
      EXPECT_NE(text.find(c.textTail), std::string::npos) << text;
    }
  }
  UtilPublicKey util;
  RsaPssParameters pss;
  // PSS parameters with a P-256 key are refused at step 6, before any signature work.
  EXPECT_EQ(util.verifySignature(bs(p256), bs("data"), bs("s"), 1004, &pss), 6);
  EXPECT_TRUE(endsWith(str(util.m_bstrErrorText), "RSA-PSS parameters need an RSA key."));
  // A 512-bit KCDSA key has no engine id.
  EXPECT_EQ(util.verifySignature(bs(kcdsaSpki(64)), bs("data"), bs("s"), 1004), 21);
  EXPECT_TRUE(endsWith(str(util.m_bstrErrorText),
                       "CryptoSignIF::VerifyData-The AlgID(6021) is not supported.(1)"))
      << str(util.m_bstrErrorText);
}

// One bit flipped; empty data gains an octet instead.
std::string flippedCopy(std::string bytes, size_t at) {
  // The flip index is taken modulo the size, so 17 also works on short inputs. Empty data becomes
  // one zero octet so that it still differs.
  if (bytes.empty()) return std::string(1, '\0');
  bytes[at % bytes.size()] ^= 0x01;
  return bytes;
}

// Expects `signature` to verify, and a copy with one bit flipped in the
// signature or in the data to fail with step 21.
void expectVerifiesAndFlippedFails(const std::string& spki, const std::string& data,
                                   const std::string& signature, int hash,
                                   const RsaPssParameters* pss) {
  // The untouched signature must give 0. Flipping a bit in the signature or in the data must give
  // engine step 21.
  UtilPublicKey util;
  EXPECT_EQ(util.verifySignature(bs(spki), bs(data), bs(signature), hash, pss), 0)
      << str(util.m_bstrErrorText);
  EXPECT_EQ(util.verifySignature(bs(spki), bs(data), bs(flippedCopy(signature, 17)), hash, pss),
            21);
  EXPECT_EQ(util.verifySignature(bs(spki), bs(flippedCopy(data, 5)), bs(signature), hash, pss), 21);
}

// Every RSA size from 1024 to 4096 bits, with each of three hashes, in both PKCS#1 v1.5 and PSS
// form. The PSS salt is 20, 32 or 48 octets.
TEST(UtilPublicKey, VerifiesOpenSslRsaSignaturesOfEveryCell) {
  const std::string data = readFile(fixture("engine/data.bin"));
  const struct {
    const char* name;
    int code;
    int salt;
  } hashes[] = {{"sha1", 1004, 20}, {"sha256", 1005, 32}, {"sha512", 1011, 48}};
  for (int bits : {1024, 2048, 3072, 4096}) {
    const std::string base = "engine/rsa" + std::to_string(bits);
    const std::string spki = spkiOfCertificate(base + ".der");
    for (const auto& h : hashes) {
      SCOPED_TRACE(std::to_string(bits) + " " + h.name);
      const std::string pkcs1 = readFile(fixture(base + "-" + h.name + ".sig"));
      const std::string pss = readFile(fixture(base + "-" + h.name + "-pss.sig"));
      RsaPssParameters params;
      params.hashAlgorithm = params.maskGenHashAlgorithm = h.code;
      params.saltLength = h.salt;
      expectVerifiesAndFlippedFails(spki, data, pkcs1, h.code, nullptr);
      expectVerifiesAndFlippedFails(spki, data, pss, h.code, &params);

      // Never the one scheme for the other, nor another salt length.
      UtilPublicKey util;
      // A PSS signature checked as PKCS#1, a PKCS#1 signature checked as PSS, and a salt one octet
      // too long must all fail at step 21.
      EXPECT_EQ(util.verifySignature(bs(spki), bs(data), bs(pss), h.code, nullptr), 21);
      EXPECT_EQ(util.verifySignature(bs(spki), bs(data), bs(pkcs1), h.code, &params), 21);
      RsaPssParameters otherSalt = params;
      otherSalt.saltLength = h.salt + 1;
      EXPECT_EQ(util.verifySignature(bs(spki), bs(data), bs(pss), h.code, &otherSalt), 21);
    }
  }
}

// MD5 signatures and a 512-bit RSA key pass classification but are refused inside the engine at
// step 21, each with its reason and engine algorithm id.
TEST(UtilPublicKey, RefusesMd5AndShortRsaKeysAsNotSupported) {
  const std::string data = readFile(fixture("engine/data.bin"));
  const struct {
    const char* cert;
    const char* signature;
    int hash;
    const char* reason;
  } cases[] = {
      {"engine/rsa1024.der", "engine/rsa1024-md5.sig", 1003,
       "-NORCRYPTO_VerifyData(1),MD5 signatures are not supported.,INPUT_INFO:nAlgId=[121201]"},
      {"engine/rsa512.der", "engine/rsa512-sha1.sig", 1004,
       "-NORCRYPTO_VerifyData(1),RSA keys under 1024 bits are not supported.,INPUT_INFO:"
       "nAlgId=[121400]"}};
  for (const auto& c : cases) {
    UtilPublicKey util;
    EXPECT_EQ(util.verifySignature(bs(spkiOfCertificate(c.cert)), bs(data),
                                   bs(readFile(fixture(c.signature))), c.hash),
              21);
    EXPECT_NE(str(util.m_bstrErrorText).find(c.reason), std::string::npos)
        << str(util.m_bstrErrorText);
  }
}

// Verifies the certificate's signature over its own TBS with the PSS parameters read from its
// signature algorithm. The signature comes from the signature BIT STRING.
TEST(UtilPublicKey, VerifiesARsaPssCertificateWithItsOwnParameters) {
  UtilCertParse cert;
  ASSERT_EQ(cert.parseCertificate(fixtureBs("engine/pss-cert.der")), 0);
  UtilAlgorithmChange change;
  RsaPssParameters params;
  ASSERT_EQ(change.parsePssParameters(cert.m_pCert->m_signatureAlgorithm.m_parameters, params), 0);
  int unusedBits = 0;
  const std::string signature = str(cert.m_pCert->m_signature.getBitString(unusedBits));
  const std::string spki = str(cert.getSubjectPublicKeyInfo());
  expectVerifiesAndFlippedFails(spki, str(cert.m_bstrTBS), signature, params.hashAlgorithm,
                                &params);
}

TEST(UtilPublicKey, VerifiesOpenSslP256Signatures) {
  const std::string data = readFile(fixture("engine/data.bin"));
  const std::string spki = spkiOfCertificate("engine/p256.der");
  expectVerifiesAndFlippedFails(spki, data, readFile(fixture("engine/p256-sha256.sig")), 1005,
                                nullptr);
  // The engine hashes ECDSA data with SHA-256 only: an ECDSA-with-SHA-1
  // signature gets code 6131 and fails.
  UtilPublicKey util;
  // Step 21 with engine step 12 and id 160041 in the text.
  EXPECT_EQ(
      util.verifySignature(bs(spki), bs(data), bs(readFile(fixture("engine/p256-sha1.sig"))), 1004),
      21);
  EXPECT_NE(str(util.m_bstrErrorText).find("NORCRYPTO_VerifyData(12),INPUT_INFO:nAlgId=[160041]"),
            std::string::npos)
      << str(util.m_bstrErrorText);
}

// Hand-made DER for keys built from parts.
std::string der(uint8_t tag, const std::string& content) {
  // A length under 0x80 takes one octet. Longer lengths take 0x80 | count followed by the
  // big-endian octets, so 300 is written 82 01 2C.
  std::string out(1, char(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out += char(n);
  } else {
    std::string octets;
    for (size_t v = n; v > 0; v >>= 8) octets.insert(octets.begin(), char(v & 0xFF));
    out += char(0x80 | octets.size());
    out += octets;
  }
  return out + content;
}

struct KcdsaCase {
  int engineId;
  // Engine form of the key.
  std::string key;  // SEQUENCE { p, q, g, 0, y }
  std::string message;
  std::string signature;
};

// Each line of cases.txt holds an id, a selector that is read and ignored, then the key, message
// and signature in hex. A message of "-" stands for empty data. getline discards the rest of the
// line. The loop stops at the first line that lacks a field.
std::vector<KcdsaCase> kcdsaCases() {
  std::ifstream in(fixture("kcdsa/cases.txt"));
  std::vector<KcdsaCase> cases;
  std::string id, selector, key, message, signature, rest;
  while (in >> id >> selector >> key >> message >> signature && std::getline(in, rest)) {
    cases.push_back({std::stoi(id), testsupport::fromHex(key),
                     message == "-" ? std::string() : testsupport::fromHex(message),
                     testsupport::fromHex(signature)});
  }
  return cases;
}

// The certificate form of an engine KCDSA key: OID, parameters p, q, g and
// the public value y as an INTEGER in the BIT STRING.
std::string kcdsaSpkiOfEngineKey(const std::string& engineKey) {
  // Takes components 0 to 2 (p, q, g) as the parameters and component 4 (y) as the BIT STRING
  // content after a zero unused-bits octet. Component 3, the zero, is dropped: this is the reverse
  // of the engine form checked at 686.
  X680SEQUENCE seq;
  EXPECT_EQ(seq.parseX680Object(bs(engineKey)), 0);
  auto part = [&](int i) { return str(seq.getComponent(i)); };
  const std::string oid = testsupport::derFromGenstr("OID:1.2.410.200004.1.21");
  const std::string params = der(0x30, part(0) + part(1) + part(2));
  return der(0x30, der(0x30, oid + params) + der(0x03, std::string(1, '\0') + part(4)));
}

TEST(UtilPublicKey, VerifiesKcdsaSignaturesOfTheIndependentSigner) {
  const std::vector<KcdsaCase> cases = kcdsaCases();
  // All 18 lines of cases.txt must be read, so a shortened file fails here.
  ASSERT_EQ(cases.size(), 18u);
  for (const KcdsaCase& c : cases) {
    SCOPED_TRACE(c.engineId);
    // Ids 150004 and 150005 use SHA-256, 150006 and 150007 use HAS-160, and the rest use SHA-1. An
    // odd id means a 2048-bit p.
    const bool sha256 = c.engineId == 150004 || c.engineId == 150005;
    const bool has160 = c.engineId == 150006 || c.engineId == 150007;
    const bool p2048 = c.engineId % 2 == 1;
    if (sha256) {
      // No certificate names SHA-256 KCDSA; the codes reach the engine directly.
      CryptoSignIF sign;
      const int code = p2048 ? 6072 : 6071;
      EXPECT_EQ(sign.VerifyData(code, bs(c.key), bs(c.message), bs(c.signature)), 0)
          << str(sign.m_bstrErrorText);
      // A message changed by one added octet is refused by the engine with 12.
      EXPECT_EQ(sign.VerifyData(code, bs(c.key), bs(c.message + "x"), bs(c.signature)), 12);
      continue;
    }
    const std::string spki = kcdsaSpkiOfEngineKey(c.key);
    expectVerifiesAndFlippedFails(spki, c.message, c.signature, has160 ? 1006 : 1004, nullptr);
    // The key-size code follows p: 6022/6032 for 1024 bits, 6023/6033 for 2048.
    EXPECT_EQ(classify(spki, has160 ? 1006 : 1004).code, (has160 ? 6032 : 6022) + (p2048 ? 1 : 0));
  }
}

// One valid vector per ML-DSA parameter set, under its OID. Hash 0 is passed, and the untouched
// signature must verify.
TEST(UtilPublicKey, VerifiesMldsaSignaturesAndRefusesFlippedOnes) {
  const struct {
    int set;
    const char* oid;
  } sets[] = {{44, "2.16.840.1.101.3.4.3.17"},
              {65, "2.16.840.1.101.3.4.3.18"},
              {87, "2.16.840.1.101.3.4.3.19"}};
  for (const auto& s : sets) {
    SCOPED_TRACE(s.set);
    const noble::Vector v = noble::validVector(s.set);
    const std::string spki = spkiOf(std::string("oid=OID:") + s.oid + "\n", toHex(v.publicKey));
    UtilPublicKey util;
    EXPECT_EQ(util.verifySignature(bs(spki), bs(v.message), bs(v.signature), 0), 0)
        << str(util.m_bstrErrorText);
    std::string flipped = v.signature;
    // Flips one bit in the middle octet of the signature, which must then fail at step 21.
    flipped[flipped.size() / 2] ^= 0x04;
    EXPECT_EQ(util.verifySignature(bs(spki), bs(v.message), bs(flipped), 0), 21);
    EXPECT_NE(str(util.m_bstrErrorText).find("CryptoSignIF::SignData-NORCRYPTO_SignData"),
              std::string::npos);
  }
}

}  // namespace
