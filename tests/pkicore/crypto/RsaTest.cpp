// RSA verification against signatures made by the openssl CLI, raw blocks
// signed without padding, and a table of RSAPublicKey encodings.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "crypto/AsymmRSA.h"
#include "crypto/AsymmRSA2.h"
#include "support/OpenSslCli.h"

namespace {

using cryptotest::Bytes;
using testsupport::runCommand;
using testsupport::TempFile;

std::string keyPath(int bits) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/rsa/rsa-" + std::to_string(bits) + ".key";
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The fixture holds the DER public key. EXPECT rather than ASSERT, because this helper returns a
// value; on failure the key stays zeroed.
AsymmRSA::Key keyOf(int bits) {
  const Bytes der = bytesOf(testsupport::readFile(std::string(OVIDEX_FIXTURE_DIR) + "/rsa/rsa-" +
                                                  std::to_string(bits) + ".der"));
  AsymmRSA::Key key{};
  EXPECT_EQ(AsymmRSA::decodePublicKey(&key, der.data(), der.size()), 1) << bits;
  return key;
}

Bytes digestOf(const char* name, const Bytes& msg) {
  // Sized for any digest, then cut to the length EVP_Digest reports, 32 for sha256.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(msg.data(), msg.size(), out.data(), &length, EVP_get_digestbyname(name), nullptr);
  out.resize(length);
  return out;
}

// s = block^d mod n: the block signed with no padding at all (the private
// key operation without padding, which pkeyutl offers as decryption).
Bytes rawSign(int bits, const Bytes& block) {
  // pkeyutl reads the block from a file; with padding none the input must be exactly the modulus
  // length, which the cases check against k.
  TempFile in(textOf(block));
  return bytesOf(runCommand("openssl pkeyutl -decrypt -inkey " + keyPath(bits) +
                            " -pkeyopt rsa_padding_mode:none -in " + in.path()));
}

// The block inside a signature, recovered with no padding check.
Bytes rawRecover(int bits, const Bytes& signature) {
  TempFile in(textOf(signature));
  return bytesOf(runCommand("openssl pkeyutl -verifyrecover -inkey " + keyPath(bits) +
                            " -pkeyopt rsa_padding_mode:none -in " + in.path()));
}

const Bytes kMessage = cryptotest::bytesOf("Ovidex signs this message.");

struct Hash {
  const char* name;
  int selector;
  size_t size;
};
const Hash kHashes[] = {{"sha1", AsymmRSA::kSHA1, 20},
                        {"sha256", AsymmRSA::kSHA256, 32},
                        {"sha512", AsymmRSA::kSHA512, 64}};

// Every key size and hash, PKCS #1 v1.5 and PSS with salts of 20, 32 and 64
// octets; each also with one signature bit flipped and, for PSS, the salt
// length the signer did not use.
TEST(RsaVerify, OpenSslSignaturesVerifyAndFlippedOnesFail) {
  TempFile msg(textOf(kMessage));
  for (int bits : {1024, 2048, 3072, 4096}) {
    // Decoded from the DER fixture, while openssl signs with the matching private key file.
    const AsymmRSA::Key key = keyOf(bits);
    for (const Hash& hash : kHashes) {
      const Bytes digest = digestOf(hash.name, kMessage);
      SCOPED_TRACE(std::to_string(bits) + " " + hash.name);
      const std::string sign =
          std::string("openssl dgst -") + hash.name + " -sign " + keyPath(bits) + " ";
      // dgst -sign with no padding options produces PKCS #1 v1.5.
      Bytes sig = bytesOf(runCommand(sign + msg.path()));
      AsymmRSA rsa;
      EXPECT_EQ(
          rsa.verifyPKCS1(key, hash.selector, digest.data(), digest.size(), sig.data(), sig.size()),
          1);
      // One bit changed a third of the way in must turn 1 into -1.
      sig[sig.size() / 3] ^= 0x04;
      EXPECT_EQ(
          rsa.verifyPKCS1(key, hash.selector, digest.data(), digest.size(), sig.data(), sig.size()),
          -1);

      for (size_t salt : {20, 32, 64}) {
        // Skips salts that do not fit: 1024 bits is 128 octets, and sha512 with a 64-octet salt
        // needs 64 + 64 + 2 = 130.
        if (size_t(bits / 8) < hash.size + salt + 2) continue;
        SCOPED_TRACE("pss salt " + std::to_string(salt));
        const std::string pss =
            " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" + std::to_string(salt) +
            " -sigopt rsa_mgf1_md:" + hash.name + " ";
        sig = bytesOf(runCommand(sign + pss + msg.path()));
        AsymmRSA2 rsa2;
        EXPECT_EQ(rsa2.verifyPSS(key, hash.selector, digest.data(), digest.size(), salt, sig.data(),
                                 sig.size()),
                  1);
        // The wrong salt length gets -5, the same code as a changed bit, not the -1 that length
        // checks give.
        EXPECT_EQ(rsa2.verifyPSS(key, hash.selector, digest.data(), digest.size(), salt + 1,
                                 sig.data(), sig.size()),
                  -5);
        sig[sig.size() / 2] ^= 0x01;
        EXPECT_EQ(rsa2.verifyPSS(key, hash.selector, digest.data(), digest.size(), salt, sig.data(),
                                 sig.size()),
                  -5);
      }
    }
  }
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSha256Prefix = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                             0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// 00 01, `ff` octets FF, 00, payload.
Bytes block(size_t ff, const Bytes& payload) {
  return concat({{0x00, 0x01}, Bytes(ff, 0xFF), {0x00}, payload});
}

// Adds b into a from the last octet with carry; b must be at least as long as a, and a carry out
// of the first octet is dropped.
Bytes bigEndianSum(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  unsigned carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    carry += unsigned(a[i]) + b[i];
    out[i] = uint8_t(carry);
    carry >>= 8;
  }
  return out;
}

Bytes modulusOctets(const AsymmRSA::Key& key, size_t k) {
  Bytes n(k);
  bnToOctets(key.n, n.data(), k);
  return n;
}

// Raw blocks signed with no padding, each through the verifier that must
// judge it. publicDecrypt's length is the payload length or -1.
TEST(RsaVerify, RawBlocks) {
  const Bytes digest = digestOf("sha256", kMessage);
  // t is the 19-octet prefix followed by the 32-octet digest, 51 octets, the content a standard
  // SHA-256 block carries.
  const Bytes t = concat({kSha256Prefix, digest});

  // A 512-bit key leaves a short block: the payload fits publicDecrypt's buffer.
  {
    const AsymmRSA::Key key = keyOf(512);
    // 64 - 3 - 8 = 53 octets with eight FF octets, and 54 with seven, so each block is exactly 64
    // octets and only the count of FF octets differs.
    const Bytes payload8(64 - 3 - 8, 0x5A), payload7(64 - 3 - 7, 0x5A);
    uint8_t out[AsymmRSA::kMaxPayload];
    AsymmRSA rsa;
    Bytes sig = rawSign(512, block(8, payload8));
    EXPECT_EQ(rsa.publicDecrypt(key, out, sig.data(), sig.size()), int(payload8.size()));
    sig = rawSign(512, block(7, payload7));
    // Seven padding octets are refused where eight were accepted.
    EXPECT_EQ(rsa.publicDecrypt(key, out, sig.data(), sig.size()), -1);
    sig = rawSign(512, concat({{0x00, 0x01}, Bytes(62, 0xFF)}));  // no separator
    EXPECT_EQ(rsa.publicDecrypt(key, out, sig.data(), sig.size()), -1);
    sig = rawSign(512, concat({{0x00, 0x01}, Bytes(61, 0xFF), {0x00}}));  // empty payload
    // A separator right before the end gives a payload of length 0, not -1.
    EXPECT_EQ(rsa.publicDecrypt(key, out, sig.data(), sig.size()), 0);
  }

  const int bits = 2048;
  const size_t k = 256;
  const AsymmRSA::Key key = keyOf(bits);
  struct Case {
    const char* name;
    Bytes block;
    int expected;
  };
  // Every block is k = 256 octets. The standard one has 256 - 3 - 51 = 202 FF octets.
  const Case cases[] = {
      {"the standard block", block(k - 3 - t.size(), t), 1},
      {"bare digest", block(k - 3 - digest.size(), digest), -1},
      {"DigestInfo plus an octet", block(k - 4 - t.size(), concat({t, {0x00}})), -1},
      {"block type 2", concat({{0x00, 0x02}, Bytes(k - 3 - t.size(), 0xFF), {0x00}, t}), -1},
      {"padding octet not FF",
       [&] {
         Bytes b = block(k - 3 - t.size(), t);
         // Octet 40 lies inside the FF run, which spans 2 to 203.
         b[40] = 0xFE;
         return b;
       }(),
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.block.size(), k);
    const Bytes sig = rawSign(bits, c.block);
    AsymmRSA rsa;
    EXPECT_EQ(rsa.verifyPKCS1(key, AsymmRSA::kSHA256, digest.data(), digest.size(), sig.data(),
                              sig.size()),
              c.expected);
  }

  // One octet short: the standard signature without its first octet.
  const Bytes good = rawSign(bits, block(k - 3 - t.size(), t));
  AsymmRSA rsa;
  // 255 octets instead of 256 must be refused on length, though the value is the same.
  EXPECT_EQ(rsa.verifyPKCS1(key, AsymmRSA::kSHA256, digest.data(), digest.size(), good.data() + 1,
                            good.size() - 1),
            -1);

  // s + n: the same residue, refused. 1020 bits keep s + n within k octets.
  {
    // n < 2^1020 and s < n, so s + n < 2^1021 still fits 128 octets without a carry out; the
    // verifier must refuse a value at or above n even though it is the same residue.
    const AsymmRSA::Key small = keyOf(1020);
    const Bytes sig = rawSign(1020, block(128 - 3 - t.size(), t));
    EXPECT_EQ(rsa.verifyPKCS1(small, AsymmRSA::kSHA256, digest.data(), digest.size(), sig.data(),
                              sig.size()),
              1);
    const Bytes plusN = bigEndianSum(sig, modulusOctets(small, 128));
    EXPECT_EQ(rsa.verifyPKCS1(small, AsymmRSA::kSHA256, digest.data(), digest.size(), plusN.data(),
                              plusN.size()),
              -1);
  }

  // PSS trailer 0xCC: a valid PSS block with its last octet changed, signed raw.
  TempFile msg(textOf(kMessage));
  const Bytes pss =
      bytesOf(runCommand("openssl dgst -sha256 -sign " + keyPath(bits) +
                         " -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 " + msg.path()));
  // Recovers the encoded PSS block with no padding check, so its trailer can be changed and the
  // block signed again raw.
  Bytes em = rawRecover(bits, pss);
  // A valid PSS block ends in BC.
  ASSERT_EQ(em.back(), 0xBC);
  em.back() = 0xCC;
  const Bytes trailerCc = rawSign(bits, em);
  AsymmRSA2 rsa2;
  EXPECT_EQ(rsa2.verifyPSS(key, AsymmRSA::kSHA256, digest.data(), 32, 32, pss.data(), pss.size()),
            1);
  EXPECT_EQ(rsa2.verifyPSS(key, AsymmRSA::kSHA256, digest.data(), 32, 32, trailerCc.data(),
                           trailerCc.size()),
            -5);
  // One octet short is a length refusal, -1, where the changed trailer was a content refusal, -5.
  EXPECT_EQ(
      rsa2.verifyPSS(key, AsymmRSA::kSHA256, digest.data(), 32, 32, pss.data() + 1, pss.size() - 1),
      -1);
  // emLen 64 < hLen + sLen + 2 with SHA-512 and a 64-octet salt on 512 bits.
  const AsymmRSA::Key tiny = keyOf(512);
  const Bytes sixtyFour(64, 0x01), digest512 = digestOf("sha512", kMessage);
  // A 512-bit key gives emLen 64, under 64 + 64 + 2 = 130, so the call is refused as -1 before the
  // 64 filler octets are looked at.
  EXPECT_EQ(rsa2.verifyPSS(tiny, AsymmRSA::kSHA512, digest512.data(), 64, 64, sixtyFour.data(),
                           sixtyFour.size()),
            -1);
}

Bytes hex(const std::string& text) { return bytesOf(testsupport::fromHex(text)); }

// DER with a two-octet long-form length.
Bytes withLongLength(uint8_t tag, const Bytes& content) {
  // Always uses the two-octet form 82 hi lo, even for short contents, so that contents above 255
  // octets can be built.
  return concat({{tag, 0x82, uint8_t(content.size() >> 8), uint8_t(content.size())}, content});
}
Bytes integerOf(const Bytes& content) { return withLongLength(0x02, content); }
Bytes sequenceOf(const Bytes& content) { return withLongLength(0x30, content); }

// RSAPublicKey encodings: what the reader takes and what it refuses.
TEST(RsaVerify, PublicKeyReader) {
  // An n of 0x01 followed by 512 octets is 4097 bits long.
  const Bytes longN =
      sequenceOf(concat({integerOf(concat({{0x01}, Bytes(512, 0x01)})), {2, 1, 3}}));
  // 1201 octets, one more than the 1200 the case name gives as the INTEGER limit.
  const Bytes overCapacity = sequenceOf(concat({integerOf(Bytes(1201, 0x01)), {2, 1, 3}}));

  struct Case {
    const char* name;
    Bytes der;
    int expected;
    uint32_t n;  // expected n when read
  };
  // For accepted cases, n is a one-word value: the negative case's octet 81 reads as -127 and the
  // reader keeps 127.
  const Case cases[] = {
      {"leading zero on n", hex("300702020 0c5020103"), 1, 0xC5},
      {"negative n is its magnitude", hex("3006020181020103"), 1, 127},
      {"trailing octets ignored", hex("300702020 0c50201030000"), 1, 0xC5},
      {"context tag [2] read as INTEGER", hex("300782020 0c5020103"), 1, 0xC5},
      {"indefinite length", hex("3080020200c50201030000"), 1, 0xC5},
      {"third INTEGER", hex("300a020200c5020103020105"), -1, 0},
      {"n alone", hex("3004020200c5"), -1, 0},
      {"SEQUENCE longer than the input", hex("3009020200c5020103"), -1, 0},
      {"INTEGER longer than the input", hex("3007020200c5020503"), -1, 0},
      {"five length octets", hex("30850000000007020200c5020103"), -1, 0},
      {"empty INTEGER", hex("300502000201 03"), -1, 0},
      {"e = 1", hex("3007020200c5020101"), -1, 0},
      {"e even", hex("3007020200c5020104"), -1, 0},
      {"n even", hex("3007020200c4020103"), -1, 0},
      {"n zero", hex("3006020100020103"), -1, 0},
      {"n above 4096 bits", longN, -1, 0},
      {"INTEGER above 1200 octets", overCapacity, -1, 0},
      {"not a SEQUENCE", hex("3107020200c5020103"), -1, 0},
      {"one octet", hex("30"), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsymmRSA::Key key{};
    EXPECT_EQ(AsymmRSA::decodePublicKey(&key, c.der.data(), c.der.size()), c.expected);
    if (c.expected == 1) {
      // Each accepted n fits one word, so top is 1 and words[0] holds it.
      EXPECT_EQ(key.n.top, 1);
      EXPECT_EQ(key.n.words[0], c.n);
    }
  }
  // A null key pointer is refused even for input the reader otherwise accepts.
  EXPECT_EQ(AsymmRSA::decodePublicKey(nullptr, cases[0].der.data(), cases[0].der.size()), -1);
}

}  // namespace
