// The mapped file: what it refuses, that its bytes stay as they were at
// open whatever happens to the file, and bytes appended after it in memory.
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/FatMount.h"
#include "support/QtFiles.h"

namespace {

constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

using testsupport::writeFile;

TEST(MappedFile, MapsTheBytesAndRefusesWhatIsNoRegularFileOrTooLarge) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, "a.bin", "%PDF-1.7 hello");
  platform::MappedFile file;
  QString error;
  ASSERT_TRUE(file.Open(path, kNoLimit, error));
  EXPECT_TRUE(error.isEmpty());
  ASSERT_EQ(file.size(), 14u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), "%PDF-1.7 hello");

  EXPECT_FALSE(file.Open(path, 14, error));  // the limit is exclusive
  EXPECT_TRUE(error.contains("too large"));
  EXPECT_EQ(file.data(), nullptr);

  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(file.Open(fifo, kNoLimit, error));  // returns at once: nobody writes
  EXPECT_TRUE(error.contains("Not a regular file"));
  EXPECT_FALSE(file.Open(dir.path(), kNoLimit, error));
  EXPECT_TRUE(error.contains("Not a regular file"));

  EXPECT_FALSE(file.Open(dir.filePath("missing"), kNoLimit, error));
  EXPECT_TRUE(error.isEmpty());

  ASSERT_TRUE(file.Open(writeFile(dir, "empty", ""), kNoLimit, error));
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(file.data(), nullptr);
}

std::string Bytes(const platform::MappedFile& file) {
  return std::string(reinterpret_cast<const char*>(file.data()), file.size());
}

std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes;
}

// Whatever happens to the file afterwards, the open bytes stay as they were:
// rewritten in place by another program, shortened, or written by a program
// that already held it open for writing when it was opened. A file nobody
// writes stays the system's own pages (no copy of a large file).
TEST(MappedFile, KeepsTheBytesAsTheyWereWhenOpened) {
  QTemporaryDir dir;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string original = std::string(static_cast<std::size_t>(page) * 3, 'x') + "end";
  const QString other = writeFile(dir, "other.bin", std::string(100, 'y'));
  const auto encoded = [](const QString& path) { return QFile::encodeName(path).toStdString(); };

  struct Case {
    const char* name;
    std::function<void(const QString& path)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten by cp",
       [&](const QString& path) {
         const std::string command = "cp '" + encoded(other) + "' '" + encoded(path) + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       }},
      {"shortened",
       [&](const QString& path) { ASSERT_EQ(truncate(encoded(path).c_str(), page), 0); }},
      {"written in place by this process", [&](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write("changed");
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(dir, "open.bin", original);
    platform::MappedFile file;
    QString error;
    ASSERT_TRUE(file.Open(path, kNoLimit, error));
    EXPECT_FALSE(file.IsPrivateCopy());      // nobody wrote: the file's own pages
    const int reopened = file.ReopenFile();  // others may read them from the file
    ASSERT_GE(reopened, 0);
    EXPECT_EQ(ReadAll(reopened), original);
    ::close(reopened);
    const std::uint8_t* before = file.data();
    c.change(path);
    EXPECT_TRUE(file.IsPrivateCopy());
    EXPECT_FALSE(file.ChangedWhileRead());  // the writer waited for the copy
    EXPECT_EQ(file.ReopenFile(), -1);
    EXPECT_EQ(file.data(), before);  // readers keep their pointers
    EXPECT_EQ(Bytes(file), original);
    file.Close();
    EXPECT_EQ(file.data(), nullptr);
  }

  // Already open for writing elsewhere: read at once, and kept.
  const QString path = writeFile(dir, "busy.bin", original);
  QFile writer(path);
  ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
  platform::MappedFile file;
  QString error;
  ASSERT_TRUE(file.Open(path, kNoLimit, error));
  EXPECT_TRUE(file.IsPrivateCopy());
  EXPECT_EQ(file.ReopenFile(), -1);
  writer.write("changed");
  writer.close();
  EXPECT_EQ(Bytes(file), original);
}

// A writer that the system lets through before the copy is made (its wait
// ran out: here the test gives the lease up for it) may have written into
// the bytes, and the file says so, whether it rewrote or shortened the file:
// on a local disk, and on FAT through FUSE, where a copy is slow enough to
// outlast the system's wait.
TEST(MappedFile, TellsWhenAWriterGotInBeforeTheCopy) {
  QTemporaryDir dir;
  const testsupport::FatMount fat;
  std::vector<std::pair<QString, const char*>> folders{{dir.path(), "local disk"}};
  if (fat.mounted())
    folders.emplace_back(QString::fromStdString(fat.path()), "FAT through FUSE");
  else
    std::fprintf(stderr, "no FAT volume: %s\n", fat.whyNot().c_str());
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto write = [](const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
  };
  const struct {
    const char* name;
    std::function<void(const QString& path)> change;
  } cases[] = {{"rewritten", [&](const QString& path) { write(path, std::string(3 * page, 'W')); }},
               {"shortened", [&](const QString& path) {
                  ASSERT_EQ(truncate(QFile::encodeName(path).constData(), 10), 0);
                }}};
  for (const auto& [folder, where] : folders)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(where) + ", " + c.name);
      const QString path = folder + QStringLiteral("/open.bin");
      write(path, std::string(3 * page, 'x'));
      platform::MappedFile file;
      QString error;
      ASSERT_TRUE(file.Open(path, kNoLimit, error)) << error.toStdString();
      EXPECT_FALSE(file.ChangedWhileRead());
      platform::MappedFile::SetLeaseBreakHookForTesting(
          [](int lease) { ::fcntl(lease, F_SETLEASE, F_UNLCK); });
      c.change(path);
      platform::MappedFile::SetLeaseBreakHookForTesting({});
      EXPECT_TRUE(file.IsPrivateCopy());
      EXPECT_TRUE(file.ChangedWhileRead());
    }
}

// Sizes around the page: no whole page, whole pages only, and whole pages
// with a partly used one; appended twice, and to an empty file.
TEST(MappedFile, AppendedBytesFollowTheFileInOneRange) {
  QTemporaryDir dir;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, page, 2 * page + 123}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const QString path = writeFile(dir, QString::number(size), bytes);
    platform::MappedFile file;
    QString error;
    ASSERT_TRUE(file.Open(path, kNoLimit, error));
    const std::string first(page + 7, 'T');
    ASSERT_TRUE(file.Append(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    ASSERT_TRUE(file.Append(reinterpret_cast<const std::uint8_t*>("end"), 3));
    ASSERT_EQ(file.size(), size + first.size() + 3);
    EXPECT_EQ(file.ReopenFile(), -1);  // the file alone is no longer the bytes
    EXPECT_EQ(Bytes(file), bytes + first + "end");
    QFile onDisk(path);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadWrite));
    EXPECT_EQ(onDisk.readAll().toStdString(), bytes);
    // The moved pages are still the ones a writer's notice copies.
    onDisk.seek(0);
    onDisk.write(std::string(size, 'W').c_str(), static_cast<qint64>(size));
    onDisk.close();
    EXPECT_EQ(Bytes(file), bytes + first + "end");
    file.Close();
    EXPECT_EQ(file.data(), nullptr);
  }
}

// The bytes read again elsewhere: a second mapping of the same file (even
// renamed away or deleted) while nobody wrote it, none once a writer came;
// and the bytes copied to another file, by the system while the file is
// untouched (on the same file system and on a tmpfs, another one) and from
// memory once it was rewritten.
TEST(MappedFile, OpensTheSameFileAgainAndCopiesTheOpenedBytes) {
  QTemporaryDir dir;
  QTemporaryDir tmpfs(QStringLiteral("/dev/shm/ovidex-test-XXXXXX"));
  const long page = sysconf(_SC_PAGESIZE);
  const std::string original = std::string(static_cast<std::size_t>(page) * 5, 'x') + "tail";
  const auto encoded = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  const auto copiedInto = [&](const platform::MappedFile& file, const QTemporaryDir& folder) {
    const QString target = folder.filePath("copy.bin");
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::string("unopened");
    if (file.CopyFileBytesTo(out.handle()) != 0) return std::string("failed");
    out.close();
    QFile in(target);
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
  };
  const auto copied = [&](const platform::MappedFile& file) { return copiedInto(file, dir); };
  struct Case {
    const char* name;
    std::function<void(const QString& path)> change;
    bool sameAgain;
  };
  const std::vector<Case> cases = {
      {"untouched", [](const QString&) {}, true},
      {"renamed away",
       [&](const QString& path) {
         ASSERT_EQ(::rename(encoded(path).c_str(), encoded(path + ".old").c_str()), 0);
       },
       true},
      {"deleted", [&](const QString& path) { ASSERT_EQ(::unlink(encoded(path).c_str()), 0); },
       true},
      {"rewritten", [&](const QString& path) { writeFile(dir, QFileInfo(path).fileName(), "new"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(dir, "open.bin", original);
    platform::MappedFile file;
    QString error;
    ASSERT_TRUE(file.Open(path, kNoLimit, error));
    c.change(path);
    platform::MappedFile again;
    EXPECT_EQ(again.OpenSame(file), c.sameAgain);
    if (c.sameAgain) {
      EXPECT_EQ(Bytes(again), original);
      const std::uint8_t more[] = {'!'};
      ASSERT_TRUE(again.Append(more, 1));
      EXPECT_EQ(again.fileSize(), original.size());
      EXPECT_EQ(copied(again), original);
    }
    EXPECT_EQ(copied(file), original);
    if (tmpfs.isValid()) {
      EXPECT_EQ(copiedInto(file, tmpfs), original);
    }
  }
}

}  // namespace
