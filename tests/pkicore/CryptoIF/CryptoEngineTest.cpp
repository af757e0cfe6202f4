// The crypto engine's id mapping, hash entry and ML-DSA entry, digests
// checked against OpenSSL EVP and librhash.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <rhash.h>

#include <string>
#include <vector>

#include "CryptoIF/NorCrypto.h"
#include "NobleVectors.h"
#include "support/OpenSslCli.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reinterprets the string's bytes in place without copying, so the pointer stays valid only while
// the string lives and is unchanged.
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Expects -1 for codes the mapping does not know, here 9999, 0, 6021, 1001 and 180128. The last is
// itself a SHAKE engine id, which shows that engine ids are not accepted as codes in general. Some
// codes map to themselves (160041, 160042, 160031, 160014), and 3031 and 3032 share 11828.
TEST(CryptoEngine, MapsPkiCodesToEngineIds) {
  const struct {
    int code;
    int engineId;
  } cases[] = {
      {1003, 1200},     {1004, 1400},     {1005, 1500},     {1006, 1800},     {1011, 1600},
      {1012, 1700},     {2002, 3420},     {3031, 11828},    {3032, 11828},    {3055, 11256},
      {4001, 12000},    {5004, 31401},    {6001, 121200},   {6005, 121401},   {6062, 121502},
      {6066, 121602},   {6022, 150002},   {6071, 150004},   {6033, 150007},   {6111, 130001},
      {6114, 130004},   {6115, 130021},   {6116, 130022},   {160005, 130023}, {160006, 130005},
      {160007, 130024}, {160015, 130025}, {160016, 130006}, {160017, 130026}, {6121, 130011},
      {6131, 160041},   {160041, 160041}, {160042, 160042}, {6287, 170087},   {160031, 160031},
      {160014, 160014}, {9999, -1},       {0, -1},          {6021, -1},       {1001, -1},
      {180128, -1}};
  // Streaming the code labels which row failed, since the loop gives no other trace.
  for (const auto& c : cases) EXPECT_EQ(toEngineAlgID(c.code), c.engineId) << c.code;
}

// With outLen zero the digest has its fixed size from EVP_MD_get_size and is finished normally.
// With a nonzero outLen the context is squeezed as an XOF for exactly outLen bytes, which the
// SHAKE test needs.
Bytes opensslDigest(const EVP_MD* md, const std::string& data, size_t outLen = 0) {
  Bytes out(outLen ? outLen : size_t(EVP_MD_get_size(md)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, data.data(), data.size());
  if (outLen)
    EVP_DigestFinalXOF(ctx, out.data(), out.size());
  else
    EVP_DigestFinal_ex(ctx, out.data(), nullptr);
  EVP_MD_CTX_free(ctx);
  return out;
}

// Gives the 20-byte HAS-160 reference from librhash. It initialises the library on every call, so
// each test can call it first without any setup order.
Bytes has160(const std::string& data) {
  rhash_library_init();
  Bytes out(20);
  rhash_msg(RHASH_HAS160, data.data(), data.size(), out.data());
  return out;
}

// Each id first gets a capacity equal to its digest size, which must succeed and leave the
// sentinel byte after it. It then gets one byte less, which must fail with 10 and leave both the
// length and the buffer unchanged. For MD5 that means 16 bytes succeed and 15 fail.
TEST(CryptoEngine, DigestEntryFillsExactCapacityAndRefusesOneShort) {
  const std::string data = "The quick brown fox jumps over the lazy dog, twice over and again.";
  const struct {
    int engineId;
    Bytes expected;
  } cases[] = {{1200, opensslDigest(EVP_md5(), data)},    {1400, opensslDigest(EVP_sha1(), data)},
               {1500, opensslDigest(EVP_sha256(), data)}, {1600, opensslDigest(EVP_sha512(), data)},
               {1700, opensslDigest(EVP_sha384(), data)}, {1800, has160(data)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engineId);
    const int size = int(c.expected.size());
    // One extra byte, set to 0xAA, catches any write past the capacity passed in length.
    Bytes out(size + 1, 0xAA);
    int length = size;
    ASSERT_EQ(NORCRYPTO_DigestData(c.engineId, out.data(), &length, u8(data), int(data.size())), 0);
    EXPECT_EQ(length, size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + size), c.expected);
    EXPECT_EQ(out[size], 0xAA) << "nothing written past the digest";

    // The fill 0x55 differs from the 0xAA sentinel, so a partial write on the refused call would
    // show up.
    Bytes untouched(size, 0x55);
    length = size - 1;
    EXPECT_EQ(
        NORCRYPTO_DigestData(c.engineId, untouched.data(), &length, u8(data), int(data.size())),
        10);
    EXPECT_EQ(length, size - 1);
    EXPECT_EQ(untouched, Bytes(size, 0x55));
  }
}

// For SHAKE ids the output length comes from the caller's capacity. 256 in must give 256 bytes
// out, equal to OpenSSL's XOF squeeze of 256 bytes.
TEST(CryptoEngine, ShakeIdsSqueezeTheWholeCapacity) {
  const std::string data = "shake me";
  for (auto [engineId, md] : {std::pair{180128, EVP_shake128()}, {180256, EVP_shake256()}}) {
    Bytes out(256);
    int length = 256;
    ASSERT_EQ(NORCRYPTO_DigestData(engineId, out.data(), &length, u8(data), int(data.size())), 0);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(out, opensslDigest(md, data, 256)) << engineId;
  }
}

// These ids come from signature, key-size and ML-DSA families or are out of range. The digest
// entry answers 1 for each of them and keeps the caller's capacity.
TEST(CryptoEngine, DigestEntryRefusesIdsItDoesNotServe) {
  for (int engineId : {3420, 121401, 170087, 0, -1}) {
    uint8_t out[64];
    int length = 64;
    EXPECT_EQ(NORCRYPTO_DigestData(engineId, out, &length, u8("x"), 1), 1) << engineId;
    EXPECT_EQ(length, 64);
  }
}

// The rows show the order of checks. A bad key length gives 63 whatever the signature length, so
// the key is checked first. With a good key, a signature one byte too long gives 66. A set-44 key
// under the set-65 id (170065) also gives 63. Ids outside ML-DSA give 1.
TEST(CryptoEngine, MldsaEntryChecksLengthsInOrderThenVerifies) {
  const noble::Vector v = noble::validVector(44);
  // Drops the key to 1311 bytes by cutting off its tail.
  const std::string key1311 = v.publicKey.substr(0, 1311);
  // Grows the signature by one zero byte.
  const std::string sig2421 = v.signature + '\0';
  const struct {
    int engineId;
    const std::string& key;
    const std::string& signature;
    int expected;
  } cases[] = {{170044, v.publicKey, v.signature, 0},  {170044, v.publicKey, sig2421, 66},
               {170044, key1311, sig2421, 63},         {170044, key1311, v.signature, 63},
               {170065, v.publicKey, v.signature, 63}, {121401, v.publicKey, v.signature, 1},
               {1400, v.publicKey, v.signature, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(
        NORCRYPTO_VerifyMLDSA(c.engineId, u8(c.key), int(c.key.size()), u8(v.message),
                              int(v.message.size()), u8(c.signature), int(c.signature.size())),
        c.expected)
        << c.engineId << " key " << c.key.size() << " sig " << c.signature.size();
  }
  // Flipping the low bit of the first byte keeps both lengths valid. The call therefore gets past
  // the length checks and must answer 67, a failed verification. The vector loader only returns
  // non-empty messages, so index 0 always exists.
  std::string flipped = v.message;
  flipped[0] ^= 1;
  EXPECT_EQ(NORCRYPTO_VerifyMLDSA(170044, u8(v.publicKey), int(v.publicKey.size()), u8(flipped),
                                  int(flipped.size()), u8(v.signature), int(v.signature.size())),
            67);
}

// The same placeholder key, signature and data are used for every id, so the result 1 comes from
// the id alone, before any key decoding could fail.
TEST(CryptoEngine, VerifyEntryAnswersNotSupportedForIdsThatCompareNothing) {
  // Key-size ids, ids no family serves, hash and ML-DSA ids, and MD5 signatures.
  const std::string key = testsupport::derFromGenstr("INTEGER:5");
  for (int engineId : {12000, 12001, 12002, 160001, 160011, 130011, 130014, 160021, 160031, 170087,
                       1500, 121200, 121201, 121202, 0}) {
    EXPECT_EQ(NORCRYPTO_VerifyData(u8(key), int(key.size()), engineId, u8("sig"), 3, u8("data"), 4),
              1)
        << engineId;
  }
}

// Reads a fixture from the engine subdirectory of OVIDEX_FIXTURE_DIR.
std::string engineFixture(const std::string& name) {
  return testsupport::readFile(std::string(OVIDEX_FIXTURE_DIR) + "/engine/" + name);
}

// The literals and the macro join at compile time, and only the key size is appended at run time.
// The pipeline turns rsa<bits>.key into a DER PKCS #1 RSAPublicKey, the key form these rows pass
// to the RSA entry.
std::string rsaPublicKey(int bits) {
  return testsupport::runCommand(
      "openssl pkey -in " OVIDEX_FIXTURE_DIR "/engine/rsa" + std::to_string(bits) +
      ".key -pubout | openssl rsa -pubin -RSAPublicKey_out -outform DER");
}

// A 2048-bit key verifies under both the 1024-bit id and the 3072-bit id, so the size in the id
// does not bound the key from above. A 512-bit key gives 1, a key that is not DER gives 8, and any
// padding, hash or salt mismatch gives 12.
TEST(CryptoEngine, RsaEntryVerifiesWhatTheIdAndKeyAllowOnly) {
  const std::string data = engineFixture("data.bin");
  const std::string key2048 = rsaPublicKey(2048);
  const std::string key512 = rsaPublicKey(512);
  const struct {
    const char* name;
    const std::string& key;
    int engineId;
    std::string signature;
    // -1 asks for the default salt. With PSS SHA-1 the default verifies the same signature as an
    // explicit 20, while 32 fails.
    int salt;
    int expected;
  } cases[] = {
      {"2048-bit key under a 1024-bit id", key2048, 121401, engineFixture("rsa2048-sha1.sig"), -1,
       0},
      {"2048-bit key under a 3072-bit id", key2048, 160002, engineFixture("rsa2048-sha1.sig"), -1,
       0},
      {"SHA-512", key2048, 121602, engineFixture("rsa2048-sha512.sig"), -1, 0},
      {"bare digest", key2048, 121401, engineFixture("rsa2048-bare-sha1.sig"), -1, 12},
      {"DigestInfo and one more octet", key2048, 121401, engineFixture("rsa2048-extra-sha1.sig"),
       -1, 12},
      {"hash other than the id's", key2048, 121502, engineFixture("rsa2048-sha1.sig"), -1, 12},
      {"PSS under a PKCS #1 id", key2048, 121402, engineFixture("rsa2048-sha1-pss.sig"), -1, 12},
      {"PSS, salt 20", key2048, 130003, engineFixture("rsa2048-sha1-pss.sig"), 20, 0},
      {"PSS, default salt", key2048, 130003, engineFixture("rsa2048-sha1-pss.sig"), -1, 0},
      {"PSS, salt 32 asked", key2048, 130003, engineFixture("rsa2048-sha1-pss.sig"), 32, 12},
      {"PSS SHA-512, salt 48", key2048, 130022, engineFixture("rsa2048-sha512-pss.sig"), 48, 0},
      {"PKCS #1 under a PSS id", key2048, 130003, engineFixture("rsa2048-sha1.sig"), 20, 12},
      {"512-bit key", key512, 121400, engineFixture("rsa512-sha1.sig"), -1, 1},
      {"512-bit key, PSS id", key512, 130001, engineFixture("rsa512-sha1.sig"), -1, 1},
      {"not a key", data, 121401, engineFixture("rsa2048-sha1.sig"), -1, 8},
      {"key cut short", key2048.substr(0, 100), 121401, engineFixture("rsa2048-sha1.sig"), -1, 8},
  };
  // Only this entry passes the salt argument. The ECDSA and KCDSA calls below leave it out.
  for (const auto& c : cases) {
    EXPECT_EQ(NORCRYPTO_VerifyData(u8(c.key), int(c.key.size()), c.engineId, u8(c.signature),
                                   int(c.signature.size()), u8(data), int(data.size()), c.salt),
              c.expected)
        << c.name;
  }
}

// Both ids must give the same answer for each key and signature, whether the key is a full
// SubjectPublicKeyInfo or the short form.
TEST(CryptoEngine, EcdsaEntryTakesBothKeyFormsAndAnswers12ForAnyFailure) {
  const std::string data = engineFixture("data.bin");
  const std::string signature = engineFixture("p256-sha256.sig");
  const std::string spki = testsupport::runCommand("openssl pkey -in " OVIDEX_FIXTURE_DIR
                                                   "/engine/p256.key -pubout -outform DER");
  // The split below relies on the key bytes starting at offset 26, which holds only for this
  // 91-byte encoding.
  ASSERT_EQ(spki.size(), 91u);
  // Four header bytes plus the 65 bytes from offset 26 give 69 bytes, the only short-form size the
  // entry accepts.
  const std::string shortForm = std::string("\x30\x43\x02\x41", 4) + spki.substr(26);
  // One trailing zero byte makes 70 bytes, which is refused with 12 rather than with an ASN.1
  // code.
  const std::string longer = shortForm + '\0';
  const struct {
    const char* name;
    const std::string& key;
    std::string signature;
    int expected;
  } cases[] = {{"SubjectPublicKeyInfo", spki, signature, 0},
               {"69-byte form", shortForm, signature, 0},
               {"70-byte key", longer, signature, 12},
               {"not a signature", shortForm, "junk", 12},
               {"empty signature", shortForm, "", 12}};
  for (const auto& c : cases) {
    for (int engineId : {160041, 160042}) {
      EXPECT_EQ(NORCRYPTO_VerifyData(u8(c.key), int(c.key.size()), engineId, u8(c.signature),
                                     int(c.signature.size()), u8(data), int(data.size())),
                c.expected)
          << c.name << " " << engineId;
    }
  }
}

// All four rows give 8 under each of the three ids. So the two-INTEGER SEQUENCE is not a signature
// form this entry decodes, and a SEQUENCE without the zero INTEGER is not a key form.
TEST(CryptoEngine, KcdsaEntryAnswers8ForWhatDoesNotDecode) {
  // SEQUENCE { p, q, g, 0, y } with small but well-formed numbers.
  const std::string key = testsupport::derFromGenconf(
      "asn1=SEQUENCE:k\n[k]\np=INTEGER:23\nq=INTEGER:11\ng=INTEGER:4\nz=INTEGER:0\n"
      "y=INTEGER:8\n");
  const std::string twoIntegers =
      testsupport::derFromGenconf("asn1=SEQUENCE:s\n[s]\nr=INTEGER:3\ns=INTEGER:5\n");
  const std::string fourIntegers = testsupport::derFromGenconf(
      "asn1=SEQUENCE:k\n[k]\np=INTEGER:23\nq=INTEGER:11\ng=INTEGER:4\ny=INTEGER:8\n");
  const struct {
    const char* name;
    std::string key;
    std::string signature;
  } cases[] = {{"signature of two INTEGERs", key, twoIntegers},
               {"signature not DER", key, "junk"},
               {"key of four INTEGERs", fourIntegers, twoIntegers},
               {"key not DER", "junk", twoIntegers}};
  for (const auto& c : cases) {
    for (int engineId : {150002, 150005, 150007}) {
      EXPECT_EQ(NORCRYPTO_VerifyData(u8(c.key), int(c.key.size()), engineId, u8(c.signature),
                                     int(c.signature.size()), u8("data"), 4),
                8)
          << c.name << " " << engineId;
    }
  }
}

// Only 0, 1, 8, 10 and 12 have names. The ML-DSA codes 63, 66 and 67, a negative code and 2 all
// map to an empty string, not to null.
TEST(CryptoEngine, ErrorNamesCoverTheEntriesCodes) {
  const struct {
    int code;
    const char* name;
  } cases[] = {{0, "SUCCESS"},
               {1, "Not supported algorithm"},
               {8, "ASN.1 error"},
               {10, "Not enough buffer"},
               {12, "Verify operation error"},
               {63, ""},
               {66, ""},
               {67, ""},
               {-1, ""},
               {2, ""}};
  for (const auto& c : cases) EXPECT_STREQ(NORCRYPTO_GetErrorName(c.code), c.name) << c.code;
}

}  // namespace
