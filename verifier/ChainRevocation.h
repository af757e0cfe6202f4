// Revocation of a validated chain: every certificate but the trust anchor
// checked against its issuer's CRL, by one rule for signers and time-stamp
// authorities, within the verification's one wait for CRL downloads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "verifier/CertificateStores.h"
#include "verifier/CrlChecker.h"
#include "verifier/CrlDownload.h"
#include "verifier/CrlStore.h"
#include "verifier/OpenSslHandles.h"
#include "verifier/VerifyResult.h"

namespace ovidex {

// A certificate of the chain that a CRL lists.
struct LevelRevocation {
  std::size_t level = 0;  // its place in the chain: 0 the signer or authority itself
  std::u16string text;    // CertRevocation's reason
  RevocationEntry entry;  // the CRL entry
};

// A level of the chain that no CRL decided, and why.
struct UncheckedLevel {
  std::size_t level = 0;
  std::u16string why;  // CertRevocation's reason, or why no CRL could be checked
};

// What the check of a chain found.
struct ChainRevocation {
  int crlStatus = -1;                    // as ChainCrlStatus gives it
  std::vector<LevelRevocation> revoked;  // bottom up; the last ended the check when `ended`
  bool ended = false;
  std::optional<UncheckedLevel> unchecked;  // the first level left unchecked

  // The revocation that ended the check; null when none did.
  const LevelRevocation* Decisive() const { return ended ? &revoked.back() : nullptr; }
  // Why the chain reads "not checked", naming the first level left
  // unchecked ("CA certificate: revocation not checked (no CRL)"); empty
  // unless crlStatus is -1.
  std::u16string UncheckedText(const std::u16string& firstName) const;
};

// What the check of one level below the anchor found.
enum class LevelCheck { Unchecked, Clear, Revoked };

// The CRL state of a chain: 1 when a level is revoked; 0 ("Verified") only
// when every level below the anchor was cleared by a verified CRL; else -1.
int ChainCrlStatus(const std::vector<LevelCheck>& levels);
// The same from the entries that show a chain: a level cleared when its entry
// holds the CRL that decided. A chain longer than the entries hold has levels
// that none shows, which are taken as unchecked.
int ChainCrlStatus(const CertChainEntry* entries, int count);

// The chain as its trust was validated (the certificate first, the trust
// anchor last), the certificates that may stand for other CRL signers, and
// how the result shows it.
struct RevocableChain {
  const CertList& chain;
  const CertList* carried;  // certificates carried with the signature or token; may be null
  const CertificateStores& stores;
  std::array<CertChainEntry, kMaxChainEntries>& entries;  // entry i shows chain[i]
  std::int32_t entryCount;
  // How a level shows in its entry: the CRL's source as "Downloaded" when it
  // was not carried, and crlChecked only when a CRL was consulted (a
  // time-stamp authority's chain); otherwise crlChecked for every level
  // looked at (a signer's chain).
  bool authority;
};

// Whether a revocation ends the check: a signer's chain is ended by any, a
// time-stamp authority's only by one that voids its token.
using RevocationEnds = std::function<bool(const LevelRevocation&)>;

// Checks each certificate of the chain but the anchor, from the certificate
// up, against the CRLs of its issuer: those carried (crls), the cache and
// the distribution points. A level whose issuer's key OpenSSL does not have
// stays unchecked. The downloads of every level share the budget; the
// points of the levels above, and laterUrls of a later check of the same
// verification, keep their share while a level's are tried, so that points
// that hang below cannot hide a revoked CA above. Marks each entry of a
// level that was looked at.
ChainRevocation CheckChainRevocation(const CrlStore& crls, const RevocableChain& chain,
                                     CrlWaitBudget& budget, std::size_t laterUrls,
                                     const RevocationEnds& ends);

// The CRL URLs that the check of the chain may still download from.
std::size_t ChainCrlUrlsToTry(const CertList& chain);

// "CA certificate" above the chain's first certificate, whose own name the
// caller gives ("Signer certificate", "TSA certificate").
std::u16string LevelName(std::size_t level, const std::u16string& firstName);

}  // namespace ovidex
