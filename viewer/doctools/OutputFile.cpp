#include "viewer/doctools/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace {

OutputFile::WriteFault& FaultSlot() {
  static OutputFile::WriteFault fault;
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

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const QString& target) {
  Abandon();
  m_target = target;
  m_failed = false;
  m_written = 0;
  m_error.clear();
  const QByteArray encoded = QFile::encodeName(target);
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_tempPath = TemporaryNameFor(encoded);
    m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool OutputFile::Write(const void* data, std::size_t n) {
  if (m_failed || m_fd < 0) return false;
  if (FaultSlot() && FaultSlot()(m_target, m_written)) return Fail(EIO);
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

bool OutputFile::Commit() {
  if (m_fd < 0 || !m_ownsFd) return !m_failed && m_fd >= 0;
  if (m_failed) {
    Abandon();
    return false;
  }
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {
    Fail(errno);
    ::unlink(m_tempPath.constData());
    m_tempPath.clear();
    return false;
  }
  if (::rename(m_tempPath.constData(), QFile::encodeName(m_target).constData()) != 0) {
    Fail(errno);
    ::unlink(m_tempPath.constData());
    m_tempPath.clear();
    return false;
  }
  m_tempPath.clear();
  return true;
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

bool IsSameFile(const QString& a, const QString& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
