// A file the document tools write: the bytes go to a temporary file beside
// the target, which is renamed over the target only when everything was
// written. A failed or abandoned output leaves nothing behind, and a reader of
// the target never sees it half written.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file for target; false (with ErrorText) when the
  // folder cannot take it.
  bool Open(const QString& target);
  // Writes to a descriptor that is already open (not owned, never renamed).
  void Attach(int fd);

  // Writes all n bytes; false once any write has failed.
  bool Write(const void* data, std::size_t n);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }

  // Closes the temporary file and renames it over the target; false (and
  // nothing at the target) when a write or the close failed.
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

  bool Failed() const { return m_failed; }
  // The system's reason for the first failure.
  QString ErrorText() const { return m_error; }
  const QString& Target() const { return m_target; }

  // Tests make chosen writes fail: the hook sees the target and the bytes
  // already written and returns true to fail the write. Empty: none fail.
  using WriteFault = std::function<bool(const QString& target, long long written)>;
  static void SetWriteFaultForTesting(WriteFault fault);

 private:
  bool Fail(int error);
  void CloseFd();

  int m_fd = -1;
  bool m_ownsFd = false;
  bool m_failed = false;
  long long m_written = 0;
  QString m_target;
  QByteArray m_tempPath;
  QString m_error;
};

// True when a and b name the same existing file (the same inode), however the
// paths are spelled.
bool IsSameFile(const QString& a, const QString& b);
