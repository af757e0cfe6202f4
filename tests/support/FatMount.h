// A FAT volume mounted through FUSE (fusefat) in a scratch folder of its
// own: a file system that keeps no permission bits (chmod fails with
// ENOSYS), as FAT sticks and SMB or GVFS mounts behave. Unmounted, and the
// folder removed, at the end. Where the machine cannot mount one (no
// /dev/fuse, no fusefat), mounted() is false and whyNot() says why.
#pragma once

#include <sys/vfs.h>
#include <unistd.h>

#include <string>

#include "support/OpenSslCli.h"
#include "support/TempDir.h"

namespace testsupport {

class FatMount {
 public:
  FatMount() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      m_whyNot = "/dev/fuse cannot be opened";
      return;
    }
    const std::string image = shellQuote(m_scratch.file("fat.img"));
    const std::string folder = shellQuote(path());
    // fusefat goes on in the background: its output must not hold the pipe.
    const CommandResult made =
        runUnchecked("mkdir " + folder + " && truncate -s 64M " + image + " && mkfs.vfat " + image +
                     " >/dev/null 2>&1 && fusefat -o rw+ " + image + " " + folder +
                     " >/dev/null 2>&1 && echo mounted");
    struct statfs fs {};
    constexpr long kFuseMagic = 0x65735546;
    m_mounted =
        made.output == "mounted\n" && ::statfs(path().c_str(), &fs) == 0 && fs.f_type == kFuseMagic;
    if (!m_mounted) m_whyNot = "mkfs.vfat or fusefat failed (scripts/bootstrap.sh installs them)";
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;
  ~FatMount() {
    if (!m_mounted) return;
    const std::string folder = shellQuote(path());
    runUnchecked("fusermount -u " + folder + " 2>/dev/null || fusermount3 -u " + folder +
                 " 2>/dev/null || umount -l " + folder + " 2>/dev/null");
  }

  bool mounted() const { return m_mounted; }
  const std::string& whyNot() const { return m_whyNot; }
  std::string path() const { return m_scratch.file("mnt"); }
  std::string file(const std::string& name) const { return path() + "/" + name; }

 private:
  TempDir m_scratch;
  bool m_mounted = false;
  std::string m_whyNot;
};

}  // namespace testsupport
