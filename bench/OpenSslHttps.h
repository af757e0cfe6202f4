// One HTTP exchange over TLS with OpenSSL alone: the peer side of the
// benchmarks whose path goes over https.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace benchhttps {

// Sends the request text (a whole HTTP/1.1 request asking the server to
// close) to 127.0.0.1:port through a TLS context set up by the caller, and
// gives back the body of the answer; empty when the exchange failed.
inline std::string Exchange(SSL_CTX* context, std::uint16_t port, const std::string& request,
                            const char* hostName = nullptr) {
  struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
  };
  std::unique_ptr<BIO, BioFree> bio(BIO_new_ssl_connect(context));
  if (!bio) return {};
  if (hostName != nullptr) {
    SSL* ssl = nullptr;
    BIO_get_ssl(bio.get(), &ssl);
    SSL_set1_host(ssl, hostName);
    SSL_set_tlsext_host_name(ssl, hostName);
  }
  BIO_set_conn_hostname(bio.get(), ("127.0.0.1:" + std::to_string(port)).c_str());
  std::string answer;
  if (BIO_do_connect(bio.get()) == 1 &&
      BIO_write(bio.get(), request.data(), static_cast<int>(request.size())) > 0) {
    char buffer[4096];
    for (int n; (n = BIO_read(bio.get(), buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  }
  ERR_clear_error();
  const std::size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

}  // namespace benchhttps
