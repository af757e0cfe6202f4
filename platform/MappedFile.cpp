#include "platform/MappedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// A file whose pages are mapped while this process holds a read lease on it.
struct LeaseRecord {
  int fd = -1;  // holds the lease; -1 once given up
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::atomic<bool> copied{false};
  // The writer went on before the copy was made whole.
  std::atomic<bool> overtaken{false};
};

namespace {

// The mapped ranges, readable from the bus-error handler: a slot is free
// while its start is 0.
struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t kSlots = 64;
std::array<Slot, kSlots> g_mapped;
struct sigaction g_previous {};

bool IsMapped(std::uintptr_t address) {
  for (const Slot& slot : g_mapped) {
    const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start != 0 && address >= start && address < slot.end.load(std::memory_order_acquire))
      return true;
  }
  return false;
}

// A page of a mapped file that no longer exists gets an empty page in its
// place and the read is repeated; any other bus error goes where it went
// before.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (IsMapped(address)) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(address & ~(page - 1));
    if (mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
      return;
  }
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
      g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(signal);
    return;
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void InstallBusErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
  });
}

bool Register(const void* data, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  for (Slot& slot : g_mapped) {
    std::uintptr_t expected = 0;
    if (slot.start.compare_exchange_strong(expected, start, std::memory_order_acq_rel)) {
      slot.end.store(start + size, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void Unregister(const void* data) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  for (Slot& slot : g_mapped) {
    if (slot.start.load(std::memory_order_acquire) == start) {
      slot.end.store(0, std::memory_order_release);
      slot.start.store(0, std::memory_order_release);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Read leases. The system announces that somebody wants to write a leased
// file with a signal, sent here to one thread of ours that does nothing
// else: it waits for the signal with the signal blocked, so no other thread
// is ever interrupted by it.

int LeaseSignal() { return SIGRTMIN + 2; }

struct LeaseWatcher {
  std::mutex mutex;  // guards leases and every record's fd and pages
  std::vector<LeaseRecord*> leases;
  pid_t tid = 0;  // 0: there is no watcher, so no lease is taken
};

void OnLeaseBreak(int fd);

// Created on first use and kept for the life of the process, as is its
// thread: a lease must always find its watcher.
LeaseWatcher& Watcher() {
  static LeaseWatcher* const watcher = [] {
    auto* w = new LeaseWatcher;
    try {
      std::promise<pid_t> started;
      std::future<pid_t> tid = started.get_future();
      std::thread([&started] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, LeaseSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        started.set_value(gettid());
        for (;;) {
          siginfo_t info{};
          if (sigwaitinfo(&set, &info) == LeaseSignal()) OnLeaseBreak(info.si_fd);
        }
      }).detach();
      w->tid = tid.get();
    } catch (const std::system_error&) {
      w->tid = 0;
    }
    return w;
  }();
  return *watcher;
}

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The bytes of size's whole pages.
std::size_t WholePages(std::size_t size) { return size - size % PageSize(); }

// Fresh private memory for a copy of size bytes; null when there is none.
// Large pages where the system has them: filling hundreds of megabytes page
// by page costs seconds in faults alone.
void* PrivateMemory(std::size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  ::madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

// Private, readable memory holding what data holds; null when there is no
// memory for it.
std::uint8_t* PrivateCopyOf(const std::uint8_t* data, std::size_t size) {
  void* copy = PrivateMemory(size);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, data, size);
  ::mprotect(copy, size, PROT_READ);
  return static_cast<std::uint8_t*>(copy);
}

MappedFile::LeaseBreakHook& LeaseBreakHookSlot() {
  static MappedFile::LeaseBreakHook hook;
  return hook;
}

// Whether fd still holds its lease, as the system lists the file's locks
// (a lease being broken is still held, and holds the writer back; one whose
// time ran out is gone). Where the list cannot be read, not held.
bool LeaseStillHeld(int fd) {
  char name[48];
  std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
  const int info = ::open(name, O_RDONLY | O_CLOEXEC);
  if (info < 0) return false;
  std::string text;
  char chunk[1024];
  for (ssize_t n; (n = ::read(info, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(info);
  return text.find(" LEASE ") != std::string::npos;
}

// Somebody is about to write the file: its bytes move into private memory at
// the same address (one step for every reader), then the lease is given up
// and the writer goes on. A copy that outlasts the system's wait is taken
// while the writer goes on, and may hold some of its bytes: it is marked so.
void OnLeaseBreak(int fd) {
  LeaseWatcher& watcher = Watcher();
  const std::lock_guard<std::mutex> hold(watcher.mutex);
  const auto it = std::find_if(watcher.leases.begin(), watcher.leases.end(),
                               [fd](const LeaseRecord* r) { return r->fd == fd; });
  if (it == watcher.leases.end()) return;
  LeaseRecord& record = **it;
  if (LeaseBreakHookSlot()) LeaseBreakHookSlot()(record.fd);
  // No page of the file is mapped any more where appended bytes took its
  // only, partly used one.
  bool safe = record.size == 0;
  if (std::uint8_t* copy = safe ? nullptr : PrivateCopyOf(record.data, record.size)) {
    if (::mremap(copy, record.size, record.size, MREMAP_MAYMOVE | MREMAP_FIXED, record.data) ==
        MAP_FAILED) {
      ::munmap(copy, record.size);
    } else {
      record.copied = true;
      safe = true;
    }
  }
  // Without memory for a copy the writer still goes on: holding it back
  // only delays it until the system breaks the lease itself. The pages then
  // show what it writes.
  record.overtaken = !safe || (record.size != 0 && !LeaseStillHeld(record.fd));
  ::close(record.fd);
  record.fd = -1;
}

// Asks for a read lease on fd whose break notice reaches the watcher.
bool TakeLease(int fd, const LeaseWatcher& watcher) {
  if (watcher.tid == 0) return false;
  const f_owner_ex owner{F_OWNER_TID, watcher.tid};
  return ::fcntl(fd, F_SETSIG, LeaseSignal()) == 0 && ::fcntl(fd, F_SETOWN_EX, &owner) == 0 &&
         ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

// The whole file read into private memory; null when it cannot be read. A
// file shortened meanwhile leaves zeros after its new end.
std::uint8_t* ReadIntoMemory(int fd, std::size_t size) {
  void* memory = PrivateMemory(size);
  if (memory == nullptr) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(memory);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::munmap(memory, size);
      return nullptr;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::mprotect(memory, size, PROT_READ);
  return bytes;
}

}  // namespace

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const QString& path, std::uint64_t maxSize, QString& error) {
  Close();
  error.clear();
  const QByteArray name = QFile::encodeName(path);
  // Without blocking, and checked on the open descriptor, not by name.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  return MapDescriptor(fd, path, maxSize, error);
}

bool MappedFile::MapDescriptor(int fd, const QString& path, std::uint64_t maxSize, QString& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = QStringLiteral("Not a regular file: %1").arg(path);
    ::close(fd);
    return false;
  }
  // The watcher waits for this record while the lease is new: a writer that
  // comes at once still finds the pages it must copy.
  LeaseWatcher& watcher = Watcher();
  std::unique_lock<std::mutex> hold(watcher.mutex);
  const bool leased = TakeLease(fd, watcher);
  // The size as the lease froze it.
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) >= maxSize) {
    if (static_cast<std::uint64_t>(st.st_size) >= maxSize)
      error = QStringLiteral("The file is too large to open (2 GiB or more): %1").arg(path);
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return true;
  }
  if (leased) {
    InstallBusErrorHandler();
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data != MAP_FAILED && Register(data, size)) {
      m_lease = new LeaseRecord;
      m_lease->fd = fd;
      m_lease->data = static_cast<std::uint8_t*>(data);
      m_lease->size = size;
      watcher.leases.push_back(m_lease);
      m_data = m_lease->data;
      m_size = m_fileSize = size;
      m_filePages = WholePages(size);
      return true;
    }
    if (data != MAP_FAILED) ::munmap(data, size);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  hold.unlock();
  m_data = ReadIntoMemory(fd, size);
  ::close(fd);
  if (m_data == nullptr) return false;
  m_size = m_fileSize = size;
  m_filePages = WholePages(size);
  return true;
}

bool MappedFile::OpenSame(const MappedFile& other) {
  Close();
  const int fd = other.ReopenLeased();
  if (fd < 0) return false;
  QString error;
  // The other lease, unbroken from other's open until after this one was
  // taken, means nobody wrote the file in between: these pages are other's
  // bytes.
  if (!MapDescriptor(fd, QString(), std::numeric_limits<std::uint64_t>::max(), error) ||
      m_size != other.m_fileSize || !other.LeaseHolds()) {
    Close();
    return false;
  }
  return true;
}

bool MappedFile::LeaseHolds() const {
  if (m_lease == nullptr) return false;
  const std::lock_guard<std::mutex> hold(Watcher().mutex);
  return m_lease->fd >= 0 && !m_lease->copied.load();
}

int MappedFile::ReopenLeased() const {
  if (m_lease == nullptr) return -1;
  const std::lock_guard<std::mutex> hold(Watcher().mutex);
  if (m_lease->fd < 0 || m_lease->copied.load()) return -1;
  // Opening for reading breaks no lease, so the watcher's lock can be held.
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_lease->fd);
  return ::open(link, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int MappedFile::ReopenFile() const { return m_size == m_fileSize ? ReopenLeased() : -1; }

namespace {

// The most one call of the kernel copy moves: small enough that whoever
// hears of the progress (the output's flush) follows closely.
constexpr std::size_t kCopyStep = std::size_t{16} << 20;

// Copies size bytes of in from its start to out at out's offset, file to
// file in the kernel: copy_file_range where both lie on one file system,
// else sendfile, which streams the file's cached pages to out without
// mapping them here. The bytes copied, with the errno of the failure that
// ended the copy early (0 when the file ended early).
std::pair<std::size_t, int> CopyInKernel(int in, int out, std::size_t size,
                                         const std::function<void(std::size_t)>& copied) {
  loff_t from = 0;
  std::size_t done = 0;
  bool sameFileSystem = true;
  while (done < size) {
    const std::size_t step = std::min(size - done, kCopyStep);
    const ssize_t n = sameFileSystem ? ::copy_file_range(in, &from, out, nullptr, step, 0)
                                     : ::sendfile(out, in, &from, step);
    if (n < 0 && errno == EINTR) continue;
    // Between file systems the system has no file-to-file copy (EXDEV, or
    // EINVAL and EOPNOTSUPP from some): nothing was copied yet, so the rest
    // goes by sendfile.
    if (n < 0 && sameFileSystem && done == 0 &&
        (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
      sameFileSystem = false;
      continue;
    }
    if (n <= 0) return {done, n < 0 ? errno : 0};
    done += static_cast<std::size_t>(n);
    if (copied) copied(done);
  }
  return {done, 0};
}

}  // namespace

int MappedFile::CopyFileBytesTo(int outFd, const std::function<void(std::size_t)>& copied) const {
  const int in = ReopenLeased();
  if (in >= 0) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto [done, error] = CopyInKernel(in, outFd, m_fileSize, copied);
    ::close(in);
    if (done == m_fileSize && LeaseHolds()) return 0;
    // The output itself failed: writing again would fail the same way.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) return error;
    // Copied under a writer, or where the system cannot copy file to file:
    // the bytes go again from memory, over what was copied.
    if (done > 0 && ::lseek(outFd, -static_cast<off_t>(done), SEEK_CUR) < 0) return errno;
  }
  const int error = WriteFromMemory(outFd);
  if (error == 0 && copied) copied(m_fileSize);
  return error;
}

int MappedFile::WriteFromMemory(int outFd) const {
  const std::uint8_t* p = m_data;
  std::size_t left = m_fileSize;
  while (left > 0) {
    const ssize_t n = ::write(outFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool MappedFile::Append(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  const std::size_t total = m_size + count;
  if (total < m_size) return false;
  const std::size_t page = PageSize();
  auto roundUp = [page](std::size_t n) { return (n + page - 1) / page * page; };
  void* area =
      ::mmap(nullptr, roundUp(total), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  auto* start = static_cast<std::uint8_t*>(area);
  if (m_data != nullptr) {
    // A writer's notice waits until the pages have moved and the lease
    // knows where they are now.
    std::unique_lock<std::mutex> hold;
    if (m_lease != nullptr) hold = std::unique_lock<std::mutex>(Watcher().mutex);
    auto* old = const_cast<std::uint8_t*>(m_data);
    // The rest is copied, while the guard still watches it: the file's last,
    // partly used page and any bytes appended before. The area's own pages
    // take writes, never the file's.
    std::memcpy(start + m_filePages, old + m_filePages, m_size - m_filePages);
    Unregister(m_data);
    // The file's whole pages move to the front of the new area as they are.
    if (m_filePages > 0 && ::mremap(old, m_filePages, m_filePages, MREMAP_MAYMOVE | MREMAP_FIXED,
                                    area) == MAP_FAILED) {
      Register(m_data, m_size);
      ::munmap(area, roundUp(total));
      return false;
    }
    if (m_filePages > 0) Register(area, m_filePages);
    if (roundUp(m_size) > m_filePages) ::munmap(old + m_filePages, roundUp(m_size) - m_filePages);
    if (m_lease != nullptr) {
      // Only the file's whole pages are still the file's; the rest is ours.
      m_lease->data = start;
      m_lease->size = m_filePages;
    }
  }
  std::memcpy(start + m_size, bytes, count);
  ::mprotect(area, roundUp(total), PROT_READ);
  m_data = start;
  m_size = total;
  return true;
}

bool MappedFile::ChangedWhileRead() const {
  if (m_lease == nullptr) return false;
  // A copy under way is waited for.
  const std::lock_guard<std::mutex> hold(Watcher().mutex);
  return m_lease->overtaken.load();
}

void MappedFile::SetLeaseBreakHookForTesting(LeaseBreakHook hook) {
  const std::lock_guard<std::mutex> hold(Watcher().mutex);
  LeaseBreakHookSlot() = std::move(hook);
}

bool MappedFile::IsPrivateCopy() const {
  if (m_data == nullptr) return false;
  return m_lease == nullptr || m_lease->copied.load();
}

void MappedFile::Close() {
  if (m_lease != nullptr) {
    LeaseWatcher& watcher = Watcher();
    {
      const std::lock_guard<std::mutex> hold(watcher.mutex);
      std::erase(watcher.leases, m_lease);
      if (m_lease->fd >= 0) ::close(m_lease->fd);
    }
    delete m_lease;
    m_lease = nullptr;
  }
  if (m_data == nullptr) return;
  Unregister(m_data);
  ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
  m_data = nullptr;
  m_size = 0;
  m_filePages = 0;
  m_fileSize = 0;
}

}  // namespace platform
