// Time-stamps issued over https by a loopback authority (`openssl ts -reply`
// behind the tests' TLS server), trusted through a hashed root folder
// (SSL_CERT_DIR):
//
//   ChronetHttps/ours: CHR_IssueTimeStamp through libChronet.so.
//   ChronetHttps/openssl: the same work with OpenSSL alone: the request
//     built with its TS API, posted over TLS with the server checked
//     against the same folder, the answer checked with TS_RESP_verify_response.
#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/ts.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "OpenSslHttps.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsChannel.h"
#include "tsaclient/Chronet.h"
#include "tsaclient/LoopbackTsa.h"

namespace {

// Both rows stamp these same bytes, so each side hashes identical input.
const std::string kData = "The signed bytes of a document.";

// One loopback TLS time-stamp server plus a folder holding its root. The constructor makes the
// folder, copies the root in and rehashes it, then sets the handler and builds the url from the
// running server.
struct Authority {
  std::string folder;
  // The server presents the chain and key made for "localhost", so clients must reach it under
  // that host name for the certificate to match.
  testsupport::LoopbackHttpServer server{testsupport::TlsChannelFactory(
      loopbacktsa::ServerChain("localhost"), loopbacktsa::ServerKey("localhost"))};
  std::string url;

  Authority() {
    char pattern[] = "/tmp/ovidex-bench-tsa-XXXXXX";
    // Throwing here stops the program: with no trust folder, neither row could check anything.
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("ChronetBench: mkdtemp");
    folder = pattern;
    // `openssl rehash` writes the hash-named links that directory lookups (SSL_CERT_DIR,
    // SSL_CTX_load_verify_dir) find certificates by; a plain copy alone would not be found.
    testsupport::runCommand("cp " + testsupport::shellQuote(loopbacktsa::kRootCa) + " " + folder +
                            "/root.pem && openssl rehash " + folder);
    server.setHandler("/tsa", loopbacktsa::AnswerAsTsa);
    url = server.url("/tsa", "https", "localhost");
  }
};

// Made on the first call and shared by both rows, so starting the server and making the folder are
// never inside a timed loop.
const Authority& TheAuthority() {
  static const Authority authority;
  return authority;
}

// The system's roots are the folder alone while a row runs.
class FolderTrust {
 public:
  explicit FolderTrust(const std::string& folder) {
    // The previous values are saved before being overwritten, so the destructor can put them back.
    Keep("SSL_CERT_FILE", m_file);
    Keep("SSL_CERT_DIR", m_dir);
    // Authority never writes this file, so the folder's hashed roots are the only ones offered.
    setenv("SSL_CERT_FILE", (folder + "/none.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", folder.c_str(), 1);
  }
  ~FolderTrust() {
    Restore("SSL_CERT_FILE", m_file);
    Restore("SSL_CERT_DIR", m_dir);
  }

 private:
  static void Keep(const char* name, std::unique_ptr<std::string>& value) {
    // An unset variable leaves the pointer null, so Restore unsets it again rather than setting it
    // to an empty string.
    if (const char* text = getenv(name)) value = std::make_unique<std::string>(text);
  }
  static void Restore(const char* name, const std::unique_ptr<std::string>& value) {
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  std::unique_ptr<std::string> m_file, m_dir;
};

void ChronetOurs(benchmark::State& state) {
  const Authority& authority = TheAuthority();
  // `trust` lives until the function returns, covering the warm-up call and every timed iteration.
  FolderTrust trust(authority.folder);
  CHR_SetConfigURL(authority.url.c_str());
  // One untimed call first. If it fails, the row is skipped with the library's own error message
  // instead of timing failing calls.
  if (CHR_IssueTimeStamp(1, kData.c_str(), 0) != 0) state.SkipWithError(CHR_GetLastError());
  for (auto _ : state) benchmark::DoNotOptimize(CHR_IssueTimeStamp(1, kData.c_str(), 0));
  // One item per iteration, so the report reads as stamps per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Lets unique_ptr release each OpenSSL object through its own _free function, given as a template
// argument, with no function pointer stored.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

// A SHA-256 request over the data with a nonce, asking for the certificate.
std::string MakeRequest() {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(kData.data(), kData.size(), digest, &length, EVP_sha256(), nullptr);
  std::unique_ptr<TS_REQ, Deleter<TS_REQ_free>> request(TS_REQ_new());
  std::unique_ptr<TS_MSG_IMPRINT, Deleter<TS_MSG_IMPRINT_free>> imprint(TS_MSG_IMPRINT_new());
  std::unique_ptr<X509_ALGOR, Deleter<X509_ALGOR_free>> algorithm(X509_ALGOR_new());
  std::unique_ptr<ASN1_INTEGER, Deleter<ASN1_INTEGER_free>> nonce(ASN1_INTEGER_new());
  X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get());
  TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(length));
  // A fresh nonce per request. The verifier built from this request in IssueWithOpenSsl carries
  // it.
  ASN1_INTEGER_set_int64(nonce.get(), static_cast<int64_t>(random()));
  TS_REQ_set_version(request.get(), 1);
  TS_REQ_set_msg_imprint(request.get(), imprint.get());
  TS_REQ_set_nonce(request.get(), nonce.get());
  // Asks the authority to include its signing certificate, which the TS_VFY_SIGNER check then
  // needs.
  TS_REQ_set_cert_req(request.get(), 1);
  unsigned char* der = nullptr;
  // With `der` null, i2d allocates the output. A failed encode (size <= 0) yields an empty string.
  const int size = i2d_TS_REQ(request.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), size > 0 ? size : 0);
  OPENSSL_free(der);
  return bytes;
}

// The body of an https POST, the server checked against the folder.
std::string HttpsPost(const Authority& authority, const std::string& body) {
  // A new context on every call, so each post pays for its own setup and full TLS handshake.
  std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>> context(SSL_CTX_new(TLS_client_method()));
  // Failure returns an empty body; d2i_TS_RESP then yields null and IssueWithOpenSsl returns 0.
  if (!context || SSL_CTX_load_verify_dir(context.get(), authority.folder.c_str()) != 1) return {};
  // With SSL_VERIFY_PEER the handshake fails unless the server's chain leads to a root in the
  // folder.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  return benchhttps::Exchange(context.get(), authority.server.port(),
                              "POST /tsa HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                              "Content-Type: application/timestamp-query\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body,
                              "localhost");
}

int IssueWithOpenSsl(const Authority& authority, X509_STORE* roots) {
  const std::string requestDer = MakeRequest();
  const std::string answer = HttpsPost(authority, requestDer);
  const auto* p = reinterpret_cast<const unsigned char*>(answer.data());
  std::unique_ptr<TS_RESP, Deleter<TS_RESP_free>> response(
      d2i_TS_RESP(nullptr, &p, static_cast<long>(answer.size())));
  // d2i advanced `p` past the answer, so it is pointed at the request bytes before decoding them.
  p = reinterpret_cast<const unsigned char*>(requestDer.data());
  std::unique_ptr<TS_REQ, Deleter<TS_REQ_free>> request(
      d2i_TS_REQ(nullptr, &p, static_cast<long>(requestDer.size())));
  if (!response || !request) return 0;
  TS_VERIFY_CTX* verify = TS_REQ_to_TS_VERIFY_CTX(request.get(), nullptr);
  // The verify context takes over this reference when given the store; the extra reference keeps
  // `roots` alive for later iterations after TS_VERIFY_CTX_free.
  X509_STORE_up_ref(roots);
  TS_VERIFY_CTX_set_store(verify, roots);
  TS_VERIFY_CTX_add_flags(verify, TS_VFY_SIGNATURE | TS_VFY_SIGNER);
  const int ok = TS_RESP_verify_response(verify, response.get());
  TS_VERIFY_CTX_free(verify);
  // Clears the error queue so a failed check leaves nothing queued for the next iteration.
  ERR_clear_error();
  return ok;
}

void ChronetOpenSsl(benchmark::State& state) {
  const Authority& authority = TheAuthority();
  // The store is loaded once, outside the loop, with both the root and the chain.
  std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>> roots(X509_STORE_new());
  X509_STORE_load_file(roots.get(), loopbacktsa::kRootCa.c_str());
  X509_STORE_load_file(roots.get(), loopbacktsa::kChain.c_str());
  if (IssueWithOpenSsl(authority, roots.get()) != 1) state.SkipWithError("not verified");
  for (auto _ : state) benchmark::DoNotOptimize(IssueWithOpenSsl(authority, roots.get()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Real time includes the wait on the loopback server, not just this thread's CPU time.
BENCHMARK(ChronetOurs)->Name("ChronetHttps/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ChronetOpenSsl)
    ->Name("ChronetHttps/openssl")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
