/*
 * Opens libcurl at run time with dlopen and fills a CurlLibrary table of function pointers through
 * dlsym, after compile-time checks that each pointer type matches the header's declaration. Curl()
 * loads it once per process in a function-local static, so a failed load stays nullptr for good.
 * CurlForTransfers adds one curl_global_init on top of that table. TrustOnlyTheStore is the TLS
 * context callback that passes the caller's store to OpenSSL's setter.
 */
#include "platform/CurlLibrary.h"

#include <dlfcn.h>
#include <openssl/ssl.h>

#include <mutex>
#include <optional>
#include <type_traits>

namespace platform {
namespace {

constexpr const char* kCurlLibraryName = "libcurl.so.4";

// Our signatures must be the header's: a call through a wrong one would be
// undefined. (Naming the functions here takes no address and links nothing.)
static_assert(std::is_same_v<CurlLibrary::GlobalInit, decltype(&curl_global_init)>);
static_assert(std::is_same_v<CurlLibrary::EasyInit, decltype(&curl_easy_init)>);
static_assert(std::is_same_v<CurlLibrary::EasySetopt, decltype(&curl_easy_setopt)>);
static_assert(std::is_same_v<CurlLibrary::EasyPerform, decltype(&curl_easy_perform)>);
static_assert(std::is_same_v<CurlLibrary::EasyGetinfo, decltype(&curl_easy_getinfo)>);
static_assert(std::is_same_v<CurlLibrary::EasyCleanup, decltype(&curl_easy_cleanup)>);
static_assert(std::is_same_v<CurlLibrary::SlistAppend, decltype(&curl_slist_append)>);
static_assert(std::is_same_v<CurlLibrary::SlistFreeAll, decltype(&curl_slist_free_all)>);
static_assert(std::is_same_v<CurlLibrary::Url, decltype(&curl_url)>);
static_assert(std::is_same_v<CurlLibrary::UrlSet, decltype(&curl_url_set)>);
static_assert(std::is_same_v<CurlLibrary::UrlGet, decltype(&curl_url_get)>);
static_assert(std::is_same_v<CurlLibrary::UrlCleanup, decltype(&curl_url_cleanup)>);
static_assert(std::is_same_v<CurlLibrary::Free, decltype(&curl_free)>);
// This one is checked against OpenSSL's header: it is looked up through libcurl's handle but is
// not part of ResolveAll.
static_assert(std::is_same_v<CurlLibrary::SslContextSetStore, decltype(&SSL_CTX_set1_cert_store)>);

// The pointer is written only when the symbol is found; on a miss, error names the symbol and
// function is left untouched.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string("libcurl has no ") + name;
    return false;
  }
  function = reinterpret_cast<Function>(symbol);
  return true;
}

// The && chain stops at the first missing function, so that name is the one reported; fields
// filled before it stay in a table the caller throws away.
bool ResolveAll(void* handle, CurlLibrary& library, std::string& error) {
  return Resolve(handle, "curl_global_init", library.global_init, error) &&
         Resolve(handle, "curl_easy_init", library.easy_init, error) &&
         Resolve(handle, "curl_easy_setopt", library.easy_setopt, error) &&
         Resolve(handle, "curl_easy_perform", library.easy_perform, error) &&
         Resolve(handle, "curl_easy_getinfo", library.easy_getinfo, error) &&
         Resolve(handle, "curl_easy_cleanup", library.easy_cleanup, error) &&
         Resolve(handle, "curl_slist_append", library.slist_append, error) &&
         Resolve(handle, "curl_slist_free_all", library.slist_free_all, error) &&
         Resolve(handle, "curl_url", library.url, error) &&
         Resolve(handle, "curl_url_set", library.url_set, error) &&
         Resolve(handle, "curl_url_get", library.url_get, error) &&
         Resolve(handle, "curl_url_cleanup", library.url_cleanup, error) &&
         Resolve(handle, "curl_free", library.free, error);
}

}  // namespace

bool LoadCurlLibrary(const char* libraryName, CurlLibrary& library, std::string& error) {
  // RTLD_NOW binds all of libcurl's references at open, so a broken install fails here and not
  // during a transfer; RTLD_LOCAL keeps its symbols out of later global lookups.
  void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : std::string("cannot open ") + libraryName;
    return false;
  }
  // Filled locally and copied out only on full success, which keeps the caller's library unchanged
  // on failure.
  CurlLibrary resolved;
  if (!ResolveAll(handle, resolved, error)) {
    dlclose(handle);
    return false;
  }
  // dlsym on the handle also searches the libraries libcurl loaded.
  resolved.ssl_ctx_set1_cert_store =
      reinterpret_cast<CurlLibrary::SslContextSetStore>(dlsym(handle, "SSL_CTX_set1_cert_store"));
  // Never closed: libcurl's global state and the TLS library it set up
  // outlive any one transfer.
  library = resolved;
  return true;
}

// setStore is called without a check, so the CurlTlsTrust given as callback data needs a non-null
// setter.
CURLcode TrustOnlyTheStore(CURL*, void* sslContext, void* trust) {
  const auto* tls = static_cast<const CurlTlsTrust*>(trust);
  tls->setStore(static_cast<SSL_CTX*>(sslContext), tls->store);
  return CURLE_OK;
}

const CurlLibrary* Curl() {
  // A function-local static is initialised once even under concurrent first calls: later callers
  // wait, then share the result, failure included; the error text is dropped.
  static const std::optional<CurlLibrary> loaded = []() -> std::optional<CurlLibrary> {
    CurlLibrary library;
    std::string error;
    if (!LoadCurlLibrary(kCurlLibraryName, library, error)) return std::nullopt;
    return library;
  }();
  return loaded ? &*loaded : nullptr;
}

const CurlLibrary* CurlForTransfers() {
  const CurlLibrary* curl = Curl();
  if (curl == nullptr) return nullptr;
  static std::once_flag once;
  // call_once runs global_init at most once across all threads, and only after Curl() has
  // succeeded.
  std::call_once(once, [curl] { curl->global_init(CURL_GLOBAL_DEFAULT); });
  return curl;
}

}  // namespace platform
