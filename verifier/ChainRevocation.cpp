/*
 * Checks a validated chain for revocation one level at a time, from its first certificate up to
 * but not including the trust anchor, and sums the results into one status: 1 when any level is
 * revoked, 0 when every level was cleared, otherwise -1. Each level calls CheckRevocationOf, and
 * the levels share one download budget. Before each level, the budget learns how many URLs the
 * levels above and later checks still need. The result entries are marked as each level is
 * checked.
 */
#include "verifier/ChainRevocation.h"

#include <algorithm>
#include <numeric>

namespace ovidex {
namespace {

// The URLs each level below the anchor may download from.
std::vector<std::size_t> UrlsOfLevels(const CertList& chain) {
  std::vector<std::size_t> urls;
  // One count per certificate except the last, so index i holds the CRL URLs that chain[i] lists.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) urls.push_back(CrlUrlsToTry(chain[i].get()));
  return urls;
}

// Shows what the check of one level found in its entry.
void MarkEntry(CertChainEntry& entry, const CertRevocation& found, const CrlStore& crls,
               bool authority) {
  const bool consulted = found.state != CertRevocation::State::Unchecked;
  if (!found.crl.empty()) entry.crlData = found.crl;
  // An authority's level that no CRL decided keeps any CRL bytes but does not show as checked.
  if (authority && !consulted) return;
  entry.crlChecked = 1;
  entry.revoked = found.state == CertRevocation::State::Revoked ? 1 : 0;
  // A deciding CRL that is not one of those carried is shown as downloaded.
  if (authority && !crls.Holds(entry.crlData)) entry.crlSource = u"Downloaded";
}

}  // namespace

ChainRevocation CheckChainRevocation(const CrlStore& crls, const RevocableChain& chain,
                                     CrlWaitBudget& budget, std::size_t laterUrls,
                                     const RevocationEnds& ends) {
  ChainRevocation found;
  const CertList& certs = chain.chain;
  // A chain with no level below an anchor returns the default status of -1.
  if (certs.size() < 2) return found;
  const std::vector<std::size_t> urls = UrlsOfLevels(certs);
  std::size_t urlsAbove = std::accumulate(urls.begin(), urls.end(), std::size_t{0});
  // A CRL signer other than the issuer must chain to the same anchor.
  const CrlSigners signers{chain.carried, &chain.stores, certs.back().get()};
  const std::string folder = GetCrlCacheFolder();
  std::vector<LevelCheck> levels(certs.size() - 1, LevelCheck::Unchecked);
  for (std::size_t level = 0; level + 1 < certs.size(); ++level) {
    // Removing this level's own count leaves only the URLs above it. For counts {2,3} the total is
    // 5, so level 0 reserves 3 and level 1 reserves 0.
    urlsAbove -= urls[level];
    X509* subject = certs[level].get();
    X509* issuer = certs[level + 1].get();
    // OpenSSL cannot check a CRL signed with a key it does not have
    // (ML-DSA-87): that level stays unchecked rather than reading as revoked.
    if (!X509_get0_pubkey(issuer)) {
      // Only the first unchecked level is kept, and UncheckedText names that one.
      if (!found.unchecked) found.unchecked = UncheckedLevel{level, u"issuer's key not supported"};
      continue;
    }
    budget.SetLaterUrls(urlsAbove + laterUrls);
    // A carried revocation that ends the check spares the other sources.
    const CertRevocation checked = CheckRevocationOf(
        &crls, subject, issuer, folder, &budget, &signers, [&](const CertRevocation& carried) {
          return ends(LevelRevocation{level, carried.reason, carried.entry});
        });
    // Levels beyond the displayed entries are checked but not shown.
    if (level < static_cast<std::size_t>(chain.entryCount))
      MarkEntry(chain.entries[level], checked, crls, chain.authority);
    if (checked.state == CertRevocation::State::Clear) {
      levels[level] = LevelCheck::Clear;
      continue;
    }
    if (checked.state == CertRevocation::State::Unchecked) {
      if (!found.unchecked) found.unchecked = UncheckedLevel{level, checked.reason};
      continue;
    }
    levels[level] = LevelCheck::Revoked;
    found.revoked.push_back({level, checked.reason, checked.entry});
    // Stopping here leaves the higher levels Unchecked, but the Revoked level still makes the
    // status 1.
    if (ends(found.revoked.back())) {
      found.ended = true;
      break;
    }
  }
  // Only the later checks' reserve is left for whoever uses the budget next.
  budget.SetLaterUrls(laterUrls);
  found.crlStatus = ChainCrlStatus(levels);
  return found;
}

std::u16string ChainRevocation::UncheckedText(const std::u16string& firstName) const {
  if (crlStatus != -1 || !unchecked) return {};
  return LevelName(unchecked->level, firstName) + u": revocation not checked (" + unchecked->why +
         u")";
}

int ChainCrlStatus(const std::vector<LevelCheck>& levels) {
  if (std::find(levels.begin(), levels.end(), LevelCheck::Revoked) != levels.end()) return 1;
  const bool allCleared = std::all_of(levels.begin(), levels.end(),
                                      [](LevelCheck level) { return level == LevelCheck::Clear; });
  // Example: {Clear, Clear} gives 0, {Clear, Unchecked} gives -1, and an empty list gives -1.
  return !levels.empty() && allCleared ? 0 : -1;
}

int ChainCrlStatus(const CertChainEntry* entries, int count) {
  if (!entries || count < 2) return -1;
  std::vector<LevelCheck> levels;
  for (int i = 0; i + 1 < count; ++i)
    levels.push_back(entries[i].revoked           ? LevelCheck::Revoked
                     : entries[i].crlData.empty() ? LevelCheck::Unchecked
                                                  : LevelCheck::Clear);
  // The entries end with the anchor only when the chain fits in them.
  const bool whole = count < kMaxChainEntries || entries[count - 1].isRoot;
  if (!whole) levels.push_back(LevelCheck::Unchecked);
  return ChainCrlStatus(levels);
}

std::size_t ChainCrlUrlsToTry(const CertList& chain) {
  const std::vector<std::size_t> urls = UrlsOfLevels(chain);
  return std::accumulate(urls.begin(), urls.end(), std::size_t{0});
}

std::u16string LevelName(std::size_t level, const std::u16string& firstName) {
  return level == 0 ? firstName : u"CA certificate";
}

}  // namespace ovidex
