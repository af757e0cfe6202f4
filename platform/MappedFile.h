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
// would be a fatal bus error; such pages read as zeros instead.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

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
  // Unmaps the file; its bytes are no longer in this process's memory.
  void Close();

  // Puts count bytes right after the file's (or the last appended) bytes, so
  // that all of them read as one range from data(); size() grows by count.
  // The file's whole pages are moved, never copied: only its last, partly
  // used page and the appended bytes take memory of their own. data()
  // changes; false (and nothing changed) when no memory is left.
  bool Append(const std::uint8_t* bytes, std::size_t count);

  const std::uint8_t* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Whether the bytes are a private copy by now (read at open, or copied
  // when a writer came) rather than the file's own pages.
  bool IsPrivateCopy() const;

 private:
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_filePages = 0;  // bytes of the file's whole pages at data()
  // The watcher's record of this file while it holds a lease; null when the
  // bytes were read into private memory at open.
  LeaseRecord* m_lease = nullptr;
};

}  // namespace platform
