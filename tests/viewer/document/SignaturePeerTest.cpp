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
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "platform/PostMessage.h"
#include "support/OpenSslCli.h"
#include "support/PdfboxFixtures.h"
#include "support/PdfsigOracle.h"
#include "viewer/document/PdfDocument.h"
#ifdef OVIDEX_WITH_DOCTOOLS
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/SplitTool.h"
#endif
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureWidgets.h"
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

// Where a state picture goes: page and rectangle.
using PictureAt = std::pair<int, SignatureRect>;

// One signature as the viewer ends up with it: its field, verdict and widgets.
struct OurSignature {
  std::u16string field;
  int result = -1;
  std::vector<PictureAt> widgets;
};

// Our signatures, through the page view's steps (the engine's records, the
// field tree, the worker with the linked library), in index order.
// meanwhile runs once the document is open, before the worker starts.
// password answers the prompt when the file asks for one.
std::vector<OurSignature> OurSignatures(const QString& file,
                                        const std::function<void(CPdfDocument&)>& meanwhile = {},
                                        const QByteArray& password = {}) {
  CPdfDocument document;
  std::vector<OurSignature> found;
  CSignatureList& list = document.m_sigList;
  EventCounter counter;
  const auto prompt = [&](bool retry, QByteArray& answer) {
    answer = password;
    return !retry && !password.isEmpty();
  };
  if (!document.Open(file, prompt)) return found;
  if (meanwhile) meanwhile(document);
  if (document.CollectSignatures(u"ko") && document.ReadSignatureFields() &&
      list.StartWorker(&counter)) {
    document.FindSignatureWidgets(std::chrono::hours(1));
    QElapsedTimer timer;
    timer.start();
    while (counter.count < list.size() && timer.elapsed() < 60000) {
      QCoreApplication::sendPostedEvents(&counter);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    list.StopWorker();
    for (std::size_t i = 0; i < list.size(); ++i) {
      OurSignature signature{list[i].fieldName, list.StateOf(i).result, {}};
      for (const WidgetPlace& widget : list[i].widgets)
        signature.widgets.push_back({widget.page, widget.rect});
      found.push_back(std::move(signature));
    }
  }
  return found;
}

std::vector<int> OurVerdicts(const QString& file,
                             const std::function<void(CPdfDocument&)>& meanwhile = {},
                             const QByteArray& password = {}) {
  std::vector<int> codes;
  for (const OurSignature& signature : OurSignatures(file, meanwhile, password))
    codes.push_back(signature.result);
  return codes;
}

// The form-field reader missing for as long as it lives: the list comes
// from the engine and the file's bytes.
struct WithoutTheReader {
  WithoutTheReader() {
    SetFieldReaderSetup({QStringLiteral("/nonexistent/ovidex-fieldreader"), {}});
  }
  ~WithoutTheReader() { SetFieldReaderSetup({}); }
};

// `openssl ts -verify` on the last signature value of file (a document
// time-stamp) over the bytes its /ByteRange names, with the test root
// trusted: 0 where it says OK, 1 otherwise.
int OpensslTimeStampVerdict(const QString& file) {
  const std::string bytes = testsupport::readFile(file.toStdString());
  const QRegularExpression rangeText(
      QStringLiteral("/ByteRange\\s*\\[\\s*0\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
  QRegularExpressionMatch last;
  for (auto it =
           rangeText.globalMatch(QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size())));
       it.hasNext();)
    last = it.next();
  if (!last.hasMatch()) return -2;
  const std::size_t gapStart = last.captured(1).toULong();
  const std::size_t gapEnd = last.captured(2).toULong();
  const std::size_t tail = last.captured(3).toULong();
  if (gapEnd + tail > bytes.size() || gapEnd < gapStart + 2) return -2;
  QTemporaryDir dir;
  const std::string data = dir.filePath(QStringLiteral("range.bin")).toStdString();
  const std::string token = dir.filePath(QStringLiteral("token.der")).toStdString();
  std::ofstream(data, std::ios::binary) << bytes.substr(0, gapStart) << bytes.substr(gapEnd, tail);
  // The hex string without its brackets; the padding after the token is
  // left to OpenSSL, which reads one DER value.
  const QByteArray hex =
      QByteArray::fromStdString(bytes.substr(gapStart + 1, gapEnd - gapStart - 2));
  std::ofstream(token, std::ios::binary) << QByteArray::fromHex(hex).toStdString();
  const std::string pki = (kFixtures + QStringLiteral("/pki/")).toStdString();
  const auto result =
      testsupport::runUnchecked("openssl ts -verify -data " + testsupport::shellQuote(data) +
                                " -in " + testsupport::shellQuote(token) + " -token_in -CAfile " +
                                testsupport::shellQuote(pki + "root.crt") + " -untrusted " +
                                testsupport::shellQuote(pki + "inter.crt") + " 2>&1");
  return result.exitCode == 0 && result.output.find("Verification: OK") != std::string::npos ? 0
                                                                                             : 1;
}

using testsupport::PdfsigBlocks;
using testsupport::PdfsigVerdict;
using testsupport::PdfsigVerdicts;

// pdfsig's verdict by field name; -2 where it names the field but says
// nothing of its signature.
std::map<std::u16string, int> PeerVerdictsByField(const QString& file,
                                                  const QString& password = {}) {
  static const QRegularExpression name(QStringLiteral("Signature Field Name: ([^\\n]*)"));
  std::map<std::u16string, int> verdicts;
  for (const QString& block : PdfsigBlocks(file, password)) {
    const bool judged = block.contains(QStringLiteral("Signature Validation:"));
    verdicts[name.match(block).captured(1).toStdU16String()] = judged ? PdfsigVerdict(block) : -2;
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
      {"fields-page-2-first.pdf", {0, 1}, {0, 1}, nullptr},
      {"range-not-from-start.pdf", {1}, {0}, rangeIgnored},
      {"range-wide-gap.pdf", {-1}, {0}, rangeIgnored},
      {"range-past-end.pdf",
       {1},
       {-1},
       "pdfsig leaves a range past the end of the file unverified; we call it invalid"},
  };
  for (const Fixture& f : fixtures) {
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(f.file);
    const std::vector<int> ours = OurVerdicts(path);
    const std::vector<int> peer = PdfsigVerdicts(path);
    EXPECT_EQ(peer, f.peer) << f.file << ": the peer changed its mind";
    EXPECT_EQ(ours, f.ours) << f.file;
    if (f.whyTheyDiffer == nullptr) {
      EXPECT_EQ(ours, peer) << f.file;
    }
  }
}

// Signature fields anywhere in the form's field tree or only on the pages,
// and files only a repairing or decrypting reader opens: every signature is
// listed once, judged as pdfsig judges it, and sits on each of its own
// widgets (where its state picture is drawn). The fixtures come from
// make-field-tree-fixtures.py.
TEST(SignaturePeer, SignaturesOfFieldTreesDamagedAndEncryptedFilesAgreeWithPdfsig) {
  const std::vector<PictureAt> sig{{0, {100, 600, 300, 500}}};
  const std::vector<PictureAt> first{{0, {50, 750, 250, 650}}};
  const std::vector<PictureAt> second{{0, {300, 200, 500, 100}}};
  const std::vector<PictureAt> onBothPages{{0, {100, 600, 300, 500}}, {1, {300, 200, 500, 100}}};
  const std::vector<PictureAt> onPage2051{{2050, {100, 600, 300, 500}}};
  const std::u16string deep40 =
      u"form.f0.f1.f2.f3.f4.f5.f6.f7.f8.f9.f10.f11.f12.f13.f14.f15.f16.f17.f18.f19.f20.f21.f22."
      u"f23.f24.f25.f26.f27.f28.f29.f30.f31.f32.f33.f34.f35.f36.f37.f38.f39.sig1";
  struct Case {
    const char* file;
    std::map<std::u16string, int> verdicts;  // ours, by field
    std::map<std::u16string, std::vector<PictureAt>> widgets;
    const char* whyTheyDiffer;
    const char* password = "";
  };
  const char* const kidWidget =
      "pdfsig names a field whose widget is its kid but does not verify it";
  const char* const listedTwice =
      "pdfsig lists a field that /Fields names and a kid names again twice; it is one signature";
  const char* const lostStartxref =
      "pdfsig cannot read a cross-reference stream file whose startxref is lost; the verdicts "
      "are the signing script's (sig1 was signed before top's value went in)";
  const Case cases[] = {
      {"tree-nested.pdf", {{u"form.sig1", 0}}, {{u"form.sig1", sig}}, nullptr},
      {"tree-nested-altered.pdf", {{u"form.sig1", 1}}, {{u"form.sig1", sig}}, nullptr},
      {"tree-inherited.pdf", {{u"form.sig1", 0}}, {{u"form.sig1", sig}}, nullptr},
      {"tree-inherited-altered.pdf", {{u"form.sig1", 1}}, {{u"form.sig1", sig}}, nullptr},
      // Its /Rect is given reversed.
      {"tree-deep.pdf", {{u"form.sub.sig1", 0}}, {{u"form.sub.sig1", sig}}, nullptr},
      {"tree-deep-altered.pdf", {{u"form.sub.sig1", 1}}, {{u"form.sub.sig1", sig}}, nullptr},
      // 41 levels, /FT /Sig inherited from the top.
      {"tree-deep40.pdf", {{deep40, 0}}, {{deep40, sig}}, nullptr},
      {"tree-deep40-altered.pdf", {{deep40, 1}}, {{deep40, sig}}, nullptr},
      {"tree-kid-widget.pdf", {{u"form.sig1", 0}}, {{u"form.sig1", sig}}, kidWidget},
      {"tree-kid-widget-altered.pdf", {{u"form.sig1", 1}}, {{u"form.sig1", sig}}, kidWidget},
      {"tree-two-pages.pdf", {{u"sig1", 0}}, {{u"sig1", onBothPages}}, kidWidget},
      {"tree-two-pages-altered.pdf", {{u"sig1", 1}}, {{u"sig1", onBothPages}}, kidWidget},
      {"tree-listed-twice.pdf", {{u"form.sig1", 0}}, {{u"form.sig1", sig}}, listedTwice},
      {"tree-listed-twice-altered.pdf", {{u"form.sig1", 1}}, {{u"form.sig1", sig}}, listedTwice},
      {"tree-cycle.pdf", {{u"form.loop.sig1", 0}}, {{u"form.loop.sig1", sig}}, nullptr},
      {"tree-cycle-altered.pdf", {{u"form.loop.sig1", 1}}, {{u"form.loop.sig1", sig}}, nullptr},
      // Found through its /P among 2100 pages in two levels.
      {"tree-many-pages.pdf", {{u"sig1", 0}}, {{u"sig1", onPage2051}}, nullptr},
      {"tree-many-pages-altered.pdf", {{u"sig1", 1}}, {{u"sig1", onPage2051}}, nullptr},
      // The same, but only page 2051's /Annots holds it.
      {"tree-many-pages-annots-only.pdf", {{u"sig1", 0}}, {{u"sig1", onPage2051}}, nullptr},
      {"tree-many-pages-annots-only-altered.pdf", {{u"sig1", 1}}, {{u"sig1", onPage2051}}, nullptr},
      // "orphan" hangs on page 1's /Annots only.
      {"tree-annots-only.pdf",
       {{u"listed", 0}, {u"orphan", 0}},
       {{u"listed", first}, {u"orphan", second}},
       nullptr},
      {"tree-annots-only-altered.pdf",
       {{u"listed", 1}, {u"orphan", 1}},
       {{u"listed", first}, {u"orphan", second}},
       nullptr},
      {"two-damaged.pdf",
       {{u"first", 0}, {u"second", 1}},
       {{u"first", first}, {u"second", second}},
       nullptr},
      // qpdf cannot read it: the field tree comes through the reader's own
      // rebuilt cross-reference.
      {"xref-stream-lost.pdf",
       {{u"top", 0}, {u"form.sig1", 1}},
       {{u"top", first}, {u"form.sig1", second}},
       lostStartxref},
      {"two-encrypted.pdf",
       {{u"first", 0}, {u"second", 1}},
       {{u"first", first}, {u"second", second}},
       nullptr},
      {"two-encrypted-password.pdf",
       {{u"first", 0}, {u"second", 1}},
       {{u"first", first}, {u"second", second}},
       nullptr,
       "fixture-user"},
  };
  for (const Case& c : cases) {
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(c.file);
    std::map<std::u16string, int> ours;
    std::map<std::u16string, std::vector<PictureAt>> widgets;
    std::size_t count = 0;
    for (const OurSignature& signature : OurSignatures(path, {}, QByteArray(c.password))) {
      ++count;
      ours[signature.field] = signature.result;
      widgets[signature.field] = signature.widgets;
    }
    EXPECT_EQ(count, c.verdicts.size()) << c.file << ": each signature once";
    EXPECT_EQ(ours, c.verdicts) << c.file;
    EXPECT_EQ(widgets, c.widgets) << c.file;
    if (c.whyTheyDiffer == nullptr) {
      EXPECT_EQ(PeerVerdictsByField(path, QString::fromUtf8(c.password)), ours) << c.file;
      EXPECT_EQ(PdfsigBlocks(path, QString::fromUtf8(c.password)).size(), count) << c.file;
    }
  }
}

// PDFBox's signature and then its document time-stamp on a file encrypted
// by qpdf (AES-256 and RC4-128, each with a user password): qpdf and the
// engine decrypt the time-stamp's /Contents (they exempt only /Type /Sig),
// while PDFBox wrote it in clear after hashing. Both are judged from the
// bytes as they stand, with the reader and without it, as pdfsig judges the
// signature and `openssl ts -verify` the time-stamp over its range.
TEST(SignaturePeer, PdfboxTimeStampOfAnEncryptedFileIsJudgedFromItsBytesAsTheyStand) {
  for (const auto& c : testsupport::kPdfboxFixtures) {
    SCOPED_TRACE(c.file);
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(c.file);
    const QStringList peer = PdfsigBlocks(path, QString::fromUtf8(c.password));
    ASSERT_EQ(peer.size(), 2);
    EXPECT_EQ(PdfsigVerdict(peer[0]), c.verdict) << "the peer changed its mind";
    EXPECT_EQ(OpensslTimeStampVerdict(path), c.verdict) << "the oracle changed its mind";
    const std::vector<int> both{c.verdict, c.verdict};
    EXPECT_EQ(OurVerdicts(path, {}, QByteArray(c.password)), both) << "with the reader";
    const WithoutTheReader missing;
    EXPECT_EQ(OurVerdicts(path, {}, QByteArray(c.password)), both) << "without the reader";
  }
}

// Unsigned forms whose bytes hold text shaped like a signature value that
// is no signature of the file (make-phantom-fixtures.py): pdfsig finds
// none, and neither do we, with the reader or without it. Signatures the
// engine does not list (nested, only on a page's /Annots) are still found
// without the reader, each once and judged as pdfsig judges it, as is the
// value poppler's signer put on a widget kid (the engine lists its field
// without one).
TEST(SignaturePeer, WithoutTheReaderOnlySignaturesOfTheFileAreListedEachOnce) {
  for (const char* file :
       {"phantom-attachment.pdf", "phantom-content.pdf", "phantom-comment.pdf",
        "phantom-metadata.pdf", "phantom-orphan.pdf", "phantom-gap.pdf", "phantom-past-end.pdf"}) {
    SCOPED_TRACE(file);
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(file);
    EXPECT_TRUE(PdfsigBlocks(path).empty()) << "the peer changed its mind";
    EXPECT_TRUE(OurVerdicts(path).empty()) << "with the reader";
    const WithoutTheReader missing;
    EXPECT_TRUE(OurVerdicts(path).empty()) << "without the reader";
  }
  const struct {
    const char* file;
    std::multiset<int> verdicts;
  } signed_[] = {
      {"nested-pdfsig.pdf", {0}},
      {"nested-pdfsig-altered.pdf", {1}},
      {"annots-only-pdfsig.pdf", {0, 0, 0}},
      {"annots-only-pdfsig-altered.pdf", {0, 0, 1}},
      {"two-widgets-pdfsig.pdf", {0}},
      {"two-widgets-pdfsig-altered.pdf", {1}},
      {"unsigned-first.pdf", {-1, 0}},
  };
  const WithoutTheReader missing;
  for (const auto& c : signed_) {
    SCOPED_TRACE(c.file);
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(c.file);
    const std::vector<int> ours = OurVerdicts(path);
    EXPECT_EQ(std::multiset<int>(ours.begin(), ours.end()), c.verdicts);
  }
}

// poppler's signer writes a field's value on its first widget kid (one its
// /Kids lists, without /T of its own) when the field has widget kids: that
// value is the field's, judged as pdfsig judges it, and its state sits on
// both of the field's widgets. pdfsig lists each widget as a signature of
// its own, the second as not signed; the field holds one signature.
TEST(SignaturePeer, ValueOnAWidgetKidIsTheFieldsAsPdfsigReadsIt) {
  const std::vector<PictureAt> onBothPages{{0, {50, 750, 250, 650}}, {1, {300, 200, 500, 100}}};
  for (const auto& [file, verdict] :
       {std::pair{"two-widgets-pdfsig.pdf", 0}, std::pair{"two-widgets-pdfsig-altered.pdf", 1}}) {
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(file);
    std::vector<int> peerJudged;
    for (const QString& block : PdfsigBlocks(path)) {
      if (block.contains(QStringLiteral("Signature Field Name: SigW")) &&
          block.contains(QStringLiteral("Signature Validation:")))
        peerJudged.push_back(PdfsigVerdict(block));
    }
    EXPECT_EQ(peerJudged, std::vector<int>{verdict}) << file << ": the peer changed its mind";
    const std::vector<OurSignature> ours = OurSignatures(path);
    ASSERT_EQ(ours.size(), 1u) << file;
    EXPECT_EQ(ours[0].field, u"SigW") << file;
    EXPECT_EQ(ours[0].result, verdict) << file;
    EXPECT_EQ(ours[0].widgets, onBothPages) << file;
  }
}

// A field added without any key beside a genuine signature, named so that
// some reader decodes its name to the genuine one's (or loses bytes of it),
// with a value that does not hold: whatever its name, no widget but the
// genuine one shows a valid state, and every signature is listed as pdfsig
// lists it.
TEST(SignaturePeer, ForgedFieldsNeverShowTheGenuineSignaturesState) {
  const std::vector<PictureAt> genuine{{0, {50, 750, 250, 650}}};
  for (const char* file : {"forged-topsig.pdf", "forged-names.pdf"}) {
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(file);
    const std::vector<OurSignature> ours = OurSignatures(path);
    const std::vector<int> peer = PdfsigVerdicts(path);
    ASSERT_EQ(ours.size(), peer.size()) << file;
    ASSERT_GT(ours.size(), 1u) << file;
    std::set<std::pair<int, std::pair<double, double>>> places;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(std::string(file) + " #" + std::to_string(i));
      // pdfsig: the genuine one valid (for its revision), every forged one
      // a digest mismatch.
      EXPECT_EQ(peer[i], i == 0 ? 0 : 1);
      EXPECT_EQ(ours[i].result, peer[i]);
      if (i == 0 || ours[i].result == 0) {
        EXPECT_EQ(ours[i].widgets, genuine);
      }
      // Each forged field on its own widget, none on another's.
      for (const PictureAt& at : ours[i].widgets)
        EXPECT_TRUE(places.insert({at.first, {at.second.left, at.second.bottom}}).second);
    }
  }
}

// The engine's text of one page of file.
QString EnginePageText(const QString& file, int index) {
  QString text;
  FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(file).constData(), nullptr);
  FPDF_PAGE page = doc != nullptr ? FPDF_LoadPage(doc, index) : nullptr;
  if (page != nullptr) {
    FPDF_TEXTPAGE textPage = FPDFText_LoadPage(page);
    const int count = textPage != nullptr ? FPDFText_CountChars(textPage) : 0;
    std::vector<unsigned short> units(static_cast<std::size_t>(count) + 1);
    if (count > 0) FPDFText_GetText(textPage, 0, count, units.data());
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), count);
    if (textPage != nullptr) FPDFText_ClosePage(textPage);
    FPDF_ClosePage(page);
  }
  if (doc != nullptr) FPDF_CloseDocument(doc);
  return text;
}

// One keyless update to a signed file puts the genuine signature's
// rectangle or widget where the signed revision had no widget of it: a
// page tree whose root lists itself and whose node with a false /Count
// holds a forged page with a field-less widget at the genuine rectangle;
// widgets with their own /T that name the genuine field as /Parent (also
// through a middle field) but that no /Kids lists; the genuine widget held
// by a forged second page too. Over our own signature and over pdfsig's:
// the genuine widget keeps its valid state where the engine shows it, no
// valid state lands on a page the forger wrote, and the fields are listed
// and judged as pdfsig lists and judges them (-2: named, not signed).
TEST(SignaturePeer, ForgedPagesAndKidsNeverCarryTheGenuineState) {
  const SignatureRect ours{50, 750, 250, 650};
  const SignatureRect pdfsigs{20, 260, 220, 200};
  struct Case {
    const char* file;
    std::u16string genuine;
    PictureAt at;
    std::map<std::u16string, int> peer;  // pdfsig's verdicts by field
  };
  const Case cases[] = {
      {"forged-count-loop.pdf", u"TopSig", {1, ours}, {{u"TopSig", 0}}},
      {"forged-count-loop-pdfsig.pdf", u"SigA", {1, pdfsigs}, {{u"SigA", 0}}},
      {"forged-parent-kid.pdf",
       u"TopSig",
       {0, ours},
       {{u"TopSig", 0}, {u"TopSig.Kid", -2}, {u"TopSig.Mid.Kid", -2}}},
      {"forged-parent-kid-pdfsig.pdf",
       u"SigA",
       {0, pdfsigs},
       {{u"SigA", 0}, {u"SigA.Kid", -2}, {u"SigA.Mid.Kid", -2}}},
      {"forged-second-page.pdf", u"TopSig", {0, ours}, {{u"TopSig", 0}}},
      {"forged-second-page-pdfsig.pdf", u"SigA", {0, pdfsigs}, {{u"SigA", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString path = kFixtures + QStringLiteral("/signed/") + QString::fromUtf8(c.file);
    const std::map<std::u16string, int> peer = PeerVerdictsByField(path);
    EXPECT_EQ(peer, c.peer);
    std::map<std::u16string, int> verdicts;
    for (const OurSignature& signature : OurSignatures(path)) {
      // Unsigned, we say -1 where pdfsig names the field and says no more.
      verdicts[signature.field] = signature.result == -1 ? -2 : signature.result;
      if (signature.field == c.genuine) {
        EXPECT_EQ(signature.widgets, std::vector{c.at});
      }
      if (signature.result != 0) continue;
      for (const PictureAt& at : signature.widgets)
        EXPECT_FALSE(EnginePageText(path, at.first).contains(QStringLiteral("FORGED")))
            << "page " << at.first;
    }
    EXPECT_EQ(verdicts, peer);
  }
}

// Another file copied over the open one (cp rewrites it in place) changes
// neither the pages the engine reads nor the verdicts: both come from the
// bytes as they were at open.
TEST(SignaturePeer, RewritingTheOpenFileChangesNeitherPagesNorVerdicts) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("open.pdf"));
  ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/signed/two-pages.pdf"), path));
  const std::vector<int> verdicts = OurVerdicts(path, [&](CPdfDocument& document) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"),
                                {kFixtures + QStringLiteral("/signed/tampered.pdf"), path}),
              0);
    EXPECT_EQ(document.m_nPageCount, 2);
    FPDF_PAGE second = FPDF_LoadPage(document.m_doc, 1);  // tampered.pdf has one page
    EXPECT_NE(second, nullptr);
    if (second != nullptr) FPDF_ClosePage(second);
  });
  EXPECT_EQ(verdicts, (std::vector<int>{0, 0}));
  EXPECT_EQ(PdfsigVerdicts(path), std::vector<int>{1});  // the file itself did change
}

#ifdef OVIDEX_WITH_DOCTOOLS
// Split and merge of signed documents: a signature covers its own file's
// bytes only, so the copies carry the signature fields unsigned (with
// their looks). Neither we nor pdfsig find a signature that reads as
// altered in any output, and pdfsig still names every field, unsigned.
TEST(SignaturePeer, CopiesOfSignedPagesCarryTheirFieldsUnsigned) {
  QTemporaryDir dir;
  const QString two = kFixtures + QStringLiteral("/signed/two-pages.pdf");  // SigA, SigB
  const QString three = kFixtures + QStringLiteral("/signed/three.pdf");    // one page
  CPdfDocument open;
  ASSERT_TRUE(open.Open(two, {}));
  const OpenedBytes opened = OpenedBytesOf(open.OpenedFile().get(), two);
  const SplitOutcome split =
      SplitDocument(open.m_doc, opened, 2, true, {}, dir.path(), QStringLiteral("two"));
  ASSERT_TRUE(split.failures.isEmpty()) << split.failures.join(' ').toStdString();
  EXPECT_EQ(split.signaturesNotCarried, 2);
  const QString merged = dir.filePath(QStringLiteral("merged.pdf"));
  MergeRequest request{open.m_doc, 2, two, {three}, MergePosition::AfterPage, 1, merged};
  request.docData = opened.data;
  request.docSize = opened.size;
  QString error;
  int notCarried = 0;
  ASSERT_TRUE(MergeDocuments(request, error, &notCarried)) << error.toStdString();
  EXPECT_EQ(notCarried, 5);

  const struct {
    QString file;
    std::size_t fields;
  } outputs[] = {{dir.filePath(QStringLiteral("two_p001.pdf")), 1},
                 {dir.filePath(QStringLiteral("two_p002.pdf")), 1},
                 {merged, 5}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.file.toStdString());
    for (const OurSignature& signature : OurSignatures(output.file)) EXPECT_NE(signature.result, 1);
    const std::map<std::u16string, int> peer = PeerVerdictsByField(output.file);
    EXPECT_EQ(peer.size(), output.fields);
    for (const auto& [field, verdict] : peer) EXPECT_EQ(verdict, -2);  // named, not signed
  }
}
#endif

}  // namespace
