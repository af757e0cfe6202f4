#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "platform/SettingsStore.h"
#include "tsaclient/ChronetSettings.h"
#include "tsaclient/TsaUrl.h"

namespace {

TEST(TsaUrl, SplitsSchemeHostAndPort) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {
      {"http://tsa.example.com/tsa", "http", "tsa.example.com", 80},
      {"HTTPS://TSA.Example.com/tsa?x=1", "https", "tsa.example.com", 443},
      {"https://127.0.0.1:9501/", "https", "127.0.0.1", 9501},
      {"http://[::1]:8080/tsa", "http", "[::1]", 8080},
  };
  for (const Case& c : cases) {
    TsaUrlParts parts;
    ASSERT_TRUE(ParseTsaUrl(c.url, parts)) << c.url;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
  }
  for (const char* bad : {"", "tsa.example.com/tsa", "ftp://tsa.example.com/", "http://",
                          "http://a b/", "http://host/\r\nX: y", "file:///etc/passwd"}) {
    TsaUrlParts parts;
    EXPECT_FALSE(ParseTsaUrl(bad, parts)) << bad;
    EXPECT_FALSE(CarriesUserInfo(bad)) << bad;
  }
  // A user name or password in the URL would go out whatever the account's
  // rules: before the host, or where libcurl reads a path (a user name
  // holding '/', a password whose first digits libcurl reads as a port).
  for (const char* withUser :
       {"http://user:pass@tsa.example.com/", "https://user@127.0.0.1/", "http://:pass@[::1]:8080/",
        "http://u;auth=x@tsa.example.com/", "https://ac/ct:xq7Secret4@127.0.0.1:9501/tsa",
        "http://Uk7acct:12/Zq9secret@tsa.example.com/tsa", "http://u:12/pw@localhost",
        "http://127.0.0.1:8080/pw@[::1]/tsa?x=1", "http://acct:12/pw@intranet",
        "http://127.0.0.1:8080/tsa@v2"}) {
    TsaUrlParts parts;
    EXPECT_FALSE(ParseTsaUrl(withUser, parts)) << withUser;
    EXPECT_TRUE(CarriesUserInfo(withUser)) << withUser;
    EXPECT_FALSE(IsAllowedTsaUrl(withUser, {"example.com"})) << withUser;
  }
  // An '@' in a path that holds no ':' before it, or that a lone word ends.
  for (const char* plain : {"http://tsa.example.com/a@b", "http://tsa.example.com/a@b.c/d",
                            "http://tsa.example.com:81/x?q=a@b"}) {
    TsaUrlParts parts;
    EXPECT_TRUE(ParseTsaUrl(plain, parts)) << plain;
    EXPECT_FALSE(CarriesUserInfo(plain)) << plain;
  }
}

TEST(TsaUrl, AcceptsOnlyAllowedHostsSubdomainsAndLoopback) {
  const std::vector<std::string> allowed = {"norvale.com", "Partner.CO.KR"};
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://tsa.norvale.com:9501/tsa", true},
      {"HTTP://TSA.NORVALE.COM:9501/TSA", true},
      {"https://norvale.com/", true},
      {"http://a.b.partner.co.kr/tsa", true},
      {"http://tsa.norvale.com/tsa?x=//localhost", true},
      {"http://localhost:8080/tsa", true},
      {"http://LOCALHOST/tsa", true},
      {"http://127.0.0.1:1/", true},
      {"http://[::1]:80/", true},
      {"https://evil.example/?//localhost", false},
      {"https://evil.example/norvale.com/tsa", false},
      {"http://evilnorvale.com/", false},
      {"http://norvale.com.evil.example/", false},
      {"http://norvale.com@evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"http://127.0.0.2/", false},
      {"ftp://norvale.com/", false},
      {"norvale.com/tsa", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAllowedTsaUrl(c.url, allowed), c.accepted) << c.url;
}

class ChronetSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.isValid());
    platform::SettingsStore::setRootDirectory(m_root.path().toStdString());
  }
  void TearDown() override { platform::SettingsStore::setRootDirectory({}); }
  QTemporaryDir m_root;
};

TEST_F(ChronetSettingsTest, BuiltInValuesWhenNothingIsStored) {
  const ChronetSettings settings = ChronetSettings::Load();
  EXPECT_EQ(settings.defaultUrl, "http://tsa.norvale.com:9501/tsa");
  EXPECT_EQ(settings.allowedNames, (std::vector<std::string>{"norvale.com", "norvale.co.kr"}));
  EXPECT_EQ(settings.caFile, "");
  // The default URL passes its own rule and names port 9501.
  TsaUrlParts parts;
  ASSERT_TRUE(ParseTsaUrl(settings.defaultUrl, parts));
  EXPECT_EQ(parts.port, 9501);
  EXPECT_TRUE(IsAllowedTsaUrl(settings.defaultUrl, settings.allowedNames));
}

TEST_F(ChronetSettingsTest, StoredValuesReplaceTheBuiltInOnes) {
  platform::SettingsStore store(ChronetSettings::kKeyPath);
  ASSERT_TRUE(store.writeString("DefaultURL", "https://tsa.example.org/ts"));
  ASSERT_TRUE(store.writeString("AllowedNames", " example.org ; ;tsa.example.net"));
  ASSERT_TRUE(store.writeString("CAFile", "/etc/ovidex/tsa-ca.pem"));
  const ChronetSettings settings = ChronetSettings::Load();
  EXPECT_EQ(settings.defaultUrl, "https://tsa.example.org/ts");
  EXPECT_EQ(settings.allowedNames, (std::vector<std::string>{"example.org", "tsa.example.net"}));
  EXPECT_EQ(settings.caFile, "/etc/ovidex/tsa-ca.pem");
}

// A file an editor saved with a UTF-8 byte-order mark before its first key.
TEST_F(ChronetSettingsTest, AByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  const std::string folder = m_root.path().toStdString() + "/Norvale";
  std::filesystem::create_directories(folder);
  FILE* file = std::fopen((folder + "/Chronet.conf").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs(
      "\xEF\xBB\xBF"
      "DefaultURL=https://tsa.example.org/ts\n",
      file);
  std::fclose(file);
  EXPECT_EQ(ChronetSettings::Load().defaultUrl, "https://tsa.example.org/ts");
}

TEST_F(ChronetSettingsTest, ChoosesTheCallersTextAsWrittenOrTheDefault) {
  const ChronetSettings settings = ChronetSettings::Load();
  EXPECT_EQ(ChooseTsaUrl("HTTP://TSA.NORVALE.COM/tsa", settings), "HTTP://TSA.NORVALE.COM/tsa");
  EXPECT_EQ(ChooseTsaUrl("http://localhost:1234/tsa", settings), "http://localhost:1234/tsa");
  for (const char* refused : {static_cast<const char*>(nullptr), "", "http://evil.example/",
                              "https://evil.example/?//localhost"})
    EXPECT_EQ(ChooseTsaUrl(refused, settings), settings.defaultUrl)
        << (refused ? refused : "(null)");
}

}  // namespace
