// Fetching a CRL over HTTP or HTTPS.
#pragma once

#include <cstddef>
#include <cstdint>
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

// True for an http or https URL without control characters.
bool IsHttpUrl(const std::string& url);

// GETs the URL with the user agent "Ovidex/1.0 CRL Fetcher", verifying a TLS
// server against the system CA bundle. True when the status is 2xx and the
// body is not empty and not larger than kMaxCrlBytes.
bool DownloadCrlHttp(const std::string& url, std::vector<std::uint8_t>& body,
                     const CrlHttpTimeouts& timeouts = {});

}  // namespace ovidex
