#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <optional>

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

// A hidden name in the target's folder, so that the rename stays on one file
// system and the half-written file is not mistaken for a result.
QByteArray TemporaryNameFor(const QByteArray& target) {
  const int slash = target.lastIndexOf('/');
  const QByteArray folder = target.left(slash + 1);
  const QByteArray name = target.mid(slash + 1);
  return folder + '.' + TemporaryStem(name) + '.' +
         QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
}

// The permission bits of the regular file at path; nullopt when there is
// none.
std::optional<mode_t> ExistingMode(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 0777;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const QString& target) {
  Abandon();
  m_target = target;
  m_failed = false;
  m_written = 0;
  m_error.clear();
  const QByteArray encoded = QFile::encodeName(target);
  // The copy of a file that others may not read stays private until Commit
  // gives it that file's permission bits.
  const mode_t mode = ExistingMode(encoded) ? 0600 : 0666;
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_tempPath = TemporaryNameFor(encoded);
    m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_fd >= 0 || errno != EEXIST) break;
  }
  if (m_fd < 0) {
    m_tempPath.clear();
    return Fail(errno);
  }
  m_ownsFd = true;
  return true;
}

void OutputFile::Attach(int fd) {
  Abandon();
  m_fd = fd;
  m_ownsFd = false;
  m_failed = false;
  m_written = 0;
  m_error.clear();
}

bool OutputFile::FaultHits() const { return FaultSlot() && FaultSlot()(m_target, m_written); }

bool OutputFile::Copy(const platform::MappedFile& source) {
  if (m_failed || m_fd < 0) return false;
  if (FaultHits()) return Fail(EIO);
  if (const int error = source.CopyFileBytesTo(m_fd); error != 0) return Fail(error);
  m_written += static_cast<long long>(source.fileSize());
  return true;
}

bool OutputFile::WriteAt(long long offset, const void* data, std::size_t n) {
  if (m_failed || m_fd < 0) return false;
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
  return true;
}

void OutputFile::StartFlush() {
  // Advice only: where the system cannot, Commit's flush does all the work.
  if (m_fd >= 0 && !m_failed) ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool OutputFile::Commit() {
  if (m_fd < 0 || !m_ownsFd) return !m_failed && m_fd >= 0;
  if (m_failed) {
    Abandon();
    return false;
  }
  const QByteArray target = QFile::encodeName(m_target);
  // A file replaced keeps its permission bits; a new one has the umask's.
  if (const std::optional<mode_t> mode = ExistingMode(target); mode && ::fchmod(m_fd, *mode) != 0)
    return FailAndRemoveTemporary(errno);
  // The bytes reach the disk before the name points at them.
  if (const int error = SyncFd(m_fd, false); error != 0) return FailAndRemoveTemporary(error);
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return FailAndRemoveTemporary(errno);
  if (::rename(m_tempPath.constData(), target.constData()) != 0)
    return FailAndRemoveTemporary(errno);
  m_tempPath.clear();
  // And the rename itself survives a crash once the folder is flushed.
  if (const int error = SyncFolderOf(target); error != 0) return Fail(error);
  return true;
}

bool OutputFile::FailAndRemoveTemporary(int error) {
  Fail(error);
  CloseFd();
  ::unlink(m_tempPath.constData());
  m_tempPath.clear();
  return false;
}

int OutputFile::SyncFd(int fd, bool folder) const {
  if (SyncFaultSlot()) {
    if (const int error = SyncFaultSlot()(m_target, folder); error != 0) return error;
  }
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Folders of some file systems cannot be flushed; nothing more can be done for them.
    if (folder && (errno == EINVAL || errno == ENOTSUP)) return 0;
    return errno;
  }
  return 0;
}

int OutputFile::SyncFolderOf(const QByteArray& target) const {
  const int slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0    ? QByteArray(".")
                            : slash == 0 ? QByteArray("/")
                                         : target.left(slash);
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = SyncFd(fd, true);
  ::close(fd);
  return error;
}

void OutputFile::Abandon() {
  CloseFd();
  if (!m_tempPath.isEmpty()) {
    ::unlink(m_tempPath.constData());
    m_tempPath.clear();
  }
}

void OutputFile::CloseFd() {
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

bool IsSameFile(const QString& a, const QString& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
