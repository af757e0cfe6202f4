// Fetching a CRL over HTTP or HTTPS.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovidex {

// The largest CRL the library reads from the cache or the network (50 MiB).
constexpr std::size_t kMaxCrlBytes = 52428800;

struct CrlHttpTimeouts {
  long connectMs = 15000;  // name resolution and connection
  long stallMs = 15000;    // longest wait without a byte sent or received
  long totalMs = 15000;    // the whole download, however slowly the server sends
};

// The network part of one verification waits at most this long for CRLs in
// all, however many distribution points its certificates name.
inline constexpr std::chrono::milliseconds kCrlWaitLimit{15000};
// A URL whose download failed is not asked again for this long in the
// process; the cache still answers for it.
inline constexpr std::chrono::seconds kFailedUrlMemory{300};

// The time left for the CRL downloads of one verification. Each download
// gets an equal share of what is left among the URLs still to try, so that
// points that never answer all time out, and are remembered, within the
// limit, and a working point after them still has its share.
class CrlWaitBudget {
 public:
  explicit CrlWaitBudget(std::chrono::milliseconds limit = kCrlWaitLimit);
  // The time-outs of the next download when urlsLeft URLs of this check,
  // this one included, may still be tried; none when the time is spent.
  std::optional<CrlHttpTimeouts> NextDownload(std::size_t urlsLeft) const;
  // URLs of a later check of the same verification (the CA certificate's
  // points while the signer's are tried) count among those still to try,
  // so that points that hang cannot spend their share.
  void SetLaterUrls(std::size_t urls) { m_laterUrls = urls; }

 private:
  std::chrono::steady_clock::time_point m_deadline;
  std::size_t m_laterUrls = 0;
};

// Whether a download from the URL failed (time-out, refused connection,
// HTTP error, a body that is no CRL) less than kFailedUrlMemory ago.
bool FailedRecently(const std::string& url);
// Remembers a failed download; a successful one clears the URL.
void RecordDownload(const std::string& url, bool succeeded);
// Forgets every failure (a fresh start for tests).
void ForgetFailedCrlUrls();

// True for an http or https URL without control characters.
bool IsHttpUrl(const std::string& url);

// GETs the URL with the user agent "Ovidex/1.0 CRL Fetcher". Over https the
// server's certificate is not verified and any TLS version from 1.0 is
// spoken: the CRL's own signature and issuer decide whether it counts. True when the status is 2xx
// and the body is not empty and not larger than kMaxCrlBytes.
bool DownloadCrlHttp(const std::string& url, std::vector<std::uint8_t>& body,
                     const CrlHttpTimeouts& timeouts = {});

}  // namespace ovidex
