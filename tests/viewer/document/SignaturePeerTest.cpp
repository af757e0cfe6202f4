// Our verdict on every signed fixture beside poppler's pdfsig, a peer that
// judges the same signatures with the test root trusted in its NSS
// database. Where the two judge the same thing they must agree; the cases
// where they differ on purpose are listed with the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/PostMessage.h"
#include "viewer/document/PdfDocument.h"
#include "viewer/document/ViewerMessages.h"

namespace {

const QString kFixtures = QStringLiteral(OVIDEX_FIXTURE_DIR);

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "viewer_signature_peer_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

// The library trusts the test root alone and keeps its settings apart.
class PeerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    App();
    setenv("SSL_CERT_FILE", (kFixtures + QStringLiteral("/pki/root.crt")).toLocal8Bit().constData(),
           1);
    setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
    FPDF_InitLibrary();
  }

 private:
  QTemporaryDir m_config;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

class EventCounter : public QObject {
 public:
  std::size_t count = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != platform::PostedMessageEvent::eventType()) return QObject::event(e);
    if (static_cast<platform::PostedMessageEvent*>(e)->message() == WM_SIGNATURE_EVENT) ++count;
    return true;
  }
};

// Our codes, through the worker and the linked library, in index order.
std::vector<int> OurVerdicts(const QString& file) {
  CPdfDocument document;
  std::vector<int> codes;
  CSignatureList& list = document.m_sigList;
  EventCounter counter;
  if (document.Open(file) && document.CollectSignatures(u"ko") && list.StartWorker(&counter)) {
    QElapsedTimer timer;
    timer.start();
    while (counter.count < list.size() && timer.elapsed() < 60000) {
      QCoreApplication::sendPostedEvents(&counter);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    list.StopWorker();
    for (std::size_t i = 0; i < list.size(); ++i) codes.push_back(list.StateOf(i).result);
  }
  return codes;
}

// pdfsig's verdict per signature in the same terms: 0 valid and trusted,
// 1 the signature does not hold, -1 anything it could not settle (an
// untrusted certificate, a signature it did not verify, an unsigned field).
std::vector<int> PeerVerdicts(const QString& file) {
  QProcess pdfsig;
  pdfsig.start(QStringLiteral("pdfsig"),
               {QStringLiteral("-nssdir"),
                QStringLiteral("sql:") + kFixtures + QStringLiteral("/signed/nss"), file});
  pdfsig.waitForFinished(60000);
  const QString out = QString::fromUtf8(pdfsig.readAllStandardOutput());
  std::vector<int> verdicts;
  const QStringList blocks = out.split(QRegularExpression(QStringLiteral("Signature #\\d+:")));
  for (qsizetype i = 1; i < blocks.size(); ++i) {
    const QString& b = blocks[i];
    if (b.contains(QStringLiteral("Signature is Valid.")) &&
        b.contains(QStringLiteral("Certificate is Trusted.")))
      verdicts.push_back(0);
    else if (b.contains(QStringLiteral("Digest Mismatch.")) ||
             b.contains(QStringLiteral("Signature is Invalid.")))
      verdicts.push_back(1);
    else
      verdicts.push_back(-1);
  }
  return verdicts;
}

struct Fixture {
  const char* file;
  std::vector<int> ours;
  std::vector<int> peer;
  const char* whyTheyDiffer;  // null where they agree
};

TEST(SignaturePeer, OurVerdictsAgreeWithPdfsigWhereBothJudgeTheSameThing) {
  const char* const rangeIgnored =
      "pdfsig digests whatever /ByteRange names; we refuse a range that leaves more than "
      "/Contents unsigned or does not start at 0";
  const Fixture fixtures[] = {
      {"one.pdf", {0}, {0}, nullptr},
      {"two-pages.pdf", {0, 0}, {0, 0}, nullptr},
      {"three.pdf", {0, 0, 0}, {0, 0, 0}, nullptr},
      {"added-two.pdf", {0, 0}, {0, 0}, nullptr},
      {"text-first.pdf", {0}, {0}, nullptr},
      {"invisible-first.pdf", {0, 0}, {0, 0}, nullptr},
      {"unsigned-first.pdf", {-1, 0}, {-1, 0}, nullptr},
      {"no-widget.pdf", {0, 0}, {0, 0}, nullptr},
      {"cades.pdf", {0}, {0}, nullptr},
      {"p256.pdf", {0}, {0}, nullptr},
      {"tampered.pdf", {1}, {1}, nullptr},
      {"range-not-from-start.pdf", {1}, {0}, rangeIgnored},
      {"range-wide-gap.pdf", {1}, {0}, rangeIgnored},
      {"range-past-end.pdf",
       {1},
       {-1},
       "pdfsig leaves a range past the end of the file unverified; we call it invalid"},
  };
  for (const Fixture& f : fixtures) {
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(f.file);
    const std::vector<int> ours = OurVerdicts(path);
    const std::vector<int> peer = PeerVerdicts(path);
    EXPECT_EQ(peer, f.peer) << f.file << ": the peer changed its mind";
    EXPECT_EQ(ours, f.ours) << f.file;
    if (f.whyTheyDiffer == nullptr) {
      EXPECT_EQ(ours, peer) << f.file;
    }
  }
}

}  // namespace
