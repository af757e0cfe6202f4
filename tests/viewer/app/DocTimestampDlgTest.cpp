// The time-stamp dialog on its own: the proposed name, the stored choices
// and what Apply hands the signing driver, with a provider of the test's own
// in place of the time-stamp authority.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "platform/SettingsStore.h"
#include "support/DocTimestampSupport.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/DocTimestampDlg.h"
#include "viewer/app/MessageBox.h"
#include "viewer/docstamp/PdfSigner.h"

namespace {

// Snapshot of the signer's settings taken when a provider is asked for. The -1 and false defaults
// show that no signer got that far.
struct SignerSeen {
  std::string url, userId, password;
  int stampPage = -1, stampPos = -1;
  bool visible = false;
};

// Records the settings the dialog gave the signer, then hands out a provider. That provider either
// fails with an error text or returns a fixed two-byte result with an info line.
class RecordingSigner : public CPdfSigner {
 public:
  RecordingSigner(SignerSeen& seen, bool fail) : m_seen(seen), m_fail(fail) {}

 protected:
  std::unique_ptr<CPdfSigProvider> CreateProvider() override {
    // The copy is taken here because by this point the dialog has set the authority and stamp
    // fields on the signer.
    m_seen = {m_tsaUrl, m_tsaUserId, m_tsaPassword, m_stampPage, m_stampPos, m_visible};
    class Provider : public CPdfSigProvider {
     public:
      explicit Provider(bool fail) : m_fail(fail) {}
      std::vector<std::uint8_t> Sign(const std::vector<std::uint8_t>&, std::string& error,
                                     std::string& info) override {
        if (m_fail) {
          error = "authority unreachable";
          return {};
        }
        info = "CN: Test TSA";
        return {0x30, 0x00};
      }

     private:
      bool m_fail;
    };
    return std::make_unique<Provider>(m_fail);
  }

 private:
  SignerSeen& m_seen;
  bool m_fail;
};

// Replaces the output picker with m_chosen and counts the signers created. m_seen lives in the
// dialog, so it outlives each signer that holds a reference to it.
class TestDlg : public CDocTimestampDlg {
 public:
  QString m_chosen;
  bool m_fail = false;
  int m_signers = 0;
  SignerSeen m_seen;

 protected:
  QString AskOutputPath(const QString&) override { return m_chosen; }
  std::unique_ptr<CPdfSigner> CreateSigner() override {
    ++m_signers;
    return std::make_unique<RecordingSigner>(m_seen, m_fail);
  }
};

// Settings are rooted in a temporary folder so the stored choices of one test never reach another.
// Message boxes are recorded and answered with m_answer, which defaults to IDNO.
class DocTimestampDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewertest::app();
    platform::SettingsStore::setRootDirectory(m_dir.path());
    dtstest::writeFile(m_dir.file("doc.pdf"), dtstest::onePage());
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString&, UINT) {
      m_asked.push_back(text);
      return m_answer;
    });
  }
  // Clears the handler and the settings root so later tests get the normal behaviour back.
  void TearDown() override {
    SetMessageBoxHandler({});
    platform::SettingsStore::setRootDirectory("");
  }
  // Writes the three stored choices the dialog reads in OnInitDialog, under the same key the
  // dialog uses.
  void Store(std::uint32_t algorithm, std::uint32_t page, std::uint32_t pos) {
    platform::SettingsStore store("Software\\Ovidex\\DocTimestamp");
    store.writeDword("Algorithm", algorithm);
    store.writeDword("StampPage", page);
    store.writeDword("StampPos", pos);
  }
  std::optional<std::uint32_t> Stored(const char* name) {
    return platform::SettingsStore("Software\\Ovidex\\DocTimestamp").readDword(name);
  }
  dtstest::TempDir m_dir;
  std::vector<QString> m_asked;
  int m_answer = IDNO;
};

// Only the last component counts, with either slash as separator, and a directory with a dot is
// ignored. A trailing ".pdf" in any case is dropped and "_timestamp.pdf" added. Inner dots stay, a
// name that is only ".pdf" is kept whole, and a name without an extension just gets the suffix.
TEST(DocTimestampDlgNameTest, ProposedNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\docs\\report.final.pdf", "report.final_timestamp.pdf"},
      {"/home/kim/.pdf", ".pdf_timestamp.pdf"},
      {"/home/kim/notes", "notes_timestamp.pdf"},
      {"C:\\a/b\\c.pdf", "c_timestamp.pdf"},
      {"/a\\b/x.y\\doc.PDF", "doc_timestamp.pdf"},
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(CDocTimestampDlg::ProposedOutputName(QString::fromUtf8(path)),
              QString::fromUtf8(name))
        << path;
}

// Algorithm 7 and corner 9 are out of range: the first algorithm is used instead, and no corner is
// checked. Page 1 is in range and kept. The endpoint field follows the algorithm and cannot be
// edited.
TEST_F(DocTimestampDlgTest, StoredChoicesOutOfRange) {
  Store(7, 1, 9);
  TestDlg dlg;
  dlg.OnInitDialog();
  EXPECT_TRUE(dlg.algorithmRadio(0)->isChecked());
  EXPECT_TRUE(dlg.pageRadio(1)->isChecked());
  for (int corner = 0; corner < 4; ++corner) EXPECT_FALSE(dlg.cornerRadio(corner)->isChecked());
  EXPECT_EQ(dlg.urlEdit()->text().toStdString(), "https://tsa.norvale.com/KairoTSA/tsa/rsa");
  EXPECT_TRUE(dlg.urlEdit()->isReadOnly());

  // Apply with no corner checked uses the bottom-right one.
  dlg.m_docPath = QString::fromStdString(m_dir.file("doc.pdf"));
  dlg.m_chosen = QString::fromStdString(m_dir.file("out.pdf"));
  // With no corner checked, the signer gets corner 3. The page stays 1 and the stamp is visible.
  dlg.OnOK();
  EXPECT_EQ(dlg.m_seen.stampPos, 3);
  EXPECT_EQ(dlg.m_seen.stampPage, 1);
  EXPECT_TRUE(dlg.m_seen.visible);
}

// With nothing stored, corner 3 starts checked. Clicking algorithm 1 switches the endpoint at
// once, and Apply passes that endpoint with an empty password.
TEST_F(DocTimestampDlgTest, AlgorithmChoosesTheEndpoint) {
  TestDlg dlg;
  dlg.OnInitDialog();
  EXPECT_TRUE(dlg.cornerRadio(3)->isChecked());
  dlg.algorithmRadio(1)->click();
  EXPECT_EQ(dlg.urlEdit()->text().toStdString(), "https://tsa.norvale.com/KairoTSA/tsa/mldsa87");
  dlg.m_docPath = QString::fromStdString(m_dir.file("doc.pdf"));
  dlg.m_chosen = QString::fromStdString(m_dir.file("out.pdf"));
  dlg.OnOK();
  EXPECT_EQ(dlg.m_seen.url, "https://tsa.norvale.com/KairoTSA/tsa/mldsa87");
  EXPECT_EQ(dlg.m_seen.userId, "kelmora3846");
  EXPECT_EQ(dlg.m_seen.password, "");
}

// With no document path, Apply only writes a message into the result field and never creates a
// signer.
TEST_F(DocTimestampDlgTest, NoDocumentSaysSo) {
  TestDlg dlg;
  dlg.OnInitDialog();
  dlg.OnOK();
  EXPECT_EQ(dlg.resultEdit()->toPlainText(), QStringLiteral("열려 있는 PDF 파일이 없습니다."));
  EXPECT_EQ(dlg.m_signers, 0);
}

// A failed signing leaves the stored 0/0/3 and writes no output. A success stores the new choices,
// writes the file, shows the authority's info and asks once whether to open it. IDNO leaves
// m_openDocument uncalled; IDYES then calls it with the chosen path.
TEST_F(DocTimestampDlgTest, ChoicesStoredOnlyAfterSuccess) {
  Store(0, 0, 3);
  TestDlg dlg;
  dlg.OnInitDialog();
  dlg.m_docPath = QString::fromStdString(m_dir.file("doc.pdf"));
  dlg.m_chosen = QString::fromStdString(m_dir.file("out.pdf"));
  QString opened;
  dlg.m_openDocument = [&](const QString& path) { opened = path; };
  dlg.algorithmRadio(2)->click();
  // setChecked sets the corner without the click signal, which is enough for OnOK to read it.
  dlg.cornerRadio(0)->setChecked(true);

  dlg.m_fail = true;
  dlg.OnOK();
  EXPECT_TRUE(dlg.resultEdit()->toPlainText().endsWith("authority unreachable"));
  EXPECT_EQ(Stored("Algorithm"), 0u);
  EXPECT_EQ(Stored("StampPos"), 3u);
  EXPECT_FALSE(std::filesystem::exists(m_dir.file("out.pdf")));

  dlg.m_fail = false;
  m_answer = IDNO;
  dlg.OnOK();
  EXPECT_EQ(Stored("Algorithm"), 2u);
  EXPECT_EQ(Stored("StampPos"), 0u);
  EXPECT_TRUE(std::filesystem::exists(m_dir.file("out.pdf")));
  EXPECT_TRUE(dlg.resultEdit()->toPlainText().contains("CN: Test TSA"));
  EXPECT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(opened.isEmpty());

  m_answer = IDYES;
  dlg.OnOK();
  EXPECT_EQ(opened, dlg.m_chosen);
}

}  // namespace
