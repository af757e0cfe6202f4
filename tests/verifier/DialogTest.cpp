// The Signature Properties and Certificate Chain dialogs, offscreen, from
// hand-made results and the test PKI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "StatusHue.h"
#include "TestPki.h"
#include "platform/PostMessage.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestApplication.h"
#include "verifier/CertChain.h"
#include "verifier/CertText.h"
#include "verifier/dialogs/PdfShowCertDlg.h"
#include "verifier/dialogs/PdfShowResultDlg.h"

namespace {

using ovidex::CertChainEntry;
using ovidex::CPdfShowCertDlg;
using ovidex::CPdfShowResultDlg;
using ovidex::VerifyResult;
using testpki::FixturePath;

QApplication& App() { return testsupport::TestApplication("verifier_dialog_tests"); }

// Text finds the control whose object name is the decimal id, trying a label and then a push
// button; when neither exists, it returns a marker string that fails the comparison readably
// instead of crashing.
QString Text(const QWidget& dialog, int id) {
  const QString name = QString::number(id);
  if (auto* label = dialog.findChild<QLabel*>(name)) return label->text();
  if (auto* button = dialog.findChild<QPushButton*>(name)) return button->text();
  return QStringLiteral("<no control %1>").arg(id);
}

// The dialogs are never shown, and isVisible would be false for every child of an unshown window,
// so isHidden is what tells whether the dialog hid a control.
bool Shown(const QWidget& dialog, int id) {
  const QWidget* control = dialog.findChild<QWidget*>(QString::number(id));
  return control && !control->isHidden();
}

// The label must exist, because a missing one is dereferenced as null before its pixmap's colour
// is classified by PictureHue.
Hue PictureHueOf(const QWidget& dialog, int id) {
  return PictureHue(dialog.findChild<QLabel*>(QString::number(id))->pixmap().toImage());
}

// Answers every modal box the code under test opens: a file dialog gets the
// path, a message box is recorded and closed.
class ModalAnswerer {
 public:
  // The timer fires every 10 ms, including inside the nested event loop of any modal box, which is
  // how a blocking exec call gets answered.
  explicit ModalAnswerer(QString path = {}) : m_path(std::move(path)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
    m_timer.start(10);
  }
  // messages holds the texts of the answered message boxes, in the order they appeared.
  QStringList messages;

 private:
  // Only file dialogs and message boxes are answered; any other modal widget stays open.
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
      chooser->selectFile(m_path);
      // QDialog's accept is public; QFileDialog's override runs through it.
      static_cast<QDialog*>(chooser)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // The text is recorded before the box closes, so callers can check failure and success
      // wording afterwards.
      messages << box->text();
      box->accept();
    }
  }
  QString m_path;
  QTimer m_timer;
};

// "JA" and "ja" both pick Japanese, so case is ignored; "ko", "jap" and null fall back to English,
// so only an exact two-letter match selects Japanese.
TEST(ResultDialog, LanguageChoosesTheTexts) {
  App();
  struct Case {
    const char16_t* language;
    const char* title;
    const char* integrityLabel;
    const char* close;
  };
  for (const Case& c : {Case{u"JA", "署名プロパティ", "署名の完全性:", "閉じる"},
                        Case{u"ja", "署名プロパティ", "署名の完全性:", "閉じる"},
                        Case{u"en", "Signature Properties", "Signature Integrity:", "Close"},
                        Case{u"ko", "Signature Properties", "Signature Integrity:", "Close"},
                        Case{u"jap", "Signature Properties", "Signature Integrity:", "Close"},
                        Case{nullptr, "Signature Properties", "Signature Integrity:", "Close"}}) {
    // A default VerifyResult is enough here, because these texts depend on the language alone.
    const CPdfShowResultDlg dialog(VerifyResult(), c.language, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(Text(dialog, 2301), QString::fromUtf8(c.integrityLabel));
    EXPECT_EQ(Text(dialog, 2), QString::fromUtf8(c.close));
  }
}

// The four results cover a document time-stamp, a signature with a time-stamp, a revoked
// signature, and a document time-stamp without the authority's name.
TEST(ResultDialog, KindsAndStates) {
  App();
  VerifyResult docStamp;
  docStamp.code = ovidex::VerifyCode::Valid;
  // The chained assignment sets all three flags to 1.
  docStamp.isDocTimeStamp = docStamp.hasTimeStamp = docStamp.integrity = 1;
  // As the expected rows show, trust 0 reads "Valid", -1 "Unknown" and 1 "Invalid"; crlStatus 0
  // reads "Verified" and 1 "Revoked".
  docStamp.trust = docStamp.crlStatus = 0;
  docStamp.hashAlgorithm = u"SHA-256";
  docStamp.tsaName = u"Stamp Authority";
  docStamp.signerName = u"Stamp Authority";
  docStamp.signingTime = u"2024-01-02 03:04:05 (UTC), 2024-01-02 12:04:05 (Local)";
  // The token imprint and the computed digest become the reason text "TOKEN: 01 02\nCALC : 01 02",
  // which a document time-stamp shows even though it is valid.
  docStamp.tokenImprint = u"01 02";
  docStamp.computedDigest = u"01 02";
  // A TSA chain count of 1 makes the TSA certificate button (2321) visible.
  docStamp.tsaChainCount = 1;
  docStamp.tsaChain[0].validFrom = u"2024-01-01 00:00:00";
  docStamp.tsaChain[0].validTo = u"2025-01-01 00:00:00";
  docStamp.signerChainCount = 1;  // never shown for a document time-stamp

  // stamped has integrity 1 but trust -1, so its trust and CRL pictures are amber; hasTimeStamp
  // shows the time-stamp row, and signerChainCount 2 shows the signer button.
  VerifyResult stamped;
  stamped.hasTimeStamp = stamped.integrity = 1;
  stamped.trust = -1;
  stamped.signerName = u"Signer";
  stamped.validFrom = u"2024-01-01 00:00:00";
  stamped.validTo = u"2026-01-01 00:00:00";
  stamped.timeStampTime = u"2024-01-02 03:04:05";
  stamped.signerChainCount = 2;

  // The mismatch gives "Invalid" integrity, and trust 1 with crlStatus 1 gives "Invalid" and
  // "Revoked", with all three pictures red; with no signer name or validity set, both rows read
  // "-".
  VerifyResult revoked;
  revoked.code = ovidex::VerifyCode::Invalid;
  revoked.integrity = ovidex::kIntegrityMismatch;
  revoked.trust = revoked.crlStatus = 1;
  revoked.reason = u"Signer certificate: Certificate revoked";

  VerifyResult nameless = docStamp;  // the authority's name was not read
  nameless.tsaName.clear();

  struct Case {
    const VerifyResult* result;
    const char* type;
    const char* integrity;
    const char* trust;
    const char* crl;
    // The hues are checked in the order of picture labels 2300, 2303 and 2307.
    Hue pictures[3];
    const char* certificate;
    const char* validity;
    const char* reason;  // nullptr: hidden
    // tsaTime covers both the time-stamp label 2318 and its value 2319.
    bool tsaTime, signerButton, tsaButton;
  };
  for (const Case& c : {Case{&docStamp,
                             "Document Timestamp",
                             "Valid (SHA-256)",
                             "Valid",
                             "Verified",
                             {Hue::Green, Hue::Green, Hue::Green},
                             "Stamp Authority",
                             "2024-01-01 00:00:00 ~ 2025-01-01 00:00:00",
                             "TOKEN: 01 02\nCALC : 01 02",
                             false,
                             false,
                             true},
                        Case{&stamped,
                             "Digital Signature with Timestamp",
                             "Valid",
                             "Unknown",
                             "Not checked",
                             {Hue::Green, Hue::Amber, Hue::Amber},
                             "Signer",
                             "2024-01-01 00:00:00 ~ 2026-01-01 00:00:00",
                             nullptr,
                             true,
                             true,
                             false},
                        Case{&revoked,
                             "Digital Signature",
                             "Invalid",
                             "Invalid",
                             "Revoked",
                             {Hue::Red, Hue::Red, Hue::Red},
                             "-",
                             "-",
                             "Signer certificate: Certificate revoked",
                             false,
                             false,
                             false},
                        Case{&nameless,
                             "Document Timestamp",
                             "Valid (SHA-256)",
                             "Valid",
                             "Verified",
                             {Hue::Green, Hue::Green, Hue::Green},
                             "Stamp Authority",
                             "2024-01-01 00:00:00 ~ 2025-01-01 00:00:00",
                             "TOKEN: 01 02\nCALC : 01 02",
                             false,
                             false,
                             true}}) {
    // Two cases share the "Document Timestamp" label, so a failure in either one names the same
    // trace.
    SCOPED_TRACE(c.type);
    const CPdfShowResultDlg dialog(*c.result, u"en", nullptr);
    EXPECT_EQ(Text(dialog, 2311), c.type);
    EXPECT_EQ(Text(dialog, 2302), c.integrity);
    EXPECT_EQ(Text(dialog, 2305), c.trust);
    EXPECT_EQ(Text(dialog, 2309), c.crl);
    EXPECT_EQ(PictureHueOf(dialog, 2300), c.pictures[0]);
    EXPECT_EQ(PictureHueOf(dialog, 2303), c.pictures[1]);
    EXPECT_EQ(PictureHueOf(dialog, 2307), c.pictures[2]);
    EXPECT_EQ(Text(dialog, 2313), c.certificate);
    EXPECT_EQ(Text(dialog, 2315), c.validity);
    // The signing-time row shows the result's text, or "-" when that text is empty.
    EXPECT_EQ(Text(dialog, 2317), c.result->signingTime.empty()
                                      ? QStringLiteral("-")
                                      : QString::fromStdU16String(c.result->signingTime));
    // The reason label is expected visible only when the case gives a text for it.
    EXPECT_EQ(Shown(dialog, 2306), c.reason != nullptr);
    if (c.reason) {
      EXPECT_EQ(Text(dialog, 2306), c.reason);
    }
    EXPECT_EQ(Shown(dialog, 2318), c.tsaTime);
    EXPECT_EQ(Shown(dialog, 2319), c.tsaTime);
    if (c.tsaTime) {
      EXPECT_EQ(Text(dialog, 2319), "2024-01-02 03:04:05");
    }
    EXPECT_EQ(Shown(dialog, 2320), c.signerButton);
    EXPECT_EQ(Shown(dialog, 2321), c.tsaButton);
  }
}

// The CRL row starts as not checked, follows a posted message with wParam 0 to verified and green,
// follows a direct UpdateCrlStatus(1) to revoked, and turns amber for wParam -1.
TEST(ResultDialog, CrlStateFollowsTheMessageAndTheCallback) {
  App();
  CPdfShowResultDlg dialog(VerifyResult(), u"ja", nullptr);
  EXPECT_EQ(Text(dialog, 2309), QStringLiteral("未確認"));
  // The message is only queued, so processEvents has to run before the text changes.
  PostMessage(&dialog, CPdfShowResultDlg::kCrlStatusMessage, 0, 0);
  QApplication::processEvents();
  EXPECT_EQ(Text(dialog, 2309), QStringLiteral("確認済み"));
  EXPECT_EQ(PictureHueOf(dialog, 2307), Hue::Green);
  // UpdateCrlStatus also stores the state in the dialog's result, as the next check shows.
  dialog.UpdateCrlStatus(1);
  EXPECT_EQ(Text(dialog, 2309), QStringLiteral("失効"));
  EXPECT_EQ(dialog.Result().crlStatus, 1);
  // -1 is sent through the unsigned WPARAM, and the dialog must read it back as the amber state.
  PostMessage(&dialog, CPdfShowResultDlg::kCrlStatusMessage, static_cast<WPARAM>(-1), 0);
  QApplication::processEvents();
  EXPECT_EQ(PictureHueOf(dialog, 2307), Hue::Amber);
}

// A chain made from the test PKI: entry 0 the signer, then its issuers.
struct Chain {
  // entries has a fixed capacity of kMaxChainEntries, and count says how many of them are filled.
  std::array<CertChainEntry, ovidex::kMaxChainEntries> entries;
  std::int32_t count = 0;
  // role points to the flag member of CertChainEntry that marks the new entry as signer, CA or
  // root.
  void Add(X509* cert, std::uint8_t CertChainEntry::*role) {
    ovidex::AppendChainEntry(entries, count, cert, role);
  }
  // The fixture signer, its intermediate and the root.
  static Chain OfFixtureSigner() {
    Chain chain;
    chain.Add(testpki::LoadCert(FixturePath("pki/signer-rsa.crt")).get(),
              &CertChainEntry::isSignerCert);
    chain.Add(testpki::LoadCert(FixturePath("pki/inter.crt")).get(), &CertChainEntry::isCA);
    chain.Add(testpki::LoadCert(FixturePath("pki/root.crt")).get(), &CertChainEntry::isRoot);
    return chain;
  }
};

TEST(CertDialog, ChainTreeSummaryAndDetails) {
  App();
  Chain chain = Chain::OfFixtureSigner();
  // Entry 1 (the intermediate) gets the CRL's DER bytes, which the CRL tab then reads.
  chain.entries[1].crlData = testpki::ReadFile(FixturePath("pki/inter.crl.der"));

  // The third argument 0 gives the signer's chain title; the bare dialog below passes 1 and gets
  // the TSA's title.
  CPdfShowCertDlg dialog(chain.entries.data(), chain.count, 0, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Signer's Certificate Chain");
  auto* tree = dialog.findChild<QTreeWidget*>("2400");
  // The tree is built from the root down: one top-level item for the root, with the signer nested
  // deepest and selected, as a leaf with no children.
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Ovidex Test Root CA");
  EXPECT_EQ(tree->currentItem()->text(0), "Ovidex Test Signer RSA");
  EXPECT_EQ(tree->currentItem()->childCount(), 0);
  EXPECT_EQ(Text(dialog, 2402), "Ovidex Test Signer RSA");
  // The issuer row joins the name parts with commas, while its tooltip puts each part on its own
  // line.
  EXPECT_EQ(Text(dialog, 2404), "CN=Ovidex Test Intermediate CA, O=Ovidex Test, C=KR");
  EXPECT_EQ(dialog.findChild<QLabel*>("2404")->toolTip(),
            "CN=Ovidex Test Intermediate CA\nO=Ovidex Test\nC=KR");
  // Each one-line row of the Summary page shows its whole text height.
  for (int id : {2403, 2404, 2405, 2406, 2407, 2408}) {
    const auto* label = dialog.findChild<QLabel*>(QString::number(id));
    EXPECT_LE(label->sizeHint().height(), label->height()) << id;
  }
  EXPECT_EQ(Text(dialog, 2410), "Digital Signature, Non-Repudiation");

  auto* tabs = dialog.findChild<QTabWidget*>("2401");
  // Tab 1 is the Details page; a full certificate gives 10 rows, row 0 holding the version "3",
  // while the bare entry below gives 6.
  tabs->setCurrentIndex(1);
  auto* details = dialog.findChild<QTreeWidget*>("2412");
  ASSERT_EQ(details->topLevelItemCount(), 10);
  EXPECT_EQ(details->topLevelItem(0)->text(1), "3");
  auto* detailText = dialog.findChild<QPlainTextEdit*>("2413");
  // The signal is emitted directly to drive the dialog's click handler; row 2 holds the subject,
  // shown one part per line.
  emit details->itemClicked(details->topLevelItem(2), 0);
  EXPECT_EQ(detailText->toPlainText(), "CN=Ovidex Test Signer RSA\nO=Ovidex Test\nC=KR");
  emit details->itemClicked(details->topLevelItem(0), 0);
  EXPECT_EQ(detailText->toPlainText(), "3");

  // The intermediate's CRL, consulted during verification.
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  tabs->setCurrentIndex(2);
  EXPECT_EQ(dialog.SelectedIndex(), 1);
  // With CRL bytes attached, the page reports them as available, shows the next-update time in
  // UTC, and hides the download button 2419.
  EXPECT_TRUE(Text(dialog, 2420).startsWith("CRL available  ("));
  EXPECT_TRUE(Text(dialog, 2422).endsWith(" (UTC)"));
  EXPECT_FALSE(Shown(dialog, 2419));
  auto* revoked = dialog.findChild<QTreeWidget*>("2424");
  ASSERT_EQ(revoked->topLevelItemCount(), 1);
  EXPECT_EQ(revoked->topLevelItem(0)->text(2), "Key Compromise");
  const testpki::X509Ptr revokedCert = testpki::LoadCert(FixturePath("pki/revoked.crt"));
  // The revoked-certificate row shows the serial number as SerialNumberHex formats it, with the
  // reason in column 2.
  EXPECT_EQ(revoked->topLevelItem(0)->text(0).toStdU16String(),
            ovidex::SerialNumberHex(revokedCert.get()));

  // No certificate bytes: the entry's own texts.
  CertChainEntry bare;
  bare.issuer = u"Someone";
  CPdfShowCertDlg bareDialog(&bare, 1, 1, nullptr);
  EXPECT_EQ(bareDialog.windowTitle(), "TSA's Certificate Chain");
  EXPECT_EQ(bareDialog.findChild<QTreeWidget*>("2400")->topLevelItem(0)->text(0),
            "Certificate [0]");
  EXPECT_EQ(Text(bareDialog, 2402), "(unknown)");
  EXPECT_EQ(Text(bareDialog, 2410), "(unavailable)");
  EXPECT_EQ(ovidex::BuildDetailRows(bare).size(), 6u);
}

// A revoked certificate is marked where it stands in the chain, at any
// level; the others read as their names.
TEST(CertDialog, RevokedEntriesAreMarkedAtTheirLevel) {
  App();
  Chain chain = Chain::OfFixtureSigner();
  // Setting both crlChecked and revoked on entry 1 is what marks the intermediate; the signer
  // below it keeps its plain name and colour.
  chain.entries[1].crlChecked = chain.entries[1].revoked = 1;
  CPdfShowCertDlg dialog(chain.entries.data(), chain.count, 0, nullptr);
  auto* tree = dialog.findChild<QTreeWidget*>("2400");
  QTreeWidgetItem* rootItem = tree->topLevelItem(0);
  QTreeWidgetItem* caItem = rootItem->child(0);
  QTreeWidgetItem* signerItem = caItem->child(0);
  EXPECT_EQ(rootItem->text(0), "Ovidex Test Root CA");
  EXPECT_EQ(caItem->text(0), "Ovidex Test Intermediate CA  (revoked)");
  EXPECT_EQ(signerItem->text(0), "Ovidex Test Signer RSA");
  EXPECT_NE(caItem->foreground(0).color(), signerItem->foreground(0).color());
  EXPECT_FALSE(caItem->toolTip(0).isEmpty());
}

TEST(CertDialog, ExportFileNamesAndForms) {
  App();
  EXPECT_EQ(ovidex::ExportFileName(u"A/B:C"), "A_B_C");
  EXPECT_EQ(ovidex::ExportFileName(u"a\\b*c?d\"e<f>g|h"), "a_b_c_d_e_f_g_h");
  EXPECT_EQ(ovidex::ExportFileName(u""), "certificate");

  const testpki::X509Ptr signer = testpki::LoadCert(FixturePath("pki/signer-p256.crt"));
  Chain chain;
  chain.Add(signer.get(), &CertChainEntry::isSignerCert);
  const std::string folder = testpki::MakeTempDir();
  struct Case {
    const char* name;
    const char* form;
  };
  // The extension picks the form regardless of case: .pem and .PEM write PEM, while .cer and .der
  // write DER.
  for (const Case& c : {Case{"upper.PEM", "PEM"}, Case{"lower.pem", "PEM"},
                        Case{"plain.cer", "DER"}, Case{"other.der", "DER"}}) {
    SCOPED_TRACE(c.name);
    CPdfShowCertDlg dialog(chain.entries.data(), chain.count, 0, nullptr);
    const std::string path = folder + "/" + c.name;
    // chooseExportPath stands in for the save dialog and checks that the proposed name comes from
    // the signer's subject.
    dialog.chooseExportPath = [&](QWidget*, const QString& proposed) {
      EXPECT_EQ(proposed, ovidex::ExportFileName(chain.entries[0].subject));
      return QString::fromStdString(path);
    };
    // OnBnExport reports its result in a message box, which the answerer records and closes.
    ModalAnswerer answerer;
    dialog.OnBnExport();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].startsWith("Certificate exported to:\n"));
    // An exit status of 0 means openssl parsed the file in the expected form; the path is
    // single-quoted for the shell.
    EXPECT_EQ(
        testpki::Run(std::string("openssl x509 -noout -inform ") + c.form + " -in '" + path + "'"),
        0);
  }
  // The DER export is byte-for-byte the entry's certData.
  EXPECT_EQ(testpki::ReadFile(folder + "/plain.cer"), chain.entries[0].certData);

  // A folder that does not exist: the failure is reported.
  CPdfShowCertDlg dialog(chain.entries.data(), chain.count, 0, nullptr);
  // A path inside a folder that does not exist cannot be written, so the last message must not be
  // the success text.
  dialog.chooseExportPath = [&](QWidget*, const QString&) {
    return QString::fromStdString(folder + "/missing/x.cer");
  };
  ModalAnswerer answerer;
  dialog.OnBnExport();
  ASSERT_FALSE(answerer.messages.isEmpty());
  EXPECT_FALSE(answerer.messages.last().startsWith("Certificate exported"));
  std::filesystem::remove_all(folder);
}

// The fixture issues a fresh P-256 leaf from the test intermediate, with a CRL distribution point
// on the loopback server.
class CrlDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    testpki::CertProfile profile = testpki::CertProfile::Leaf("Downloadable");
    profile.crlUrls = {server.url("/inter.crl")};
    leaf = testpki::MakeCert(profile, key.get(), inter.get(), interKey.get());
  }
  // Serve publishes a new CRL signed by the intermediate, listing the leaf only when listLeaf is
  // true.
  void Serve(bool listLeaf) {
    testpki::CrlProfile crl;
    if (listLeaf) crl.revoked.push_back(leaf.get());
    const testpki::Bytes der =
        testpki::Der(testpki::MakeCrl(crl, inter.get(), interKey.get()).get());
    server.set("/inter.crl", {200, std::string(der.begin(), der.end())});
  }
  // Downloads for entry 0 of a chain of the leaf (and its issuer); the
  // states the callback received.
  std::vector<int> Download(bool withIssuer, QStringList* messages = nullptr) {
    Chain chain;
    chain.Add(leaf.get(), &CertChainEntry::isSignerCert);
    if (withIssuer) chain.Add(inter.get(), &CertChainEntry::isCA);
    CPdfShowCertDlg dialog(chain.entries.data(), chain.count, 0, nullptr);
    std::vector<int> states;
    dialog.crlStatusCallback = [&states](int state) { states.push_back(state); };
    // Tab 2 is the CRL page; before any download, the button is shown and the status invites a
    // click.
    dialog.findChild<QTabWidget*>("2401")->setCurrentIndex(2);
    EXPECT_TRUE(Shown(dialog, 2419));
    EXPECT_EQ(Text(dialog, 2420), "CRL not downloaded  (click [Download] to fetch)");
    ModalAnswerer answerer;
    dialog.OnBnDownloadCrl();
    // The download runs in the background, so the test polls Downloading for up to 20 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Downloading(); }, 20000));
    QTest::qWait(50);  // a failure's message box is answered
    if (messages) *messages = answerer.messages;
    // An empty states vector means the callback never ran, which is the failure path, so the
    // success checks are skipped.
    if (!states.empty()) {
      EXPECT_TRUE(Text(dialog, 2420).startsWith("Downloaded successfully  ("));
      EXPECT_FALSE(Shown(dialog, 2419));
      EXPECT_EQ(dialog.Entries()[0].crlSource, u"Manual");
    }
    return states;
  }

  // The members are built before SetUp runs, so the server URL and the intermediate's key are
  // ready when the leaf is made.
  testsupport::LoopbackHttpServer server;
  testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  testpki::KeyPtr interKey = testpki::LoadKey(FixturePath("pki/inter.key"));
  testpki::KeyPtr key = testpki::NewP256Key();
  testpki::X509Ptr leaf;
};

TEST_F(CrlDownload, ReportsWhetherTheCrlListsTheCertificate) {
  Serve(false);
  EXPECT_EQ(Download(true), std::vector<int>{0});
  // Clearing the cache folder makes the second download fetch the new CRL instead of reusing the
  // first; XDG_CACHE_HOME must be set.
  std::filesystem::remove_all(std::string(std::getenv("XDG_CACHE_HOME")));
  Serve(true);
  // The callback receives 1 when the CRL lists the leaf and 0 when it does not.
  EXPECT_EQ(Download(true), std::vector<int>{1});
}

// A server that accepts and never answers: the click returns at once with
// "Downloading..." under a wait cursor, a second click asks nothing more,
// and closing the dialog does not wait for the download, whose late end is
// dropped.
TEST_F(CrlDownload, AHangingServerNeitherHoldsTheDialogNorItsClosing) {
  server.set("/inter.crl", testsupport::LoopbackHttpServer::Response::Stall());
  Chain chain;
  chain.Add(leaf.get(), &CertChainEntry::isSignerCert);
  chain.Add(inter.get(), &CertChainEntry::isCA);
  auto dialog = std::make_unique<CPdfShowCertDlg>(chain.entries.data(), chain.count, 0, nullptr);
  int calls = 0;
  dialog->crlStatusCallback = [&calls](int) { ++calls; };
  dialog->findChild<QTabWidget*>("2401")->setCurrentIndex(2);
  QPushButton* button = nullptr;
  // The button is found by its object name, 2419, among all push buttons.
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->objectName() == "2419") button = b;
  ASSERT_NE(button, nullptr);

  // The click returns at once and leaves the dialog in its downloading state: button disabled,
  // status text and wait cursor.
  dialog->OnBnDownloadCrl();
  EXPECT_TRUE(dialog->Downloading());
  EXPECT_EQ(button->text(), "Downloading...");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(Text(*dialog, 2420), "Downloading CRL...");
  EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
  // The server has to receive the request before the second click can show that nothing more is
  // asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits("/inter.crl") == 1; }, 5000));
  dialog->OnBnDownloadCrl();
  QTest::qWait(200);
  EXPECT_EQ(server.hits("/inter.crl"), 1) << "a second click asked again";

  QElapsedTimer closing;
  closing.start();
  // Destroying the dialog mid-download is timed, so the bound below catches any wait for the
  // stalled request.
  dialog.reset();
  std::printf("closing during the download took %lld ms\n",
              static_cast<long long>(closing.elapsed()));
  // The download waits for the library's whole limit (15 s); a generous bound
  // tells a wait for it from ordinary work.
  EXPECT_LT(closing.elapsed(), 5000);
}

// Without the issuer certificate, the download is refused before any request: the server sees no
// hits, one failure message appears, and the callback never runs.
TEST_F(CrlDownload, WithoutTheIssuerNothingIsTakenOrReported) {
  Serve(false);
  QStringList messages;
  EXPECT_TRUE(Download(false, &messages).empty());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Could not download the CRL."));
  EXPECT_EQ(server.hits("/inter.crl"), 0);
}

}  // namespace
