// TLS for LoopbackHttpServer: a channel factory that runs the server side of
// a TLS handshake with a certificate chain and key from PEM files.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/LoopbackHttpServer.h"

namespace testsupport {

class TlsChannel : public Channel {
 public:
  TlsChannel(int fd, SSL* ssl) : Channel(fd), m_ssl(ssl) {}
  ~TlsChannel() override {
    SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
  }
  ssize_t receive(char* buffer, size_t size) override {
    return SSL_read(m_ssl, buffer, static_cast<int>(size));
  }
  ssize_t transmit(const char* data, size_t size) override {
    return SSL_write(m_ssl, data, static_cast<int>(size));
  }
  bool buffered() const override { return SSL_pending(m_ssl) > 0; }

 private:
  SSL* m_ssl;
};

// The protocol versions a server speaks: what the system allows, or only
// TLS 1.0 (as an old server does; OpenSSL allows it at security level 0 only).
enum class TlsVersions { System, OnlyTls10 };

// The factory keeps the SSL_CTX alive for as long as any copy of it exists.
inline ChannelFactory TlsChannelFactory(const std::string& chainPem, const std::string& keyPem,
                                        TlsVersions versions = TlsVersions::System) {
  // OpenSSL writes to the socket itself: a client that hung up must not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (context && versions == TlsVersions::OnlyTls10) {
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_VERSION);
  }
  if (!context || SSL_CTX_use_certificate_chain_file(context.get(), chainPem.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), keyPem.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("TLS server: cannot load " + chainPem);
  return [context](int fd) -> std::unique_ptr<Channel> {
    SSL* ssl = SSL_new(context.get());
    if (ssl == nullptr) {
      close(fd);
      return nullptr;
    }
    SSL_set_fd(ssl, fd);
    auto channel = std::make_unique<TlsChannel>(fd, ssl);
    if (SSL_accept(ssl) != 1) {
      ERR_clear_error();
      return nullptr;  // the client refused our certificate, or never spoke
    }
    return channel;
  };
}

}  // namespace testsupport
