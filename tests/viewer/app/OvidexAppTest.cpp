/*
 * Checks the application's language texts and profile settings on a new app that the fixture makes
 * for each test. LoadLanguage sets m_langCode and refills m_langStrings, a table of texts by
 * numeric id, from a shipped file. GetLangString takes an id's text from that table, even when the
 * text is empty, and otherwise from a built-in English table, which gives an empty string for ids
 * it lacks. A code with no file is still recorded, and the table is left empty.
 */
#include "viewer/app/OvidexApp.h"

#include <gtest/gtest.h>

#include "support/AppFixture.h"

namespace {

class AppTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Made after the fixture's own setup, so each test starts from the app's first state.
    makeApp();
  }
};

TEST_F(AppTest, StartsInKoreanWithNoTexts) {
  EXPECT_EQ(m_app->m_langCode, "ko");
  EXPECT_TRUE(m_app->m_langStrings.empty());
  EXPECT_EQ(m_app->GetLangString(1002), "Ready");
  EXPECT_EQ(m_app->GetLangString(1020), "");
}

TEST_F(AppTest, LoadsTheShippedLanguages) {
  ASSERT_TRUE(m_app->LoadLanguage("ko"));
  EXPECT_EQ(m_app->GetLangString(1002), QStringLiteral("준비"));
  EXPECT_EQ(m_app->GetLangString(1003), QStringLiteral("페이지: %d / %d"));
  ASSERT_TRUE(m_app->LoadLanguage("ja"));
  EXPECT_EQ(m_app->m_langCode, "ja");
  EXPECT_EQ(m_app->GetLangString(1020), QStringLiteral("開く"));
  ASSERT_TRUE(m_app->LoadLanguage("en"));
  EXPECT_EQ(m_app->GetLangString(1001), "Norvale PDF Viewer");
}

TEST_F(AppTest, ShippedLanguagesCoverTheSameIdsAndKeepEveryFormat) {
  ASSERT_TRUE(m_app->LoadLanguage("en"));
  const auto english = m_app->m_langStrings;
  // A floor on the count, so a shipped file that loaded next to nothing cannot make the
  // comparisons below pass.
  EXPECT_GE(english.size(), 100u);
  for (const char* code : {"ko", "ja"}) {
    ASSERT_TRUE(m_app->LoadLanguage(code));
    std::vector<UINT> ids, englishIds;
    for (const auto& [id, text] : m_app->m_langStrings) ids.push_back(id);
    for (const auto& [id, text] : english) englishIds.push_back(id);
    EXPECT_EQ(ids, englishIds) << code;  // none dropped for a format mismatch either
  }
}

TEST_F(AppTest, MissingLanguageFileFallsBackToTheBuiltInTable) {
  ASSERT_TRUE(m_app->LoadLanguage("ko"));
  EXPECT_FALSE(m_app->LoadLanguage("fr"));
  EXPECT_EQ(m_app->m_langCode, "fr");
  EXPECT_TRUE(m_app->m_langStrings.empty());
  EXPECT_EQ(m_app->GetLangString(1002), "Ready");
  EXPECT_EQ(m_app->GetLangString(1060), "");
}

TEST_F(AppTest, CodeThatIsNotPlainIsTakenAsKorean) {
  EXPECT_TRUE(m_app->LoadLanguage("../lang/ko"));
  EXPECT_EQ(m_app->m_langCode, "ko");
  EXPECT_EQ(m_app->GetLangString(1002), QStringLiteral("준비"));
}

TEST_F(AppTest, FileTextWinsEvenWhenEmpty) {
  m_app->m_langStrings = {{1002, QString()}};
  EXPECT_EQ(m_app->GetLangString(1002), "");
  EXPECT_EQ(m_app->GetLangString(1005), "Failed to open file.");
}

TEST_F(AppTest, ProfileStringsLiveUnderTheMakersKey) {
  m_app->SetRegistryKey("Norvale");
  EXPECT_EQ(m_app->GetProfileString("Settings", "Theme", "dark"), "dark");
  ASSERT_TRUE(m_app->WriteProfileString("Settings", "Theme", "blue"));
  EXPECT_EQ(m_app->GetProfileString("Settings", "Theme", "dark"), "blue");
  EXPECT_EQ(settings().readString("Theme"), "blue");
}

}  // namespace
