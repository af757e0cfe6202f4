// The mapped file: what it refuses, a file shortened by someone else while
// it is mapped, and bytes appended after it in memory.
#include "platform/MappedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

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

TEST(MappedFile, TailOfAFileShortenedWhileMappedReadsAsZeros) {
  QTemporaryDir dir;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string bytes(static_cast<std::size_t>(page) * 3, 'x');
  const QString path = writeFile(dir, "shrinks.bin", bytes);
  platform::MappedFile file;
  QString error;
  ASSERT_TRUE(file.Open(path, kNoLimit, error));
  ASSERT_EQ(truncate(QFile::encodeName(path).constData(), page), 0);
  const volatile std::uint8_t* data = file.data();
  EXPECT_EQ(data[0], 'x');
  // Past the new end the system has no page any more: without the guard,
  // this read would end the process with a bus error.
  EXPECT_EQ(data[2 * page + 5], 0);
  EXPECT_EQ(data[page + 1], 0);
  file.Close();
  EXPECT_EQ(file.data(), nullptr);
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
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()),
              bytes + first + "end");
    QFile onDisk(path);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll().toStdString(), bytes);
    file.Close();
    EXPECT_EQ(file.data(), nullptr);
  }
}

}  // namespace
