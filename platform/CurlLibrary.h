// libcurl opened when a transfer first needs it, instead of linked.
//
// Loading libcurl and the many libraries it pulls in costs every start of
// the program, although only a CRL download or a time-stamp request uses it.
// So the libraries do not link it: they call it through this table of
// function pointers, filled from "libcurl.so.4" on first use. <curl/curl.h>
// still gives the types and constants.
#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

#include <string>

namespace platform {

// The libcurl functions our code calls, with libcurl's documented signatures.
struct CurlLibrary {
  using GlobalInit = CURLcode (*)(long flags);
  using EasyInit = CURL* (*)();
  using EasySetopt = CURLcode (*)(CURL* handle, CURLoption option, ...);
  using EasyPerform = CURLcode (*)(CURL* handle);
  using EasyGetinfo = CURLcode (*)(CURL* handle, CURLINFO info, ...);
  using EasyCleanup = void (*)(CURL* handle);
  using SlistAppend = curl_slist* (*)(curl_slist* list, const char* text);
  using SlistFreeAll = void (*)(curl_slist* list);
  using Url = CURLU* (*)();
  using UrlSet = CURLUcode (*)(CURLU* url, CURLUPart what, const char* part, unsigned int flags);
  using UrlGet = CURLUcode (*)(CURLU* url, CURLUPart what, char** part, unsigned int flags);
  using UrlCleanup = void (*)(CURLU* url);
  using Free = void (*)(void* memory);

  // OpenSSL's, as libcurl links it (none when libcurl uses another TLS
  // library): a CURLOPT_SSL_CTX_FUNCTION callback hands a TLS context the
  // store its peer is checked against.
  using SslContextSetStore = void (*)(SSL_CTX* context, X509_STORE* store);

  GlobalInit global_init = nullptr;
  EasyInit easy_init = nullptr;
  EasySetopt easy_setopt = nullptr;
  EasyPerform easy_perform = nullptr;
  EasyGetinfo easy_getinfo = nullptr;
  EasyCleanup easy_cleanup = nullptr;
  SlistAppend slist_append = nullptr;
  SlistFreeAll slist_free_all = nullptr;
  Url url = nullptr;
  UrlSet url_set = nullptr;
  UrlGet url_get = nullptr;
  UrlCleanup url_cleanup = nullptr;
  Free free = nullptr;
  SslContextSetStore ssl_ctx_set1_cert_store = nullptr;  // may stay null
};

// Sets a handle's options one by one and remembers whether every one took:
// a transfer whose limits (protocols, sizes, peer checks) did not all take
// must not run.
class CurlOptions {
 public:
  CurlOptions(const CurlLibrary& curl, CURL* handle) : m_curl(curl), m_handle(handle) {}

  template <typename Value>
  void operator()(CURLoption option, Value value) {
    m_ok = m_ok && m_curl.easy_setopt(m_handle, option, value) == CURLE_OK;
  }
  // An option that older libcurl versions lack: one they do not know is
  // left out; any other refusal counts as for operator().
  template <typename Value>
  void IfKnown(CURLoption option, Value value) {
    if (!m_ok) return;
    const CURLcode result = m_curl.easy_setopt(m_handle, option, value);
    m_ok = result == CURLE_OK || result == CURLE_UNKNOWN_OPTION;
  }
  bool AllTook() const { return m_ok; }

 private:
  const CurlLibrary& m_curl;
  CURL* m_handle;
  bool m_ok = true;
};

// What a TLS context callback hands each context: OpenSSL's setter, as
// libcurl links it, and the store the peer is checked against.
struct CurlTlsTrust {
  CurlLibrary::SslContextSetStore setStore = nullptr;
  X509_STORE* store = nullptr;
};

// A CURLOPT_SSL_CTX_FUNCTION callback (its data a CurlTlsTrust): libcurl
// hands over each TLS context before its handshake, and the server is then
// checked against that store and nothing else. With CURLOPT_CAINFO and
// CURLOPT_CAPATH unset libcurl reads no certificate file of its own.
CURLcode TrustOnlyTheStore(CURL* handle, void* sslContext, void* trust);

// The process's libcurl, opened and resolved by the first call from any
// thread. nullptr when the library or one of its functions is missing: the
// callers then fail as they do when the network is down.
const CurlLibrary* Curl();

// Curl() once curl_global_init has run, exactly once, before the first easy
// handle: what a transfer asks for.
const CurlLibrary* CurlForTransfers();

// Opens libraryName and resolves every function into library (the TLS
// library's among libcurl's own dependencies, when it has it). On failure
// gives false, leaves library as it was and says why in error. A library
// that loads stays loaded for the life of the process. Curl() uses it; tests
// call it with other names.
bool LoadCurlLibrary(const char* libraryName, CurlLibrary& library, std::string& error);

}  // namespace platform
