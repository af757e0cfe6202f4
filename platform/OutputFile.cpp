#include "platform/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/MappedFile.h"

namespace {

OutputFile::WriteFault& FaultSlot() {
  static OutputFile::WriteFault fault;
  return fault;
}

OutputFile::SyncFault& SyncFaultSlot() {
  static OutputFile::SyncFault fault;
  return fault;
}

bool& NamedTemporarySlot() {
  static bool named = false;
  return named;
}

// The part of the target's name that the temporary name repeats: short
// enough that a target name of the system's longest (255 bytes) still leaves
// room for the dots, the random part (up to 13) and ".part".
constexpr qsizetype kMaxTemporaryStem = 200;

// The name cut to kMaxTemporaryStem bytes, never inside a UTF-8 sequence.
QByteArray TemporaryStem(const QByteArray& name) {
  if (name.size() <= kMaxTemporaryStem) return name;
  qsizetype end = kMaxTemporaryStem;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.left(end);
}

QByteArray FolderOf(const QByteArray& target) {
  const int slash = target.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
}

// The start of every temporary name of target: a hidden name in the
// target's folder, so that the rename stays on one file system and a
// half-written file is not mistaken for a result.
QByteArray TemporaryPrefixFor(const QByteArray& target) {
  const int slash = target.lastIndexOf('/');
  return target.left(slash + 1) + '.' + TemporaryStem(target.mid(slash + 1)) + '.';
}

constexpr char kTemporarySuffix[] = ".part";

// prefix, a random part and ".part".
QByteArray TemporaryNameFor(const QByteArray& target) {
  return TemporaryPrefixFor(target) +
         QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTemporarySuffix;
}

// Whether name (without its folder) is one of TemporaryNameFor's for the
// target whose temporaries start with stemPrefix.
bool IsTemporaryName(const QByteArray& name, const QByteArray& stemPrefix) {
  const qsizetype suffix = sizeof kTemporarySuffix - 1;
  if (!name.startsWith(stemPrefix) || !name.endsWith(kTemporarySuffix)) return false;
  const QByteArray random = name.mid(stemPrefix.size(), name.size() - stemPrefix.size() - suffix);
  if (random.isEmpty() || random.size() > 13) return false;
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Removes the named temporaries of target that a killed writer left: a
// writer holds its temporary locked, so one that can be locked has none.
void RemoveAbandonedTemporaries(const QByteArray& target) {
  const QByteArray folder = FolderOf(target);
  const QByteArray prefix = TemporaryPrefixFor(target);
  const QByteArray stemPrefix = prefix.mid(prefix.lastIndexOf('/') + 1);
  DIR* dir = ::opendir(folder.constData());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!IsTemporaryName(name, stemPrefix)) continue;
    const int fd =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Still the file that was locked, under the same name, when it goes.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// The permission bits of the regular file at path; nullopt when there is
// none.
std::optional<mode_t> ExistingMode(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 0777;
}

// Whether a failed fchmod says that the file system keeps no permission
// bits of its own (FAT through FUSE, SMB and GVFS mounts, vfat without
// "quiet"): the mount gives every file its mode there, and the replacement
// goes ahead with the mode it gives.
bool KeepsNoModes(int error) {
  return error == ENOSYS || error == ENOTSUP || error == EPERM;  // ENOTSUP is EOPNOTSUPP here
}

// 0 when fd's data (of the file target, or of its folder) reached the disk,
// else the errno.
int SyncFd(int fd, const QString& target, bool folder) {
  if (SyncFaultSlot()) {
    if (const int error = SyncFaultSlot()(target, folder); error != 0) return error;
  }
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Folders of some file systems cannot be flushed; nothing more can be done for them.
    if (folder && (errno == EINVAL || errno == ENOTSUP)) return 0;
    return errno;
  }
  return 0;
}

int SyncFolderOf(const QString& target) {
  const int fd =
      ::open(FolderOf(QFile::encodeName(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = SyncFd(fd, target, true);
  ::close(fd);
  return error;
}

// Whether a flush of the whole file system that holds fd (syncfs) writes
// and waits for every file's bytes there, and reports their write-back
// errors: the local disk file systems named here. FUSE's and network file
// systems' flush of one file goes on to their server, theirs may not; on a
// tmpfs a file's flush costs nothing.
bool FlushesWithFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  constexpr unsigned long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == kExt4 || type == kXfs || type == kBtrfs;
}

std::atomic<unsigned long long> g_opened{0};

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const QString& target) {
  Abandon();
  m_target = target;
  m_failed = false;
  m_roomSetAside = false;
  m_written = 0;
  m_error.clear();
  const QByteArray encoded = QFile::encodeName(target);
  // The copy of a file that others may not read stays private until Commit
  // gives it that file's permission bits.
  const mode_t mode = ExistingMode(encoded) ? 0600 : 0666;
  m_openOrder = ++g_opened;
  m_onDisk = false;
  if (!(!NamedTemporarySlot() && OpenUnnamed(encoded, mode)) && !OpenNamed(encoded, mode))
    return false;
  m_flushesWithFileSystem = FlushesWithFileSystem(m_fd);
  return true;
}

bool OutputFile::OpenUnnamed(const QByteArray& target, mode_t mode) {
  const int fd = ::open(FolderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // No unnamed files here (EOPNOTSUPP, or EISDIR from older systems), or the
  // folder takes no file at all, which the named temporary then reports.
  if (fd < 0) return false;
  // Committing names it through /proc where the system does not let it be
  // named from the descriptor alone.
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  struct stat st {};
  if (::stat(link, &st) != 0) {
    ::close(fd);
    return false;
  }
  ::flock(fd, LOCK_EX);
  m_fd = fd;
  m_ownsFd = true;
  return true;
}

bool OutputFile::OpenNamed(const QByteArray& target, mode_t mode) {
  RemoveAbandonedTemporaries(target);
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_tempPath = TemporaryNameFor(target);
    m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_fd >= 0 || errno != EEXIST) break;
  }
  if (m_fd < 0) {
    m_tempPath.clear();
    return Fail(errno);
  }
  // Held until the rename: the sign that the file is being written.
  ::flock(m_fd, LOCK_EX);
  m_ownsFd = true;
  return true;
}

int OutputFile::LinkUnnamed(const QByteArray& target) {
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray name = TemporaryNameFor(target);
    // From the descriptor where the system allows it, else through /proc.
    int rc = ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
    if (rc != 0 && errno != EEXIST)
      rc = ::linkat(AT_FDCWD, link, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
    if (rc == 0) {
      m_tempPath = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

void OutputFile::Attach(int fd) {
  Abandon();
  m_fd = fd;
  m_ownsFd = false;
  m_failed = false;
  m_roomSetAside = false;
  m_flushesWithFileSystem = false;
  m_onDisk = false;
  m_written = 0;
  m_error.clear();
}

bool OutputFile::FaultHits() const { return FaultSlot() && FaultSlot()(m_target, m_written); }

bool OutputFile::Copy(const platform::MappedFile& source) {
  if (m_failed || m_fd < 0) return false;
  m_onDisk = false;
  if (FaultHits()) return Fail(EIO);
  const long long start = m_written;
  const auto copied = [this, start](std::size_t n) {
    FlushUpTo(start + static_cast<long long>(n));
  };
  if (const int error = source.CopyFileBytesTo(m_fd, copied); error != 0) return Fail(error);
  m_written += static_cast<long long>(source.fileSize());
  return true;
}

bool OutputFile::WriteAt(long long offset, const void* data, std::size_t n) {
  if (m_failed || m_fd < 0) return false;
  m_onDisk = false;
  if (offset < 0 || offset + static_cast<long long>(n) > m_written) return Fail(EINVAL);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = ::pwrite(m_fd, p, n, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += done;
    offset += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool OutputFile::Write(const void* data, std::size_t n) {
  if (m_failed || m_fd < 0) return false;
  m_onDisk = false;
  if (FaultHits()) return Fail(EIO);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = ::write(m_fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += done;
    n -= static_cast<std::size_t>(done);
    m_written += done;
  }
  FlushUpTo(m_written);
  return true;
}

bool OutputFile::Reserve(long long size) {
  m_roomSetAside = false;
  if (m_failed || m_fd < 0) return false;
  if (size <= 0 || ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    m_roomSetAside = true;
    return true;
  }
  // The disk's answer is kept; a file system that sets no room aside gets
  // its blocks as the bytes come.
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return Fail(errno);
  return true;
}

void OutputFile::StartFlush() {
  JoinFlush();
  if (m_fd < 0 || m_failed) return;
  m_flushTarget = m_written;
  try {
    m_flush = std::thread(&OutputFile::FlushBehind, this, m_fd);
  } catch (const std::system_error&) {
  }
}

void OutputFile::FlushBehind(int fd) {
  long long handedOn = 0;
  std::unique_lock<std::mutex> hold(m_flushLock);
  for (;;) {
    m_flushWake.wait(hold, [&] { return m_flushStop || m_flushTarget > handedOn; });
    if (m_flushTarget <= handedOn) return;
    const long long target = m_flushTarget;
    hold.unlock();
    // Advice only: where the system cannot, Commit's flush does all the
    // work. The system may hold the caller until much of it is written,
    // hence the thread.
    ::sync_file_range(fd, handedOn, target - handedOn, SYNC_FILE_RANGE_WRITE);
    handedOn = target;
    hold.lock();
  }
}

void OutputFile::FlushUpTo(long long written) {
  if (!m_flush.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(m_flushLock);
    m_flushTarget = std::max(m_flushTarget, written);
  }
  m_flushWake.notify_one();
}

void OutputFile::JoinFlush() {
  if (!m_flush.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(m_flushLock);
    m_flushStop = true;
  }
  m_flushWake.notify_one();
  m_flush.join();
  m_flushStop = false;
  m_flushTarget = 0;
}

void OutputFile::StartWriteback() {
  // Advice only: where the system cannot, Commit's flush does all the work.
  if (!m_failed && m_fd >= 0) ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool OutputFile::FlushWritten() {
  if (m_failed || m_fd < 0) return false;
  if (const int error = SyncFd(m_fd, m_target, false); error != 0) return Fail(error);
  return true;
}

bool OutputFile::Commit(bool flushFolder) {
  if (m_fd < 0 || !m_ownsFd) return !m_failed && m_fd >= 0;
  if (m_failed) {
    Abandon();
    return false;
  }
  JoinFlush();
  const QByteArray target = QFile::encodeName(m_target);
  // A file replaced keeps its permission bits; a new one has the umask's.
  if (const std::optional<mode_t> mode = ExistingMode(target);
      mode && ::fchmod(m_fd, *mode) != 0 && !KeepsNoModes(errno))
    return FailAndRemoveTemporary(errno);
  // The bytes reach the disk before a name points at them.
  if (!m_onDisk) {
    if (const int error = SyncFd(m_fd, m_target, false); error != 0)
      return FailAndRemoveTemporary(error);
  }
  // A name of its own first: a link cannot replace the target, a rename can,
  // in one step.
  if (m_tempPath.isEmpty()) {
    if (const int error = LinkUnnamed(target); error != 0) return FailAndRemoveTemporary(error);
  }
  if (::rename(m_tempPath.constData(), target.constData()) != 0)
    return FailAndRemoveTemporary(errno);
  m_tempPath.clear();
  // Closed after the rename, so that the lock marks the named file as
  // written until it is the target.
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return Fail(errno);
  // And the rename itself survives a crash once the folder is flushed.
  if (flushFolder) {
    if (const int error = SyncFolderOf(m_target); error != 0) return Fail(error);
  }
  return true;
}

bool OutputFile::FlushTogether(const std::vector<OutputFile*>& files) {
  std::vector<OutputFile*> open;
  for (OutputFile* file : files) {
    if (file->m_failed || file->m_fd < 0 || !file->m_ownsFd) continue;
    if (!file->m_flushesWithFileSystem) return false;
    file->JoinFlush();
    open.push_back(file);
  }
  if (open.empty()) return true;
  // One file's own flush is less than its file system's.
  if (open.size() == 1) {
    if (SyncFd(open.front()->m_fd, open.front()->m_target, false) != 0) return false;
    open.front()->m_onDisk = true;
    return true;
  }
  struct stat first {};
  if (::fstat(open.front()->m_fd, &first) != 0) return false;
  for (OutputFile* file : open) {
    struct stat st {};
    if (::fstat(file->m_fd, &st) != 0 || st.st_dev != first.st_dev) return false;
    if (SyncFaultSlot() && SyncFaultSlot()(file->m_target, false) != 0) return false;
  }
  // The file system's write errors are reported from the opening of the
  // descriptor flushed with on: that of the file opened first.
  const OutputFile* earliest = *std::min_element(
      open.begin(), open.end(),
      [](const OutputFile* a, const OutputFile* b) { return a->m_openOrder < b->m_openOrder; });
  while (::syncfs(earliest->m_fd) != 0) {
    if (errno != EINTR) return false;
  }
  for (OutputFile* file : open) file->m_onDisk = true;
  return true;
}

bool OutputFile::FlushFolderOf(const QString& target, QString& error) {
  const int failed = SyncFolderOf(target);
  if (failed != 0) error = qt_error_string(failed);
  return failed == 0;
}

bool OutputFile::FailAndRemoveTemporary(int error) {
  Fail(error);
  Abandon();
  return false;
}

void OutputFile::Abandon() {
  // Removed while still locked; an unnamed temporary goes with its descriptor.
  if (!m_tempPath.isEmpty()) {
    ::unlink(m_tempPath.constData());
    m_tempPath.clear();
  }
  CloseFd();
}

void OutputFile::CloseFd() {
  JoinFlush();  // never a flush of a descriptor closed or reused
  if (m_fd >= 0 && m_ownsFd) ::close(m_fd);
  m_fd = -1;
}

bool OutputFile::Fail(int error) {
  if (!m_failed) m_error = qt_error_string(error);
  m_failed = true;
  return false;
}

void OutputFile::SetWriteFaultForTesting(WriteFault fault) { FaultSlot() = std::move(fault); }

void OutputFile::SetSyncFaultForTesting(SyncFault fault) { SyncFaultSlot() = std::move(fault); }

void OutputFile::SetNamedTemporaryForTesting(bool named) { NamedTemporarySlot() = named; }

bool IsSameFile(const QString& a, const QString& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
