// The dialogs on a real X server under openbox: the properties dialog of
// signatures the pipeline verified, read back from the screen, and the
// certificate chain dialog, driven by xdotool, with a CRL download clicked
// while the server hangs.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "StatusHue.h"
#include "TestPki.h"
#include "support/AnswerBound.h"
#include "support/LoopbackHttpServer.h"
#include "support/PaintClock.h"
#include "support/TestApplication.h"
#include "verifier/CertChain.h"
#include "verifier/CrlDownload.h"
#include "verifier/VerifyPipeline.h"
#include "verifier/dialogs/PdfShowCertDlg.h"
#include "verifier/dialogs/PdfShowResultDlg.h"

namespace {

// How long a server that accepts and never answers holds one CRL download:
// the download's limit (15 s of silence).
constexpr qint64 kDownloadHoldsMs = 15000;

using ovidex::CertChainEntry;
using ovidex::CPdfShowCertDlg;
using testpki::Bytes;

void Xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

void ClickAt(const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(widget.rect().center());
  Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QStringLiteral("1")});
}

// What the X server shows of a widget's area.
QImage OnScreen(const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(QPoint(0, 0));
  return widget.screen()
      ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
      .toImage()
      .scaled(widget.size());
}

ovidex::VerifyResult Verify(const Bytes& contents, const Bytes& data,
                            const char16_t* subFilter = nullptr) {
  VerifyRequest request{};
  request.subFilter = subFilter;
  request.contents = contents.empty() ? nullptr : contents.data();
  request.contentsLength = static_cast<uint32_t>(contents.size());
  request.signedData = data.data();
  request.signedDataLength = static_cast<uint32_t>(data.size());
  ovidex::CrlStore crls;
  ovidex::VerifyResult result;
  ovidex::VerifySignatureRequest(crls, result, request);
  return result;
}

// The reason box's text without the digest lines a time-stamp adds.
QString ReasonWithoutDigests(const QLabel& reason) {
  if (!reason.isVisible()) return {};
  QStringList lines = reason.text().split(QLatin1Char('\n'));
  lines.removeIf([](const QString& line) {
    return line.startsWith(QStringLiteral("TOKEN: ")) || line.startsWith(QStringLiteral("CALC : "));
  });
  return lines.join(QLatin1Char('\n'));
}

// Integrity that no check could judge (an algorithm the check cannot verify,
// a field without a signature, a signer labelled with another key family,
// parameters no check can set up, a document time-stamp without its
// authority's certificate or labelled with an algorithm the check cannot
// verify) shows the question mark and why, never "Invalid" nor the red
// cross; what a check found is shown as found.
TEST(ResultDialogOnX, IntegrityIsShownAsCheckedOrNotChecked) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  const auto signature = [](const char* name) {
    return testpki::ReadFile(testpki::FixturePath(std::string("signatures/") + name + ".p7s"));
  };
  const auto token = [](const char* name) {
    return testpki::ReadFile(testpki::FixturePath(std::string("timestamps/") + name + ".tst"));
  };
  const Bytes data = testpki::ReadFile(testpki::FixturePath("signatures/data.bin"));
  Bytes altered = data;
  altered[0] ^= 0xFF;
  const Bytes stamped = testpki::ReadFile(testpki::FixturePath("timestamps/doc.bin"));
  Bytes alteredStamped = stamped;
  alteredStamped[0] ^= 0xFF;
  const char16_t* const stamp = u"ETSI.RFC3161";
  struct Case {
    const char* name;
    Bytes contents;
    const Bytes* data;
    const char* integrity;
    Hue picture;
    const char* reason;  // empty: the reason box is hidden
    const char16_t* subFilter = nullptr;
    bool tsaInStores = false;
  };
  const Case cases[] = {
      {"intact Ed25519", signature("ed25519"), &data, "Not checked", Hue::Amber,
       "Unsupported signature algorithm (1.3.101.112)"},
      {"field without a signature", Bytes(), &data, "Not checked", Hue::Amber,
       "서명 데이터가 없습니다."},
      {"RSA signer labelled ECDSA", signature("rsa-as-ecdsa"), &data, "Not checked", Hue::Amber,
       "Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)"},
      {"altered RSA", signature("rsa"), &altered, "Invalid", Hue::Red,
       "Signature mismatch: document may have been altered"},
      {"intact RSA", signature("rsa"), &data, "Valid", Hue::Green, ""},
      {"RSASSA-PSS with NULL parameters", signature("pss-null"), &data, "Not checked", Hue::Amber,
       "Signature could not be checked (invalid pss parameters)"},
      {"intact RSASSA-PSS", signature("pss"), &data, "Valid", Hue::Green, ""},
      {"time-stamp carrying its certificate", token("sha256"), &stamped, "Valid (SHA-256)",
       Hue::Green, "", stamp},
      {"time-stamp whose certificate the CA folder holds", token("nocert"), &stamped,
       "Valid (SHA-256)", Hue::Green, "", stamp, true},
      {"time-stamp without its certificate", token("nocert"), &stamped, "Not checked (SHA-256)",
       Hue::Amber, "TSA certificate not found", stamp},
      {"time-stamp of an RSA key labelled ECDSA", token("rsa-as-ecdsa"), &stamped,
       "Not checked (SHA-256)", Hue::Amber,
       "Signature algorithm does not match the signer's key (ecdsa-with-SHA256, RSA key)", stamp},
      {"time-stamp labelled Ed25519", token("as-ed25519"), &stamped, "Not checked (SHA-256)",
       Hue::Amber, "Unsupported signature algorithm (1.3.101.112)", stamp},
      {"time-stamp labelled SM2", token("as-sm2"), &stamped, "Not checked (SHA-256)", Hue::Amber,
       "Unsupported signature algorithm (1.2.156.10197.1.501)", stamp},
      {"time-stamp labelled with an unknown OID", token("as-unknown"), &stamped,
       "Not checked (SHA-256)", Hue::Amber, "Unsupported signature algorithm (1.2.3.4.5.6.7)",
       stamp},
      {"time-stamp over altered bytes", token("sha256"), &alteredStamped, "Invalid (SHA-256)",
       Hue::Red, "messageImprint mismatch (document modified)", stamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testpki::UserCaFiles> folder;
    if (c.tsaInStores) folder.emplace(std::vector<std::string>{"pki/tsa.crt", "pki/inter.crt"});
    ovidex::CPdfShowResultDlg dialog(Verify(c.contents, *c.data, c.subFilter), u"en", nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
    const auto* picture = dialog.findChild<QLabel*>(QStringLiteral("2300"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PictureHue(OnScreen(*picture)) == c.picture; },
                                testsupport::kStateWaitMs))
        << "the integrity picture on the screen is not the expected one";
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2302"))->text(), c.integrity);
    EXPECT_EQ(ReasonWithoutDigests(*dialog.findChild<QLabel*>(QStringLiteral("2306"))),
              QString::fromUtf8(c.reason));
    if (c.picture == Hue::Amber) {
      for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("Invalid")))
            << label->objectName().toStdString();
    }
  }
}

// A signature's time-stamp shows its time in the TSA Time row, and one that
// gives no time (here another signature's token) says why in its place; the
// signature's own state is unchanged.
TEST(ResultDialogOnX, SignatureTimeStampRowSaysWhyItGivesNoTime) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  const Bytes data = testpki::ReadFile(testpki::FixturePath("signatures/data.bin"));
  struct Case {
    const char* fixture;
    bool timeShown;
  };
  for (const Case& c : {Case{"stamped", true}, Case{"stamped-other", false}}) {
    SCOPED_TRACE(c.fixture);
    const Bytes contents =
        testpki::ReadFile(testpki::FixturePath(std::string("timestamps/") + c.fixture + ".p7s"));
    ovidex::CPdfShowResultDlg dialog(Verify(contents, data), u"en", nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
    const auto* row = dialog.findChild<QLabel*>(QStringLiteral("2319"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, testsupport::kStateWaitMs));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2318"))->text(), "TSA Time:");
    if (c.timeShown)
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                      .match(row->text())
                      .hasMatch())
          << row->text().toStdString();
    else
      EXPECT_EQ(row->text(), "Time-stamp token is not for this signature");
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2302"))->text(), "Valid");
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2311"))->text(),
              "Digital Signature with Timestamp");
  }
}

// A document time-stamp of an authority that its CA revoked (`openssl ca
// -revoke -crl_reason`): one retired after the token was made stays valid,
// its CRL row saying "Revoked" and the reason box when and why; one revoked
// for a compromise of its key is invalid, trust and CRL rows red.
TEST(ResultDialogOnX, RevokedTimeStampAuthorityShowsWhenAndWhy) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  testsupport::LoopbackHttpServer server;
  const std::string folder = testpki::MakeTempDir();
  const testpki::X509Ptr inter = testpki::LoadCert(testpki::FixturePath("pki/inter.crt"));
  const testpki::KeyPtr interKey = testpki::LoadKey(testpki::FixturePath("pki/inter.key"));
  const testpki::KeyPtr key = testpki::NewP256Key();
  testpki::CertProfile profile = testpki::CertProfile::Leaf("Retired TSA");
  profile.keyUsage = "critical,digitalSignature";
  profile.extendedKeyUsage = "critical,timeStamping";
  profile.crlUrls = {server.url("/inter.crl")};
  const testpki::X509Ptr tsa = testpki::MakeCert(profile, key.get(), inter.get(), interKey.get());
  testpki::WritePem(folder + "/tsa.crt", tsa.get());
  FILE* keyFile = std::fopen((folder + "/tsa.key").c_str(), "w");
  ASSERT_NE(keyFile, nullptr);
  PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(keyFile);
  const std::string doc = testpki::FixturePath("timestamps/doc.bin");
  ASSERT_EQ(
      testpki::Run("cd '" + folder + "' && cp '" + testpki::FixturePath("timestamps/tsa.cnf") +
                   "' . && echo 01 > tsaserial && openssl ts -query -data '" + doc +
                   "' -sha256 -cert -no_nonce -out q.tsq && openssl ts -reply -config "
                   "tsa.cnf -queryfile q.tsq -signer tsa.crt -inkey tsa.key -chain '" +
                   testpki::FixturePath("pki/inter.crt") + "' -token_out -out token.tst"),
      0);
  const Bytes token = testpki::ReadFile(folder + "/token.tst");
  const long long inADay = static_cast<long long>(std::time(nullptr)) + 86400;
  struct Case {
    const char* reason;
    const char* integrity;
    const char* trust;
    Hue trustPicture;
    const char* reasonText;  // its start
  };
  const Case cases[] = {
      {"cessationOfOperation", "Valid (SHA-256)", "Valid", Hue::Green,
       "TSA certificate revoked after the time-stamp (cessationOfOperation, "},
      {"keyCompromise", "Valid (SHA-256)", "Invalid", Hue::Red,
       "TSA certificate: Certificate revoked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string cache = std::string(std::getenv("XDG_CACHE_HOME")) + "/Norvale";
    std::filesystem::remove_all(cache);
    const testpki::OpensslCaCrl crl =
        testpki::RevokeWithOpensslCa(folder, tsa.get(), testpki::FixturePath("pki/inter.crt"),
                                     testpki::FixturePath("pki/inter.key"), c.reason, inADay);
    server.set("/inter.crl", {200, std::string(crl.der.begin(), crl.der.end())});
    ovidex::CPdfShowResultDlg dialog(Verify(token, testpki::ReadFile(doc), u"ETSI.RFC3161"), u"en",
                                     nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
    const auto* trustPicture = dialog.findChild<QLabel*>(QStringLiteral("2303"));
    const auto* crlPicture = dialog.findChild<QLabel*>(QStringLiteral("2307"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return PictureHue(OnScreen(*trustPicture)) == c.trustPicture &&
                 PictureHue(OnScreen(*crlPicture)) == Hue::Red;
        },
        testsupport::kStateWaitMs))
        << "the trust and CRL pictures on the screen are not the expected ones";
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2302"))->text(), c.integrity);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2305"))->text(), c.trust);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("2309"))->text(), "Revoked");
    EXPECT_TRUE(ReasonWithoutDigests(*dialog.findChild<QLabel*>(QStringLiteral("2306")))
                    .startsWith(QString::fromUtf8(c.reasonText)))
        << ReasonWithoutDigests(*dialog.findChild<QLabel*>(QStringLiteral("2306"))).toStdString();
  }
  std::filesystem::remove_all(folder);
}

// A click on "Download" while the CRL server accepts and never answers: the
// dialog shows "Downloading..." under a wait cursor and goes on painting, a
// second click asks the server nothing more, and Escape closes the dialog
// without waiting for the download.
TEST(ChainDialogOnX, RepaintsAndClosesWhileADownloadHangs) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  testsupport::LoopbackHttpServer server;
  server.set("/inter.crl", testsupport::LoopbackHttpServer::Response::Stall());
  const testpki::X509Ptr inter = testpki::LoadCert(testpki::FixturePath("pki/inter.crt"));
  const testpki::KeyPtr interKey = testpki::LoadKey(testpki::FixturePath("pki/inter.key"));
  const testpki::KeyPtr key = testpki::NewP256Key();
  testpki::CertProfile profile = testpki::CertProfile::Leaf("Downloadable");
  profile.crlUrls = {server.url("/inter.crl")};
  const testpki::X509Ptr leaf = testpki::MakeCert(profile, key.get(), inter.get(), interKey.get());
  std::array<CertChainEntry, ovidex::kMaxChainEntries> entries;
  std::int32_t count = 0;
  ovidex::AppendChainEntry(entries, count, leaf.get(), &CertChainEntry::isSignerCert);
  ovidex::AppendChainEntry(entries, count, inter.get(), &CertChainEntry::isCA);

  CPdfShowCertDlg dialog(entries.data(), count, 0, nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, testsupport::kStateWaitMs));
  dialog.findChild<QTabWidget*>(QStringLiteral("2401"))->setCurrentIndex(2);
  auto* download = dialog.findChild<QPushButton*>(QStringLiteral("2419"));
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("2420"));
  ASSERT_TRUE(download && status && download->isVisible());

  // A dialog held by the download stays so for the download's whole limit;
  // the bound follows how fast it repaints here with nothing to wait on.
  testsupport::AnswerBound bound(kDownloadHoldsMs);
  bound.Calibrate([&] { return testsupport::RepaintMs(*status, kDownloadHoldsMs); });
  ClickAt(*download);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return server.hits("/inter.crl") == 1; }, testsupport::kStateWaitMs));
  EXPECT_TRUE(dialog.Downloading());
  EXPECT_EQ(download->text(), QStringLiteral("Downloading..."));
  EXPECT_FALSE(download->isEnabled());
  EXPECT_EQ(status->text(), QStringLiteral("Downloading CRL..."));
  EXPECT_EQ(dialog.cursor().shape(), Qt::WaitCursor);

  const qint64 repaint = testsupport::RepaintMs(*status, bound.Ms());
  std::printf("during the download: repaint after %lld ms (bound %lld ms)\n",
              static_cast<long long>(repaint), static_cast<long long>(bound.Ms()));
  ASSERT_GE(repaint, 0) << "the dialog did not repaint while the download waits";

  ClickAt(*download);
  QTest::qWait(300);
  EXPECT_EQ(server.hits("/inter.crl"), 1) << "a second click asked again";

  QElapsedTimer closing;
  closing.start();
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, static_cast<int>(bound.Ms())))
      << "the dialog did not close while the download waits";
  std::printf("closed after %lld ms\n", static_cast<long long>(closing.elapsed()));
}

// A revoked CA in the middle of the chain is painted as marked on the
// screen: its row in the chain tree holds red text, the rows of the
// certificates around it none.
TEST(ChainDialogOnX, RevokedCaIsMarkedWhereItStands) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  std::array<CertChainEntry, ovidex::kMaxChainEntries> entries;
  std::int32_t count = 0;
  for (const char* name : {"signer-rsa", "inter", "root"})
    ovidex::AppendChainEntry(
        entries, count,
        testpki::LoadCert(testpki::FixturePath("pki/" + std::string(name) + ".crt")).get(),
        &CertChainEntry::isCA);
  entries[1].crlChecked = entries[1].revoked = 1;
  CPdfShowCertDlg dialog(entries.data(), count, 0, nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
  auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("2400"));
  ASSERT_NE(tree, nullptr);
  const auto redPixels = [&](QTreeWidgetItem* item) {
    const QImage row = tree->viewport()->grab(tree->visualItemRect(item)).toImage();
    int red = 0;
    for (int y = 0; y < row.height(); ++y)
      for (int x = 0; x < row.width(); ++x) {
        const QColor c = row.pixelColor(x, y);
        red += c.red() > 150 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
      }
    return red;
  };
  QTreeWidgetItem* root = tree->topLevelItem(0);
  QTreeWidgetItem* ca = root->child(0);
  QTreeWidgetItem* signer = ca->child(0);
  EXPECT_TRUE(ca->text(0).endsWith(QStringLiteral("(revoked)")));
  EXPECT_GT(redPixels(ca), 0);
  EXPECT_EQ(redPixels(root), 0);
  EXPECT_EQ(redPixels(signer), 0);
}

// The chain dialog that a click on a button of the properties dialog opens
// (modal, in an event loop of its own): the entry of `level` chosen in the
// tree, Download clicked on its CRL page, and, once the CRL has come, the
// dialog closed with Escape. False when a step did not come to pass.
bool DownloadInChainDialog(const QWidget& button, int level) {
  enum class Step { Opening, Downloading, Closing, Done };
  Step step = Step::Opening;
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* chain = qobject_cast<CPdfShowCertDlg*>(QApplication::activeModalWidget());
    if (step == Step::Closing && !chain) step = Step::Done;
    if (!chain || !chain->isVisible()) return;
    auto* download = chain->findChild<QPushButton*>(QStringLiteral("2419"));
    auto* status = chain->findChild<QLabel*>(QStringLiteral("2420"));
    if (step == Step::Opening) {
      auto* tree = chain->findChild<QTreeWidget*>(QStringLiteral("2400"));
      for (QTreeWidgetItem* item = tree->topLevelItem(0); item; item = item->child(0))
        if (item->data(0, Qt::UserRole).toInt() == level) tree->setCurrentItem(item);
      chain->findChild<QTabWidget*>(QStringLiteral("2401"))->setCurrentIndex(2);
      chain->activateWindow();
      if (!download->isVisible() || !chain->isActiveWindow()) return;
      step = Step::Downloading;
      ClickAt(*download);
    } else if (step == Step::Downloading && !chain->Downloading() &&
               status->text().startsWith(QStringLiteral("Downloaded successfully"))) {
      step = Step::Closing;
      Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    }
  });
  driver.start();
  ClickAt(button);
  return QTest::qWaitFor([&] { return step == Step::Done; }, 2 * testsupport::kStateWaitMs);
}

// A CRL downloaded by hand in the chain dialog, on a three-level PKI
// (scripts/make-chain-pki.sh) whose points the loopback server serves or
// refuses: the CRL row becomes that of the chain the download belongs to,
// the downloaded CRL added at its level (1 when a level is revoked, 0 only
// when every level below the anchor was checked, else -1). A download never
// lowers "Revoked", and one in a signer's time-stamp's authority chain
// leaves the signature's own row alone.
TEST(ChainDialogOnX, DownloadRecomputesTheRowOfItsOwnChain) {
  testsupport::TestApplication("verifier_dialog_x11_tests");
  testsupport::LoopbackHttpServer server;
  const std::string folder = testpki::MakeTempDir();
  const std::string pki = folder + "/pki";
  ASSERT_EQ(testpki::Run("bash " OVIDEX_SOURCE_DIR "/scripts/make-chain-pki.sh '" + pki + "' '" +
                         server.url("") + "' 3"),
            0);
  const std::string savedBundle = std::getenv("SSL_CERT_FILE");
  setenv("SSL_CERT_FILE", (pki + "/root.crt").c_str(), 1);
  const auto cert = [&](const char* name) { return testpki::LoadCert(pki + "/" + name + ".crt"); };
  const testpki::X509Ptr signer = cert("signer");
  const testpki::X509Ptr tsa = cert("tsa");
  const testpki::X509Ptr issuing = cert("issuing");
  const testpki::X509Ptr policy = cert("policy");
  const testpki::KeyPtr signerKey = testpki::LoadKey(pki + "/signer.key");
  const Bytes data = testpki::ReadFile(testpki::FixturePath("signatures/data.bin"));
  const testpki::SignatureToStamp signature(data, signer.get(), signerKey.get(),
                                            {issuing.get(), policy.get()});
  const Bytes stamped = signature.With(testpki::TokenOfChainPki(pki, signature.value, "signature"));
  const Bytes docToken = testpki::TokenOfChainPki(pki, data, "document");
  const auto clean = [&](const std::string& ca) {
    return testpki::ReadFile(pki + "/" + ca + ".crl.der");
  };
  const auto listing = [&](X509* revoked) {
    return testpki::RevokeWithOpensslCa(folder, revoked, pki + "/issuing.crt", pki + "/issuing.key",
                                        "keyCompromise", std::time(nullptr) - 3600)
        .der;
  };

  struct Case {
    const char* name;
    bool docTimeStamp;
    Bytes issuingCrl;    // what /issuing.crl serves while verifying; empty: refused
    bool rootCrlServed;  // /root.crl; /policy.crl is refused while verifying
    const char* button;  // "2320" the signer's chain, "2321" the authority's
    const char* before;  // the row after the verification
    const char* after;   // after /policy.crl was downloaded for the issuing CA
    Hue afterPicture;
  };
  const Case cases[] = {
      {"revoked signer", false, listing(signer.get()), true, "2320", "Revoked", "Revoked",
       Hue::Red},
      {"revoked document time-stamp authority", true, listing(tsa.get()), true, "2321", "Revoked",
       "Revoked", Hue::Red},
      {"the signer's chain completed", false, clean("issuing"), true, "2320", "Not checked",
       "Verified", Hue::Green},
      {"the signer's chain left short", false, clean("issuing"), false, "2320", "Not checked",
       "Not checked", Hue::Amber},
      {"the signer's time-stamp's authority chain", false, clean("issuing"), true, "2321",
       "Not checked", "Not checked", Hue::Amber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(std::string(std::getenv("XDG_CACHE_HOME")) + "/Norvale");
    ovidex::ForgetFailedCrlUrls();
    const auto serve = [&](const char* path, const Bytes& der) {
      server.set(path, der.empty() ? testsupport::LoopbackHttpServer::Response{404, ""}
                                   : testsupport::LoopbackHttpServer::Response{
                                         200, std::string(der.begin(), der.end())});
    };
    serve("/issuing.crl", c.issuingCrl);
    serve("/policy.crl", {});
    serve("/root.crl", c.rootCrlServed ? clean("root") : Bytes());
    const ovidex::VerifyResult verified =
        c.docTimeStamp ? Verify(docToken, data, u"ETSI.RFC3161") : Verify(stamped, data);
    ovidex::CPdfShowResultDlg dialog(verified, u"en", nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kStateWaitMs));
    const auto* word = dialog.findChild<QLabel*>(QStringLiteral("2309"));
    ASSERT_EQ(word->text(), c.before);

    serve("/policy.crl", clean("policy"));
    ASSERT_TRUE(DownloadInChainDialog(*dialog.findChild<QPushButton*>(c.button), 1));
    const auto* picture = dialog.findChild<QLabel*>(QStringLiteral("2307"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureHue(OnScreen(*picture)) == c.afterPicture; },
                                testsupport::kStateWaitMs))
        << "the CRL picture on the screen is not the expected one";
    EXPECT_EQ(word->text(), c.after);
  }
  setenv("SSL_CERT_FILE", savedBundle.c_str(), 1);
  std::filesystem::remove_all(folder);
}

}  // namespace
