// The exported C interface of libOvidexCommon.so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestPki.h"
#include "platform/SettingsStore.h"
#include "support/LoopbackHttpServer.h"
#include "verifier/OvidexCommon.h"

namespace {

using testpki::Bytes;
using testpki::FixturePath;

// The reason stored for a signature whose signed bytes no longer match. Several tests compare
// whole reasons against this text, so a change of even one character fails them all.
const std::u16string kMismatch = u"Signature mismatch: document may have been altered";

// Holds a detached signature fixture, the bytes it signs, and a copy of those bytes with the first
// byte changed. Default member initializers run in declaration order, so `altered` can copy `data`
// only because it is declared after it.
struct Signature {
  Bytes contents = testpki::ReadFile(FixturePath("signatures/rsa.p7s"));
  Bytes data = testpki::ReadFile(FixturePath("signatures/data.bin"));
  // This lambda is invoked at once. XOR with 0xFF flips every bit of byte 0, so 0x41 becomes 0xBE
  // and the copy always differs from data. It needs data to be non-empty.
  Bytes altered = [this] {
    Bytes copy = data;
    copy[0] ^= 0xFF;
    return copy;
  }();

  // The request points into this object's vectors without copying them. It stays usable only while
  // the Signature lives and its vectors are not reassigned. `intact` picks data or altered as the
  // signed bytes.
  VerifyRequest Request(int32_t index, bool intact) const {
    // Value-initialization zeroes every field not set below, subFilter included, so the request is
    // read as a plain signature unless a test sets it.
    VerifyRequest request{};
    request.index = index;
    request.contents = contents.data();
    request.contentsLength = static_cast<uint32_t>(contents.size());
    const Bytes& signedBytes = intact ? data : altered;
    request.signedData = signedBytes.data();
    request.signedDataLength = static_cast<uint32_t>(signedBytes.size());
    return request;
  }
};

// Reads the stored reason into a 512-unit buffer filled with '#', and takes the call's return as
// the reason's length. A negative return is clamped to 0, so substr never receives a huge size_t.
std::u16string Reason(int32_t index) {
  std::u16string buffer(512, u'#');
  const int32_t n =
      Ovidex_VerifySignatureGetReason(index, buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.substr(0, static_cast<size_t>(std::max(n, 0)));
}

// A null request returns -1 and stores nothing. Reading back an index that was never used returns
// 0 and leaves the caller's buffer as it was, terminator included. A null buffer with capacity 0
// is accepted too.
TEST(Api, NullRequestStoresNothing) {
  EXPECT_EQ(Ovidex_VerifySignature(nullptr), -1);
  char16_t buffer[4] = {u'x', u'y', u'z', 0};
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(-7, buffer, 4), 0);
  EXPECT_EQ(std::u16string(buffer), u"xyz");
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(-7, nullptr, 0), 0);
}

// A null contents pointer and a zero contents length are each reported with the same fixed reason.
// Indexes 1 and 2 differ, so each case reads back its own stored entry.
TEST(Api, MissingContentsAreReportedWhateverElseTheRequestHolds) {
  const Signature signature;
  VerifyRequest noContents = signature.Request(1, true);
  noContents.contents = nullptr;
  VerifyRequest zeroLength = signature.Request(2, true);
  zeroLength.contentsLength = 0;
  // Apart from the one broken field, both requests carry real contents and intact data, so only
  // that field can produce the -1.
  for (const VerifyRequest& request : {noContents, zeroLength}) {
    EXPECT_EQ(Ovidex_VerifySignature(&request), -1);
    EXPECT_EQ(Reason(request.index), u"서명 데이터가 없습니다.");
  }
}

// Equal results (fields never signed, say) may be kept once; each index
// still answers with its own, also after another index got a new one.
TEST(Api, EqualResultsOfManyIndexesStayEachIndexsOwn) {
  const Signature signature;
  VerifyRequest unsigned_ = signature.Request(0, true);
  unsigned_.contents = nullptr;
  // Ten indexes, 300 to 309, get identical results, which the store may keep as one shared value.
  for (int index = 300; index < 310; ++index) {
    unsigned_.index = index;
    EXPECT_EQ(Ovidex_VerifySignature(&unsigned_), -1);
  }
  // Index 305 now gets a different result. It must change alone and must not drag the other nine
  // along with it.
  const VerifyRequest altered = signature.Request(305, false);
  EXPECT_EQ(Ovidex_VerifySignature(&altered), 1);
  // A new index with the old equal result is added after 305 changed. It must not undo 305's own
  // result.
  unsigned_.index = 310;
  EXPECT_EQ(Ovidex_VerifySignature(&unsigned_), -1);
  // All eleven indexes are checked. Only 305 reports the mismatch; the others keep the fixed
  // missing-contents reason.
  for (int index = 300; index <= 310; ++index)
    EXPECT_EQ(Reason(index), index == 305 ? kMismatch : u"서명 데이터가 없습니다.") << index;
}

// A null buffer with capacity 0 returns the full length L. A copy writes at most capacity-1 units
// plus a terminator. So capacity 256 or L+1 returns L, capacity L returns L-1, capacity 10 returns
// 9, and capacity 1 returns 0 with only a terminator written. Capacities 0 and -5 write nothing.
TEST(Api, ReasonIsCopiedWithinTheCapacity) {
  const Signature signature;
  const VerifyRequest request = signature.Request(10, false);
  ASSERT_EQ(Ovidex_VerifySignature(&request), 1);
  const auto length = static_cast<int32_t>(kMismatch.size());
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(10, nullptr, 0), length);
  struct Case {
    int32_t capacity;
    int32_t result;
  };
  for (const Case& c : {Case{256, length}, Case{length + 1, length}, Case{length, length - 1},
                        Case{10, 9}, Case{1, 0}, Case{0, 0}, Case{-5, 0}}) {
    // 300 sentinel units exceed every capacity tried (at most 256), so buffer[capacity] is always
    // in range.
    std::vector<char16_t> buffer(300, u'#');
    EXPECT_EQ(Ovidex_VerifySignatureGetReason(10, buffer.data(), c.capacity), c.result)
        << c.capacity;
    if (c.capacity > 0) {
      // Building the string from the pointer stops at the first terminator. This checks the copied
      // prefix and also that a terminator was written exactly at index result.
      EXPECT_EQ(std::u16string(buffer.data()), kMismatch.substr(0, static_cast<size_t>(c.result)));
      // The unit at the capacity must still be the sentinel. This proves that neither text nor
      // terminator was written past the limit.
      EXPECT_EQ(buffer[static_cast<size_t>(c.capacity)], u'#') << "nothing past the capacity";
    } else {
      // With a capacity of zero or less, not even a terminator is written.
      EXPECT_EQ(buffer[0], u'#');
    }
  }
}

// A valid result stores an empty reason. An index with nothing stored leaves the buffer untouched,
// as the null-request test shows. This one instead writes a terminator at buffer[0], yet its
// length query also returns 0.
TEST(Api, ValidSignatureStoresAnEmptyReasonAndALaterResultReplacesIt) {
  const Signature signature;
  const VerifyRequest valid = signature.Request(20, true);
  EXPECT_EQ(Ovidex_VerifySignature(&valid), 0);
  // Only buffer[0] starts as '#'; aggregate initialization zeroes the other nine units.
  char16_t buffer[10] = {u'#'};
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(20, buffer, 10), 0);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(20, nullptr, 0), 0);

  // The same index is verified again with altered bytes. The newer result replaces the empty
  // reason.
  const VerifyRequest altered = signature.Request(20, false);
  EXPECT_EQ(Ovidex_VerifySignature(&altered), 1);
  EXPECT_EQ(Reason(20), kMismatch);
}

// Eight workers each verify their own 12 indexes, 1000 to 1095, twice. Meanwhile a reader loops
// over all 96 indexes. The reader must only ever see an empty reason (nothing stored yet, or a
// valid result) or the whole mismatch text, never a partial or mixed one.
TEST(Api, ConcurrentVerificationsKeepEveryResultWhole) {
  const Signature signature;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 12;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    // `done` is atomic, so the reader's loop sees the store set after every worker has joined, and
    // the plain bool read is race-free.
    while (!done) {
      for (int32_t index = 1000; index < 1000 + kThreads * kPerThread; ++index) {
        const std::u16string reason = Reason(index);
        // ASSERT in a lambda returns from that lambda on failure, so a torn reason ends only the
        // reader thread, and the failure is still recorded.
        ASSERT_TRUE(reason.empty() || reason == kMismatch);
      }
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Worker t owns indexes 1000 + 12t up to 1000 + 12t + 11. For t = 2, i = 5 the index is
        // 1029. No two workers touch the same index, so each index's final value is known.
        const int32_t index = 1000 + t * kPerThread + i;
        // Each index is verified twice, first the other way round.
        const VerifyRequest first = signature.Request(index, i % 2 == 0);
        const VerifyRequest second = signature.Request(index, i % 2 != 0);
        // The first result is not checked. It only gives the index an earlier reason that the
        // second call must replace.
        Ovidex_VerifySignature(&first);
        EXPECT_EQ(Ovidex_VerifySignature(&second), i % 2 != 0 ? 0 : 1);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  done = true;
  reader.join();
  // After all threads join, each index holds its second result: an empty reason for odd i, the
  // mismatch text for even i.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      EXPECT_EQ(Reason(1000 + t * kPerThread + i), i % 2 != 0 ? u"" : kMismatch);
}

// Settings written to the store take effect only after Ovidex_RefreshTrustedStore. Once refreshed,
// with AllowWindowsStore at 0 and only an unrelated root registered, the fixture signer has no
// trusted root, so the result is -1 with the private-only reason.
TEST(Api, RefreshLoadsTheTrustedStoreFromTheSettings) {
  const Signature signature;
  const VerifyRequest request = signature.Request(30, true);
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr unrelated =
      testpki::MakeCert(testpki::CertProfile::Ca("Unrelated Root"), key.get(), nullptr, nullptr);
  platform::SettingsStore("Software\\Norvale\\Ovidex").writeDword("AllowWindowsStore", 0);
  // The certificate is stored as the hex of its DER, as a value under the TrustedStore\root key
  // path.
  platform::SettingsStore("Software\\Norvale\\Ovidex\\TrustedStore\\root")
      .writeString("unrelated", testpki::Hex(testpki::Der(unrelated.get())));
  // This is checked before any refresh, so the trust loaded earlier still decides and the
  // signature is valid.
  EXPECT_EQ(Ovidex_VerifySignature(&request), 0) << "the settings count only after a refresh";

  Ovidex_RefreshTrustedStore();
  EXPECT_EQ(Ovidex_VerifySignature(&request), -1);
  EXPECT_EQ(Reason(30), u"Private CA: issuer not registered (Private Only mode)");

  // Removing the Norvale folder under the configuration directory removes the keys written above.
  // The next refresh then lets the fixture signer verify again.
  std::filesystem::remove_all(platform::SettingsStore::configDirectory() + "/Norvale");
  Ovidex_RefreshTrustedStore();
  EXPECT_EQ(Ovidex_VerifySignature(&request), 0);
}

// A settings file written by an editor that puts a UTF-8 byte-order mark
// first: the mode and the registered certificates still read as written.
TEST(Api, SettingsWithAByteOrderMarkReadAsWritten) {
  const Signature signature;
  const VerifyRequest request = signature.Request(31, true);
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr unrelated =
      testpki::MakeCert(testpki::CertProfile::Ca("Unrelated Root"), key.get(), nullptr, nullptr);
  const auto hexOf = [](const std::string& fixture) {
    return testpki::Hex(testpki::Der(testpki::LoadCert(FixturePath(fixture)).get()));
  };
  // The UTF-8 byte-order mark, EF BB BF, is put first in each settings file written below.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    bool systemTrustsSigner;
    int32_t result;
  };
  // In the first case the system bundle trusts the signer, but private-only mode with only an
  // unrelated root still gives -1. In the second case SSL_CERT_FILE points to a missing file, so
  // only the registered root and intermediate can make the signature valid. That case also places
  // AllowWindowsStore under [General] after [TrustedStore] rather than first in the file.
  const Case cases[] = {
      // Private-only mode: the system's trust no longer counts.
      {bom + "AllowWindowsStore=0\n[TrustedStore]\nroot\\unrelated=" +
           testpki::Hex(testpki::Der(unrelated.get())) + "\n",
       true, -1},
      // The registered root and CA make the signer trusted on their own.
      {bom + "[TrustedStore]\nroot\\r=" + hexOf("pki/root.crt") +
           "\nca\\i=" + hexOf("pki/inter.crt") + "\n[General]\nAllowWindowsStore=0\n",
       false, 0},
  };
  const std::string folder = platform::SettingsStore::configDirectory() + "/Norvale";
  for (const Case& c : cases) {
    // The folder is created and the file overwritten for each case, so a case never reads the
    // previous one's text.
    std::filesystem::create_directories(folder);
    testpki::WriteFile(folder + "/Ovidex.conf", Bytes(c.text.begin(), c.text.end()));
    // SSL_CERT_FILE is the OpenSSL default bundle path. Setting it per case decides whether the
    // system trusts the fixture root.
    setenv("SSL_CERT_FILE",
           c.systemTrustsSigner ? FixturePath("pki/root.crt").c_str() : "/nonexistent", 1);
    Ovidex_RefreshTrustedStore();
    // substr(3, 20) skips the three mark bytes, so the failure message shows readable text.
    EXPECT_EQ(Ovidex_VerifySignature(&request), c.result) << c.text.substr(3, 20);
  }
  // This restores the bundle the other tests rely on, removes the settings, and checks that the
  // default state verifies the request again.
  setenv("SSL_CERT_FILE", FixturePath("pki/root.crt").c_str(), 1);
  std::filesystem::remove_all(folder);
  Ovidex_RefreshTrustedStore();
  EXPECT_EQ(Ovidex_VerifySignature(&request), 0);
}

// A signer whose CA rolled its key over: the CRL at the distribution point is
// under the CA's name and new key. When the signature carries the new key's
// certificate (certified by the same root), that CRL decides, as OpenSSL's
// extended CRL check does (CrlCheckerTest); without it the CRL proves
// nothing. A CRL that names the CA's old key but does not verify with it
// leaves the signer unchecked. A hold that the signature carries counts until the
// point serves a later CRL without it; while the later CRL still holds, it is
// the one that decides.
TEST(Api, CrlsOfTheCasNewKeyAndLiftedHoldsDecide) {
  // The loopback server serves the CRL at the leaf's distribution point; each case replaces its
  // body.
  testsupport::LoopbackHttpServer server;
  const testpki::KeyPtr rootKey = testpki::NewP256Key();
  const testpki::X509Ptr root =
      testpki::MakeCert(testpki::CertProfile::Ca("Rollover Root"), rootKey.get(), nullptr, nullptr);
  const testpki::KeyPtr oldKey = testpki::NewP256Key();
  const testpki::KeyPtr newKey = testpki::NewP256Key();
  // Both CA certificates carry the subject "Rolled CA" and are issued by the same root, but hold
  // different keys. The leaf below is issued under the old key.
  const testpki::X509Ptr oldCa = testpki::MakeCert(testpki::CertProfile::Ca("Rolled CA"),
                                                   oldKey.get(), root.get(), rootKey.get());
  const testpki::X509Ptr newCa = testpki::MakeCert(testpki::CertProfile::Ca("Rolled CA"),
                                                   newKey.get(), root.get(), rootKey.get());
  testpki::CertProfile leafProfile = testpki::CertProfile::Leaf("Rolled CA Signer");
  leafProfile.crlUrls = {server.url("/rolled.crl")};
  const testpki::KeyPtr leafKey = testpki::NewP256Key();
  const testpki::X509Ptr leaf =
      testpki::MakeCert(leafProfile, leafKey.get(), oldCa.get(), oldKey.get());
  const Bytes data = {'d', 'a', 't', 'a'};
  const std::string dir = testpki::MakeTempDir();
  setenv("SSL_CERT_FILE", testpki::WritePem(dir + "/root.pem", root.get()).c_str(), 1);
  // The hold CRL, numbered 5 and dated two hours back (-7200 s), is signed with the old key and
  // lists the leaf on hold. The last two cases carry it inside the signature.
  testpki::CrlProfile holdProfile;
  holdProfile.onHold = {leaf.get()};
  holdProfile.number = 5;
  holdProfile.lastUpdateOffset = -7200;
  const testpki::X509CrlPtr hold = testpki::MakeCrl(holdProfile, oldCa.get(), oldKey.get());

  // carriesNewCa adds the new CA certificate to the signature. carried is a CRL embedded in it.
  // listed names what the served CRL revokes. keyNamed is whose key the served CRL's authority key
  // identifier names; null keeps the hold. signingKey signs the served CRL.
  struct Case {
    const char* name;
    bool carriesNewCa;
    X509_CRL* carried;
    std::vector<X509*> listed;
    X509* keyNamed;
    EVP_PKEY* signingKey;
    int32_t result;
    std::u16string reason;
  };
  const Case cases[] = {
      {"new key, not listed", true, nullptr, {}, newCa.get(), newKey.get(), 0, u""},
      {"new key, listed",
       true,
       nullptr,
       {leaf.get()},
       newCa.get(),
       newKey.get(),
       1,
       u"Signer certificate: Certificate revoked"},
      {"new key not carried, listed",
       false,
       nullptr,
       {leaf.get()},
       newCa.get(),
       newKey.get(),
       0,
       u""},
      {"old key named, new key signed", true, nullptr, {}, oldCa.get(), newKey.get(), 0, u""},
      {"carried hold, later CRL without it",
       false,
       hold.get(),
       {},
       oldCa.get(),
       oldKey.get(),
       0,
       u""},
      {"carried hold, later CRL still holds",
       false,
       hold.get(),
       {},
       nullptr,
       oldKey.get(),
       1,
       u"Signer certificate: Certificate revoked"},
  };
  // The CRL cache folder under XDG_CACHE_HOME, which must be set, since std::string cannot be
  // built from a null pointer.
  const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/Norvale/Ovidex/crl";
  for (const Case& c : cases) {
    // The old CA certificate is always carried; the new one only when the case asks for it.
    std::vector<X509*> extra = {oldCa.get()};
    if (c.carriesNewCa) extra.push_back(newCa.get());
    std::vector<X509_CRL*> crls;
    if (c.carried) crls.push_back(c.carried);
    const Bytes contents = testpki::SignDetached(data, leaf.get(), leafKey.get(), extra, crls);
    testpki::CrlProfile profile;
    profile.revoked = c.listed;
    profile.authorityKeyOf = c.keyNamed;
    // Number 6 is above the hold CRL's 5, so the served CRL is always the later of the two.
    profile.number = 6;
    if (!c.keyNamed) profile.onHold = {leaf.get()};  // the hold stands
    const testpki::X509CrlPtr crl = testpki::MakeCrl(profile, oldCa.get(), c.signingKey);
    const Bytes der = testpki::Der(crl.get());
    server.set("/rolled.crl", {200, std::string(der.begin(), der.end())});
    // Clearing the cache makes each case fetch its own served CRL rather than reuse an earlier
    // case's copy.
    std::filesystem::remove_all(cache);
    VerifyRequest request{};
    // Every case uses index 50, so each result replaces the one before it.
    request.index = 50;
    request.contents = contents.data();
    request.contentsLength = static_cast<uint32_t>(contents.size());
    request.signedData = data.data();
    request.signedDataLength = static_cast<uint32_t>(data.size());
    EXPECT_EQ(Ovidex_VerifySignature(&request), c.result) << c.name;
    EXPECT_EQ(Reason(50), c.reason) << c.name;
  }
  setenv("SSL_CERT_FILE", FixturePath("pki/root.crt").c_str(), 1);
  std::filesystem::remove_all(dir);
}

// Signers whose signature the check cannot verify, certified by the test
// intermediate: algorithms OpenSSL's CMS check does not handle (EdDSA as RFC
// 8419 lays it out, SM2 with SM3), and SignerInfos that name an algorithm of
// another key family than the signer's key (an EC signer labelled RSA too,
// which `openssl cms -verify` accepts). Intact or altered, the signature is
// not judged, its reason says why, and it is never read as altered.
TEST(Api, SignaturesTheCheckCannotVerifyAreNotJudged) {
  const std::u16string unsupported = u"Unsupported signature algorithm ";
  const std::u16string mismatch = u"Signature algorithm does not match the signer's key ";
  struct Case {
    const char* name;
    std::u16string reason;
  };
  // Unsupported algorithms are named by dotted OID in parentheses. A mismatch names the labelled
  // algorithm and the key's family.
  for (const Case& c : {Case{"ed25519", unsupported + u"(1.3.101.112)"},
                        Case{"ed448", unsupported + u"(1.3.101.113)"},
                        Case{"sm2", unsupported + u"(1.2.156.10197.1.501)"},
                        Case{"rsa-as-ecdsa", mismatch + u"(ecdsa-with-SHA256, RSA key)"},
                        Case{"rsa-as-dsa", mismatch + u"(dsa_with_SHA256, RSA key)"},
                        Case{"p256-as-rsa", mismatch + u"(sha256WithRSAEncryption, EC key)"}}) {
    // Not const, because contents is replaced. data and altered stay as the default fixture built
    // them.
    Signature signature;
    signature.contents =
        testpki::ReadFile(FixturePath(std::string("signatures/") + c.name + ".p7s"));
    // Intact or altered, the result is -1 with the same reason. An unverifiable signature never
    // reads as a mismatch (1).
    for (bool intact : {true, false}) {
      const VerifyRequest request = signature.Request(60, intact);
      EXPECT_EQ(Ovidex_VerifySignature(&request), -1) << c.name << (intact ? "" : ", altered");
      EXPECT_EQ(Reason(60), c.reason) << c.name;
    }
  }
}

// Through the C interface: a signer whose parameters no check can set up
// (RSASSA-PSS with NULL parameters) and document time-stamps whose signature
// could not be checked read -1 with their reason, intact or altered where
// nothing was compared; the controls read as checked.
TEST(Api, WhatCouldNotBeCheckedIsNotJudgedOnEveryPath) {
  // A null subFilter selects the plain signature path; the RFC 3161 subFilter selects the document
  // time-stamp path.
  const char16_t* const cms = nullptr;
  const char16_t* const stamp = u"ETSI.RFC3161";
  struct Case {
    const char* contents;
    const char16_t* subFilter;
    int intact;
    int altered;
    std::u16string reason;  // over intact bytes
    // When true, the TSA and intermediate certificates are placed in the user CA folder, but only
    // for that case: the optional lives in the loop body. The two nocert cases differ only in
    // this, -1 against 0.
    bool tsaInStores = false;
  };
  const Case cases[] = {
      {"signatures/pss", cms, 0, 1, u""},
      {"signatures/pss-null", cms, -1, -1,
       u"Signature could not be checked (invalid pss parameters)"},
      {"timestamps/sha256", stamp, 0, 1, u""},
      {"timestamps/nocert", stamp, -1, 1, u"TSA certificate not found"},
      {"timestamps/nocert", stamp, 0, 1, u"", true},
      {"timestamps/rsa-as-ecdsa", stamp, -1, 1,
       u"Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)"},
      {"timestamps/as-unknown", stamp, -1, 1, u"Unsupported signature algorithm (1.2.3.4.5.6.7)"},
      {"timestamps/untrusted", stamp, -1, 1, u"Root CA is not trusted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contents) + (c.tsaInStores ? ", TSA in the CA folder" : ""));
    std::optional<testpki::UserCaFiles> folder;
    if (c.tsaInStores) folder.emplace(std::vector<std::string>{"pki/tsa.crt", "pki/inter.crt"});
    const bool isStamp = c.subFilter != nullptr;
    Signature signature;
    signature.contents =
        testpki::ReadFile(FixturePath(std::string(c.contents) + (isStamp ? ".tst" : ".p7s")));
    if (isStamp) {
      // Time-stamps cover doc.bin, so altered must be rebuilt too; the default initializer derived
      // it from data.bin.
      signature.data = testpki::ReadFile(FixturePath("timestamps/doc.bin"));
      signature.altered = signature.data;
      signature.altered[0] ^= 0xFF;
    }
    VerifyRequest request = signature.Request(70, true);
    request.subFilter = c.subFilter;
    // Where the token's imprint can still be compared, altered bytes give 1 even though intact
    // bytes give -1.
    EXPECT_EQ(Ovidex_VerifySignature(&request), c.intact);
    EXPECT_EQ(Reason(70), c.reason);
    request = signature.Request(70, false);
    request.subFilter = c.subFilter;
    EXPECT_EQ(Ovidex_VerifySignature(&request), c.altered);
  }
}

TEST(Api, DialogWithoutAnApplicationVerifiesAndStoresOnly) {
  // A null request must return without crashing and store nothing.
  Ovidex_VerifySignatureDialog(nullptr);
  const Signature signature;
  const VerifyRequest altered = signature.Request(40, false);
  // Without an application, the dialog entry point still verifies and stores the reason, just as
  // Ovidex_VerifySignature does.
  Ovidex_VerifySignatureDialog(&altered);
  EXPECT_EQ(Reason(40), kMismatch);
  const VerifyRequest intact = signature.Request(40, true);
  Ovidex_VerifySignatureDialog(&intact);
  EXPECT_EQ(Ovidex_VerifySignatureGetReason(40, nullptr, 0), 0) << "the later result replaced it";
}

}  // namespace
