// The time-stamp account comes from the user's settings and a private
// password file, never from the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SettingsStore.h"
#include "support/DocTimestampSupport.h"
#include "viewer/docstamp/TsaAccount.h"

namespace {

// Points the settings store at a temporary directory for each test, so Load, LoadHost and
// PasswordFile see only what the test writes; TearDown resets the root to empty. The tests check
// the defaults when nothing is stored, where the empty password means none is built in. They check
// that a stored host is kept only as a bare host with an optional port, with anything else
// replaced by the default. Finally, the password is taken from the file's first line, without CR
// LF, only when the file's mode is owner-only and it is not a symlink.
class TsaAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsStore::setRootDirectory(m_dir.path());
    std::filesystem::create_directories(m_dir.path() + "/Ovidex");
  }
  void TearDown() override { platform::SettingsStore::setRootDirectory(""); }
  // A fresh file each time: an earlier one may be read-only to its owner.
  void WritePassword(const std::string& content, mode_t mode) {
    // Removed first, because an earlier call may have made the file 0400, and writing over it
    // would then fail.
    std::filesystem::remove(tsaaccount::PasswordFile());
    dtstest::writeFile(tsaaccount::PasswordFile(), content);
    ASSERT_EQ(::chmod(tsaaccount::PasswordFile().c_str(), mode), 0);
  }
  dtstest::TempDir m_dir;
};

TEST_F(TsaAccountTest, DefaultsWithoutABuiltInPassword) {
  const TsaAccount account = tsaaccount::Load();
  EXPECT_EQ(account.userId, "kelmora3846");
  EXPECT_EQ(account.host, "tsa.norvale.com");
  EXPECT_EQ(account.password, "");
  // The number chooses the path suffix; 1, 2 and 7 map to the three different paths shown.
  EXPECT_EQ(tsaaccount::EndpointUrl(account.host, 1),
            "https://tsa.norvale.com/KairoTSA/tsa/mldsa87");
  EXPECT_EQ(tsaaccount::EndpointUrl("h", 2), "https://h/KairoTSA/tsa/eccP256");
  EXPECT_EQ(tsaaccount::EndpointUrl("h", 7), "https://h/KairoTSA/tsa/rsa");
}

TEST_F(TsaAccountTest, StoredValuesAndHosts) {
  platform::SettingsStore store(tsaaccount::kKeyPath);
  store.writeString("TsaUserId", "someone");
  struct Case {
    const char* stored;
    const char* used;
  } cases[] = {{"localhost:8443", "localhost:8443"},
               {"tsa.example.org", "tsa.example.org"},
               {"evil.example/x?", "tsa.norvale.com"},
               {"user@host", "tsa.norvale.com"},
               {"", "tsa.norvale.com"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    store.writeString("TsaHost", c.stored);
    const TsaAccount account = tsaaccount::Load();
    EXPECT_EQ(account.userId, "someone");
    EXPECT_EQ(account.host, c.used);
    EXPECT_EQ(tsaaccount::LoadHost(), c.used);
  }
}

TEST_F(TsaAccountTest, PasswordOnlyFromAPrivateFile) {
  WritePassword("pa ss\nsecond line\n", 0600);
  EXPECT_EQ(tsaaccount::Load().password, "pa ss");
  WritePassword("pa ss\r\n", 0400);
  EXPECT_EQ(tsaaccount::Load().password, "pa ss");
  // 0644 is readable by others and 0620 is writable by the group; either one makes the password
  // empty.
  WritePassword("pa ss\n", 0644);
  EXPECT_EQ(tsaaccount::Load().password, "");
  WritePassword("pa ss\n", 0620);
  EXPECT_EQ(tsaaccount::Load().password, "");
  // A link to a file elsewhere is not followed.
  dtstest::writeFile(m_dir.file("elsewhere"), "linked\n");
  ::chmod(m_dir.file("elsewhere").c_str(), 0600);
  std::filesystem::remove(tsaaccount::PasswordFile());
  std::filesystem::create_symlink(m_dir.file("elsewhere"), tsaaccount::PasswordFile());
  EXPECT_EQ(tsaaccount::Load().password, "");
}

}  // namespace
