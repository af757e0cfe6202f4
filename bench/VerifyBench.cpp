// CMS signatures verified per second: through Ovidex_VerifySignature beside
// OpenSSL's CMS_verify, on the same signatures and the same system bundle of
// 150 certificates (the signer's root and 149 others).
//
// Compare Verify/<key>/ours against Verify/<key>/openssl.
//
// VerifyCarriedCrls/n:N: one RSA signature that carries N CRLs forged under
// its CA's name (naming no key) and N self-signed look-alikes of the CA (its
// name, another key): what anyone can add to a signature without its keys. The time should grow
// linearly with N; the verdict
// ("CRL signature invalid") is checked before timing.
#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "verifier/OpenSslHandles.h"
#include "verifier/OvidexCommon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ovidex::BioPtr;
using ovidex::OpenSslFree;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using CertPtr = ovidex::X509Ptr;
using StorePtr = ovidex::X509StorePtr;
using CrlPtr = ovidex::X509CrlPtr;
using TimePtr = std::unique_ptr<ASN1_TIME, OpenSslFree<ASN1_TIME_free>>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("VerifyBench: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Require(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

CertPtr MakeCert(const std::string& name, bool ca, EVP_PKEY* key, X509* issuer,
                 EVP_PKEY* issuerKey) {
  static long serial = 1;
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer ? issuer : cert.get();
  AddExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:true" : "CA:false");
  AddExtension(cert.get(), signer, NID_key_usage,
               ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  Require(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

struct Setup {
  std::string folder;
  std::string bundlePath;
  Bytes data;
  // Signatures by a signer under an intermediate under the bundle's root.
  Bytes rsaSignature;
  Bytes p256Signature;
  StorePtr bundle{X509_STORE_new()};
  CertPtr inter;
  KeyPtr interKey;
  KeyPtr rsaKey;

  Setup() {
    char pattern[] = "/tmp/ovidex-bench-XXXXXX";
    Require(mkdtemp(pattern) != nullptr, "mkdtemp");
    folder = pattern;
    bundlePath = folder + "/bundle.pem";
    // Only the bundle: no user stores, no cache of the user's.
    setenv("SSL_CERT_FILE", bundlePath.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);

    KeyPtr rootKey(EVP_EC_gen("P-256"));
    CertPtr root = MakeCert("Bench Root", true, rootKey.get(), nullptr, nullptr);
    BioPtr out(BIO_new_file(bundlePath.c_str(), "w"));
    Require(out != nullptr, "bundle");
    for (int i = 0; i < 149; ++i) {
      KeyPtr key(EVP_EC_gen("P-256"));
      CertPtr other =
          MakeCert("Other Root " + std::to_string(i), true, key.get(), nullptr, nullptr);
      PEM_write_bio_X509(out.get(), other.get());
      X509_STORE_add_cert(bundle.get(), other.get());
      if (i == 74) {  // the signer's root sits in the middle of the bundle
        PEM_write_bio_X509(out.get(), root.get());
        X509_STORE_add_cert(bundle.get(), root.get());
      }
    }
    out.reset();

    interKey.reset(EVP_EC_gen("P-256"));
    inter = MakeCert("Bench Intermediate", true, interKey.get(), root.get(), rootKey.get());
    data.resize(64 * 1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    rsaKey.reset(EVP_RSA_gen(2048));
    KeyPtr p256Key(EVP_EC_gen("P-256"));
    rsaSignature = Sign(rsaKey.get(), inter.get(), interKey.get());
    p256Signature = Sign(p256Key.get(), inter.get(), interKey.get());
  }

  Bytes Sign(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
             const std::vector<CertPtr>& certs = {}, const std::vector<CrlPtr>& crls = {}) const {
    CertPtr signer = MakeCert("Bench Signer", false, key, issuer, issuerKey);
    BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    STACK_OF(X509)* extra = sk_X509_new_null();
    sk_X509_push(extra, issuer);
    for (const CertPtr& cert : certs) sk_X509_push(extra, cert.get());
    CMS_ContentInfo* cms =
        CMS_sign(signer.get(), key, extra, content.get(), CMS_BINARY | CMS_DETACHED);
    sk_X509_free(extra);
    Require(cms != nullptr, "CMS sign");
    for (const CrlPtr& crl : crls) Require(CMS_add1_crl(cms, crl.get()) == 1, "add CRL");
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    Require(length > 0, "encode");
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
  }
};

const Setup& Fixture() {
  static const Setup setup;
  return setup;
}

// A CRL under the CA's name, naming no key, that the CA never signed.
CrlPtr ForgedCrl(X509* ca, EVP_PKEY* forgerKey, long number) {
  CrlPtr crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca));
  TimePtr now(ASN1_TIME_adj(nullptr, time(nullptr), 0, -3600));
  TimePtr next(ASN1_TIME_adj(nullptr, time(nullptr), 1, 0));
  X509_CRL_set1_lastUpdate(crl.get(), now.get());
  X509_CRL_set1_nextUpdate(crl.get(), next.get());
  ASN1_INTEGER* serial = ASN1_INTEGER_new();
  ASN1_INTEGER_set(serial, number);
  X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, serial, 0, 0);
  ASN1_INTEGER_free(serial);
  Require(X509_CRL_sign(crl.get(), forgerKey, EVP_sha256()) > 0, "sign CRL");
  return crl;
}

Bytes CarriedCrlsSignature(int n) {
  const Setup& setup = Fixture();
  KeyPtr lookalikeKey(EVP_EC_gen("P-256"));
  KeyPtr forgerKey(EVP_EC_gen("P-256"));
  std::vector<CertPtr> lookalikes;
  std::vector<CrlPtr> crls;
  for (int i = 0; i < n; ++i) {
    lookalikes.push_back(
        MakeCert("Bench Intermediate", true, lookalikeKey.get(), nullptr, nullptr));
    crls.push_back(ForgedCrl(setup.inter.get(), forgerKey.get(), i + 1));
  }
  return setup.Sign(setup.rsaKey.get(), setup.inter.get(), setup.interKey.get(), lookalikes, crls);
}

std::string ReasonOf(std::int32_t index) {
  std::u16string reason(512, u'\0');
  const std::int32_t n = Ovidex_VerifySignatureGetReason(index, reason.data(), 512);
  return std::string(reason.begin(), reason.begin() + std::max(n, 0));
}

void VerifyCarriedCrls(benchmark::State& state) {
  const Bytes signature = CarriedCrlsSignature(static_cast<int>(state.range(0)));
  VerifyRequest request{};
  request.index = 90;
  request.contents = signature.data();
  request.contentsLength = static_cast<std::uint32_t>(signature.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  if (Ovidex_VerifySignature(&request) != 1 ||
      ReasonOf(request.index).find("CRL signature invalid") == std::string::npos)
    state.SkipWithError(("verdict changed: " + ReasonOf(request.index)).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  state.counters["signature_kb"] = static_cast<double>(signature.size()) / 1024;
}

const Bytes& SignatureFor(const benchmark::State& state) {
  return state.range(0) == 0 ? Fixture().rsaSignature : Fixture().p256Signature;
}

void VerifyOurs(benchmark::State& state) {
  const Bytes& signature = SignatureFor(state);
  VerifyRequest request{};
  request.contents = signature.data();
  request.contentsLength = static_cast<std::uint32_t>(signature.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  if (Ovidex_VerifySignature(&request) != 0) state.SkipWithError("not valid");
  for (auto _ : state) benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

int VerifyWithOpenSsl(const Bytes& signature, const Bytes& data, X509_STORE* bundle) {
  const unsigned char* p = signature.data();
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size()));
  BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  const int ok =
      cms && content ? CMS_verify(cms, nullptr, bundle, content, nullptr, CMS_BINARY) : 0;
  BIO_free(content);
  CMS_ContentInfo_free(cms);
  ERR_clear_error();
  return ok;
}

void VerifyOpenSsl(benchmark::State& state) {
  const Bytes& signature = SignatureFor(state);
  X509_STORE* bundle = Fixture().bundle.get();
  if (VerifyWithOpenSsl(signature, Fixture().data, bundle) != 1) state.SkipWithError("not valid");
  for (auto _ : state)
    benchmark::DoNotOptimize(VerifyWithOpenSsl(signature, Fixture().data, bundle));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(VerifyOurs)->Name("Verify/rsa/ours")->Arg(0);
BENCHMARK(VerifyOpenSsl)->Name("Verify/rsa/openssl")->Arg(0);
BENCHMARK(VerifyOurs)->Name("Verify/p256/ours")->Arg(1);
BENCHMARK(VerifyOpenSsl)->Name("Verify/p256/openssl")->Arg(1);
BENCHMARK(VerifyCarriedCrls)
    ->Name("VerifyCarriedCrls")
    ->ArgName("n")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
