#include "verifier/ChainRevocation.h"

#include <numeric>

namespace ovidex {
namespace {

// The URLs each level below the anchor may download from.
std::vector<std::size_t> UrlsOfLevels(const CertList& chain) {
  std::vector<std::size_t> urls;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) urls.push_back(CrlUrlsToTry(chain[i].get()));
  return urls;
}

// Shows what the check of one level found in its entry.
void MarkEntry(CertChainEntry& entry, bool clear, const CrlStore& crls, bool authority) {
  const bool consulted = !clear || !entry.crlData.empty();
  if (authority && !consulted) return;
  entry.crlChecked = 1;
  entry.revoked = clear ? 0 : 1;
  if (authority && !entry.crlData.empty() && !crls.Holds(entry.crlData))
    entry.crlSource = u"Downloaded";
}

}  // namespace

ChainRevocation CheckChainRevocation(const CrlStore& crls, const RevocableChain& chain,
                                     CrlWaitBudget& budget, std::size_t laterUrls,
                                     const RevocationEnds& ends) {
  ChainRevocation found;
  const CertList& certs = chain.chain;
  if (certs.size() < 2) return found;
  const std::vector<std::size_t> urls = UrlsOfLevels(certs);
  std::size_t urlsAbove = std::accumulate(urls.begin(), urls.end(), std::size_t{0});
  // A CRL signer other than the issuer must chain to the same anchor.
  const CrlSigners signers{chain.carried, &chain.stores, certs.back().get()};
  const std::string folder = GetCrlCacheFolder();
  bool consulted = false;
  for (std::size_t level = 0; level + 1 < certs.size(); ++level) {
    urlsAbove -= urls[level];
    X509* subject = certs[level].get();
    X509* issuer = certs[level + 1].get();
    // OpenSSL cannot check a CRL signed with a key it does not have
    // (ML-DSA-87): that level stays unchecked rather than reading as revoked.
    if (!X509_get0_pubkey(issuer)) continue;
    budget.SetLaterUrls(urlsAbove + laterUrls);
    const bool shown = level < static_cast<std::size_t>(chain.entryCount);
    std::vector<std::uint8_t> unshownCrl;
    std::vector<std::uint8_t>& crlData = shown ? chain.entries[level].crlData : unshownCrl;
    LevelRevocation revocation{level, {}, {}};
    const bool clear = CheckCertRevocation(&crls, subject, issuer, folder, revocation.text,
                                           &crlData, &budget, &signers, &revocation.entry);
    if (shown) MarkEntry(chain.entries[level], clear, crls, chain.authority);
    consulted = consulted || !clear || !crlData.empty();
    if (clear) continue;
    found.revoked.push_back(std::move(revocation));
    if (ends(found.revoked.back())) {
      found.ended = true;
      break;
    }
  }
  budget.SetLaterUrls(laterUrls);
  found.crlStatus = !found.revoked.empty() ? 1 : consulted ? 0 : -1;
  return found;
}

std::size_t ChainCrlUrlsToTry(const CertList& chain) {
  const std::vector<std::size_t> urls = UrlsOfLevels(chain);
  return std::accumulate(urls.begin(), urls.end(), std::size_t{0});
}

std::u16string LevelName(std::size_t level, const std::u16string& firstName) {
  return level == 0 ? firstName : u"CA certificate";
}

}  // namespace ovidex
