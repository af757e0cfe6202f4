// KCDSA verification: the standard's published vectors, the independent
// signer's signatures for every engine identifier (scripts/kcdsa_sign.py,
// run by the fixture step), and a table of altered signatures and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "crypto/AsymmKCDSA.h"
#include "support/OpenSslCli.h"

namespace {

using cryptotest::Bytes;
using Key = AsymmKCDSA::Key;

// Keeps only hexadecimal digits before decoding, so the spaced groups of the published vectors
// decode whole: "d7b9afc1 04f4" becomes "d7b9afc104f4", six octets.
Bytes hex(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) compact += c;
  }
  const std::string raw = testsupport::fromHex(compact);
  return Bytes(raw.begin(), raw.end());
}

// Starts from a zeroed FixedBigNum and fills it through bnFromOctets; both the key slots and r and
// s of the published vectors go through here.
FixedBigNum number(const Bytes& octets) {
  FixedBigNum n{};
  bnFromOctets(n, octets.data(), octets.size());
  return n;
}

// Builds one tag-length-value item, choosing the shortest length form: 5 octets gives tag 05, 200
// gives tag 81 C8, and 300 gives tag 82 01 2C.
Bytes der(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(uint8_t(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, uint8_t(n)});
  } else {
    out.insert(out.end(), {0x82, uint8_t(n >> 8), uint8_t(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// INTEGER of a non-negative magnitude, minimal.
Bytes integerOf(Bytes magnitude) {
  while (magnitude.size() > 1 && magnitude[0] == 0) magnitude.erase(magnitude.begin());
  // An all-zero magnitude is stripped down to one octet above; an empty input gets one zero octet
  // here, so zero always encodes as 02 01 00.
  if (magnitude.empty()) magnitude.push_back(0);
  // A set top bit would read as a negative INTEGER, so one zero octet goes in front: magnitude 85
  // becomes 02 02 00 85.
  if (magnitude[0] & 0x80) magnitude.insert(magnitude.begin(), 0);
  return der(0x02, magnitude);
}

// SEQUENCE of a BIT STRING (unused-bit count 0, then r) and s. The caller passes s already encoded
// so that altered cases can hand in non-minimal INTEGERs.
Bytes signatureOf(const Bytes& r, const Bytes& sInteger) {
  return der(0x30, concat({der(0x03, concat({{0x00}, r})), sInteger}));
}

// Decodes and verifies as the verify entry does: true when valid.
bool verifies(const Bytes& keyDer, int selector, const Bytes& message, const Bytes& signature) {
  Key key{};
  // A refusal by either reader also yields false, so the altered cases below do not care which
  // stage rejects them.
  if (AsymmKCDSA::decodePublicKey(&key, keyDer.data(), keyDer.size()) != 1) return false;
  FixedBigNum r{}, s{};
  // The selector's digest length lets the reader check r's length. With 0 an empty r is accepted
  // and with 20 it is refused, as KeyAndSignatureReaders shows.
  if (AsymmKCDSA::decodeSignature(r, s, signature.data(), signature.size(),
                                  AsymmKCDSA::digestLength(selector)) != 1) {
    return false;
  }
  AsymmKCDSA kcdsa;
  // 32 octets holds the longest digest used here (SHA-256); the published HAS-160 vector's H has
  // 20.
  uint8_t h[32];
  const int hLength = kcdsa.hashMessage(key, selector, message.data(), message.size(), h);
  // A non-positive hash length counts as failure before verify runs; only a verify result of 1 is
  // acceptance.
  return hLength > 0 && kcdsa.verify(key, selector, h, size_t(hLength), r, s) == 1;
}

// Published test vectors of the standard (KISA, KCDSA test vectors report,
// KISA-WP-2011-0022): p, q, g, y, the message, H, R and S.
struct PublishedVector {
  // Shown in SCOPED_TRACE so a failure names its vector.
  const char* name;
  // Passed to hashMessage and verify to pick the hash.
  int selector;
  // Spaced hex text, read through hex(); h is the expected hash of the fixed message and r, s the
  // signature.
  const char *p, *q, *g, *y, *h, *r, *s;
};

const PublishedVector kPublished[] = {
    {"1024-bit p, HAS-160", AsymmKCDSA::kHAS160,
     "d7b9afc1 04f4d53f 737db88d 6bf77e12 cd7ec3d7 1cbe3cb7 4cd224bf f348154a fba6bfed 797044df "
     "c655dcc2 0c952c0e c43a97e1 ad67e687 d10729ca f622845d 162afca8 f0248cc4 12b3596c 4c5d3384 "
     "f7e25ee6 44ba87bb 09b164fb 465477b8 7fdba5ea a400ffa0 925714ae 19464ffa cead3a97 50d12194 "
     "8ab2d8d6 5c82379f",
     "c3ddd371 7bf05b8f 8dd725c1 62f0b943 2c6f77fb",
     "50e414c7 a56892d1 ad633e42 d5cd8346 f2c09808 111c772c c30b0c54 4102c27e 7b5f9bec 57b9df2a "
     "15312891 9d795e46 652b2a07 2e1f2517 f2a3afff 5815253a aefe3572 4cfa1af6 afce3a6b 41e3d0e1 "
     "3bed0eff 54383c46 65e69b47 ba79bbc3 339f86b9 be2b5889 4a18b201 afc41fe3 a0d93d31 25efda79 "
     "bc50dbbb 2c3ab639",
     "96dce0e7 b2f17009 3d9b51d2 ba782027 33b62c40 6d376975 8b3e0cbb a1ff6c78 727a3570 3cb6bc24 "
     "76c3c293 743dfee9 4aa4b9ef a9a17fa6 bf790ac2 5a82c615 23f50aba ac7b6464 7eb15c95 7b07f5ed "
     "7d467243 089f7469 5cd58fbf 57920cc0 c05d4582 9c0a8161 b943f184 51845760 ed096540 e78aa975 "
     "0b03d024 48cbf8de",
     "af3fb04b 0703c6ea 5608d89b 38c33b35 9cbca2b0", "8f996a98 eda57cc8 d88aa6ff dfaea22f 39d7fa8a",
     "541f7dc4 f92c65eb 7f63b6b4 f22177f1 ee2cf339"},
    {"2048-bit p, SHA-256", AsymmKCDSA::kSHA256,
     "f4119d06 45045e98 3045e27e 74ec6352 81ed1d9d 3a7053ff e519994b 98671be7 3f044683 6904aea9 "
     "b853aa32 a46169cc 4d0106d7 da4b16be 41b5853d 31df183f 4fd3b8f9 81b94269 312fef6f 15ee9e1f "
     "da146179 a91daa7e b855d6a8 425fbbab 501c525f 733e0bc2 d3371370 a93b34bf 633d7e8d efa5601f "
     "233a69ac 91050162 f33d57fd bb3fa870 5a4b59a9 76bb4847 8ce6ef8e 170d91f1 9cd36e17 d006855e "
     "e6616301 ff9b3c3f 291c3db9 132cebcb 786582a7 5c027bd1 8e568d92 979b0d33 f571871a ca50755b "
     "a13a2d66 d7bcaa6c 53767bc7 c25a9967 c033af3a 34b23070 c11b43e6 ceb1c584 7f69db51 f069fb57 "
     "5e88dacf d264970b 0b4bdaaa c55ed467",
     "dedc989a d0f984cd 4d3e54bf aebc2dd1 de19152c 49aa526d da4cab54 879ffb2d",
     "cf565bc4 f9628539 bf780966 2cc58dfe 6e8243de e7c3af77 abc65dec 969b77be 8871afa3 4498d376 "
     "11c854e0 03c8928c 11c3f27c 18ba1a09 b0628bae d37dc3e9 83026ae7 17cda927 829a7f7b 5aa1aa6c "
     "e0112880 61ebeb69 2c7d6843 46c1878c c4a45067 eb927494 dd3202d6 c8fba6b3 8352d407 858ad3aa "
     "19b3e09f 2b75c849 df191568 0b8d4a35 c0ead2da 4436432f cdcbbcc4 3b74d12f 266f4ae0 2d2e5538 "
     "530ec3ce 15f719d4 e86fdca8 892e0cfd f3e08d40 761b6d65 0b59e132 082bfdff 64106e9b 85501a5c "
     "7a63b85d da266923 cb5703b7 34f0a14c ab930343 0b4a9fc8 66da806a dad3da65 06fc2e32 5a12220f "
     "9593c2e5 f9f00358 5af63940 bb687369",
     "0a78a3c3 376c7169 7c6afc13 dde77bfd bb755517 f2b5ce76 1955d536 5b0e76eb 3ebfacd6 b3514c1d "
     "d64b0269 533790c3 72380efc 9bab77f2 55d476a1 3262dd53 8b76c880 bceeade5 989cb259 2692c37c "
     "6dc48bc8 1b556790 88f19fe1 edcaccd7 0f40abd0 79d16f59 1bcce2b3 59151240 df6a5adc 1a8c4e17 "
     "e2b78b5a 422f9d5d 7797320e e843e079 5ea691d8 358136d7 71afc16f cdb33c7f 4aa12e6e e47d7ed2 "
     "7fd77fd6 6e3c11a2 157a21e5 74cd3281 0f51a74c a2a93a33 b3e5579e 9a1efb06 a006133f ff64af12 "
     "230f252b cd40174d abac5120 e01a7578 6d964859 5360bce3 71015ef6 f4ebd843 304d1bf2 a7b763a8 "
     "788c4f7f 206da4ec 2e5171dc eeb24fb7",
     "741c9860 5c76d982 c7bbfa10 5116a737 7d757b03 9cf2abe9 ae523cd3 cca80aa2",
     "11767369 438be94c 930e9d34 4856057b 65818275 f7fb1efa f248e71f 4af981b7",
     "c2d57c58 8bb2a3f3 cf705162 564b6660 d28a88f9 c732603b 447bf1b1 5801016c"},
};

TEST(KcdsaVerify, PublishedVectors) {
  const Bytes message = cryptotest::bytesOf("This is a test message for KCDSA usage!");
  for (const PublishedVector& v : kPublished) {
    SCOPED_TRACE(v.name);
    Key key{};
    // The slots are filled directly rather than decoded, so these vectors exercise hashing and
    // verification apart from the key reader.
    key.slot[Key::kP] = number(hex(v.p));
    key.slot[Key::kQ] = number(hex(v.q));
    key.slot[Key::kG] = number(hex(v.g));
    key.slot[Key::kY] = number(hex(v.y));
    AsymmKCDSA kcdsa;
    uint8_t h[32];
    // hashMessage takes the key as well as the message, so matching the published H also checks
    // the key's part in the hash input.
    const int hLength = kcdsa.hashMessage(key, v.selector, message.data(), message.size(), h);
    // Checked first so the comparison and verify below only read octets that hashMessage wrote.
    ASSERT_EQ(hLength, int(hex(v.h).size()));
    EXPECT_EQ(Bytes(h, h + hLength), hex(v.h));
    const FixedBigNum r = number(hex(v.r)), s = number(hex(v.s));
    EXPECT_EQ(kcdsa.verify(key, v.selector, h, size_t(hLength), r, s), 1);
    // One bit of H changed must turn the result from 1 to -1, which also pins -1 as the rejection
    // code.
    h[0] ^= 0x01;
    EXPECT_EQ(kcdsa.verify(key, v.selector, h, size_t(hLength), r, s), -1);
  }
}

struct SignerCase {
  int id = 0, selector = 0;
  // q is carried so that the altered cases can build s = q and s = q + 1.
  Bytes key, message, signature, r, s, q;
};

std::vector<SignerCase> signerCases() {
  // A missing fixture gives an empty vector rather than an error; the count check in the next test
  // catches that.
  std::ifstream in(std::string(OVIDEX_FIXTURE_DIR) + "/kcdsa/cases.txt");
  std::vector<SignerCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SignerCase c;
    std::string key, message, signature, r, s, q;
    // Fields are whitespace-separated in the order id, selector, key, message, signature, r, s, q,
    // all hex except the two integers.
    fields >> c.id >> c.selector >> key >> message >> signature >> r >> s >> q;
    c.key = hex(key);
    // The fixture writes "-" for the empty message.
    c.message = message == "-" ? Bytes() : hex(message);
    c.signature = hex(signature);
    c.r = hex(r);
    // Odd-length hex gets one leading '0' so it decodes to whole octets: "abc" becomes "0abc",
    // which is 0A BC.
    c.s = hex(std::string(s.size() % 2, '0') + s);
    c.q = hex(std::string(q.size() % 2, '0') + q);
    cases.push_back(c);
  }
  return cases;
}

TEST(KcdsaVerify, IndependentSignerForEveryIdentifier) {
  const std::vector<SignerCase> cases = signerCases();
  ASSERT_EQ(cases.size(), 18u);  // three messages for each of the six identifiers
  for (const SignerCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + ", message of " + std::to_string(c.message.size()));
    EXPECT_TRUE(verifies(c.key, c.selector, c.message, c.signature));
  }
}

// Altered signatures, messages and keys, each refused by the reader or the
// verifier; one case with a 20-octet r (SHA-1) and one with 32 (SHA-256).
TEST(KcdsaVerify, AlteredCasesAreRefused) {
  const std::vector<SignerCase> all = signerCases();
  // Each of these ids must be present in the fixture with a non-empty message, because the result
  // of find_if is dereferenced without a check.
  for (int id : {150002, 150005, 150007}) {
    const SignerCase& c = *std::find_if(all.begin(), all.end(), [&](const SignerCase& x) {
      return x.id == id && !x.message.empty();
    });
    SCOPED_TRACE(id);
    // The unaltered case must verify first, so each refusal below comes from its one alteration.
    ASSERT_TRUE(verifies(c.key, c.selector, c.message, c.signature));
    Bytes qPlusOne = c.q;
    // Big-endian increment with carry, stopping at the first octet that does not wrap: {12, FF}
    // becomes {13, 00}.
    for (size_t i = qPlusOne.size(); i-- > 0 && ++qPlusOne[i] == 0;) {
    }
    Bytes flipped = c.message;
    // Needs a non-empty message, which the search above requires.
    flipped[0] ^= 0x01;
    // Drops r's first octet, so the BIT STRING is one octet shorter than the digest length.
    Bytes rShort(c.r.begin() + 1, c.r.end());
    // With a zero octet in front. When s's own top bit is set, the case below adds a second zero,
    // because one zero is then required; either way the INTEGER has exactly one more leading zero
    // than the minimal form.
    Bytes sPadded = concat({{0x00}, c.s});
    Key decoded{};
    // Decoded once so that keyWith can change one value and encode the rest unchanged.
    ASSERT_EQ(AsymmKCDSA::decodePublicKey(&decoded, c.key.data(), c.key.size()), 1);
    // Re-encodes all five INTEGERs in the reader's slot order P, Q, G, kUnused, Y, replacing only
    // the chosen slot.
    auto keyWith = [&](int slot, const Bytes& value) {
      Key k = decoded;
      k.slot[slot] = number(value);
      Bytes body;
      for (int s : {Key::kP, Key::kQ, Key::kG, Key::kUnused, Key::kY}) {
        // top words of four octets each, plus one; integerOf strips the extra leading zeros, and a
        // slot with top 0 still gets one octet and encodes as zero.
        Bytes magnitude(k.slot[s].top * 4 + 1);
        bnToOctets(k.slot[s], magnitude.data(), magnitude.size());
        body = concat({body, integerOf(magnitude)});
      }
      return der(0x30, body);
    };
    // p's octets, so that y can be set equal to p.
    Bytes pOctets(decoded.slot[Key::kP].top * 4);
    bnToOctets(decoded.slot[Key::kP], pOctets.data(), pOctets.size());

    struct Altered {
      const char* name;
      Bytes key, message, signature;
    };
    const Altered altered[] = {
        {"s = 0", c.key, c.message, signatureOf(c.r, integerOf({0}))},
        {"s = q", c.key, c.message, signatureOf(c.r, integerOf(c.q))},
        {"s > q", c.key, c.message, signatureOf(c.r, integerOf(qPlusOne))},
        {"r with a leading zero octet", c.key, c.message,
         signatureOf(concat({{0x00}, c.r}), integerOf(c.s))},
        {"short r", c.key, c.message, signatureOf(rShort, integerOf(c.s))},
        {"message bit flipped", c.key, flipped, c.signature},
        {"s with a needless zero octet", c.key, c.message,
         signatureOf(c.r, der(0x02, sPadded[1] & 0x80 ? concat({{0x00}, sPadded}) : sPadded))},
        {"octet after the signature", c.key, c.message, concat({c.signature, {0x00}})},
        {"r with unused bits", c.key, c.message,
         der(0x30, concat({der(0x03, concat({{0x01}, c.r})), integerOf(c.s)}))},
        {"g = 1", keyWith(Key::kG, {1}), c.message, c.signature},
        {"y = p", keyWith(Key::kY, pOctets), c.message, c.signature},
    };
    for (const Altered& a : altered) {
      SCOPED_TRACE(a.name);
      // Each alteration must come out false, whether the reader or the verifier refuses it.
      EXPECT_FALSE(verifies(a.key, c.selector, a.message, a.signature));
    }
  }
}

// Selector 1 is SHA-1; every value but 1 and 2 is HAS-160.
TEST(KcdsaVerify, SelectorChoosesTheHash) {
  const std::vector<SignerCase> all = signerCases();
  // The id must exist in the fixture.
  const SignerCase& has160 =
      *std::find_if(all.begin(), all.end(), [](const SignerCase& x) { return x.id == 150006; });
  // Selectors 0 and 7 both fall to HAS-160, so a HAS-160 signature verifies under each; under
  // SHA-1 the hash differs and the signature fails.
  EXPECT_TRUE(verifies(has160.key, 0, has160.message, has160.signature));
  EXPECT_TRUE(verifies(has160.key, 7, has160.message, has160.signature));
  EXPECT_FALSE(verifies(has160.key, AsymmKCDSA::kSHA1, has160.message, has160.signature));
}

TEST(KcdsaVerify, KeyAndSignatureReaders) {
  Key key{};
  // Four INTEGERs, one short of the five slots the reader fills, are refused.
  const Bytes four =
      der(0x30, concat({integerOf({7}), integerOf({3}), integerOf({2}), integerOf({0})}));
  EXPECT_EQ(AsymmKCDSA::decodePublicKey(&key, four.data(), four.size()), -1);
  const Bytes five =
      der(0x30,
          concat({integerOf({7}), integerOf({3}), integerOf({2}), integerOf({0}), integerOf({4})}));
  // Five INTEGERs fill P, Q, G, kUnused and Y in order, so the first (7) lands in P and the fifth
  // (4) in Y.
  ASSERT_EQ(AsymmKCDSA::decodePublicKey(&key, five.data(), five.size()), 1);
  EXPECT_EQ(key.slot[Key::kP].words[0], 7u);
  EXPECT_EQ(key.slot[Key::kY].words[0], 4u);
  // A BIT STRING of only its unused-bit count is r = 0 where no length is asked.
  FixedBigNum r{}, s{};
  // The BIT STRING holds only its unused-bit count 00 and no r octets.
  const Bytes empty = der(0x30, concat({der(0x03, {0x00}), integerOf({5})}));
  EXPECT_EQ(AsymmKCDSA::decodeSignature(r, s, empty.data(), empty.size(), 0), 1);
  EXPECT_TRUE(bnIsZero(r));
  // The same encoding, refused once a 20-octet r is required.
  EXPECT_EQ(AsymmKCDSA::decodeSignature(r, s, empty.data(), empty.size(), 20), -1);
  // Long-form length where the short form does: not DER.
  const Bytes longForm = {0x30, 0x81, 0x06, 0x03, 0x01, 0x00, 0x02, 0x01, 0x05};
  // The length 06 is under 0x80 yet written as 81 06.
  EXPECT_EQ(AsymmKCDSA::decodeSignature(r, s, longForm.data(), longForm.size(), 0), -1);
}

}  // namespace
