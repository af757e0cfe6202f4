// The user's folders, found the way the freedesktop base directory rules say,
// without Qt, so that the verification and time-stamp libraries can use them.
#pragma once

#include <string>

namespace platform {

// $HOME when it is an absolute path, else the password database's home
// folder; empty when neither is known.
std::string HomeDirectory();

// $XDG_CONFIG_HOME when absolute, else <home>/.config (empty without a home),
// unless a test points it elsewhere with SetConfigDirectoryOverride.
std::string ConfigDirectory();
// Empty restores the user's own folder.
void SetConfigDirectoryOverride(const std::string& directory);

// $XDG_CACHE_HOME when absolute, else <home>/.cache (empty without a home).
std::string CacheDirectory();

}  // namespace platform
