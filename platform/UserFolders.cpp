/*
 * Finds the user's home, config and cache folders: home from an absolute $HOME, else from the
 * password database, and the other two from an absolute $XDG_*_HOME, else the home folder plus a
 * fixed suffix. A mutex-guarded process-wide override replaces the config folder while it is
 * non-empty.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::string g_configOverride;

// A null pointer, meaning an unset variable, counts as not absolute and so falls through to the
// fallback.
bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string PasswdHome() {
  passwd entry{};
  passwd* user = nullptr;
  // If 16384 bytes are too small for the entry's strings, getpwuid_r fails and the home is
  // returned empty.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &user) != 0 || !user ||
      !IsAbsolute(user->pw_dir))
    return {};
  return user->pw_dir;
}

// The base directory rules ignore a relative $XDG_*_HOME.
std::string XdgFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  // A relative value such as "cfg" is ignored, and <home>/.config or <home>/.cache is used in its
  // place.
  if (IsAbsolute(value)) return value;
  const std::string home = HomeDirectory();
  return home.empty() ? std::string() : home + underHome;
}

}  // namespace

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  return IsAbsolute(home) ? std::string(home) : PasswdHome();
}

std::string ConfigDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    // The override is read under the lock; the lock is released before the environment and the
    // password database are consulted.
    if (!g_configOverride.empty()) return g_configOverride;
  }
  return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

void SetConfigDirectoryOverride(const std::string& directory) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_configOverride = directory;
}

std::string CacheDirectory() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }

}  // namespace platform
