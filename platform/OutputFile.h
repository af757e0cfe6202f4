// A file the document tools write: the bytes go to a temporary file beside
// the target, which is flushed to disk and renamed over the target only when
// everything was written, and the folder is flushed after the rename. A failed
// or abandoned output leaves nothing behind, a reader of the target never sees
// it half written, and a file replaced keeps its permission bits where the
// file system keeps any (on one that keeps none, such as FAT, the mount's
// mode stands).
//
// The temporary has no name while it is written (O_TMPFILE): a process killed
// meanwhile leaves nothing in the folder. It gets one only to be renamed over
// the target. Where the file system has no unnamed files, it is a hidden
// named one, locked while it is written, and the next write of the same
// target removes any such file whose writer is gone.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class MappedFile;
}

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
  // Writes source's file bytes, copied in the kernel where it can be (see
  // MappedFile::CopyFileBytesTo); false once any write has failed.
  bool Copy(const platform::MappedFile& source);
  // Overwrites n bytes at offset, which must lie inside what was written.
  bool WriteAt(long long offset, const void* data, std::size_t n);

  // Sets aside room on the disk for a file of size bytes, so that a disk
  // too full for it fails here, and the room is ready for the writes; false
  // (with ErrorText) when the disk has not that much. Where the file system
  // cannot set room aside, nothing is done.
  bool Reserve(long long size);
  // Whether the last Reserve did set the room aside: the writes up to that
  // size cannot then fail for want of it.
  bool RoomSetAside() const { return m_roomSetAside; }

  // From now on the bytes go to the disk behind the writes, on a thread of
  // its own: what was written so far at once, and each later write or part
  // of a copy as soon as it is in the file, so that the flush at Commit has
  // little left to wait for (a large copy reaches the disk while it is
  // written and while the caller does other work).
  void StartFlush();

  // Hands the bytes written so far to the disk without waiting for them, so
  // that Commit's flush finds them on their way.
  void StartWriteback();

  // Flushes the bytes written so far to the disk and waits for it, so that
  // Commit's flush has only what is written later left to wait for: for a
  // caller that has a thread to spare while it does other work. False (with
  // ErrorText) when a write or the flush failed.
  bool FlushWritten();

  // Flushes and closes the temporary file, renames it over the target and
  // flushes the folder; false when a write, the flush, the close or the
  // rename failed (nothing at the target then) or the folder's flush failed
  // (the target written, but perhaps not on disk yet). flushFolder false
  // leaves the folder's flush to a caller that writes many files into it and
  // flushes it once for all of them (FlushFolderOf): the target is whole
  // whenever it has its name, but the rename survives a crash only after it.
  bool Commit(bool flushFolder = true);
  // Whether one flush of the whole file system that holds the file puts its
  // bytes on the disk as its own flush would: on the local disk file
  // systems that flush every file so (ext4, XFS, Btrfs), not on FUSE or
  // network ones, whose flush of a file goes on to a server.
  bool FlushesWithItsFileSystem() const { return m_flushesWithFileSystem; }
  // Flushes the file system that holds files (each FlushesWithItsFileSystem,
  // all on one) once for all of them, so that their Commits flush no file
  // again: one flush in place of one for each file, though it also flushes
  // what others wrote there. False, with no file marked flushed, when that
  // flush or any write-back on that file system since the files were opened
  // failed: each Commit then flushes its own file, which tells which failed.
  static bool FlushTogether(const std::vector<OutputFile*>& files);
  // Flushes the folder that holds target, so that the renames into it
  // survive a crash; false with the system's reason in error.
  static bool FlushFolderOf(const QString& target, QString& error);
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
  // Likewise for the flushes of the file (folder false) and of its folder:
  // a non-zero errno fails the flush. Empty: none fail.
  using SyncFault = std::function<int(const QString& target, bool folder)>;
  static void SetSyncFaultForTesting(SyncFault fault);
  // Tests take the named temporary where the file system has unnamed ones.
  static void SetNamedTemporaryForTesting(bool named);

 private:
  bool Fail(int error);
  // The tests' write fault, when it fails the next write.
  bool FaultHits() const;
  bool FailAndRemoveTemporary(int error);
  // The unnamed temporary in target's folder; false when the file system
  // has none.
  bool OpenUnnamed(const QByteArray& target, mode_t mode);
  bool OpenNamed(const QByteArray& target, mode_t mode);
  // Gives the unnamed temporary a hidden name beside the target; 0 or the errno.
  int LinkUnnamed(const QByteArray& target);
  void CloseFd();
  // Waits for StartFlush's thread.
  void JoinFlush();
  // StartFlush's thread: hands the system each range up to the target.
  void FlushBehind(int fd);
  // Tells that thread that the file's first `written` bytes are in.
  void FlushUpTo(long long written);

  int m_fd = -1;
  std::thread m_flush;  // StartFlush's, while it runs
  std::mutex m_flushLock;
  std::condition_variable m_flushWake;
  long long m_flushTarget = 0;  // bytes the thread is to hand on
  bool m_flushStop = false;
  bool m_ownsFd = false;
  bool m_failed = false;
  bool m_roomSetAside = false;
  bool m_flushesWithFileSystem = false;
  // Set by FlushTogether: every byte written is on the disk.
  bool m_onDisk = false;
  // Which file was opened first (FlushTogether's errors count from its opening).
  unsigned long long m_openOrder = 0;
  long long m_written = 0;
  QString m_target;
  QByteArray m_tempPath;  // the temporary's name; empty while it has none
  QString m_error;
};

// True when a and b name the same existing file (the same inode), however the
// paths are spelled.
bool IsSameFile(const QString& a, const QString& b);
