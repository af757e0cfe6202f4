// A file mapped read-only into memory, in place of reading it whole into a
// buffer: the pages come from the system's file cache as they are touched,
// so a large file costs neither the time to read it all nor a second copy.
//
// A mapped file that another program shortens while it is mapped would make
// reading its lost tail a fatal bus error; here such pages read as zeros
// instead (the document then looks damaged, the program keeps running).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace platform {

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

 private:
  const std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_filePages = 0;  // bytes of the file's whole pages at data()
};

}  // namespace platform
