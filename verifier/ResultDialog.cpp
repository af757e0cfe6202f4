#include "verifier/ResultDialog.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "verifier/DialogsModule.h"

namespace ovidex {
namespace {

// A process without Qt's widget library cannot have an application to own a
// dialog; asking the loader keeps such a caller from loading any of Qt.
bool HostHasWidgets() {
  void* widgets = ::dlopen("libQt6Widgets.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (widgets == nullptr) return false;
  ::dlclose(widgets);
  return true;
}

// The folder of the file this code was loaded from (the library), whatever
// the program, its folder or the library search path.
std::string OwnFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ShowResultDialog), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(info.dli_fname, nullptr), ::free);
  if (!resolved) return {};
  std::string path(resolved.get());
  return path.substr(0, path.rfind('/'));
}

std::mutex g_moduleMutex;
OvidexDialogsEntry g_entry = nullptr;

// The module's entry, loaded once and kept for the process; null with the
// reason in error when it cannot be had.
OvidexDialogsEntry LoadEntry(std::string& error) {
  const std::lock_guard<std::mutex> lock(g_moduleMutex);
  if (g_entry != nullptr) return g_entry;
  const std::string folder = OwnFolder();
  if (folder.empty()) {
    error = "the library's own folder is unknown";
    return nullptr;
  }
  const std::string path = folder + "/" OVIDEX_DIALOGS_FILE;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : path + ": cannot be loaded";
    return nullptr;
  }
  void* symbol = ::dlsym(module, OVIDEX_DIALOGS_ENTRY);
  if (symbol == nullptr) {
    error = path + " has no " OVIDEX_DIALOGS_ENTRY " (a module of another build)";
    ::dlclose(module);
    return nullptr;
  }
  g_entry = reinterpret_cast<OvidexDialogsEntry>(symbol);
  return g_entry;
}

}  // namespace

void ShowResultDialog(const VerifyResult& result, const char16_t* language, void* parentWindow) {
  if (!HostHasWidgets()) return;
  std::string error;
  const OvidexDialogsEntry entry = LoadEntry(error);
  if (entry == nullptr) {
    std::fprintf(stderr, "libOvidexCommon: the Signature Properties dialog cannot be shown: %s\n",
                 error.c_str());
    return;
  }
  entry(&result, language, parentWindow);
}

}  // namespace ovidex
