/*
 * Reads the time-stamp service's per-user settings and builds its request URL. Load combines the
 * stored user id, a host that must pass IsPlainHost or falls back to the default, and the first
 * line of a password file read only under owner-only permissions. EndpointUrl appends a fixed path
 * chosen by algorithm index.
 */
#include "viewer/docstamp/TsaAccount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>
#include "platform/SettingsStore.h"

namespace tsaaccount {

namespace {

// A single read takes at most this many bytes, so anything longer is cut off.
constexpr std::size_t kMaxPasswordFile = 4096;

bool IsPlainHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    // Letters, digits, dots, hyphens and ':' for a port only, so a stored host cannot add '/', '@'
    // or a query to the URL.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The first line of the file, when only its owner (this user) may read it.
std::string ReadPrivateFirstLine(const std::string& path) {
  // O_NOFOLLOW fails on a symlink, so the checks below judge the file itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  std::string content;
  // The checks run on the open descriptor, so the file that is checked is the file that is read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
    char buffer[kMaxPasswordFile];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) content.assign(buffer, static_cast<std::size_t>(n));
    explicit_bzero(buffer, sizeof buffer);
  }
  ::close(fd);
  const std::size_t end = content.find_first_of("\r\n");
  if (end != std::string::npos) {
    // The bytes after the first line break are zeroed before the resize, which would otherwise
    // leave them in the string's memory.
    explicit_bzero(content.data() + end, content.size() - end);
    content.resize(end);
  }
  return content;
}

}  // namespace

std::string PasswordFile() {
  return platform::SettingsStore::configDirectory() + "/Ovidex/DocTimestamp.password";
}

std::string LoadHost() {
  const platform::SettingsStore store(kKeyPath);
  const std::string host = store.readString("TsaHost").value_or(kDefaultHost);
  return IsPlainHost(host) ? host : kDefaultHost;
}

TsaAccount Load() {
  const platform::SettingsStore store(kKeyPath);
  TsaAccount account;
  account.userId = store.readString("TsaUserId").value_or(kDefaultUserId);
  account.host = LoadHost();
  account.password = ReadPrivateFirstLine(PasswordFile());
  return account;
}

std::string EndpointUrl(const std::string& host, std::int32_t algorithm) {
  static const char* const kPaths[] = {"/KairoTSA/tsa/rsa", "/KairoTSA/tsa/mldsa87",
                                       "/KairoTSA/tsa/eccP256"};
  // An out-of-range index, such as -1 or 3, gets the RSA path.
  const char* path = algorithm >= 0 && algorithm <= 2 ? kPaths[algorithm] : kPaths[0];
  return "https://" + host + path;
}

}  // namespace tsaaccount
