// Digest throughput (ours beside OpenSSL, and librhash for HAS-160) at 64 B,
// 1 KiB and 1 MiB, ML-DSA verifications per second, and RSA PKCS #1 v1.5 and
// ECDSA P-256 verifications per second beside OpenSSL's EVP_PKEY_verify.
//
//   OvidexBench [--benchmark_filter=...]
//
// Compare pairs by name: Digest/<algorithm>/ours/<size> against
// Digest/<algorithm>/openssl/<size> (or .../rhash/... for HAS-160) and, the
// same work on both sides, Digest/<algorithm>/openssl-fetched-once/<size>,
// RSA/verify/ours/<bits> against RSA/verify/openssl/<bits>, and
// ECDSA/<curve>/verify/ours against ECDSA/<curve>/verify/openssl (both
// decoding the key on every call: ours takes the key's bytes) and
// ECDSA/P-256-key-decoded-once/verify/... (the key decoded before timing).
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <rhash.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crypto/AsymmECDSA.h"
#include "crypto/AsymmMLDSA.h"
#include "crypto/AsymmRSA.h"
#include "crypto/HashHAS160.h"
#include "crypto/HashMD5.h"
#include "crypto/HashSHA1.h"
#include "crypto/HashSHA256.h"
#include "crypto/HashSHA512.h"
#include "crypto/HashSHAKE.h"
#include "crypto/NamedCurve.h"
#include "crypto/Sha256Compress.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic bytes: the low 8 bits of i*131+7. For example, i=0 gives 7, i=1 gives 138, and i=2
// gives 269 mod 256 = 13.
Bytes input(size_t len) {
  Bytes b(len);
  for (size_t i = 0; i < len; ++i) b[i] = uint8_t(i * 131 + 7);
  return b;
}

// Data is built before timing. The 64-byte `out` fits the largest digest here, SHA-512. Bytes
// processed turns the time into throughput.
void runDigest(benchmark::State& state, void (*digest)(const Bytes&, uint8_t*)) {
  const Bytes data = input(size_t(state.range(0)));
  uint8_t out[64];
  for (auto _ : state) {
    digest(data, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

template <class Hash>
void oursClass(const Bytes& data, uint8_t* out) {
  // A new hasher and context on every call, so setup is timed along with hashing.
  Hash hash;
  typename Hash::Context ctx;
  hash.init(ctx);
  hash.update(ctx, data.data(), data.size());
  hash.finish(ctx, out);
}

void oursSha512(const Bytes& data, uint8_t* out) {
  static HashSHA512 ctx;  // heap-like storage; allocation is not what is measured
  // init resets the reused context, so no state carries from one call into the next.
  HashSHA512::init(ctx);
  HashSHA512::update(ctx, data.data(), data.size());
  HashSHA512::finish(ctx, out);
}

void oursHas160(const Bytes& data, uint8_t* out) {
  HashHAS160().digest(out, data.data(), data.size());
}

void oursShake256(const Bytes& data, uint8_t* out) {
  HashSHAKE state;
  HashSHAKE::init(state, HashSHAKE::kRate256);
  HashSHAKE::absorb(state, data.data(), data.size());
  HashSHAKE::finalize(state);
  // Squeezes 32 bytes, the same length OpenSSL's XOF branch below produces.
  HashSHAKE::squeeze(state, out, 32);
}

template <const EVP_MD* (*Md)()>
void openssl(const Bytes& data, uint8_t* out) {
  // One context per instantiation, made on the first call and reused; EVP_DigestInit_ex resets it
  // each time.
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, Md(), nullptr);
  EVP_DigestUpdate(ctx, data.data(), data.size());
  // An XOF has no fixed output length, so 32 bytes are asked for explicitly; other digests write
  // their own length into `len`.
  if (EVP_MD_get_flags(Md()) & EVP_MD_FLAG_XOF) {
    EVP_DigestFinalXOF(ctx, out, 32);
  } else {
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, out, &len);
  }
}

// OpenSSL with its algorithm fetched once, before timing, as ours needs no
// lookup: EVP_sha256() and the like make EVP_DigestInit_ex fetch the
// implementation again on every call.
void runDigestFetchedOnce(benchmark::State& state, const char* algorithm) {
  const Bytes data = input(size_t(state.range(0)));
  // Fetched once before the loop. If the name is unknown, `md` is null and the first iteration
  // skips the row.
  EVP_MD* md = EVP_MD_fetch(nullptr, algorithm, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool xof = md != nullptr && (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0;
  uint8_t out[64];
  for (auto _ : state) {
    if (md == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) {
      state.SkipWithError("no such digest");
      break;
    }
    EVP_DigestUpdate(ctx, data.data(), data.size());
    unsigned len = 0;
    if (xof)
      EVP_DigestFinalXOF(ctx, out, 32);
    else
      EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  // Reached after a skip as well, so the context and digest are freed on both paths.
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void rhashHas160(const Bytes& data, uint8_t* out) {
  // rhash_library_init in registerAll runs before any of these calls.
  rhash_msg(RHASH_HAS160, data.data(), data.size(), out);
}

// The portable SHA-256 compression alone, whatever this processor offers.
void portableSha256Blocks(const Bytes& data, uint8_t* out) {
  uint32_t h[8], w[64];
  std::memcpy(h, kSha256InitialState, sizeof h);
  // Only whole 64-byte blocks are compressed, with no padding. A 1 MiB input is 16,384 blocks, and
  // `out` receives the raw 32-byte state words, not a finished digest.
  for (size_t pos = 0; pos + 64 <= data.size(); pos += 64) {
    std::memcpy(w, data.data() + pos, 64);
    sha256CompressPortable(h, w);
  }
  std::memcpy(out, h, sizeof h);
}

struct DigestPair {
  const char* name;
  void (*ours)(const Bytes&, uint8_t*);
  const char* oracleName;
  void (*oracle)(const Bytes&, uint8_t*);
};

// Each entry becomes six rows: ours and its oracle at three sizes.
const DigestPair kDigests[] = {
    {"MD5", oursClass<HashMD5>, "openssl", openssl<EVP_md5>},
    {"SHA-1", oursClass<HashSHA1>, "openssl", openssl<EVP_sha1>},
    {"SHA-256", oursClass<HashSHA256>, "openssl", openssl<EVP_sha256>},
    {"SHA-512", oursSha512, "openssl", openssl<EVP_sha512>},
    {"HAS-160", oursHas160, "rhash", rhashHas160},
    {"SHAKE256", oursShake256, "openssl", openssl<EVP_shake256>},
};

// One signature per parameter set from the committed vectors.
struct MldsaCase {
  Bytes pk, sig, msg;
};

MldsaCase loadMldsaCase(const char* file) {
  QFile f(QString(OVIDEX_SOURCE_DIR "/tests/pkicore/crypto/data/") + file);
  // An unreadable file returns an empty case, and runMldsa skips on its empty public key.
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QJsonObject group =
      QJsonDocument::fromJson(f.readAll()).object()["testGroups"].toArray()[0].toObject();
  // Takes test index 1 of the first group in the vector file.
  const QJsonObject test = group["tests"].toArray()[1].toObject();  // the short message
  auto hex = [](const QJsonValue& v) {
    const QByteArray b = QByteArray::fromHex(v.toString().toLatin1());
    return Bytes(b.begin(), b.end());
  };
  return {hex(group["publicKey"]), hex(test["sig"]), hex(test["msg"])};
}

using VerifyFn = int (AsymmMLDSA::*)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                                     const uint8_t*, size_t);

void runMldsa(benchmark::State& state, const char* file, VerifyFn fn) {
  const MldsaCase c = loadMldsaCase(file);
  static const uint8_t kPrefix[2] = {0, 0};
  if (c.pk.empty()) {
    state.SkipWithError("vector file not found");
    return;
  }
  for (auto _ : state) {
    // The verifier is built inside the loop, so its construction is part of each timed
    // verification.
    AsymmMLDSA verifier;
    const int r = (verifier.*fn)(c.sig.data(), c.sig.size(), c.msg.data(), c.msg.size(), kPrefix,
                                 c.pk.data(), c.pk.size());
    if (r != 0) {
      state.SkipWithError("signature did not verify");
      return;
    }
  }
  // kIsRate divides the count by elapsed time, giving verifications per second.
  state.counters["verify/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One P-256 key, digest and signature from OpenSSL, shared by both sides.
struct EcdsaCase {
  Bytes spki, digest, sig;
  // The same key serves twice: as an EVP_PKEY for OpenSSL, and as SubjectPublicKeyInfo bytes in
  // `spki` for ours.
  EVP_PKEY* key = nullptr;
};

const EcdsaCase& ecdsaCase() {
  // Generated once on first use. The 32 bytes of input(32) are signed as the digest.
  static const EcdsaCase c = [] {
    EcdsaCase out;
    out.key = EVP_EC_gen("P-256");
    out.digest = input(32);
    size_t sigLen = 0;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(out.key, nullptr);
    EVP_PKEY_sign_init(ctx);
    // The first call, with no buffer, reports the largest size. The second writes the signature
    // and sets its true length, which the second resize keeps.
    EVP_PKEY_sign(ctx, nullptr, &sigLen, out.digest.data(), out.digest.size());
    out.sig.resize(sigLen);
    EVP_PKEY_sign(ctx, out.sig.data(), &sigLen, out.digest.data(), out.digest.size());
    out.sig.resize(sigLen);
    EVP_PKEY_CTX_free(ctx);
    // The first i2d call measures the encoding; the second writes it into the buffer through `p`.
    out.spki.resize(size_t(i2d_PUBKEY(out.key, nullptr)));
    uint8_t* p = out.spki.data();
    i2d_PUBKEY(out.key, &p);
    return out;
  }();
  return c;
}

// One RSA key of `bits` with a PKCS #1 v1.5 SHA-256 signature, made by
// OpenSSL; both verifiers get the same key, digest and signature.
struct RsaCase {
  EVP_PKEY* pkey = nullptr;
  Bytes publicKeyDer;  // RSAPublicKey
  Bytes digest = Bytes(32, 0x5A);
  Bytes signature;
};

const RsaCase& rsaCase(int bits) {
  // References into a std::map stay valid as other sizes are added. A null pkey means this size
  // has not been made yet, so each key is generated once.
  static std::map<int, RsaCase> cases;
  RsaCase& c = cases[bits];
  if (c.pkey != nullptr) return c;
  c.pkey = EVP_RSA_gen(unsigned(bits));
  unsigned char* der = nullptr;
  const int derLength = i2d_PublicKey(c.pkey, &der);
  c.publicKeyDer.assign(der, der + derLength);
  OPENSSL_free(der);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(c.pkey, nullptr);
  EVP_PKEY_sign_init(ctx);
  // PKCS #1 v1.5 padding with SHA-256, so the signature covers a SHA-256 DigestInfo over `digest`.
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
  size_t length = 0;
  EVP_PKEY_sign(ctx, nullptr, &length, c.digest.data(), c.digest.size());
  c.signature.resize(length);
  EVP_PKEY_sign(ctx, c.signature.data(), &length, c.digest.data(), c.digest.size());
  EVP_PKEY_CTX_free(ctx);
  return c;
}

void countVerifications(benchmark::State& state) {
  state.counters["verify/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ecdsaOurs(benchmark::State& state) {
  const EcdsaCase& c = ecdsaCase();
  for (auto _ : state) {
    if (AsymmECDSA::verify(c.spki.data(), int32_t(c.spki.size()), c.digest.data(), c.sig.data(),
                           int32_t(c.sig.size())) != 0) {
      state.SkipWithError("signature did not verify");
      return;
    }
  }
  countVerifications(state);
}

// Our verify takes the key's bytes on every call, so OpenSSL decodes the
// SubjectPublicKeyInfo and sets up its context on every call as well.
bool opensslVerifiesFromSpki(const EcdsaCase& c) {
  const uint8_t* p = c.spki.data();
  // Any failed step leaves a null key or context. Both free calls run on every path.
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(c.spki.size()));
  EVP_PKEY_CTX* ctx = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  const bool ok =
      ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
      EVP_PKEY_verify(ctx, c.sig.data(), c.sig.size(), c.digest.data(), c.digest.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

void ecdsaOpenssl(benchmark::State& state) {
  const EcdsaCase& c = ecdsaCase();
  for (auto _ : state) {
    if (!opensslVerifiesFromSpki(c)) {
      state.SkipWithError("signature did not verify");
      return;
    }
  }
  countVerifications(state);
}

// The key decoded once, before timing, on both sides: what remains per call
// is reading the DER signature and the verification itself.
void ecdsaOursKeyOnce(benchmark::State& state) {
  const EcdsaCase& c = ecdsaCase();
  EccGroup group;
  EccPoint Q;
  // Curve and key are loaded before timing; if either fails, the row is skipped.
  if (group.load(NamedCurve::secp256r1()) != 0 ||
      AsymmECDSA::decodePublicKey(group, Q, c.spki.data(), int32_t(c.spki.size())) != 0) {
    state.SkipWithError("key did not decode");
    return;
  }
  for (auto _ : state) {
    EcdsaSignature sig;
    // Only the signature decode and the verification remain inside the loop.
    if (AsymmECDSA::decodeSignature(c.sig.data(), c.sig.size(), sig) != 0 ||
        AsymmECDSA::verifyDigest(&group, &Q, c.digest.data(), &sig) != 0) {
      state.SkipWithError("signature did not verify");
      return;
    }
  }
  countVerifications(state);
}

void ecdsaOpensslKeyOnce(benchmark::State& state) {
  const EcdsaCase& c = ecdsaCase();
  const uint8_t* p = c.spki.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(c.spki.size()));
  EVP_PKEY_CTX* ctx = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
  if (ctx == nullptr || EVP_PKEY_verify_init(ctx) != 1) {
    state.SkipWithError("key did not decode");
  } else {
    for (auto _ : state) {
      if (EVP_PKEY_verify(ctx, c.sig.data(), c.sig.size(), c.digest.data(), c.digest.size()) != 1) {
        state.SkipWithError("signature did not verify");
        break;
      }
    }
    countVerifications(state);
  }
  // Freed after the if/else, so the skipped path is covered too.
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}

void rsaVerifyOurs(benchmark::State& state) {
  const RsaCase& c = rsaCase(int(state.range(0)));
  AsymmRSA::Key key{};
  AsymmRSA::decodePublicKey(&key, c.publicKeyDer.data(), c.publicKeyDer.size());
  AsymmRSA rsa;
  for (auto _ : state) {
    // This verify is checked against 1, while the ECDSA and ML-DSA calls above are checked against
    // 0.
    if (rsa.verifyPKCS1(key, AsymmRSA::kSHA256, c.digest.data(), c.digest.size(),
                        c.signature.data(), c.signature.size()) != 1) {
      state.SkipWithError("signature did not verify");
      return;
    }
  }
  countVerifications(state);
}

void rsaVerifyOpenSsl(benchmark::State& state) {
  const RsaCase& c = rsaCase(int(state.range(0)));
  // The context is built once from the already-decoded key, so each iteration is the verification
  // alone.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(c.pkey, nullptr);
  EVP_PKEY_verify_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
  for (auto _ : state) {
    if (EVP_PKEY_verify(ctx, c.signature.data(), c.signature.size(), c.digest.data(),
                        c.digest.size()) != 1) {
      state.SkipWithError("signature did not verify");
      break;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  countVerifications(state);
}

void registerAll() {
  rhash_library_init();
  for (const auto& d : kDigests) {
    // 1 << 20 is 1,048,576 bytes.
    for (int64_t size : {64, 1024, 1 << 20}) {
      benchmark::RegisterBenchmark((std::string("Digest/") + d.name + "/ours").c_str(), runDigest,
                                   d.ours)
          ->Arg(size);
      benchmark::RegisterBenchmark((std::string("Digest/") + d.name + "/" + d.oracleName).c_str(),
                                   runDigest, d.oracle)
          ->Arg(size);
    }
  }
  // The first name goes into the row name; the second is the name EVP_MD_fetch looks up. These
  // rows run only at 64 B and 1 KiB.
  for (const auto& [name, algorithm] :
       {std::pair{"MD5", "MD5"}, std::pair{"SHA-1", "SHA1"}, std::pair{"SHA-256", "SHA256"},
        std::pair{"SHA-512", "SHA512"}, std::pair{"SHAKE256", "SHAKE256"}}) {
    for (int64_t size : {64, 1024})
      benchmark::RegisterBenchmark(
          (std::string("Digest/") + name + "/openssl-fetched-once").c_str(), runDigestFetchedOnce,
          algorithm)
          ->Arg(size);
  }
  benchmark::RegisterBenchmark("Digest/SHA-256/ours-portable-compression", runDigest,
                               portableSha256Blocks)
      ->Arg(1 << 20);
  benchmark::RegisterBenchmark("MLDSA/verify44", runMldsa, "mldsa_44_noble_verify.json",
                               &AsymmMLDSA::verify44);
  benchmark::RegisterBenchmark("MLDSA/verify65", runMldsa, "mldsa_65_noble_verify.json",
                               &AsymmMLDSA::verify65);
  benchmark::RegisterBenchmark("MLDSA/verify87", runMldsa, "mldsa_87_noble_verify.json",
                               &AsymmMLDSA::verify87);
  benchmark::RegisterBenchmark("ECDSA/P-256/verify/ours", ecdsaOurs);
  benchmark::RegisterBenchmark("ECDSA/P-256/verify/openssl", ecdsaOpenssl);
  benchmark::RegisterBenchmark("ECDSA/P-256-key-decoded-once/verify/ours", ecdsaOursKeyOnce);
  benchmark::RegisterBenchmark("ECDSA/P-256-key-decoded-once/verify/openssl", ecdsaOpensslKeyOnce);
  for (int64_t bits : {2048, 3072, 4096}) {
    // The bit count reaches rsaCase through state.range(0), so each size has its own key.
    benchmark::RegisterBenchmark("RSA/verify/ours", rsaVerifyOurs)->Arg(bits);
    benchmark::RegisterBenchmark("RSA/verify/openssl", rsaVerifyOpenSsl)->Arg(bits);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Rows are registered before Initialize parses the flags, so --benchmark_filter can match them.
  registerAll();
  benchmark::Initialize(&argc, argv);
  // Any argument the library did not recognise ends the program with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
