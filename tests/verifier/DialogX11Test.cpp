// The certificate chain dialog on a real X server under openbox, driven by
// xdotool: a CRL download clicked while the server hangs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <cstdio>

#include "TestPki.h"
#include "support/LoopbackHttpServer.h"
#include "support/PaintClock.h"
#include "support/TestApplication.h"
#include "verifier/CertChain.h"
#include "verifier/dialogs/PdfShowCertDlg.h"

namespace {

using ovidex::CertChainEntry;
using ovidex::CPdfShowCertDlg;

void Xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

void ClickAt(const QWidget& widget) {
  const QPoint at = widget.mapToGlobal(widget.rect().center());
  Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QStringLiteral("1")});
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.findChild<QTabWidget*>(QStringLiteral("2401"))->setCurrentIndex(2);
  auto* download = dialog.findChild<QPushButton*>(QStringLiteral("2419"));
  auto* status = dialog.findChild<QLabel*>(QStringLiteral("2420"));
  ASSERT_TRUE(download && status && download->isVisible());

  ClickAt(*download);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hits("/inter.crl") == 1; }, 10000));
  EXPECT_TRUE(dialog.Downloading());
  EXPECT_EQ(download->text(), QStringLiteral("Downloading..."));
  EXPECT_FALSE(download->isEnabled());
  EXPECT_EQ(status->text(), QStringLiteral("Downloading CRL..."));
  EXPECT_EQ(dialog.cursor().shape(), Qt::WaitCursor);

  testsupport::PaintClock paints;
  status->installEventFilter(&paints);
  paints.clock.start();
  status->update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.lastPaint >= 0; }, 1000))
      << "the dialog did not repaint within a second";
  status->removeEventFilter(&paints);
  std::printf("during the download: repaint after %lld ms\n",
              static_cast<long long>(paints.lastPaint));

  ClickAt(*download);
  QTest::qWait(300);
  EXPECT_EQ(server.hits("/inter.crl"), 1) << "a second click asked again";

  QElapsedTimer closing;
  closing.start();
  Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000))
      << "the dialog did not close while the download waits";
  std::printf("closed after %lld ms\n", static_cast<long long>(closing.elapsed()));
}

}  // namespace
