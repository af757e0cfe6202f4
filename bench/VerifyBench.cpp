// CMS signatures verified per second: through Ovidex_VerifySignature beside
// OpenSSL's CMS_verify, on the same signatures and the same system bundle of
// 150 certificates (the signer's root and 149 others).
//
// Compare Verify/<key>/ours against Verify/<key>/openssl.
//
// HttpsCrl/ours: one P-256 signature whose signer's only CRL distribution
// point is https, on a loopback TLS server; the CRL cache is emptied before
// each verification, so each downloads the CRL. HttpsCrl/openssl: the same
// work with OpenSSL alone: the CRL fetched over TLS (server unchecked, as
// ours), then CMS_verify with CRL checking.
//
// Verify/doc-ts-der and Verify/doc-ts-ber: a document time-stamp, an RFC
// 3161 token over the same data by a P-256 authority under the intermediate,
// through Ovidex_VerifySignature (padded as /Contents is) beside OpenSSL's
// TS_RESP_verify_token (the data hashed, the signer's chain built over the
// same bundle). The BER token is the DER one with its two outer levels
// re-encoded with indefinite lengths, as BouncyCastle writes them.
//
// VerifyCarriedCrls/n:N: one RSA signature that carries N CRLs forged under
// its CA's name (naming no key) and N self-signed look-alikes of the CA (its
// name, another key): what anyone can add to a signature without its keys. The time should grow
// linearly with N; the verdict (valid: such CRLs decide nothing) is checked
// before timing.
#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <filesystem>

#include "OpenSslHttps.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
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

// Turns a failed OpenSSL step into an exception naming that step, so a broken fixture stops the
// run instead of being timed.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("VerifyBench: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject go into the context so that "hash" can hash the subject's key and "keyid"
  // can copy the issuer's subject key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Require(extension != nullptr, "extension");
  // X509_add_ext stores its own copy, so the extension built here is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes the certificate self-signed: the issuer name is taken from its own subject
// and it is signed with its own key. Callers pass issuer and issuerKey as a matching pair, because
// the signing key comes from issuerKey alone.
CertPtr MakeCert(const std::string& name, bool ca, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                 const std::string& crlUrl = {}, const char* extendedKeyUsage = nullptr) {
  // Shared by every call. The pre-increment gives the first certificate serial 2 and each later
  // one the next number, so no two certificates of one process share a serial.
  static long serial = 1;
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  // Valid from an hour ago for a year, so a certificate can be used as soon as it is made.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
  X509_set_pubkey(cert.get(), key);
  // For a self-signed certificate the context's issuer is the certificate itself. The authority
  // key identifier is added only when a separate issuer exists.
  X509* signer = issuer ? issuer : cert.get();
  AddExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:true" : "CA:false");
  AddExtension(cert.get(), signer, NID_key_usage,
               ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  if (!crlUrl.empty())
    AddExtension(cert.get(), signer, NID_crl_distribution_points, ("URI:" + crlUrl).c_str());
  // Only the time-stamp authority passes an extended key usage here.
  if (extendedKeyUsage) AddExtension(cert.get(), signer, NID_ext_key_usage, extendedKeyUsage);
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
    // mkdtemp replaces the X's in place, so pattern then holds the path of the folder it created.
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
    // 149 other roots plus the signer's root make the 150 certificates. Each goes both into the
    // file, which our side reads, and into the in-memory store, which the OpenSSL side uses.
    for (int i = 0; i < 149; ++i) {
      KeyPtr key(EVP_EC_gen("P-256"));
      CertPtr other =
          MakeCert("Other Root " + std::to_string(i), true, key.get(), nullptr, nullptr);
      PEM_write_bio_X509(out.get(), other.get());
      X509_STORE_add_cert(bundle.get(), other.get());
      if (i == 74) {  // the signer's root sits in the middle of the bundle
        // Written after the 75th other root, so the signer's root is entry 76 of 150 in both the
        // file and the store.
        PEM_write_bio_X509(out.get(), root.get());
        X509_STORE_add_cert(bundle.get(), root.get());
      }
    }
    // Closing the file flushes it before anything reads the bundle.
    out.reset();

    interKey.reset(EVP_EC_gen("P-256"));
    inter = MakeCert("Bench Intermediate", true, interKey.get(), root.get(), rootKey.get());
    data.resize(64 * 1024);
    // 64 KiB of a repeating byte pattern. The cast keeps the low byte; for example, i = 2 gives
    // 269, stored as 13.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    // The RSA key is kept as a member because CarriedCrlsSignature signs with it again. The P-256
    // key is needed only here.
    rsaKey.reset(EVP_RSA_gen(2048));
    KeyPtr p256Key(EVP_EC_gen("P-256"));
    // Each Sign call issues its own signer certificate under the intermediate.
    rsaSignature = Sign(rsaKey.get(), inter.get(), interKey.get());
    p256Signature = Sign(p256Key.get(), inter.get(), interKey.get());
  }

  // Makes a detached signature over the fixture data. The signer certificate is built from key,
  // and crlUrl, when given, becomes its only CRL distribution point.
  Bytes Sign(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
             const std::vector<CertPtr>& certs = {}, const std::vector<CrlPtr>& crls = {},
             const std::string& crlUrl = {}) const {
    CertPtr signer = MakeCert("Bench Signer", false, key, issuer, issuerKey, crlUrl);
    BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    // The stack holds borrowed pointers: the intermediate first, then any extra certificates.
    // CMS_sign takes its own references, so only the stack itself is freed afterwards.
    STACK_OF(X509)* extra = sk_X509_new_null();
    sk_X509_push(extra, issuer);
    for (const CertPtr& cert : certs) sk_X509_push(extra, cert.get());
    CMS_ContentInfo* cms =
        CMS_sign(signer.get(), key, extra, content.get(), CMS_BINARY | CMS_DETACHED);
    sk_X509_free(extra);
    Require(cms != nullptr, "CMS sign");
    // CRLs are added after signing. They sit outside what the signer signs, so the signature stays
    // valid whatever is added here.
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

// Built on the first call, so generating keys for the 150-certificate bundle happens once per
// process, before the timed loop of whichever benchmark asks first.
const Setup& Fixture() {
  static const Setup setup;
  return setup;
}

// A CRL under the CA's name, naming no key, that the CA never signed.
CrlPtr ForgedCrl(X509* ca, EVP_PKEY* forgerKey, long number) {
  // Version value 1 means a v2 CRL, which the CRL number extension needs.
  CrlPtr crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca));
  // lastUpdate is an hour back and nextUpdate a day ahead, so the CRL is current. It gets no
  // authority key identifier, and the forger key signs it instead of the CA's key.
  TimePtr now(ASN1_TIME_adj(nullptr, time(nullptr), 0, -3600));
  TimePtr next(ASN1_TIME_adj(nullptr, time(nullptr), 1, 0));
  X509_CRL_set1_lastUpdate(crl.get(), now.get());
  X509_CRL_set1_nextUpdate(crl.get(), next.get());
  ASN1_INTEGER* serial = ASN1_INTEGER_new();
  ASN1_INTEGER_set(serial, number);
  // Each CRL gets its own number, 1 to N, so no two of them are identical.
  X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, serial, 0, 0);
  ASN1_INTEGER_free(serial);
  Require(X509_CRL_sign(crl.get(), forgerKey, EVP_sha256()) > 0, "sign CRL");
  return crl;
}

Bytes CarriedCrlsSignature(int n) {
  const Setup& setup = Fixture();
  // One key serves all look-alikes and one serves all CRLs, so key generation does not grow with
  // n. For example, n = 100 adds 100 certificates and 100 CRLs beside the real intermediate.
  KeyPtr lookalikeKey(EVP_EC_gen("P-256"));
  KeyPtr forgerKey(EVP_EC_gen("P-256"));
  std::vector<CertPtr> lookalikes;
  std::vector<CrlPtr> crls;
  for (int i = 0; i < n; ++i) {
    // Self-signed under the intermediate's own common name, each with a fresh serial from
    // MakeCert.
    lookalikes.push_back(
        MakeCert("Bench Intermediate", true, lookalikeKey.get(), nullptr, nullptr));
    crls.push_back(ForgedCrl(setup.inter.get(), forgerKey.get(), i + 1));
  }
  // Signed with the fixture's RSA key under the real intermediate, so only the added certificates
  // and CRLs differ from the plain RSA case.
  return setup.Sign(setup.rsaKey.get(), setup.inter.get(), setup.interKey.get(), lookalikes, crls);
}

std::string ReasonOf(std::int32_t index) {
  // Room for 512 UTF-16 units. The returned count, clamped at zero, sets how many are kept, each
  // copied into one char.
  std::u16string reason(512, u'\0');
  const std::int32_t n = Ovidex_VerifySignatureGetReason(index, reason.data(), 512);
  return std::string(reason.begin(), reason.begin() + std::max(n, 0));
}

void VerifyCarriedCrls(benchmark::State& state) {
  // Built before timing, so only verification is timed.
  const Bytes signature = CarriedCrlsSignature(static_cast<int>(state.range(0)));
  VerifyRequest request{};
  // The same index is passed to ReasonOf to read why a verification failed.
  request.index = 90;
  request.contents = signature.data();
  request.contentsLength = static_cast<std::uint32_t>(signature.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  // A non-zero result means the signature is no longer found valid, so the case is skipped with
  // the reason instead of being timed.
  if (Ovidex_VerifySignature(&request) != 0)
    state.SkipWithError(("verdict changed: " + ReasonOf(request.index)).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  // Reports the signature's size in KiB, which grows with n as each pair adds a certificate and a
  // CRL.
  state.counters["signature_kb"] = static_cast<double>(signature.size()) / 1024;
}

const Bytes& SignatureFor(const benchmark::State& state) {
  // Argument 0 selects RSA and any other value P-256, matching the registrations below.
  return state.range(0) == 0 ? Fixture().rsaSignature : Fixture().p256Signature;
}

void VerifyOurs(benchmark::State& state) {
  const Bytes& signature = SignatureFor(state);
  // One request, built once and reused by every iteration.
  VerifyRequest request{};
  request.contents = signature.data();
  request.contentsLength = static_cast<std::uint32_t>(signature.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  if (Ovidex_VerifySignature(&request) != 0) state.SkipWithError("not valid");
  for (auto _ : state) benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  // Items processed let the report show verifications per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Parses the DER on each call, so decoding is timed here as it is on our side, which also receives
// raw bytes. Returns 1 only when CMS_verify succeeds.
int VerifyWithOpenSsl(const Bytes& signature, const Bytes& data, X509_STORE* bundle) {
  const unsigned char* p = signature.data();
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size()));
  BIO* content = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  // No extra certificates and no output BIO. CMS_BINARY makes the content be hashed byte for byte,
  // as it was signed.
  const int ok =
      cms && content ? CMS_verify(cms, nullptr, bundle, content, nullptr, CMS_BINARY) : 0;
  BIO_free(content);
  CMS_ContentInfo_free(cms);
  // Failed verifications leave errors on the thread's queue; clearing it keeps them from piling up
  // over iterations.
  ERR_clear_error();
  return ok;
}

void VerifyOpenSsl(benchmark::State& state) {
  const Bytes& signature = SignatureFor(state);
  X509_STORE* bundle = Fixture().bundle.get();
  // The store holds only the 150 roots, so the intermediate must come from the signature itself.
  if (VerifyWithOpenSsl(signature, Fixture().data, bundle) != 1) state.SkipWithError("not valid");
  for (auto _ : state)
    benchmark::DoNotOptimize(VerifyWithOpenSsl(signature, Fixture().data, bundle));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

using TsRespPtr = std::unique_ptr<TS_RESP, OpenSslFree<TS_RESP_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslFree<PKCS7_free>>;

// A time-stamp authority under the intermediate, and its DER token over the
// data, carrying its certificate and the intermediate.
struct DocTimeStamp {
  // Declared first, so the key exists before the constructor body uses it.
  KeyPtr key{EVP_EC_gen("P-256")};
  CertPtr cert;
  Bytes der;
  Bytes ber;

  DocTimeStamp() {
    const Setup& setup = Fixture();
    cert = MakeCert("Bench TSA", false, key.get(), setup.inter.get(), setup.interKey.get(), {},
                    "critical,timeStamping");
    TS_RESP_CTX* context = TS_RESP_CTX_new();
    ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4.1", 1);
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, setup.inter.get());
    // The authority signs with SHA-256, puts its certificate and the intermediate in the token,
    // and identifies its certificate by a SHA-256 hash.
    Require(context && TS_RESP_CTX_set_signer_cert(context, cert.get()) == 1 &&
                TS_RESP_CTX_set_signer_key(context, key.get()) == 1 &&
                TS_RESP_CTX_set_def_policy(context, policy) == 1 &&
                TS_RESP_CTX_add_md(context, EVP_sha256()) == 1 &&
                TS_RESP_CTX_set_certs(context, chain) == 1 &&
                TS_RESP_CTX_set_ess_cert_id_digest(context, EVP_sha256()) == 1,
            "TSA context");
    // The context setters keep their own copies of the chain and the policy, so both are freed
    // here.
    sk_X509_free(chain);
    ASN1_OBJECT_free(policy);
    BioPtr request(BIO_new(BIO_s_mem()));
    // TS_RESP_create_response reads a DER request from a BIO, so the request is written to a
    // memory BIO first.
    Require(request && i2d_TS_REQ_bio(request.get(), Request().get()) == 1, "TS request");
    TsRespPtr response(TS_RESP_create_response(context, request.get()));
    TS_RESP_CTX_free(context);
    // The token is the SignedData inside the response, and only it is kept.
    Require(response && TS_RESP_get_token(response.get()), "TS response");
    unsigned char* out = nullptr;
    const int length = i2d_PKCS7(TS_RESP_get_token(response.get()), &out);
    Require(length > 0, "token DER");
    der.assign(out, out + length);
    OPENSSL_free(out);
    // The BER form is derived from the DER one, so both carry the same signature.
    ber = Indefinite(der);
  }

  static std::unique_ptr<TS_REQ, OpenSslFree<TS_REQ_free>> Request() {
    const Bytes& data = Fixture().data;
    unsigned char digest[32];
    // The imprint is the SHA-256 of the fixture data, the same data both verifiers hash.
    Require(EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha256(), nullptr) == 1,
            "digest");
    std::unique_ptr<TS_REQ, OpenSslFree<TS_REQ_free>> request(TS_REQ_new());
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
    // Setting the certificate request to 1 asks the authority to include its certificate in the
    // token.
    Require(TS_MSG_IMPRINT_set_algo(imprint, algorithm) == 1 &&
                TS_MSG_IMPRINT_set_msg(imprint, digest, sizeof digest) == 1 &&
                TS_REQ_set_version(request.get(), 1) == 1 &&
                TS_REQ_set_msg_imprint(request.get(), imprint) == 1 &&
                TS_REQ_set_cert_req(request.get(), 1) == 1,
            "TS request fields");
    // The imprint setters copy what they are given, so the local algorithm and imprint are freed.
    X509_ALGOR_free(algorithm);
    TS_MSG_IMPRINT_free(imprint);
    return request;
  }

  // The DER element re-encoded with an indefinite length: its header
  // replaced by tag and 0x80, end-of-contents octets after its contents.
  static Bytes IndefiniteElement(const Bytes& element, const Bytes& contents) {
    // Keeps the one-byte tag of element. For example, tag 0x30 with 3 contents bytes gives 30 80,
    // the 3 bytes, then 00 00.
    Bytes out{element[0], 0x80};
    out.insert(out.end(), contents.begin(), contents.end());
    out.insert(out.end(), {0, 0});
    return out;
  }

  // The token's outer SEQUENCE and its [0] content, each with an
  // indefinite length; the SignedData inside stays DER.
  static Bytes Indefinite(const Bytes& token) {
    const auto contentsOf = [](const Bytes& element) {
      // Header size is 2 bytes in short form, or 2 plus the count in the low bits in long form.
      // For example, a second byte of 0x82 puts the contents at offset 4. A one-byte tag is
      // assumed.
      const std::size_t octets = element[1] < 0x80 ? 0 : element[1] & 0x7F;
      return Bytes(element.begin() + 2 + static_cast<std::ptrdiff_t>(octets), element.end());
    };
    const Bytes outer = contentsOf(token);  // OID, then [0]
    Require(outer.size() > 2, "token contents");
    // The identifier's length fits in one byte, so its element spans 2 plus that byte, and the [0]
    // element follows it.
    const std::size_t oidLength = 2 + outer.at(1);
    const Bytes explicitContent(outer.begin() + static_cast<std::ptrdiff_t>(oidLength),
                                outer.end());
    Bytes inner(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(oidLength));
    // Only the [0] wrapper becomes indefinite; its contents, the SignedData, are copied unchanged.
    const Bytes content = IndefiniteElement(explicitContent, contentsOf(explicitContent));
    inner.insert(inner.end(), content.begin(), content.end());
    // The outer SEQUENCE becomes indefinite around the identifier and the new [0], which gives the
    // two re-encoded levels.
    return IndefiniteElement(token, inner);
  }
};

// Built once, on first use, and it calls Fixture first.
const DocTimeStamp& Stamp() {
  static const DocTimeStamp stamp;
  return stamp;
}

void VerifyDocTimeStampOurs(benchmark::State& state) {
  // A copy, since padding is appended to it.
  Bytes contents = state.range(0) == 0 ? Stamp().der : Stamp().ber;
  contents.resize(contents.size() + 4096, 0);  // the padding of /Contents
  VerifyRequest request{};
  request.index = 91;
  request.contents = contents.data();
  request.contentsLength = static_cast<std::uint32_t>(contents.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  // The sub-filter a document time-stamp carries in its signature dictionary.
  request.subFilter = u"ETSI.RFC3161";
  if (Ovidex_VerifySignature(&request) != 0)
    state.SkipWithError(("not valid: " + ReasonOf(request.index)).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Returns 1 only when TS_RESP_verify_token accepts the token. Each call parses the token and
// builds a fresh context, and both steps are timed.
int VerifyTokenWithOpenSsl(const Bytes& token, X509* inter, X509_STORE* bundle) {
  const unsigned char* p = token.data();
  Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
  TS_VERIFY_CTX* context = TS_VERIFY_CTX_new();
  // The context may be null here, and the free call handles that; the parsed token frees itself.
  if (!pkcs7 || !context) {
    TS_VERIFY_CTX_free(context);
    return 0;
  }
  // The context owns the store, the certificates and the data.
  X509_STORE_up_ref(bundle);
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  // This extra reference keeps the fixture's intermediate alive after the context frees the stack.
  X509_up_ref(inter);
  sk_X509_push(untrusted, inter);
  const Bytes& data = Fixture().data;
  // Checks the version, the signer's chain over the bundle, the signature and the data's hash. No
  // nonce is compared.
  TS_VERIFY_CTX_set_flags(context, TS_VFY_VERSION | TS_VFY_SIGNER | TS_VFY_SIGNATURE | TS_VFY_DATA);
  TS_VERIFY_CTX_set_store(context, bundle);
  TS_VERIFY_CTS_set_certs(context, untrusted);
  TS_VERIFY_CTX_set_data(context, BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  const int ok = TS_RESP_verify_token(context, pkcs7.get());
  TS_VERIFY_CTX_free(context);
  ERR_clear_error();
  return ok;
}

void VerifyDocTimeStampOpenSsl(benchmark::State& state) {
  const Bytes& token = state.range(0) == 0 ? Stamp().der : Stamp().ber;
  X509* inter = Fixture().inter.get();
  X509_STORE* bundle = Fixture().bundle.get();
  if (VerifyTokenWithOpenSsl(token, inter, bundle) != 1) state.SkipWithError("not valid");
  for (auto _ : state) benchmark::DoNotOptimize(VerifyTokenWithOpenSsl(token, inter, bundle));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A CRL of the intermediate that lists nobody.
CrlPtr EmptyCrl(const Setup& setup) {
  // Signed with the intermediate's real key and listing no revoked serial, so a check against it
  // passes.
  CrlPtr crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(setup.inter.get()));
  TimePtr now(ASN1_TIME_adj(nullptr, time(nullptr), 0, -3600));
  TimePtr next(ASN1_TIME_adj(nullptr, time(nullptr), 1, 0));
  X509_CRL_set1_lastUpdate(crl.get(), now.get());
  X509_CRL_set1_nextUpdate(crl.get(), next.get());
  Require(X509_CRL_sign(crl.get(), setup.interKey.get(), EVP_sha256()) > 0, "sign CRL");
  return crl;
}

// A loopback https server of the intermediate's CRL, with a self-signed
// certificate for 127.0.0.1, and a signature whose signer names it.
struct HttpsCrlPoint {
  // The server, URL, signature and CRL live for the whole run, because CrlPoint keeps a single
  // instance.
  std::unique_ptr<testsupport::LoopbackHttpServer> server;
  std::string url;
  Bytes signature;
  CrlPtr crl;

  HttpsCrlPoint() {
    const Setup& setup = Fixture();
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    // Self-signed, and neither client checks it.
    CertPtr serverCert = MakeCert("127.0.0.1", false, serverKey.get(), nullptr, nullptr);
    const std::string certPem = setup.folder + "/crl-server.pem";
    const std::string keyPem = setup.folder + "/crl-server.key";
    BioPtr certOut(BIO_new_file(certPem.c_str(), "w"));
    BioPtr keyOut(BIO_new_file(keyPem.c_str(), "w"));
    Require(certOut && keyOut && PEM_write_bio_X509(certOut.get(), serverCert.get()) == 1 &&
                PEM_write_bio_PrivateKey(keyOut.get(), serverKey.get(), nullptr, nullptr, 0,
                                         nullptr, nullptr) == 1,
            "server files");
    // Closing both files flushes them before the server reads them.
    certOut.reset();
    keyOut.reset();
    server = std::make_unique<testsupport::LoopbackHttpServer>(
        testsupport::TlsChannelFactory(certPem, keyPem));
    // The signer certificate names this URL as its only distribution point.
    url = server->url("/inter.crl", "https");
    crl = EmptyCrl(setup);
    unsigned char* der = nullptr;
    const int length = i2d_X509_CRL(crl.get(), &der);
    Require(length > 0, "CRL DER");
    // Served with status 200 and the CRL's DER as the body.
    server->set("/inter.crl", {200, std::string(reinterpret_cast<char*>(der), length)});
    OPENSSL_free(der);
    KeyPtr signerKey(EVP_EC_gen("P-256"));
    // A P-256 signer under the real intermediate, with the CRL URL in its certificate.
    signature = setup.Sign(signerKey.get(), setup.inter.get(), setup.interKey.get(), {}, {}, url);
  }
};

const HttpsCrlPoint& CrlPoint() {
  static const HttpsCrlPoint point;
  return point;
}

// The CRL fetched over TLS with OpenSSL alone, the server left unchecked.
std::string HttpsGet(std::uint16_t port, const std::string& path) {
  // A new client context on each call with no trust set up, so the TLS handshake is part of every
  // timed fetch.
  std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX_free>> context(SSL_CTX_new(TLS_client_method()));
  if (!context) return {};
  return benchhttps::Exchange(
      context.get(), port,
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

int VerifyWithHttpsCrlOpenSsl(const HttpsCrlPoint& point, std::uint16_t port) {
  // Fetched again on every call, so the download is timed as it is on our side.
  const std::string der = HttpsGet(port, "/inter.crl");
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
  StorePtr store(X509_STORE_new());
  // An empty or failed download does not parse, and the call returns 0.
  if (!crl || !store) return 0;
  const Setup& setup = Fixture();
  // Copies every certificate of the fixture's store into a fresh store for this call, so the CRL
  // added below never builds up in the shared store.
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(setup.bundle.get());
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
    if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
      X509_STORE_add_cert(store.get(), cert);
  X509_STORE_add_crl(store.get(), crl.get());
  // This flag checks revocation of the leaf only, against the intermediate's CRL just fetched. The
  // empty CRL lets the signature verify.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK);
  return VerifyWithOpenSsl(point.signature, setup.data, store.get());
}

void HttpsCrlOurs(benchmark::State& state) {
  const HttpsCrlPoint& point = CrlPoint();
  VerifyRequest request{};
  request.index = 91;
  request.contents = point.signature.data();
  request.contentsLength = static_cast<std::uint32_t>(point.signature.size());
  request.signedData = Fixture().data.data();
  request.signedDataLength = static_cast<std::uint32_t>(Fixture().data.size());
  // The cache folder that Setup pointed XDG_CACHE_HOME at; removing it forces a fresh download.
  const std::string cache = Fixture().folder + "/cache";
  const int hits = point.server->hits("/inter.crl");
  std::filesystem::remove_all(cache);
  // On this untimed call the server's hit count must grow by exactly one, which shows the CRL was
  // downloaded and not read from a cache.
  if (Ovidex_VerifySignature(&request) != 0 || point.server->hits("/inter.crl") != hits + 1)
    state.SkipWithError(("not valid after a download: " + ReasonOf(request.index)).c_str());
  for (auto _ : state) {
    // Deleting the cache is left out of the timing; only verification with its download is timed.
    state.PauseTiming();
    std::filesystem::remove_all(cache);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Ovidex_VerifySignature(&request));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void HttpsCrlOpenSsl(benchmark::State& state) {
  const HttpsCrlPoint& point = CrlPoint();
  if (VerifyWithHttpsCrlOpenSsl(point, point.server->port()) != 1) state.SkipWithError("not valid");
  for (auto _ : state)
    benchmark::DoNotOptimize(VerifyWithHttpsCrlOpenSsl(point, point.server->port()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Argument 0 picks RSA and 1 picks P-256 through SignatureFor.
BENCHMARK(VerifyOurs)->Name("Verify/rsa/ours")->Arg(0);
BENCHMARK(VerifyOpenSsl)->Name("Verify/rsa/openssl")->Arg(0);
BENCHMARK(VerifyOurs)->Name("Verify/p256/ours")->Arg(1);
BENCHMARK(VerifyOpenSsl)->Name("Verify/p256/openssl")->Arg(1);
// Argument 0 picks the DER token and 1 the BER one.
BENCHMARK(VerifyDocTimeStampOurs)->Name("Verify/doc-ts-der/ours")->Arg(0);
BENCHMARK(VerifyDocTimeStampOpenSsl)->Name("Verify/doc-ts-der/openssl")->Arg(0);
BENCHMARK(VerifyDocTimeStampOurs)->Name("Verify/doc-ts-ber/ours")->Arg(1);
BENCHMARK(VerifyDocTimeStampOpenSsl)->Name("Verify/doc-ts-ber/openssl")->Arg(1);
// Real time is used because much of each verification waits on the loopback server instead of
// using this thread's CPU.
BENCHMARK(HttpsCrlOurs)->Name("HttpsCrl/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HttpsCrlOpenSsl)->Name("HttpsCrl/openssl")->UseRealTime()->Unit(benchmark::kMillisecond);
// 100, 400 and 1000 pairs. With linear growth, the 1000 case takes about ten times as long as the
// 100 case.
BENCHMARK(VerifyCarriedCrls)
    ->Name("VerifyCarriedCrls")
    ->ArgName("n")
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
