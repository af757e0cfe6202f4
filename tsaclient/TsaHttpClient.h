// One HTTP or HTTPS exchange with the time-stamp authority: POSTs a DER
// TimeStampReq and brings back the body of a 200 answer. Runs on the
// caller's thread; every bound is a time limit of the transfer itself, so
// nothing is left running when post returns.
#pragma once

#include <cstddef>
#include <string>

#include "X680/BString.h"

struct TsaHttpOptions {
  long connectMs = 5000;  // name resolution, connection and TLS handshake
  long answerMs = 5000;   // longest wait without a byte moving, once connected
  long totalMs = 60000;   // the whole exchange, however slowly bytes arrive
  std::size_t maxBodyBytes = 4 * 1024 * 1024;
  std::string caFile;  // TLS trust anchors besides the system's roots (TsaTrust.h)
};

// True when both are non-empty (null counts as empty): only then does an
// exchange carry Basic credentials.
bool HasBasicCredentials(const char* userId, const char* password);

class TsaHttpClient {
 public:
  static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";
  static constexpr int kTrustNotUsable = 4;

  TsaHttpClient() = default;
  explicit TsaHttpClient(TsaHttpOptions options) : m_options(std::move(options)) {}

  // POSTs `request` to `url` as application/timestamp-query, with HTTP Basic
  // credentials when both userId and password are non-empty (null counts as
  // empty). Returns 0 when the status is 200 (the body may be empty), else
  // the failure's code with its text in error():
  //   1 URL not usable; 2 credentials refused, nothing sent: plain http to a
  //   host other than the loopback host; 3 request not set up; 4 (https) the
  //   CAFile is no regular file holding a certificate, nothing sent; 5 answer broken off;
  //   6 status other than 200 (redirects are not followed); 7 body over the
  //   cap; 999 no connection or no answer in time.
  int post(const char* url, const char* userId, const char* password, const BString& request);

  const BString& response() const { return m_bsResponse; }
  int statusCode() const { return m_nStatusCode; }
  const std::string& error() const { return m_csError; }
  // Why an https authority was refused, for the caller's message: the CAFile
  // that cannot serve (code 4), or the TLS library's reason for a failed
  // handshake or a server certificate it did not trust (code 999). Empty
  // for any other outcome.
  const std::string& refusal() const { return m_refusal; }

 private:
  TsaHttpOptions m_options;
  BString m_bsResponse;
  int m_nStatusCode = 0;
  std::string m_csError;
  std::string m_refusal;
};
