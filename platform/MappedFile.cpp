#include "platform/MappedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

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

}  // namespace

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const QString& path, std::uint64_t maxSize, QString& error) {
  Close();
  error.clear();
  const QByteArray name = QFile::encodeName(path);
  // Without blocking, and checked on the open descriptor, not by name.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    error = QStringLiteral("Not a regular file: %1").arg(path);
    ok = false;
  } else if (ok && static_cast<std::uint64_t>(st.st_size) >= maxSize) {
    error = QStringLiteral("The file is too large to open (2 GiB or more): %1").arg(path);
    ok = false;
  }
  if (ok && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    InstallBusErrorHandler();
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      ok = false;
    } else if (!Register(data, size)) {
      // More files mapped at once than the guard can watch: not opened.
      ::munmap(data, size);
      ok = false;
    } else {
      m_data = static_cast<const std::uint8_t*>(data);
      m_size = size;
      m_filePages = size - size % static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    }
  }
  ::close(fd);
  return ok;
}

bool MappedFile::Append(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  const std::size_t total = m_size + count;
  if (total < m_size) return false;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto roundUp = [page](std::size_t n) { return (n + page - 1) / page * page; };
  void* area =
      ::mmap(nullptr, roundUp(total), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  auto* start = static_cast<std::uint8_t*>(area);
  if (m_data != nullptr) {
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
  }
  std::memcpy(start + m_size, bytes, count);
  ::mprotect(area, roundUp(total), PROT_READ);
  m_data = start;
  m_size = total;
  return true;
}

void MappedFile::Close() {
  if (m_data == nullptr) return;
  Unregister(m_data);
  ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
  m_data = nullptr;
  m_size = 0;
  m_filePages = 0;
}

}  // namespace platform
