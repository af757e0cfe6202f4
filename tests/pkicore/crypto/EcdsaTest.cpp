// ECDSA P-256 verification against keys and signatures that the openssl CLI
// made (scripts/make-ecdsa-fixtures.sh): both key forms verify, every altered
// digest, key, value or encoding fails.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "EccTestSupport.h"
#include "crypto/AsymmECDSA.h"
#include "crypto/NamedCurve.h"

using cryptotest::Bytes;

namespace {

// Loads a fixture file whole from the ecdsa folder under OVIDEX_FIXTURE_DIR. A missing file yields
// an empty vector, which the 91-byte size checks then report along with the hint to run the
// fixture script.
Bytes readFixture(const std::string& name) {
  std::ifstream f(std::string(OVIDEX_FIXTURE_DIR "/ecdsa/") + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// One-shot OpenSSL SHA-256; the 32-byte result is the digest that every verify call in these tests
// receives.
Bytes sha256(const Bytes& data) {
  Bytes d(32);
  SHA256(data.data(), data.size(), d.data());
  return d;
}

// The 69-byte form: 30 43 02 41 and the 65-byte point of the 91-byte form.
Bytes shortForm(const Bytes& spki) {
  // 0x43 = 67 covers the inner 02 41 header plus the 65 point bytes, and 0x41 = 65 is the point
  // itself, so 4 + 65 = 69 bytes. The point is the last 65 bytes of the SPKI, starting with its 04
  // format byte.
  Bytes key = {0x30, 0x43, 0x02, 0x41};
  key.insert(key.end(), spki.end() - 65, spki.end());
  return key;
}

// Returns AsymmECDSA::verify's code unchanged, where 0 means the signature verifies. Sizes are
// narrowed to int32_t, and the digest is passed without a length.
int verify(const Bytes& key, const Bytes& digest, const Bytes& sig) {
  return AsymmECDSA::verify(key.data(), int32_t(key.size()), digest.data(), sig.data(),
                            int32_t(sig.size()));
}

// Appends the parts in the order given, so concat({r, s}) is r's bytes followed by s's.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// DER INTEGER of a non-negative big-endian magnitude.
Bytes derInteger(Bytes magnitude) {
  while (magnitude.size() > 1 && magnitude[0] == 0) magnitude.erase(magnitude.begin());
  // An empty magnitude becomes the single byte 0, so derInteger({0}) gives 02 01 00.
  if (magnitude.empty()) magnitude.push_back(0);
  // A set top bit would read as negative, so a 0x00 sign byte is prepended. A 32-byte magnitude
  // starting at 0x80 or above becomes 02 21 00 followed by the 32 bytes.
  if (magnitude[0] & 0x80) magnitude.insert(magnitude.begin(), 0);
  return concat({{0x02, uint8_t(magnitude.size())}, magnitude});
}

// Writes a single length octet, so it only encodes content shorter than 128 bytes correctly. That
// limit is enough for the r and s bodies used here.
Bytes derSequence(const Bytes& content) {
  Bytes out = {0x30, uint8_t(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// The r and s INTEGER elements of a short-form DER signature.
struct SigParts {
  // Each field holds a complete INTEGER element, tag and length byte included, so the parts can be
  // reassembled in any order.
  Bytes r, s;
};

SigParts splitSignature(const Bytes& sig) {
  // Assumes the header 30 len 02 rlen, so sig[3] is r's content length and rLen includes r's two
  // header bytes. For example, a 33-byte r gives rLen 35, and s runs from offset 37 to the end.
  const size_t rLen = 2 + sig[3];
  return {Bytes(sig.begin() + 2, sig.begin() + 2 + rLen), Bytes(sig.begin() + 2 + rLen, sig.end())};
}

// Copies exactly v.length bytes of the named-curve constant, so n or p can be spliced into test
// encodings.
Bytes bytesOfValue(const NamedCurve::Value& v) { return Bytes(v.bytes, v.bytes + v.length); }

class EcdsaFixtures : public ::testing::Test {
 protected:
  // Key 1 signing message 2 is the baseline case. It must verify here so that each failure in the
  // fixture tests comes only from the alteration that test makes.
  void SetUp() override {
    key = readFixture("key1.spki.der");
    // 91 bytes is the uncompressed P-256 SPKI: a 26-byte header, then 04 at offset 26, X at
    // offsets 27..58 and Y at 59..90. The fixture tests index the key by these offsets.
    ASSERT_EQ(key.size(), 91u) << "run scripts/make-ecdsa-fixtures.sh";
    digest = sha256(readFixture("msg2.bin"));
    sig = readFixture("sig1-2.der");
    ASSERT_EQ(verify(key, digest, sig), 0);
  }
  Bytes key, digest, sig;
};

}  // namespace

TEST(Ecdsa, OpenSslSignaturesVerifyInBothKeyForms) {
  // Covers three keys times four messages; the signature for key k over message m is stored in
  // sigk-m.der.
  for (int k = 1; k <= 3; ++k) {
    const Bytes spki = readFixture("key" + std::to_string(k) + ".spki.der");
    ASSERT_EQ(spki.size(), 91u) << "run scripts/make-ecdsa-fixtures.sh";
    for (int m = 1; m <= 4; ++m) {
      SCOPED_TRACE("key " + std::to_string(k) + ", message " + std::to_string(m));
      const Bytes digest = sha256(readFixture("msg" + std::to_string(m) + ".bin"));
      const Bytes sig = readFixture("sig" + std::to_string(k) + "-" + std::to_string(m) + ".der");
      EXPECT_EQ(verify(spki, digest, sig), 0);
      EXPECT_EQ(verify(shortForm(spki), digest, sig), 0);
      // Any digest bit flipped, or another key, fails.
      for (int bit : {0, 7, 100, 255}) {
        Bytes altered = digest;
        // Bit 0 is the top bit of byte 0, and bit 255 is mask 0x01 of byte 31.
        altered[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
        EXPECT_EQ(verify(spki, altered, sig), AsymmECDSA::kInvalidSignature) << "bit " << bit;
      }
      // k % 3 + 1 maps 1→2, 2→3 and 3→1, so the other key is never the signing key.
      const Bytes other = readFixture("key" + std::to_string(k % 3 + 1) + ".spki.der");
      EXPECT_EQ(verify(other, digest, sig), AsymmECDSA::kInvalidSignature);
    }
  }
}

TEST_F(EcdsaFixtures, KeysThatCannotBeReadGive513) {
  EccGroup group;
  // The group is needed only by decodePublicKey, which reports the reader's own specific error
  // codes.
  ASSERT_EQ(group.load(NamedCurve::secp256r1()), 0);
  const Bytes compressed = readFixture("key1.compressed.der");
  Bytes format02 = key;
  // Offset 26 is the point-format byte, 04 for uncompressed.
  format02[26] = 0x02;
  Bytes badHeader = key;
  badHeader[10] ^= 0x01;  // another algorithm identifier
  Bytes badShortHeader = shortForm(key);
  badShortHeader[0] = 0x31;
  Bytes offCurve = key;
  offCurve[90] ^= 0x01;
  Bytes xTooLarge = key;  // X = p: a coordinate not below p
  const Bytes p = bytesOfValue(NamedCurve::secp256r1().p);
  // Overwrites X at offsets 27..58 with the 32 bytes of p. Out-of-range coordinates are expected
  // to share the not-on-curve code.
  std::copy(p.begin(), p.end(), xTooLarge.begin() + 27);
  const struct {
    const char* name;
    Bytes key;
    int readerCode;
  } cases[] = {
      {"compressed point (59 bytes)", compressed, AsymmECDSA::kBadKeyLength},
      {"bare 65-byte point", Bytes(key.end() - 65, key.end()), AsymmECDSA::kBadKeyLength},
      {"point format 02", format02, AsymmECDSA::kNotUncompressed},
      {"compressed 03 in the short form",
       [&] {
         Bytes k = shortForm(key);
         // In the 69-byte form the point-format byte sits at offset 4, after 30 43 02 41.
         k[4] = 0x03;
         return k;
       }(),
       AsymmECDSA::kNotUncompressed},
      {"not a P-256 key header", badHeader, AsymmECDSA::kBadKeyHeader},
      {"short form with another header", badShortHeader, AsymmECDSA::kBadKeyHeader},
      {"point not on the curve", offCurve, AsymmECDSA::kPointNotOnCurve},
      {"x equal to p", xTooLarge, AsymmECDSA::kPointNotOnCurve},
  };
  for (const auto& c : cases) {
    // A fresh point for each case, so no earlier decode can leave state behind.
    EccPoint Q;
    EXPECT_EQ(AsymmECDSA::decodePublicKey(group, Q, c.key.data(), int32_t(c.key.size())),
              c.readerCode)
        << c.name;
    // verify hides the reader's distinct codes: every undecodable key gives kKeyNotDecodable.
    EXPECT_EQ(verify(c.key, digest, sig), AsymmECDSA::kKeyNotDecodable) << c.name;
  }
  // A null key pointer is rejected even though it comes with a plausible length of 91.
  EXPECT_EQ(AsymmECDSA::verify(nullptr, 91, digest.data(), sig.data(), int32_t(sig.size())),
            AsymmECDSA::kKeyNotDecodable);
}

TEST_F(EcdsaFixtures, ValuesOutsideOneToNMinusOneFail) {
  const SigParts parts = splitSignature(sig);
  const Bytes n = bytesOfValue(NamedCurve::secp256r1().n);
  // Because n has its top bit set, order encodes with a leading 0x00 sign byte; zero encodes as 02
  // 01 00. Both are well-formed DER, so rejecting them is a range check, not an encoding check.
  const Bytes zero = derInteger({0}), order = derInteger(n);
  for (const Bytes& bad :
       {derSequence(concat({zero, parts.s})), derSequence(concat({order, parts.s})),
        derSequence(concat({parts.r, zero})), derSequence(concat({parts.r, order}))}) {
    EXPECT_EQ(verify(key, digest, bad), AsymmECDSA::kInvalidSignature) << cryptotest::toHex(bad);
  }
  // s and n - s are not interchangeable with r kept; r and s swapped fail.
  EXPECT_EQ(verify(key, digest, derSequence(concat({parts.s, parts.r}))),
            AsymmECDSA::kInvalidSignature);
  EcdsaSignature decoded;
  // Decoding must succeed first, so that the only fault left for verifyDigest is its two null
  // arguments.
  ASSERT_EQ(AsymmECDSA::decodeSignature(sig.data(), sig.size(), decoded), 0);
  EXPECT_EQ(AsymmECDSA::verifyDigest(nullptr, nullptr, digest.data(), &decoded),
            AsymmECDSA::kMissingArgument);
}

// One signature, one accepted encoding.
TEST_F(EcdsaFixtures, SignatureEncodingsOtherThanStrictDerFail) {
  const SigParts parts = splitSignature(sig);
  const Bytes body = concat({parts.r, parts.s});
  // Adds one to the length and inserts a 0x00 ahead of the content; the result is non-minimal
  // whether or not r already had a sign byte.
  auto withLeadingZero = [](const Bytes& integer) {
    Bytes out = {0x02, uint8_t(integer[1] + 1), 0x00};
    out.insert(out.end(), integer.begin() + 2, integer.end());
    return out;
  };
  // Rewrites the length as 81 len, a long form that DER forbids for lengths under 128.
  auto longLength = [](const Bytes& integer) {
    Bytes out = {0x02, 0x81, integer[1]};
    out.insert(out.end(), integer.begin() + 2, integer.end());
    return out;
  };
  // Copies the signature and swaps only the outer tag byte, leaving length and body unchanged.
  auto withTag = [&](uint8_t tag) {
    Bytes out = derSequence(body);
    out[0] = tag;
    return out;
  };
  // r with its sign byte taken away reads as negative (only when r has one).
  Bytes rContent(parts.r.begin() + 2, parts.r.end());
  ASSERT_FALSE(rContent.empty());
  // If r carries a sign byte, the byte after it has its top bit set, so dropping the sign byte
  // makes r negative. Otherwise setting the top bit does the same.
  if (rContent.size() > 1 && rContent.front() == 0x00) {
    rContent.erase(rContent.begin());
  } else {
    rContent.front() |= 0x80;
  }
  // Rebuilds the header because dropping a sign byte shortens r's content by one.
  const Bytes negativeR = concat({{0x02, uint8_t(rContent.size())}, rContent});
  // The r and s body is well under 128 bytes, so the 0x81 long form here is non-minimal.
  Bytes outerLong = {0x30, 0x81, uint8_t(body.size())};
  outerLong.insert(outerLong.end(), body.begin(), body.end());
  // 0x3F is constructed, universal, with the high-tag marker; 0x10 then gives tag 16. DER requires
  // the one-byte form for tags below 31.
  Bytes highTag = {0x3F, 0x10, uint8_t(body.size())};
  highTag.insert(highTag.end(), body.begin(), body.end());
  // Indefinite length 0x80 followed by end-of-contents octets 00 00, which DER never allows.
  Bytes indefinite = {0x30, 0x80};
  indefinite.insert(indefinite.end(), body.begin(), body.end());
  indefinite.insert(indefinite.end(), {0x00, 0x00});

  const struct {
    const char* name;
    Bytes sig;
    int code;
  } cases[] = {
      {"trailing byte after the SEQUENCE", concat({sig, {0x00}}), AsymmECDSA::kBadEncoding},
      {"element after s", derSequence(concat({body, derInteger({1})})), AsymmECDSA::kBadEncoding},
      {"r with a superfluous leading zero",
       derSequence(concat({withLeadingZero(parts.r), parts.s})), AsymmECDSA::kBadEncoding},
      {"s in long-form length", derSequence(concat({parts.r, longLength(parts.s)})),
       AsymmECDSA::kBadEncoding},
      {"SEQUENCE in long-form length", outerLong, AsymmECDSA::kBadEncoding},
      {"negative r", derSequence(concat({negativeR, parts.s})), AsymmECDSA::kBadEncoding},
      {"empty INTEGER", derSequence(concat({{0x02, 0x00}, parts.s})), AsymmECDSA::kBadEncoding},
      {"SET", withTag(0x31), AsymmECDSA::kWrongTag},
      {"primitive tag 16", withTag(0x10), AsymmECDSA::kWrongForm},
      {"context-specific", withTag(0xA0), AsymmECDSA::kNotUniversal},
      {"high-tag form of 16", highTag, AsymmECDSA::kBadEncoding},
      {"indefinite length", indefinite, AsymmECDSA::kBadEncoding},
      {"nine length octets", {0x30, 0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0}, AsymmECDSA::kBadEncoding},
      {"empty SEQUENCE", {0x30, 0x00}, AsymmECDSA::kBadEncoding},
      {"length past the end", Bytes(sig.begin(), sig.end() - 1), AsymmECDSA::kBadEncoding},
      {"OCTET STRING for r", derSequence(concat({{0x04, 0x01, 0x01}, parts.s})),
       AsymmECDSA::kWrongTag},
      {"nothing", {}, AsymmECDSA::kBadEncoding},
  };
  // The hex dump in each message shows exactly which bytes the failing case produced.
  for (const auto& c : cases) {
    EXPECT_EQ(verify(key, digest, c.sig), c.code) << c.name << ": " << cryptotest::toHex(c.sig);
  }
}

// tag is the decoded tag number, and total is header plus content length; both are checked only
// for inputs that parse.
TEST(Ecdsa, DerTlvHeaders) {
  const struct {
    Bytes input;
    int code;
    int32_t tag;
    uint64_t total;
  } cases[] = {
      {{0x02, 0x01, 0x05}, 0, 2, 3},
      {{0x1F, 0x1F, 0x00}, 0, 31, 3},
      {{0x1F, 0x81, 0x00, 0x00}, 0, 128, 4},
      {{0x1F, 0x80, 0x1F, 0x00}, AsymmECDSA::kBadEncoding, 0, 0},  // leading zero group
      {{0x1F, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}, 0, 0x10204081, 7},
      {{0x1F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}, AsymmECDSA::kBadEncoding, 0, 0},
      {{0x1F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, AsymmECDSA::kBadEncoding, 0, 0},  // above 2^31
      {{0x1F}, AsymmECDSA::kBadEncoding, 0, 0},
      {{0x04}, AsymmECDSA::kBadEncoding, 0, 0},
      {{0x04, 0xFF}, AsymmECDSA::kBadEncoding, 0, 0},
      {{0x04, 0x82, 0x00, 0x80}, AsymmECDSA::kBadEncoding, 0, 0},  // leading zero length octet
      {{0x04, 0x02, 0x00}, AsymmECDSA::kBadEncoding, 0, 0},
  };
  // {0x1F, 0x81, 0x81, 0x81, 0x81, 0x01} decodes base-128 groups 1,1,1,1,1 to 2^28 + 2^21 + 2^14 +
  // 2^7 + 1 = 0x10204081. Adding a sixth group is rejected.
  for (const auto& c : cases) {
    DerTlv tlv{};
    EXPECT_EQ(derParseTlv(c.input.data(), c.input.size(), tlv), c.code)
        << cryptotest::toHex(c.input);
    if (c.code == 0) {
      EXPECT_EQ(tlv.tagNumber, c.tag);
      EXPECT_EQ(tlv.totalLength, c.total);
    }
  }
  // A 128-byte content is the smallest that needs long form (81 80), so this header is minimal and
  // must be accepted.
  Bytes long128 = {0x04, 0x81, 0x80};
  long128.resize(3 + 128);
  DerTlv tlv{};
  ASSERT_EQ(derParseTlv(long128.data(), long128.size(), tlv), 0);
  EXPECT_EQ(tlv.contentLength, 128u);
}
