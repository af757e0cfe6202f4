// A file's bytes as they were when it was opened, mapped read-only into
// memory in place of reading it whole into a buffer: the pages come from the
// system's file cache as they are touched, so a large file costs neither the
// time to read it all nor a second copy.
//
// A mapping alone would show whatever another program later writes into the
// file. So the file is opened with a read lease: before anybody opens it for
// writing or shortens it, the system holds that writer back and tells a
// watcher thread of ours, which copies the mapped bytes into private memory,
// puts the copy at the same address and only then lets the writer go on.
// Readers on any thread see the same bytes throughout. Where no lease can be
// had (another owner without the right to lease, a file already open for
// writing, a file system without leases), the file is read into private
// memory at once.
//
// Should a writer still get through (the system breaks a lease that is not
// given up within its time limit), reading a tail that no longer exists
// would be a fatal bus error; such pages read as zeros instead, and
// ChangedWhileRead tells that the bytes may no longer be the opened ones.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

struct LeaseRecord;

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file at path, replacing any earlier mapping. Refuses,
  // with a reason in error, what is not a regular file (a FIFO or a device
  // could block or stream for ever) and files of maxSize bytes or more. A
  // file that cannot be opened gives false and leaves error empty. An empty
  // file maps to no bytes.
  bool Open(const QString& path, std::uint64_t maxSize, QString& error);
  // Maps anew the very file that other maps (through other's descriptor, so
  // a file renamed or deleted since still counts), with a lease of its own,
  // for a reader that must append to the bytes (Append) without touching
  // other's. False, with nothing mapped, when other's bytes may no longer be
  // the file's (a writer came and they were copied, or they were read into
  // memory at open): the caller then reads other's own bytes.
  bool OpenSame(const MappedFile& other);
  // Unmaps the file; its bytes are no longer in this process's memory.
  void Close();

  // Puts count bytes right after the file's (or the last appended) bytes, so
  // that all of them read as one range from data(); size() grows by count.
  // The file's whole pages are moved, never copied: only its last, partly
  // used page and the appended bytes take memory of their own. data()
  // changes; false (and nothing changed) when no memory is left.
  bool Append(const std::uint8_t* bytes, std::size_t count);

  // Writes the file's bytes as opened (appended bytes not included) to outFd
  // at its offset. While the lease holds, the system copies them from file
  // to file, never through this process's memory (copy_file_range on one
  // file system, sendfile between two); where it cannot, or a writer came
  // during the copy, they are written again from memory. 0, or the errno of
  // the failed write. copied, when set, hears how many bytes are in outFd so
  // far (from outFd's offset at the call) as the copy goes on.
  int CopyFileBytesTo(int outFd, const std::function<void(std::size_t)>& copied = {}) const;

  // A new read-only descriptor of the file whose pages data() shows, for a
  // reader in another process, only while they are still the file's own
  // under the lease and nothing was appended; -1 otherwise (read into
  // memory at open, or copied when a writer came). A writer may still come
  // while the other reads: IsPrivateCopy tells afterwards.
  int ReopenFile() const;

  const std::uint8_t* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Whether the bytes are a private copy by now (read at open, or copied
  // when a writer came) rather than the file's own pages.
  bool IsPrivateCopy() const;
  // The file's own bytes, without those appended.
  std::size_t fileSize() const { return m_fileSize; }
  // Whether a writer got to the file before its bytes were safe, so that
  // data() may hold some of what it wrote: the system stopped waiting for
  // the copy made when the writer came (it waits /proc/sys/fs/lease-break-time
  // seconds, 45 by default, and a large file on a slow file system, FAT
  // through FUSE, takes longer to copy), or there was no memory for a copy.
  bool ChangedWhileRead() const;

  // Tests stand in for the system whose wait runs out: the hook runs on the
  // watcher's thread when a writer's notice comes, before the copy, with the
  // descriptor that holds the lease. Empty: none.
  using LeaseBreakHook = std::function<void(int leaseFd)>;
  static void SetLeaseBreakHookForTesting(LeaseBreakHook hook);

 private:
  bool MapDescriptor(int fd, const QString& name, std::uint64_t maxSize, QString& error);
  // Whether the bytes are still the file's pages under an unbroken lease.
  bool LeaseHolds() const;
  // A new descriptor of the leased file (-1 when the lease no longer holds).
  int ReopenLeased() const;
  int WriteFromMemory(int outFd) const;

  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_filePages = 0;  // bytes of the file's whole pages at data()
  std::size_t m_fileSize = 0;   // bytes of the file at data()
  // The watcher's record of this file while it holds a lease; null when the
  // bytes were read into private memory at open.
  LeaseRecord* m_lease = nullptr;
};

}  // namespace platform
