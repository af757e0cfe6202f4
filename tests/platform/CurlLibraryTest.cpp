// libcurl opened on first use: a library or function that is missing fails
// cleanly, and the installed library gives every function, the right ones.
#include "platform/CurlLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CurlLibrary, MissingLibraryOrFunctionFailsWithReasonAndLeavesTableEmpty) {
  struct Case {
    const char* library;
    const char* reason;
  };
  const Case cases[] = {
      {"libovidex-no-such-curl.so.4", "libovidex-no-such-curl.so.4"},
      {"libc.so.6", "curl_global_init"},  // loads, but is no libcurl
  };
  for (const Case& c : cases) {
    platform::CurlLibrary library;
    std::string error;
    EXPECT_FALSE(platform::LoadCurlLibrary(c.library, library, error)) << c.library;
    EXPECT_THAT(error, testing::HasSubstr(c.reason)) << c.library;
    EXPECT_EQ(library.global_init, nullptr) << c.library;
    EXPECT_EQ(library.free, nullptr) << c.library;
  }
}

TEST(CurlLibrary, InstalledLibcurlResolvesEveryFunction) {
  platform::CurlLibrary curl;
  std::string error;
  ASSERT_TRUE(platform::LoadCurlLibrary("libcurl.so.4", curl, error)) << error;
  const void* functions[] = {
      reinterpret_cast<const void*>(curl.global_init),
      reinterpret_cast<const void*>(curl.easy_init),
      reinterpret_cast<const void*>(curl.easy_setopt),
      reinterpret_cast<const void*>(curl.easy_perform),
      reinterpret_cast<const void*>(curl.easy_getinfo),
      reinterpret_cast<const void*>(curl.easy_cleanup),
      reinterpret_cast<const void*>(curl.slist_append),
      reinterpret_cast<const void*>(curl.slist_free_all),
      reinterpret_cast<const void*>(curl.url),
      reinterpret_cast<const void*>(curl.url_set),
      reinterpret_cast<const void*>(curl.url_get),
      reinterpret_cast<const void*>(curl.url_cleanup),
      reinterpret_cast<const void*>(curl.free),
  };
  for (const void* function : functions) EXPECT_NE(function, nullptr);

  // The pointers are the functions their names say: a URL taken apart.
  CURLU* url = curl.url();
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(curl.url_set(url, CURLUPART_URL, "https://tsa.example:8443/stamp", 0), CURLUE_OK);
  char* port = nullptr;
  EXPECT_EQ(curl.url_get(url, CURLUPART_PORT, &port, 0), CURLUE_OK);
  ASSERT_NE(port, nullptr);
  EXPECT_STREQ(port, "8443");
  curl.free(port);
  curl.url_cleanup(url);
}

TEST(CurlLibrary, ProcessLibraryIsLoadedOnceAndReadyForTransfers) {
  const platform::CurlLibrary* curl = platform::CurlForTransfers();
  ASSERT_NE(curl, nullptr);
  EXPECT_EQ(platform::Curl(), curl);
  CURL* handle = curl->easy_init();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl->easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
  long status = -1;
  EXPECT_EQ(curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 0);
  curl->easy_cleanup(handle);
}

// An option this libcurl does not know (as older ones lack newer options)
// is left out by IfKnown; one it knows but refuses still stops the transfer.
TEST(CurlLibrary, OptionsTheLibraryDoesNotKnowAreLeftOutOnlyWhenAsked) {
  const platform::CurlLibrary* curl = platform::CurlForTransfers();
  ASSERT_NE(curl, nullptr);
  CURL* handle = curl->easy_init();
  ASSERT_NE(handle, nullptr);
  const auto unknown = static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999);
  struct Case {
    bool ifKnown;
    CURLoption option;
    long value;
    bool took;
  };
  const Case cases[] = {
      {true, unknown, 1L, true},
      {false, unknown, 1L, false},
      {true, CURLOPT_MAXREDIRS, -2L, false},  // known, with a value it refuses
      {true, CURLOPT_QUICK_EXIT, 1L, true},
  };
  for (const Case& c : cases) {
    platform::CurlOptions set(*curl, handle);
    if (c.ifKnown)
      set.IfKnown(c.option, c.value);
    else
      set(c.option, c.value);
    EXPECT_EQ(set.AllTook(), c.took) << c.option;
  }
  curl->easy_cleanup(handle);
}

}  // namespace
