// The document tools run on real files, their outputs judged by qpdf,
// pdfinfo, pdftotext and pdftoppm.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "platform/MappedFile.h"
#include "support/DocToolsTestSupport.h"
#include "support/FatMount.h"
#include "support/KilledChild.h"
#include "support/LargeForm.h"
#include "support/MiniPdf.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/doctools/PasswordTool.h"
#include "viewer/doctools/SplitTool.h"
#include "viewer/doctools/TextTool.h"
#include "viewer/doctools/ToolProgress.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/QpdfAccess.h"

namespace {

using namespace doctoolstest;

class DocToolsRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    InitPdfium();
  }
  void TearDown() override {
    OutputFile::SetWriteFaultForTesting({});
    OutputFile::SetSyncFaultForTesting({});
    OutputFile::SetNamedTemporaryForTesting(false);
    SetQpdfWriterPathForTesting({});
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  QTemporaryDir m_dir;
};

// --- file output --------------------------------------------------------

TEST_F(DocToolsRun, WriteBlockFailureFailsTheSave) {
  OpenPdf pdf(LabelledDocument({"One"}));
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  OutputFile full;
  full.Attach(fd);
  EXPECT_FALSE(SaveDocumentTo(pdf.doc(), FPDF_NO_INCREMENTAL, full));
  EXPECT_TRUE(full.Failed());
  ::close(fd);
}

TEST_F(DocToolsRun, InjectedWriteFailureLeavesNoFileInAnyTool) {
  const QString source = WriteFile(path("in/source.pdf"), LabelledDocument({"A", "B", "C"}));
  OpenPdf pdf(LabelledDocument({"A", "B", "C"}));
  const QString out = path("out");
  QDir().mkpath(out);
  OutputFile::SetWriteFaultForTesting([](const QString&, long long) { return true; });

  QString error;
  EXPECT_FALSE(EncryptWithQpdf(Opened(source), nullptr, out + "/set.pdf", "secret", error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(RemovePassword(Opened(source), "", out + "/removed.pdf", error));
  EXPECT_FALSE(MergeDocuments(
      {pdf.doc(), 3, source, {source}, MergePosition::After, 0, out + "/merged.pdf"}, error));
  EXPECT_EQ(SplitDocument(pdf.doc(), {}, 3, true, {}, out, "source").failures.size(), 3);
  EXPECT_EQ(SavePageImages({pdf.doc()}, {0, 1}, out, "PNG", 72, false).failures.size(), 2);
  EXPECT_FALSE(WriteUtf16TextFile(out + "/text.txt", "text", error));
  EXPECT_TRUE(error.startsWith("파일 저장 실패: "));
  EXPECT_EQ(FilesIn(out), QStringList{});
}

// The temporary has no name while it is written; where the file system has
// no unnamed files it is a hidden one beside the target.
TEST_F(DocToolsRun, ReplacesAnExistingTargetOnlyWhenComplete) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    OutputFile::SetNamedTemporaryForTesting(named);
    const QString target = WriteFile(path("t.txt"), "old");
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write(QByteArray("new")));
    EXPECT_EQ(FilesIn(m_dir.path()).size(), named ? 2 : 1);
    QFile before(target);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), "old");
    ASSERT_TRUE(file.Commit());
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "new");
    EXPECT_EQ(FilesIn(m_dir.path()), QStringList{"t.txt"});
  }
}

// A merge killed while it writes leaves the folder as it was: the old target
// and the inputs. Where the file system has no unnamed files, the killed
// merge's hidden temporary is left, and the next merge into that target
// removes it.
TEST_F(DocToolsRun, AKilledMergeLeavesNothingButTheTarget) {
  const QString source = WriteFile(path("source.pdf"), LabelledDocument({"A", "B"}));
  const QString other = WriteFile(path("other.pdf"), LabelledDocument({"C"}));
  const QString out = WriteFile(path("merged.pdf"), "old");
  OpenPdf pdf(ReadBytes(source));
  const MergeRequest request{pdf.doc(), 2, source, {other}, MergePosition::After, 0, out};
  const QStringList folder{"merged.pdf", "other.pdf", "source.pdf"};
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    EXPECT_TRUE(testsupport::DiesKilled([&] {
      OutputFile::SetNamedTemporaryForTesting(named);
      OutputFile::SetWriteFaultForTesting([](const QString&, long long written) {
        if (written > 0) testsupport::KillSelf();
        return false;
      });
      QString error;
      MergeDocuments(request, error);
    }));
    EXPECT_EQ(ReadBytes(out), "old");
    EXPECT_EQ(FilesIn(m_dir.path()).size(), folder.size() + (named ? 1 : 0));
    OutputFile::SetNamedTemporaryForTesting(named);
    QString error;
    ASSERT_TRUE(MergeDocuments(request, error)) << error.toStdString();
    EXPECT_EQ(PdfinfoPages(out), 3);
    EXPECT_EQ(FilesIn(m_dir.path()), folder);
    WriteFile(out, "old");
  }
}

TEST_F(DocToolsRun, AReplacedFileKeepsItsModeAndAFailedFlushFailsTheCommit) {
  const QString target = WriteFile(path("private.txt"), "old");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  auto modeOf = [](const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  auto contentOf = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  // Only its owner reads the copy while it is written, named or not.
  const auto temporaryMode = [&](bool named) {
    if (named) {
      const QStringList names = FilesIn(m_dir.path());
      return names.size() == 2 ? modeOf(path(names[0] == "private.txt" ? names[1] : names[0])) : -1;
    }
    const QString deleted = QFileInfo(m_dir.path()).canonicalFilePath() + "/";
    for (int fd = 0; fd < 1024; ++fd) {
      const QString open = QStringLiteral("/proc/self/fd/%1").arg(fd);
      char link[4096];
      const ssize_t n = ::readlink(QFile::encodeName(open).constData(), link, sizeof link);
      const QString file = n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
      if (file.startsWith(deleted) && file.endsWith(" (deleted)")) return modeOf(open);
    }
    return -1;
  };
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    OutputFile::SetNamedTemporaryForTesting(named);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write(QByteArray("new")));
    EXPECT_EQ(temporaryMode(named), 0600);
    ASSERT_TRUE(file.Commit()) << file.ErrorText().toStdString();
    EXPECT_EQ(modeOf(target), 0640);
    EXPECT_EQ(contentOf(target), "new");
  }
  OutputFile::SetNamedTemporaryForTesting(false);

  // A new file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  OutputFile fresh;
  ASSERT_TRUE(fresh.Open(path("fresh.txt")));
  ASSERT_TRUE(fresh.Commit());
  EXPECT_EQ(modeOf(path("fresh.txt")), int(0666 & ~mask));

  // The file's flush fails: nothing replaced. The folder's fails: the file
  // is in place, but the commit is not reported as done.
  for (bool folder : {false, true}) {
    OutputFile::SetSyncFaultForTesting(
        [folder](const QString&, bool isFolder) { return isFolder == folder ? EIO : 0; });
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write(QByteArray(folder ? "third" : "second")));
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.ErrorText().isEmpty());
    EXPECT_EQ(contentOf(target), folder ? "third" : "new");
    EXPECT_EQ(FilesIn(m_dir.path()), (QStringList{"fresh.txt", "private.txt"}));
  }
}

// On a file system that keeps no permission bits (FAT through FUSE, where
// chmod fails), a merge still replaces the file there, whole.
TEST_F(DocToolsRun, MergeReplacesAFileOnAFileSystemWithoutPermissions) {
  const testsupport::FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << "no FAT volume through FUSE here: " << fat.whyNot();
  const QString source = WriteFile(path("source.pdf"), LabelledDocument({"A", "B"}));
  const QString other = WriteFile(path("other.pdf"), LabelledDocument({"C"}));
  const QString out = WriteFile(QString::fromStdString(fat.file("merged.pdf")), "old");
  ASSERT_NE(::chmod(QFile::encodeName(out).constData(), 0600), 0)
      << "this FAT volume keeps modes after all";
  OpenPdf pdf(ReadBytes(source));
  QString error;
  ASSERT_TRUE(MergeDocuments({pdf.doc(), 2, source, {other}, MergePosition::After, 0, out}, error))
      << error.toStdString();
  EXPECT_EQ(PdfinfoPages(out), 3);
  EXPECT_TRUE(QpdfCheckPasses(out));
  EXPECT_EQ(PageText(out), PageText(source) + PageText(other));
  EXPECT_EQ(FilesIn(QString::fromStdString(fat.path())), QStringList{"merged.pdf"});
}

TEST_F(DocToolsRun, WritesATargetWithALongestHangulName) {
  QString name;
  while (name.toUtf8().size() + 3 <= 246) name += QStringLiteral("가");
  name += QStringLiteral(".pdf");
  ASSERT_EQ(name.toUtf8().size(), 250);
  const QString target = path(name);
  OutputFile file;
  ASSERT_TRUE(file.Open(target)) << file.ErrorText().toStdString();
  ASSERT_TRUE(file.Write(QByteArray("bytes")));
  ASSERT_TRUE(file.Commit()) << file.ErrorText().toStdString();
  EXPECT_EQ(FilesIn(m_dir.path()), QStringList{name});
}

// --- password -----------------------------------------------------------

struct PasswordCase {
  const char* folder;
  const char* password;
  const char* changed;
};

class PasswordTool : public DocToolsRun, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTool, SetChangeAndRemoveAsQpdfSeesThem) {
  const PasswordCase& c = GetParam();
  const QString folder = path(QString::fromUtf8(c.folder));
  const QByteArray password(c.password);
  const QByteArray changed(c.changed);
  const QString pw = QString::fromUtf8(password);
  const QString source = WriteFile(folder + "/원본.pdf", LabelledDocument({"Alpha", "Beta"}));
  const QString sourceText = PageText(source);
  ASSERT_FALSE(sourceText.isEmpty());

  QString error;
  const QString set = folder + "/원본_protected.pdf";
  ASSERT_TRUE(EncryptWithQpdf(Opened(source), nullptr, set, password, error))
      << error.toStdString();
  const ToolRun shown = RunTool("qpdf", {"--show-encryption", "--password=" + pw, set});
  EXPECT_TRUE(shown.out.contains("R = 6")) << shown.out.toStdString();
  EXPECT_TRUE(shown.out.contains("AESv3")) << shown.out.toStdString();
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", set}).exitCode, 0);
  EXPECT_EQ(PageText(set, 0, pw), sourceText);

  const QString change = folder + "/원본_changed.pdf";
  ASSERT_TRUE(EncryptWithQpdf(Opened(set), &password, change, changed, error))
      << error.toStdString();
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", change}).exitCode, 0);
  EXPECT_FALSE(QpdfCheckPasses(change, pw));
  EXPECT_TRUE(QpdfCheckPasses(change, QString::fromUtf8(changed)));
  EXPECT_EQ(PageText(change, 0, QString::fromUtf8(changed)), sourceText);

  const QString removed = folder + "/원본_unlocked.pdf";
  ASSERT_TRUE(RemovePassword(Opened(change), changed, removed, error)) << error.toStdString();
  EXPECT_EQ(RunTool("qpdf", {"--requires-password", removed}).exitCode, 2);
  EXPECT_TRUE(QpdfCheckPasses(removed));
  EXPECT_EQ(PageText(removed), sourceText);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordTool,
                         testing::Values(PasswordCase{"ascii", "secret", "other"},
                                         PasswordCase{"비밀 폴더 é", "pässwörd 암호", "新しい"}),
                         [](const testing::TestParamInfo<PasswordCase>& param) {
                           return param.index == 0 ? std::string("Ascii") : std::string("NonAscii");
                         });

// The password tool works from the bytes the view opened: another program
// writing over the file or cutting it afterwards changes nothing in the
// protected or the unlocked copy.
TEST_F(DocToolsRun, PasswordCopiesHoldTheOpenedDocument) {
  const QString doc = path("doc.pdf");
  const QString locked = path("locked.pdf");
  const QByteArray password("pw");
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"written over", [&] { WriteFile(doc, LabelledDocument({"Replaced"})); }},
      {"truncated", [&] { ASSERT_EQ(::truncate(QFile::encodeName(doc).constData(), 0), 0); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    QString error;
    WriteFile(doc, LabelledDocument({"Opened1", "Opened2"}));
    ASSERT_TRUE(EncryptWithQpdf(Opened(doc), nullptr, locked, password, error));
    platform::MappedFile view;
    platform::MappedFile lockedView;
    ASSERT_TRUE(view.Open(doc, std::uint64_t{1} << 31, error));
    ASSERT_TRUE(lockedView.Open(locked, std::uint64_t{1} << 31, error));
    c.change();
    ASSERT_EQ(::truncate(QFile::encodeName(locked).constData(), 0), 0);
    const QString set = path("set.pdf");
    const QString removed = path("removed.pdf");
    ASSERT_TRUE(EncryptWithQpdf(OpenedBytesOf(&view, doc), nullptr, set, "new", error))
        << error.toStdString();
    ASSERT_TRUE(RemovePassword(OpenedBytesOf(&lockedView, locked), password, removed, error))
        << error.toStdString();
    EXPECT_EQ(PageText(set, 0, "new"), "Opened1Opened2");
    EXPECT_EQ(PageText(removed), "Opened1Opened2");
  }
}

// A writer that the system lets through while a tool reads the opened
// bytes (its wait ran out: here the test gives the lease up for it) may
// have put some of its bytes among them: every tool that reads them refuses
// as the time-stamp does, naming the document, and leaves no file. The
// writer comes at the tool's first progress, after it began to read, or
// before it starts: for the password tools, which report none, and for page
// images, whose pages written whole before the writer came rightly stand.
TEST_F(DocToolsRun, AWriterTheSystemLetThroughRefusesEveryTool) {
  const QString doc = path("doc.pdf");
  const QString locked = path("locked.pdf");
  std::vector<std::string> labels;
  for (int page = 1; page <= 60; ++page) labels.push_back("Opened" + std::to_string(page));
  const std::string opened = LabelledDocument(labels);
  ASSERT_GT(opened.size(), 3u * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  const QString out = path("out");
  const QString other = WriteFile(path("other.pdf"), LabelledDocument({"Other"}));
  // Each tool on the opened bytes of the file, with progress (null where
  // the tool reports none); false with error when it refused.
  using Tool = std::function<bool(const OpenedBytes&, ToolProgress*, QString& error)>;
  const struct {
    const char* name;
    bool locked;  // reads the password-protected copy
    bool reportsProgress;
    Tool run;
  } tools[] = {
      {"merge", false, true,
       [&](const OpenedBytes& bytes, ToolProgress* progress, QString& error) {
         const OpenPdf pdf(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
         MergeRequest request;
         request.doc = pdf.doc();
         request.pageCount = pdf.pageCount();
         request.docPath = bytes.path;
         request.inputs = {other};
         request.outputPath = out + "/merged.pdf";
         request.docData = bytes.data;
         request.docSize = bytes.size;
         request.docFile = bytes.mapped;
         MergeJob job;
         return PrepareMerge(request, job, error) && RunMerge(job, error, nullptr, progress);
       }},
      {"split", false, true,
       [&](const OpenedBytes& bytes, ToolProgress* progress, QString& error) {
         const OpenPdf pdf(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
         SplitJob job;
         PrepareSplit(pdf.doc(), bytes, pdf.pageCount(), true, {}, out, "doc", job);
         const SplitOutcome outcome = RunSplit(job, progress);
         error = outcome.refusal;
         return error.isEmpty() && outcome.failures.isEmpty();
       }},
      {"split part", false, false,
       [&](const OpenedBytes& bytes, ToolProgress*, QString& error) {
         const OpenPdf pdf(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
         return WriteSplitPart(pdf.doc(), bytes, pdf.pageCount(), 2, 3, out + "/part.pdf", error);
       }},
      {"page images", false, false,
       [&](const OpenedBytes& bytes, ToolProgress* progress, QString& error) {
         const OpenPdf pdf(std::string(reinterpret_cast<const char*>(bytes.data), bytes.size));
         const ImageOutcome outcome =
             SavePageImages({pdf.doc(), nullptr, nullptr, bytes.mapped, bytes.path}, {0, 1, 2}, out,
                            "PNG", 36, false, {}, progress);
         error = outcome.refusal;
         return error.isEmpty() && outcome.failures.isEmpty();
       }},
      {"set password", false, false,
       [&](const OpenedBytes& bytes, ToolProgress*, QString& error) {
         return EncryptWithQpdf(bytes, nullptr, out + "/set.pdf", "new", error);
       }},
      {"remove password", true, false,
       [&](const OpenedBytes& bytes, ToolProgress*, QString& error) {
         return RemovePassword(bytes, "pw", out + "/removed.pdf", error);
       }},
  };
  for (const bool systemGaveUp : {false, true}) {
    for (const auto& tool : tools) {
      SCOPED_TRACE(std::string(tool.name) +
                   (systemGaveUp ? ", the system gave up" : ", the writer held back"));
      QString error;
      WriteFile(doc, opened);
      ASSERT_TRUE(EncryptWithQpdf(Opened(doc), nullptr, locked, "pw", error));
      const QString read = tool.locked ? locked : doc;
      QDir(out).removeRecursively();
      QDir().mkpath(out);
      platform::MappedFile view;
      ASSERT_TRUE(view.Open(read, std::uint64_t{1} << 31, error));
      if (systemGaveUp)
        platform::MappedFile::SetLeaseBreakHookForTesting(
            [](int lease) { ::fcntl(lease, F_SETLEASE, F_UNLCK); });
      const auto change = [&] { WriteFile(read, LabelledDocument({"Replaced"})); };
      bool changed = false;
      ToolProgress progress([&](int) {
        if (!std::exchange(changed, true)) change();
      });
      if (!tool.reportsProgress) {
        change();
        changed = true;
      }
      const bool written =
          tool.run(OpenedBytesOf(&view, read), tool.reportsProgress ? &progress : nullptr, error);
      platform::MappedFile::SetLeaseBreakHookForTesting({});
      EXPECT_TRUE(changed);
      if (!systemGaveUp) {
        EXPECT_TRUE(written) << error.toStdString();
        EXPECT_FALSE(FilesIn(out).isEmpty());
        continue;
      }
      EXPECT_FALSE(written);
      EXPECT_EQ(error, ChangedWhileReadText(read));
      EXPECT_EQ(FilesIn(out), QStringList());
    }
  }
}

TEST_F(DocToolsRun, PasswordToolRefusals) {
  const QString source = WriteFile(path("doc.pdf"), LabelledDocument({"Alpha"}));
  QString error;
  const QByteArray password("right");
  const QString locked = path("locked.pdf");
  ASSERT_TRUE(EncryptWithQpdf(Opened(source), nullptr, locked, password, error));

  // A wrong current password: qpdf's own message.
  const QByteArray wrong("wrong");
  EXPECT_FALSE(EncryptWithQpdf(Opened(locked), &wrong, path("x.pdf"), "new", error));
  EXPECT_TRUE(error.contains("invalid password")) << error.toStdString();
  EXPECT_FALSE(RemovePassword(Opened(locked), wrong, path("y.pdf"), error));
  EXPECT_EQ(error, "PDF를 열지 못했습니다. 암호를 확인하세요.");
  // An output that cannot be created: the removal's own failure text.
  EXPECT_FALSE(RemovePassword(Opened(locked), password, path("missing/y.pdf"), error));
  EXPECT_TRUE(error.startsWith("저장 실패: ")) << error.toStdString();

  // An empty new password would write a copy without one.
  EXPECT_FALSE(EncryptWithQpdf(Opened(source), nullptr, path("z.pdf"), "", error));
  EXPECT_FALSE(error.isEmpty());

  // The input itself as the output.
  EXPECT_FALSE(EncryptWithQpdf(Opened(source), nullptr, source, "new", error));
  EXPECT_FALSE(RemovePassword(Opened(locked), password, locked, error));
  EXPECT_EQ(FilesIn(m_dir.path()), (QStringList{"doc.pdf", "locked.pdf"}));
  EXPECT_EQ(PageText(source), "Alpha");
}

// Without its qpdf module (missing, not a library, a library without the
// entry) no password is set or removed: the loader's reason is told and
// nothing is written.
TEST_F(DocToolsRun, PasswordToolWithoutItsModule) {
  const QString source = WriteFile(path("doc.pdf"), LabelledDocument({"Alpha"}));
  const QString out = path("out");
  QDir().mkpath(out);
  const QStringList modules = {path("missing/libovidex_qpdfwriter.so"),
                               WriteFile(path("junk/libovidex_qpdfwriter.so"), "not a library"),
                               QStringLiteral(OVIDEX_BINARY_DIR "/bin/libpdfium.so")};
  for (const QString& module : modules) {
    SetQpdfWriterPathForTesting(module);
    QString error;
    EXPECT_FALSE(EncryptWithQpdf(Opened(source), nullptr, out + "/set.pdf", "secret", error))
        << module.toStdString();
    EXPECT_TRUE(error.contains(QFileInfo(module).fileName())) << error.toStdString();
    EXPECT_FALSE(RemovePassword(Opened(source), "", out + "/removed.pdf", error))
        << module.toStdString();
    EXPECT_TRUE(error.contains(QFileInfo(module).fileName())) << error.toStdString();
    EXPECT_EQ(FilesIn(out), QStringList{}) << module.toStdString();
  }
}

// --- images -------------------------------------------------------------

// Mean absolute difference of two same-sized images over all channels.
double MeanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  VisitPixelPairs(a, b, [&](const uchar* p, const uchar* q) {
    for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
  });
  return sum / (static_cast<double>(a.width()) * a.height() * 3);
}

TEST_F(DocToolsRun, ImagesHaveThePageSizeAndPdftoppmsPixels) {
  // A4 with a filled box and text, so a misplaced or mis-scaled render shows.
  const std::string a4 = testsupport::MiniPdf::pages(
      {"0.2 0.4 0.8 rg 100 500 300 200 re f BT /F1 36 Tf 80 300 Td (Ovidex) Tj ET"}, 595, 842);
  const QString source = WriteFile(path("a4.pdf"), a4);
  OpenPdf pdf(a4);
  struct Case {
    int dpi, width, height;
  };
  for (const Case c : {Case{72, 595, 842}, Case{150, 1239, 1754}, Case{300, 2479, 3508}}) {
    const QString folder = path(QString::number(c.dpi));
    QDir().mkpath(folder);
    const ImageOutcome outcome = SavePageImages({pdf.doc()}, {0}, folder, "PNG", c.dpi, true);
    ASSERT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(' ').toStdString();
    const QImage ours(folder + "/page.png");
    ASSERT_EQ(ours.size(), QSize(c.width, c.height));
    EXPECT_FALSE(ours.hasAlphaChannel());
    ASSERT_EQ(
        RunTool("pdftoppm", {"-png", "-singlefile", "-scale-to-x", QString::number(c.width),
                             "-scale-to-y", QString::number(c.height), source, folder + "/ppm"})
            .exitCode,
        0);
    const QImage theirs(folder + "/ppm.png");
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LT(MeanDifference(ours, theirs), 4.0) << c.dpi << " dpi";
  }
}

TEST_F(DocToolsRun, ImageNamesRepeatsAndFailures) {
  OpenPdf pdf(LabelledDocument({"1", "2", "3", "4", "5"}));
  const QString out = path("img");
  QDir().mkpath(out);
  const ImageOutcome ranged =
      SavePageImages({pdf.doc()}, PageIndices({{2, 3}, {3, 3}}, 5), out, "PNG", 72, false);
  EXPECT_EQ(ranged.requested, 3);
  EXPECT_TRUE(ranged.failures.isEmpty());
  EXPECT_EQ(FilesIn(out), (QStringList{"page_p002.png", "page_p003.png"}));

  const QString jpegs = path("jpeg");
  QDir().mkpath(jpegs);
  EXPECT_TRUE(SavePageImages({pdf.doc()}, {0}, jpegs, "JPEG", 72, false).failures.isEmpty());
  EXPECT_EQ(FilesIn(jpegs), QStringList{"page_p001.jpeg"});
  EXPECT_EQ(QImage(jpegs + "/page_p001.jpeg").size(), QSize(200, 200));

  // A 16000 pt page at 300 dpi would need 66666 pixels a row, more than
  // PNG and JPEG take.
  OpenPdf huge(testsupport::MiniPdf::pages({LabelPage("big")}, 16000, 1000));
  const QString none = path("none");
  QDir().mkpath(none);
  const ImageOutcome tooLarge = SavePageImages({huge.doc()}, {0}, none, "PNG", 300, true);
  ASSERT_EQ(tooLarge.failures.size(), 1);
  EXPECT_TRUE(tooLarge.failures[0].contains("너무 커서"));
  EXPECT_TRUE(FilesIn(none).isEmpty());
  // The same page renders at 72 dpi.
  EXPECT_TRUE(SavePageImages({huge.doc()}, {0}, none, "PNG", 72, true).failures.isEmpty());
}

// Pixels inside rect whose colour leans to one channel (0 red, 1 green, 2
// blue) by more than 60 over the other two: the ink of a coloured mark.
int InkPixels(const QImage& image, const QRect& rect, int channel) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
      if (c[channel] - c[(channel + 1) % 3] > 60 && c[channel] - c[(channel + 2) % 3] > 60) ++count;
    }
  }
  return count;
}

TEST_F(DocToolsRun, ImagesShowTheFilledFormAsPdftoppmDoes) {
  const QString form = Fixture("form.pdf");
  OpenPdf pdf(ReadBytes(form));
  ASSERT_NE(pdf.form(), nullptr);
  // The text field (blue value) and the check box (green when checked), in
  // pixels at 150 dpi from the top left of the 300 x 200 pt page.
  const auto px = [](double pt) { return static_cast<int>(pt * 150 / 72.0); };
  const QRect field(QPoint(px(20), px(200 - 150)), QPoint(px(280), px(200 - 110)));
  const QRect box(QPoint(px(20), px(200 - 70)), QPoint(px(50), px(200 - 40)));
  // At the size ours has (pdftoppm rounds 416.7 rows up, we truncate).
  ASSERT_EQ(RunTool("pdftoppm", {"-png", "-scale-to-x", "625", "-scale-to-y", "416", "-singlefile",
                                 form, path("ppm")})
                .exitCode,
            0);
  const QImage theirs(path("ppm.png"));
  const int fieldInk = InkPixels(theirs, field, 2);
  const int boxInk = InkPixels(theirs, box, 1);
  ASSERT_GT(fieldInk, 100);
  ASSERT_GT(boxInk, 1000);

  for (const QString format : {"PNG", "JPEG"}) {
    const QString folder = path(format);
    QDir().mkpath(folder);
    const ImageOutcome outcome =
        SavePageImages({pdf.doc(), pdf.form()}, {0}, folder, format, 150, true);
    ASSERT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(' ').toStdString();
    const QImage ours(folder + "/page." + format.toLower());
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_GT(InkPixels(ours, field, 2), fieldInk / 2) << format.toStdString();
    EXPECT_GT(InkPixels(ours, box, 1), boxInk * 9 / 10) << format.toStdString();
    EXPECT_LT(MeanDifference(ours, theirs), 4.0) << format.toStdString();
  }
  // Without the form-fill environment (a form too large for the engine's,
  // or not counted yet) the widgets still show the looks they carry, drawn
  // from the page copier's copy as the page view shows them then.
  const QString bare = path("bare");
  QDir().mkpath(bare);
  auto mapped = std::make_shared<platform::MappedFile>();
  QString mapError;
  ASSERT_TRUE(mapped->Open(form, 1 << 30, mapError));
  CDecidedPages copies(mapped, {}, FPDF_GetPageCount(pdf.doc()));
  ASSERT_TRUE(SavePageImages({pdf.doc(), nullptr, &copies}, {0}, bare, "PNG", 150, true)
                  .failures.isEmpty());
  const QImage flat(bare + "/page.png");
  EXPECT_GT(InkPixels(flat, field, 2), fieldInk / 2);
  EXPECT_GT(InkPixels(flat, box, 1), boxInk * 9 / 10);
  EXPECT_LT(MeanDifference(flat, theirs), 4.0);
}

// Reads a PNG row by row, never all of it in memory: its size, and visit
// sees each row's RGB bytes. False when it is not an 8-bit RGB PNG.
bool ReadPngRows(const QString& path, QSize& size,
                 const std::function<void(int row, const unsigned char* rgb)>& visit) {
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> row;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    size = QSize(static_cast<int>(png_get_image_width(png, info)),
                 static_cast<int>(png_get_image_height(png, info)));
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      row.resize(png_get_rowbytes(png, info));
      for (int y = 0; y < size.height(); ++y) {
        png_read_row(png, row.data(), nullptr);
        visit(y, row.data());
      }
      png_read_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

TEST_F(DocToolsRun, WritesAnA0PageAt300Dpi) {
  OpenPdf pdf(ReadBytes(Fixture("a0.pdf")));
  const ImageOutcome outcome = SavePageImages({pdf.doc()}, {0}, m_dir.path(), "PNG", 300, true);
  ASSERT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(' ').toStdString();
  // Rows from the top at 300 dpi: the red box (points 3070-3270 up, 100-300
  // across) spans rows 416-1250, the black bar (0-100 up) rows 13625 on.
  struct Probe {
    int row, column;
    QRgb colour;
  };
  const Probe probes[] = {{800, 800, qRgb(255, 0, 0)},       {800, 5000, qRgb(255, 255, 255)},
                          {7000, 9000, qRgb(255, 255, 255)}, {13700, 100, qRgb(0, 0, 0)},
                          {14040, 9932, qRgb(0, 0, 0)},      {0, 0, qRgb(255, 255, 255)}};
  std::vector<QRgb> seen(std::size(probes));
  QSize size;
  ASSERT_TRUE(ReadPngRows(path("page.png"), size, [&](int row, const unsigned char* rgb) {
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      if (probes[i].row != row) continue;
      const unsigned char* p = rgb + 3 * probes[i].column;
      seen[i] = qRgb(p[0], p[1], p[2]);
    }
  }));
  EXPECT_EQ(size, QSize(9933, 14041));
  for (std::size_t i = 0; i < std::size(probes); ++i)
    EXPECT_EQ(seen[i], probes[i].colour) << "row " << probes[i].row;
}

// Encoding on the rendering thread or alongside it, two pages at once,
// gives the same files: the bands reach each encoder whole and in order.
TEST_F(DocToolsRun, EncoderThreadsChangeNoByte) {
  OpenPdf pdf(testsupport::MiniPdf::pages(
      {"0.2 0.4 0.8 rg 100 500 300 200 re f BT /F1 36 Tf 80 300 Td (One) Tj ET",
       "0 0.5 0 rg 50 50 400 700 re f BT /F1 36 Tf 80 300 Td (Two) Tj ET"},
      595, 842));
  ASSERT_GT(3508, BandRows(2479));  // A4 at 300 dpi takes several bands
  for (const QString format : {"PNG", "JPEG"}) {
    std::vector<QByteArray> files;
    for (int threads : {0, 2}) {
      const QString folder = path(format + QString::number(threads));
      QDir().mkpath(folder);
      ASSERT_TRUE(SavePageImages({pdf.doc()}, {0, 1}, folder, format, 300, false, {6, threads})
                      .failures.isEmpty());
      for (const QString& name : FilesIn(folder)) {
        QFile file(folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files.push_back(file.readAll());
      }
    }
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], files[2]);
    EXPECT_EQ(files[1], files[3]);
    EXPECT_NE(files[0], files[1]);
  }
}

// An image whose file cannot be written, at its first bytes or in the
// middle, is reported and leaves nothing behind, whichever thread encodes.
TEST_F(DocToolsRun, ImageWriteFailuresLeaveNothingAndSaySo) {
  OpenPdf pdf(testsupport::MiniPdf::pages(
      {"0.2 0.4 0.8 rg 100 500 300 200 re f BT /F1 36 Tf 80 300 Td (One) Tj ET"}, 595, 842));
  OutputFile::SetWriteFaultForTesting([](const QString& target, long long written) {
    return written > 0 || target.endsWith(".jpeg");
  });
  for (const QString format : {"PNG", "JPEG"}) {
    for (int threads : {0, 2}) {
      const QString folder = path(format + QString::number(threads));
      QDir().mkpath(folder);
      const ImageOutcome outcome =
          SavePageImages({pdf.doc()}, {0, 0, 0}, folder, format, 300, false, {6, threads});
      ASSERT_EQ(outcome.failures.size(), 3) << format.toStdString() << threads;
      for (const QString& failure : outcome.failures)
        EXPECT_TRUE(failure.contains("파일 저장 실패: ")) << failure.toStdString();
      EXPECT_EQ(FilesIn(folder), QStringList{}) << format.toStdString() << threads;
    }
  }
}

// --- merge --------------------------------------------------------------

TEST_F(DocToolsRun, MergePlacesTheInputsAsPdftotextReadsThem) {
  const std::string docBytes = LabelledDocument({"Doc1", "Doc2", "Doc3"});
  const QString docPath = WriteFile(path("doc.pdf"), docBytes);
  const QString a = WriteFile(path("a.pdf"), LabelledDocument({"InA1", "InA2"}));
  const QString b = WriteFile(path("b.pdf"), LabelledDocument({"InB1"}));
  OpenPdf doc(docBytes);
  struct Case {
    MergePosition position;
    int afterPage;
    QStringList pages;
  };
  const Case cases[] = {
      {MergePosition::Before, 0, {"InA1", "InA2", "InB1", "Doc1", "Doc2", "Doc3"}},
      {MergePosition::After, 0, {"Doc1", "Doc2", "Doc3", "InA1", "InA2", "InB1"}},
      {MergePosition::AfterPage, 2, {"Doc1", "Doc2", "InA1", "InA2", "InB1", "Doc3"}},
      {MergePosition::AfterPage, 3, {"Doc1", "Doc2", "Doc3", "InA1", "InA2", "InB1"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString out = path(QStringLiteral("merged%1.pdf").arg(n++));
    QString error;
    ASSERT_TRUE(
        MergeDocuments({doc.doc(), 3, docPath, {a, b}, c.position, c.afterPage, out}, error))
        << error.toStdString();
    EXPECT_TRUE(QpdfCheckPasses(out));
    ASSERT_EQ(PdfinfoPages(out), 6);
    QStringList pages;
    for (int page = 1; page <= 6; ++page) pages << PageText(out, page);
    EXPECT_EQ(pages, c.pages);
  }
}

TEST_F(DocToolsRun, MergeNamesInputsThatDoNotOpenAndWritesNothing) {
  const std::string docBytes = LabelledDocument({"Doc1"});
  const QString docPath = WriteFile(path("doc.pdf"), docBytes);
  const QString plain = WriteFile(path("plain.pdf"), LabelledDocument({"P"}));
  const QString locked = path("locked.pdf");
  ASSERT_EQ(RunTool("qpdf", {"--encrypt", "u", "o", "256", "--", plain, locked}).exitCode, 0);
  const QString notPdf = WriteFile(path("note.pdf"), "not a PDF");
  OpenPdf doc(docBytes);
  QString error;
  EXPECT_FALSE(MergeDocuments(
      {doc.doc(), 1, docPath, {plain, locked, notPdf}, MergePosition::After, 0, path("m.pdf")},
      error));
  EXPECT_TRUE(error.contains(locked));
  EXPECT_TRUE(error.contains(notPdf));
  EXPECT_FALSE(error.contains(plain + '\n'));
  EXPECT_FALSE(QFile::exists(path("m.pdf")));

  // The open document or an input as the output.
  EXPECT_FALSE(
      MergeDocuments({doc.doc(), 1, docPath, {plain}, MergePosition::After, 0, docPath}, error));
  EXPECT_FALSE(
      MergeDocuments({doc.doc(), 1, docPath, {plain}, MergePosition::After, 0, plain}, error));
  EXPECT_EQ(PageText(docPath), "Doc1");
  EXPECT_EQ(PageText(plain), "P");
}

TEST_F(DocToolsRun, DocumentsWithoutPagesMergeAsNothing) {
  const QString empty = Fixture("empty.pdf");
  const QString docPath = WriteFile(path("doc.pdf"), LabelledDocument({"Doc1"}));
  const QString a = WriteFile(path("a.pdf"), LabelledDocument({"InA1", "InA2"}));
  OpenPdf doc(ReadBytes(docPath));
  OpenPdf none(ReadBytes(empty));
  ASSERT_NE(none.doc(), nullptr);
  ASSERT_EQ(none.pageCount(), 0);
  struct Case {
    FPDF_DOCUMENT doc;
    int pageCount;
    QString docPath;
    QStringList inputs;
    MergePosition position;
    QStringList pages;
  };
  const Case cases[] = {
      {doc.doc(), 1, docPath, {empty, a, empty}, MergePosition::Before, {"InA1", "InA2", "Doc1"}},
      {none.doc(), 0, empty, {a}, MergePosition::After, {"InA1", "InA2"}},
      {none.doc(), 0, empty, {empty, a}, MergePosition::Before, {"InA1", "InA2"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString out = path(QStringLiteral("merged%1.pdf").arg(n++));
    QString error;
    ASSERT_TRUE(
        MergeDocuments({c.doc, c.pageCount, c.docPath, c.inputs, c.position, 0, out}, error))
        << error.toStdString();
    EXPECT_TRUE(QpdfCheckPasses(out));
    ASSERT_EQ(PdfinfoPages(out), c.pages.size());
    QStringList pages;
    for (int page = 1; page <= c.pages.size(); ++page) pages << PageText(out, page);
    EXPECT_EQ(pages, c.pages);
  }
}

// --- split --------------------------------------------------------------

TEST_F(DocToolsRun, SplitWritesCheckedPartsByPageAndRange) {
  OpenPdf three(LabelledDocument({"S1", "S2", "S3"}));
  const QString each = path("each");
  QDir().mkpath(each);
  const SplitOutcome byPage = SplitDocument(three.doc(), {}, 3, true, {}, each, "report");
  EXPECT_EQ(byPage.parts, 3);
  EXPECT_TRUE(byPage.failures.isEmpty());
  ASSERT_EQ(FilesIn(each), (QStringList{"report_p001.pdf", "report_p002.pdf", "report_p003.pdf"}));
  for (int page = 1; page <= 3; ++page) {
    const QString part = each + QStringLiteral("/report_p00%1.pdf").arg(page);
    EXPECT_TRUE(QpdfCheckPasses(part));
    EXPECT_EQ(PdfinfoPages(part), 1);
    EXPECT_EQ(PageText(part), QStringLiteral("S%1").arg(page));
  }

  std::vector<std::string> labels;
  for (int i = 1; i <= 10; ++i) labels.push_back("T" + std::to_string(i));
  OpenPdf ten(LabelledDocument(labels));
  const QString ranged = path("ranged");
  QDir().mkpath(ranged);
  std::vector<PageRange> ranges;
  QString error;
  ASSERT_TRUE(ParsePageRanges("1-2, 3-", 10, ranges, error));
  EXPECT_EQ(SplitDocument(ten.doc(), {}, 10, false, ranges, ranged, "report").parts, 2);
  ASSERT_EQ(FilesIn(ranged), (QStringList{"report_p1-2.pdf", "report_p3-10.pdf"}));
  EXPECT_EQ(PdfinfoPages(ranged + "/report_p1-2.pdf"), 2);
  EXPECT_EQ(PdfinfoPages(ranged + "/report_p3-10.pdf"), 8);
  EXPECT_TRUE(QpdfCheckPasses(ranged + "/report_p3-10.pdf"));
  EXPECT_EQ(PageText(ranged + "/report_p3-10.pdf", 1), "T3");
  EXPECT_EQ(PageText(ranged + "/report_p3-10.pdf", 8), "T10");

  const QString twice = path("twice");
  QDir().mkpath(twice);
  ASSERT_TRUE(ParsePageRanges("2, 2", 10, ranges, error));
  EXPECT_EQ(SplitDocument(ten.doc(), {}, 10, false, ranges, twice, "report").parts, 2);
  EXPECT_EQ(FilesIn(twice), QStringList{"report_p2-2.pdf"});
  EXPECT_EQ(PageText(twice + "/report_p2-2.pdf"), "T2");
}

// Each part reaches the disk before it takes its name, and the folder is
// flushed once for the whole split. The first part's flush is held until
// the last part is written, so that the others are flushed together (one
// flush of the file system) where the file system allows it. A part whose
// flush fails is left out and the others stand whole; a failed flush of
// the batch leaves each part to its own flush, which tells which one
// failed; a folder that cannot be flushed fails the parts renamed into it,
// which stand whole all the same.
TEST_F(DocToolsRun, SplitFlushesEachPartBeforeItsNameAndTheFolderOnce) {
  OpenPdf five(LabelledDocument({"F1", "F2", "F3", "F4", "F5"}));
  const QStringList all{"flushed_p001.pdf", "flushed_p002.pdf", "flushed_p003.pdf",
                        "flushed_p004.pdf", "flushed_p005.pdf"};
  struct Case {
    const char* name;
    int thirdFails;  // how many flushes of the third part's file fail
    bool folderFails;
    QStringList failed;  // the parts reported failed
    QStringList standing;
  };
  const Case cases[] = {
      {"third part's file",
       1000,
       false,
       {"flushed_p003.pdf"},
       {"flushed_p001.pdf", "flushed_p002.pdf", "flushed_p004.pdf", "flushed_p005.pdf"}},
      {"batch flush once", 1, false, {}, all},
      {"folder", 0, true, all, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> lastWritten{false};
    OutputFile::SetWriteFaultForTesting([&lastWritten](const QString& target, long long) {
      if (target.endsWith("_p005.pdf")) lastWritten = true;
      return false;
    });
    std::atomic<int> folderFlushes{0};
    std::atomic<int> thirdFlushes{0};
    OutputFile::SetSyncFaultForTesting([&](const QString& target, bool folder) {
      if (folder) {
        ++folderFlushes;
        return c.folderFails ? EIO : 0;
      }
      if (target.endsWith("_p001.pdf")) {
        // Held until the last part's bytes came, then long enough for its
        // file to be queued.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!lastWritten && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      if (target.endsWith("_p003.pdf") && thirdFlushes++ < c.thirdFails) return EIO;
      return 0;
    });
    const QString parts = path(QStringLiteral("parts-%1").arg(&c - cases));
    QDir().mkpath(parts);
    const SplitOutcome outcome = SplitDocument(five.doc(), {}, 5, true, {}, parts, "flushed");
    EXPECT_EQ(outcome.parts, 5);
    QStringList failed;
    for (const QString& failure : outcome.failures) {
      EXPECT_TRUE(failure.startsWith(parts + "/flushed_p00")) << failure.toStdString();
      EXPECT_TRUE(failure.contains(": 파일 저장 실패: ")) << failure.toStdString();
      failed << failure.mid(parts.size() + 1, all[0].size());
    }
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(folderFlushes.load(), 1);
    EXPECT_EQ(FilesIn(parts), c.standing);
    for (const QString& name : c.standing) {
      EXPECT_TRUE(QpdfCheckPasses(parts + "/" + name));
      EXPECT_EQ(PageText(parts + "/" + name), "F" + name.mid(11, 1));
    }
  }
}

TEST_F(DocToolsRun, SplitOfAnEmptyDocumentWritesNothing) {
  testsupport::MiniPdf empty;
  const int catalog = empty.add("<< /Type /Catalog /Pages 2 0 R >>");
  empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
  OpenPdf pdf(empty.build(catalog));
  ASSERT_NE(pdf.doc(), nullptr);
  ASSERT_EQ(pdf.pageCount(), 0);
  const SplitOutcome outcome = SplitDocument(pdf.doc(), {}, 0, true, {}, m_dir.path(), "empty");
  EXPECT_EQ(outcome.parts, 0);
  EXPECT_TRUE(FilesIn(m_dir.path()).isEmpty());
}

// --- forms in merge and split ------------------------------------------

// What qpdf reads of a file's form: the fields' full names, whether it
// needs appearances; empty names when qpdf finds no form.
struct FormAsQpdfSeesIt {
  QStringList names;
  bool needAppearances = false;
};

FormAsQpdfSeesIt QpdfForm(const QString& pdf) {
  const ToolRun run = RunTool("qpdf", {"--json", "--json-key=acroform", pdf});
  const QJsonObject form =
      QJsonDocument::fromJson(run.out.toUtf8()).object().value("acroform").toObject();
  FormAsQpdfSeesIt seen;
  seen.needAppearances = form.value("needappearances").toBool();
  for (const QJsonValue field : form.value("fields").toArray())
    seen.names << field.toObject().value("fullname").toString();
  return seen;
}

// Green pixels where the check box of needs-appearances-form.pdf stands on
// page (1-based) of pdf, as pdftoppm draws it at 72 dpi.
int TickInk(const QString& pdf, int page, const QString& scratch) {
  const QString stem = scratch + QStringLiteral("/tick%1").arg(page);
  if (RunTool("pdftoppm", {"-png", "-r", "72", "-f", QString::number(page), "-l",
                           QString::number(page), "-singlefile", pdf, stem})
          .exitCode != 0)
    return -1;
  return InkPixels(QImage(stem + ".png"), QRect(QPoint(20, 130), QPoint(50, 160)), 1);
}

// The form of the open document (drawn through NeedAppearances) and of a
// second file (with appearance streams, and a field name the first has too)
// survives every merge position and the split: every widget a field, names
// kept distinct, NeedAppearances only where every form had it (the split),
// and the ticked box drawn as qpdf's own page copy draws it.
TEST_F(DocToolsRun, MergeAndSplitKeepTheForm) {
  const QString formPath = Fixture("needs-appearances-form.pdf");  // 2 pages, 4 fields
  const QString drawn = Fixture("form.pdf");  // 1 page: "name" and "agree" again
  const std::string bytes = ReadBytes(formPath);
  OpenPdf doc(bytes);
  ASSERT_EQ(doc.pageCount(), 2);
  const QString oracle = path("oracle.pdf");
  ASSERT_EQ(RunTool("qpdf", {"--empty", "--pages", formPath, "1", "--", oracle}).exitCode, 0);
  const int oracleTick = TickInk(oracle, 1, m_dir.path());
  ASSERT_GT(oracleTick, 50);

  struct Case {
    MergePosition position;
    int afterPage;
    QStringList inputs;
    int pages;
    int fields;
    int tickPage;  // where the open document's first page lands
  };
  const Case cases[] = {
      {MergePosition::After, 0, {drawn}, 3, 6, 1},
      {MergePosition::Before, 0, {drawn}, 3, 6, 2},
      {MergePosition::AfterPage, 1, {drawn, formPath}, 5, 10, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString out = path(QStringLiteral("merged%1.pdf").arg(n++));
    MergeRequest request{doc.doc(), 2, formPath, c.inputs, c.position, c.afterPage, out};
    request.docData = reinterpret_cast<const std::uint8_t*>(bytes.data());
    request.docSize = bytes.size();
    QString error;
    ASSERT_TRUE(MergeDocuments(request, error)) << error.toStdString();
    EXPECT_TRUE(QpdfCheckPasses(out)) << n;
    EXPECT_EQ(PdfinfoPages(out), c.pages);
    const FormAsQpdfSeesIt form = QpdfForm(out);
    EXPECT_EQ(form.names.size(), c.fields) << form.names.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(form.names.begin(), form.names.end()).size(), c.fields)
        << form.names.join(' ').toStdString();
    EXPECT_FALSE(form.needAppearances) << n;
    EXPECT_GE(TickInk(out, c.tickPage, m_dir.path()), oracleTick * 9 / 10) << n;
  }

  const QString parts = path("parts");
  QDir().mkpath(parts);
  const SplitOutcome split = SplitDocument(doc.doc(), Opened(formPath), 2, true, {}, parts, "form");
  ASSERT_TRUE(split.failures.isEmpty()) << split.failures.join(' ').toStdString();
  const QString first = parts + "/form_p001.pdf";
  EXPECT_TRUE(QpdfCheckPasses(first));
  EXPECT_EQ(QpdfForm(first).names, (QStringList{"name", "agree", "choice"}));
  EXPECT_TRUE(QpdfForm(first).needAppearances);
  EXPECT_EQ(QpdfForm(parts + "/form_p002.pdf").names, QStringList{"city"});
  EXPECT_GE(TickInk(first, 1, m_dir.path()), oracleTick * 9 / 10);
  // Our own images draw the tick on the part as on the open document (the
  // engine's check mark is thinner than poppler's).
  const auto ourTick = [&](OpenPdf& pdf, const QString& name) {
    const QString folder = path(name);
    QDir().mkpath(folder);
    if (!SavePageImages({pdf.doc(), pdf.form()}, {0}, folder, "PNG", 72, true).failures.isEmpty())
      return -1;
    return InkPixels(QImage(folder + "/page.png"), QRect(QPoint(20, 130), QPoint(50, 160)), 1);
  };
  OpenPdf part(ReadBytes(first));
  const int before = ourTick(doc, "ours-before");
  EXPECT_GT(before, 20);
  EXPECT_GE(ourTick(part, "ours-after"), before * 9 / 10);
}

// The field names of pdf as qpdf reads them.
QSet<QString> QpdfFieldNames(const QString& pdf) {
  const QStringList names = QpdfForm(pdf).names;
  return QSet<QString>(names.begin(), names.end());
}

// Merges source (bytes, open as doc) after itself into out, as the program
// merges a file into the open document; the error, empty on success.
std::string MergeAfterItself(OpenPdf& doc, const std::string& bytes, const QString& source,
                             const QString& out) {
  MergeRequest request{doc.doc(), doc.pageCount(), source, {source}, MergePosition::After, 0, out};
  request.docData = reinterpret_cast<const std::uint8_t*>(bytes.data());
  request.docSize = bytes.size();
  QString error;
  return MergeDocuments(request, error) ? "" : "failed: " + error.toStdString();
}

// Splits source (open as doc) by ranges ("1-20, 21-") into folder; the
// failures, empty on success.
std::string SplitByRanges(OpenPdf& doc, const QString& source, const QString& ranges,
                          const QString& folder, const QString& stem) {
  QDir().mkpath(folder);
  std::vector<PageRange> parsed;
  QString error;
  if (!ParsePageRanges(ranges, doc.pageCount(), parsed, error)) return error.toStdString();
  return SplitDocument(doc.doc(), Opened(source), doc.pageCount(), false, parsed, folder, stem)
      .failures.join(' ')
      .toStdString();
}

// A form whose widgets on many pages hang under one parent field (names
// "form.s0", "form.s1", ...) keeps that field whole in a merge and in a
// part of several pages: every name as qpdf reads it in the source, the
// second copy of the file named apart as a whole, and the output about the
// size of what it carries. Copying the parent's tree for every page made a
// field of each page ("form+1.s50", ...) and the file tens of times larger;
// at 100,000 fields the copy took gigabytes a page, and the program with it.
TEST_F(DocToolsRun, AFieldWhoseWidgetsSpanPagesStaysOneField) {
  const std::string bytes = testsupport::PagedFormDocument(2000, 50, true, "/Tx");
  const QString source = WriteFile(path("spanning.pdf"), bytes);
  OpenPdf doc(bytes);
  ASSERT_EQ(doc.pageCount(), 40);
  const QSet<QString> names = QpdfFieldNames(source);
  ASSERT_EQ(names.size(), 2000);
  ASSERT_TRUE(names.contains("form.s1999"));

  const QString merged = path("merged.pdf");
  ASSERT_EQ(MergeAfterItself(doc, bytes, source, merged), "");
  EXPECT_TRUE(QpdfCheckPasses(merged));
  // (pdfinfo takes seconds a thousand fields under one parent.)
  EXPECT_EQ(RunTool("qpdf", {"--show-npages", merged}).out.trimmed(), "80");
  QSet<QString> renamed;
  for (const QString& name : names) renamed << QString(name).replace("form.", "form+1.");
  EXPECT_EQ(QpdfFieldNames(merged), names + renamed);
  EXPECT_LT(QFileInfo(merged).size(), 3 * static_cast<qint64>(bytes.size()));

  const QString parts = path("parts");
  ASSERT_EQ(SplitByRanges(doc, source, "1-20, 21-", parts, "spanning"), "");
  // Fifty widgets a page: a part holds the fields of its own pages.
  const auto fieldsOf = [](int first, int last) {
    QSet<QString> expected;
    for (int i = first; i <= last; ++i) expected << QStringLiteral("form.s%1").arg(i);
    return expected;
  };
  const std::pair<QString, QSet<QString>> expectedParts[] = {
      {"/spanning_p1-20.pdf", fieldsOf(0, 999)}, {"/spanning_p21-40.pdf", fieldsOf(1000, 1999)}};
  for (const auto& [part, expected] : expectedParts) {
    SCOPED_TRACE(part.toStdString());
    EXPECT_TRUE(QpdfCheckPasses(parts + part));
    const QStringList partNames = QpdfForm(parts + part).names;
    EXPECT_EQ(partNames.size(), expected.size());
    EXPECT_EQ(QSet<QString>(partNames.begin(), partNames.end()), expected);
    EXPECT_LT(QFileInfo(parts + part).size(), 2 * static_cast<qint64>(bytes.size()));
  }
}

// Three pages: widgets of one parent field ("form.s0", "form.s1") on the
// first and the last, a link and no field on the page between.
std::string FieldAroundALinkPage() {
  testsupport::MiniPdf pdf;
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int catalog = pdf.add("");
  const int pagesNode = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.addStream(testsupport::FormPageContent());
  const std::vector<int> pages{pdf.add(""), pdf.add(""), pdf.add("")};
  const int parent = pdf.add("");
  const auto widget = [&](int n, int page) {
    return ref(pdf.add("<< /T (s" + std::to_string(n) + ") /Parent " + ref(parent) +
                       " /Type /Annot /Subtype /Widget /F 4 /P " + ref(pages[page]) +
                       " /Rect [56 80 256 110] >>"));
  };
  const std::string first = widget(0, 0);
  const std::string last = widget(1, 2);
  const std::string link =
      ref(pdf.add("<< /Type /Annot /Subtype /Link /Rect [56 80 256 110] /Border [0 0 0] /Dest [" +
                  ref(pages[0]) + " /Fit] >>"));
  testsupport::SetFormPages(pdf, pagesNode, pages, {first, link, last}, font, content);
  pdf.set(parent, "<< /FT /Tx /T (form) /Kids [" + first + " " + last + "] >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + " /AcroForm << /Fields [" +
                       ref(parent) + "] /DA (/Helv 0 Tf 0 g) >> >>");
  return pdf.build(catalog);
}

// A page with only a link between two pages of one field leaves the field
// whole: that page once ended the run, and the field's last widget became
// a field of its own ("form+1.s1").
TEST_F(DocToolsRun, AFieldStaysOneAcrossAPageWithoutFields) {
  const std::string bytes = FieldAroundALinkPage();
  const QString source = WriteFile(path("around-link.pdf"), bytes);
  OpenPdf doc(bytes);
  ASSERT_EQ(doc.pageCount(), 3);
  ASSERT_EQ(QpdfFieldNames(source), (QSet<QString>{"form.s0", "form.s1"}));

  const QString merged = path("merged.pdf");
  ASSERT_EQ(MergeAfterItself(doc, bytes, source, merged), "");
  EXPECT_TRUE(QpdfCheckPasses(merged));
  EXPECT_EQ(QpdfFieldNames(merged),
            (QSet<QString>{"form.s0", "form.s1", "form+1.s0", "form+1.s1"}));

  const QString parts = path("parts");
  ASSERT_EQ(SplitByRanges(doc, source, "1-3", parts, "around"), "");
  EXPECT_EQ(QpdfFieldNames(parts + "/around_p1-3.pdf"), (QSet<QString>{"form.s0", "form.s1"}));
}

// Page (1-based) of pdf at 72 dpi as pdftoppm draws it and as our images
// draw it (with the form's fields); null images when either fails.
struct DrawnPage {
  QImage poppler;
  QImage ours;
};

DrawnPage DrawPage(const QString& pdf, int page, const QString& scratch) {
  static int n = 0;
  const QString stem = scratch + QStringLiteral("/drawn%1").arg(n++);
  DrawnPage drawn;
  if (RunTool("pdftoppm", {"-png", "-r", "72", "-f", QString::number(page), "-l",
                           QString::number(page), "-singlefile", pdf, stem})
          .exitCode == 0)
    drawn.poppler = QImage(stem + ".png");
  OpenPdf doc(ReadBytes(pdf));
  QDir().mkpath(stem);
  if (SavePageImages({doc.doc(), doc.form()}, {page - 1}, stem, "PNG", 72, true).failures.isEmpty())
    drawn.ours = QImage(stem + "/page.png");
  return drawn;
}

// Pixels inside rect that are not near white: text, ticks and frames.
int MarkedPixels(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 160) ++count;
    }
  return count;
}

// A text field "span" (/V (Shared value ABC)) whose two widgets stand on the
// first and the last page, each with a look that draws the value, and
// `between` pages between them, each holding a text field of its own
// ("mid1", ... valued "Middle 1", ...) when fieldsBetween, else `links`
// invisible links.
std::string SpanningFieldDocument(int between, bool fieldsBetween, int links) {
  testsupport::MiniPdf pdf;
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int catalog = pdf.add("");
  const int pagesNode = pdf.add("");
  const int font =
      pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int content = pdf.addStream(testsupport::FormPageContent());
  std::vector<int> pages;
  for (int i = 0; i < between + 2; ++i) pages.push_back(pdf.add(""));
  const auto widget = [&](int page, const std::string& value) {
    const int look =
        pdf.addStream("/Tx BMC q BT /Helv 12 Tf 0 g 4 9 Td (" + value + ") Tj ET Q EMC",
                      " /Type /XObject /Subtype /Form /BBox [0 0 300 30]"
                      " /Resources << /Font << /Helv " +
                          ref(font) + " >> >>");
    return "/Type /Annot /Subtype /Widget /F 4 /P " + ref(pages[static_cast<std::size_t>(page)]) +
           " /Rect [56 700 356 730] /AP << /N " + ref(look) + " >>";
  };
  const int span = pdf.add("");
  const std::string value = "Shared value ABC";
  const std::string first =
      ref(pdf.add("<< /Parent " + ref(span) + " " + widget(0, value) + " >>"));
  const std::string last =
      ref(pdf.add("<< /Parent " + ref(span) + " " + widget(between + 1, value) + " >>"));
  std::vector<std::string> annots(pages.size());
  annots.front() = first;
  annots.back() = last;
  std::string fields = ref(span);
  for (int i = 1; i <= between; ++i) {
    std::string& here = annots[static_cast<std::size_t>(i)];
    if (fieldsBetween) {
      const std::string n = std::to_string(i);
      here = ref(pdf.add("<< /FT /Tx /T (mid" + n + ") /V (Middle " + n +
                         ") /DA (/Helv 12 Tf 0 g) " + widget(i, "Middle " + n) + " >>"));
      fields += " " + here;
      continue;
    }
    for (int l = 0; l < links; ++l) {
      const int x = 56 + l % 40 * 12;
      const int y = 100 + l / 40 * 12;
      here +=
          ref(pdf.add("<< /Type /Annot /Subtype /Link /P " +
                      ref(pages[static_cast<std::size_t>(i)]) + " /Border [0 0 0] /Rect [" +
                      std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 10) +
                      " " + std::to_string(y + 10) + "] /Dest [" + ref(pages[0]) + " /Fit] >>")) +
          " ";
    }
  }
  testsupport::SetFormPages(pdf, pagesNode, pages, annots, font, content);
  pdf.set(span, "<< /FT /Tx /T (span) /V (" + value + ") /DA (/Helv 12 Tf 0 g) /Kids [" + first +
                    " " + last + "] >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + " /AcroForm << /Fields [" +
                       fields + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + ref(font) +
                       " >> >> >> >>");
  return pdf.build(catalog);
}

// The fields of pdf as qpdf's JSON finds their widgets on its pages, one
// line a full name, in name order: "span[2,4]=Shared value ABC", the pages
// of its widgets and its value; "{3 fields}" after the pages when widgets
// of that name belong to that many field objects (the one that names a
// widget: its own, or its parent's when it has no name of its own), each
// value after "=" (by "|") when they differ.
QStringList FieldsByPage(const QString& pdf) {
  struct Seen {
    std::vector<int> pages;
    QSet<QString> objects;
    QStringList values;
  };
  std::map<QString, Seen> byName;
  const ToolRun run = RunTool("qpdf", {"--json", "--json-key=acroform", pdf});
  const QJsonArray fields = QJsonDocument::fromJson(run.out.toUtf8())
                                .object()
                                .value("acroform")
                                .toObject()
                                .value("fields")
                                .toArray();
  for (const QJsonValue entry : fields) {
    const QJsonObject field = entry.toObject();
    Seen& seen = byName[field.value("fullname").toString()];
    seen.pages.push_back(field.value("pageposfrom1").toInt());
    const bool named = !field.value("partialname").toString().isEmpty();
    seen.objects << field.value(named ? "object" : "parent").toString();
    QString value = field.value("value").toString();
    if (value.startsWith("u:")) value = value.mid(2);
    if (!seen.values.contains(value)) seen.values << value;
  }
  QStringList lines;
  for (auto& [name, seen] : byName) {
    std::sort(seen.pages.begin(), seen.pages.end());
    QStringList pages;
    for (const int page : seen.pages) pages << QString::number(page);
    QString line = name + "[" + pages.join(',') + "]";
    if (seen.objects.size() > 1) line += QStringLiteral("{%1 fields}").arg(seen.objects.size());
    lines << line + "=" + seen.values.join('|');
  }
  return lines;
}

// The annotations of pdf's pages, as qpdf's JSON reads them, that name
// another page than their own (/P) or none: "page 3: 12 0 R".
QStringList AnnotationsAwayFromTheirPage(const QString& pdf) {
  const QJsonObject json =
      QJsonDocument::fromJson(
          RunTool("qpdf", {"--json", "--json-key=pages", "--json-key=qpdf", pdf}).out.toUtf8())
          .object();
  const QJsonObject objects = json.value("qpdf").toArray().at(1).toObject();
  const auto value = [&](const QString& ref) {
    return objects.value("obj:" + ref).toObject().value("value").toObject();
  };
  QStringList away;
  for (const QJsonValue page : json.value("pages").toArray()) {
    const QString pageRef = page.toObject().value("object").toString();
    for (const QJsonValue annot : value(pageRef).value("/Annots").toArray())
      if (value(annot.toString()).value("/P").toString() != pageRef)
        away << QStringLiteral("page %1: %2")
                    .arg(page.toObject().value("pageposfrom1").toInt())
                    .arg(annot.toString());
  }
  return away;
}

// Where page (1-based) of the open document stands in a merge of one page
// at position.
int MergedPage(int page, MergePosition position, int afterPage) {
  if (position == MergePosition::Before) return page + 1;
  if (position == MergePosition::AfterPage && page > afterPage) return page + 1;
  return page;
}

// A field with widgets on both sides of a page holding another field, of
// the point where a file is inserted, of a page of more than a thousand
// links or of four pages of 300 stays one field in a merge and in a split:
// qpdf's JSON of the output finds one field object of the name with both
// widgets on their pages and the value on both, and the two pages draw as
// in the source. The field's second widget was a field of its own
// ("span+1"), its tree copied again.
TEST_F(DocToolsRun, AFieldStaysOneWhateverStandsBetweenItsWidgets) {
  const QString other = WriteFile(path("other.pdf"), LabelledDocument({"Other"}));
  struct Case {
    const char* name;
    std::string bytes;
    MergePosition position;
    int afterPage;
    QStringList merged;  // FieldsByPage of the merge
  };
  const QString span = QStringLiteral("=Shared value ABC");
  const Case cases[] = {
      {"a field page between",
       SpanningFieldDocument(1, true, 0),
       MergePosition::Before,
       0,
       {"mid1[3]=Middle 1", "span[2,4]" + span}},
      {"a field page between, the insertion point after it",
       SpanningFieldDocument(1, true, 0),
       MergePosition::AfterPage,
       2,
       {"mid1[2]=Middle 1", "span[1,4]" + span}},
      {"the insertion point between",
       SpanningFieldDocument(0, false, 0),
       MergePosition::AfterPage,
       1,
       {"span[1,3]" + span}},
      {"1,001 links between",
       SpanningFieldDocument(1, false, 1001),
       MergePosition::After,
       0,
       {"span[1,3]" + span}},
      {"four pages of 300 links between",
       SpanningFieldDocument(4, false, 300),
       MergePosition::Before,
       0,
       {"span[2,7]" + span}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = WriteFile(path(QStringLiteral("source%1.pdf").arg(n)), c.bytes);
    OpenPdf doc(c.bytes);
    const int pages = doc.pageCount();
    const QStringList own = FieldsByPage(source);
    ASSERT_TRUE(own.contains(QStringLiteral("span[1,%1]").arg(pages) + span))
        << own.join(' ').toStdString();

    const QString merged = path(QStringLiteral("merged%1.pdf").arg(n));
    MergeRequest request{doc.doc(), pages, source, {other}, c.position, c.afterPage, merged};
    QString error;
    ASSERT_TRUE(MergeDocuments(request, error)) << error.toStdString();
    EXPECT_TRUE(QpdfCheckPasses(merged));
    EXPECT_EQ(FieldsByPage(merged).join(' ').toStdString(), c.merged.join(' ').toStdString());
    EXPECT_EQ(AnnotationsAwayFromTheirPage(merged), QStringList{});

    const QString parts = path(QStringLiteral("parts%1").arg(n));
    ASSERT_EQ(SplitByRanges(doc, source, QStringLiteral("1-%1").arg(pages), parts, "span"), "");
    const QString part = parts + QStringLiteral("/span_p1-%1.pdf").arg(pages);
    EXPECT_TRUE(QpdfCheckPasses(part));
    EXPECT_EQ(FieldsByPage(part).join(' ').toStdString(), own.join(' ').toStdString());
    EXPECT_EQ(AnnotationsAwayFromTheirPage(part), QStringList{});

    // The pages of the two widgets draw as in the source, in pdftoppm and in our images.
    for (const int page : {1, pages}) {
      SCOPED_TRACE(testing::Message() << "page " << page);
      const DrawnPage before = DrawPage(source, page, m_dir.path());
      ASSERT_FALSE(before.poppler.isNull() || before.ours.isNull());
      for (const DrawnPage& after :
           {DrawPage(merged, MergedPage(page, c.position, c.afterPage), m_dir.path()),
            DrawPage(part, page, m_dir.path())}) {
        EXPECT_LE(ChangedPixels(after.poppler, before.poppler), 10);
        EXPECT_LE(ChangedPixels(after.ours, before.ours), 10);
      }
    }
    ++n;
  }
}

// A real LibreOffice form whose field "name" repeats on each of its three
// pages (LibreOffice writes a field a page, all of that name) keeps the
// name on every page when a file is inserted after its first page, and in
// a split: the same fields as qpdf finds in the source, on the pages they
// moved to, each page drawn as in the source. The later pages' fields were
// "name+1" and "name+2", so that filling one no longer filled the others.
TEST_F(DocToolsRun, ARealFormsRepeatedFieldKeepsItsNameAcrossAnInsertedPage) {
  const QString form = Fixture("libreoffice-repeated-form.pdf");
  const std::string bytes = ReadBytes(form);
  OpenPdf doc(bytes);
  ASSERT_EQ(doc.pageCount(), 3);
  const QStringList own = FieldsByPage(form);
  ASSERT_EQ(own, (QStringList{"name[1,2,3]{3 fields}=Repeated name", "note1[1]=Note 1",
                              "note2[2]=Note 2", "note3[3]=Note 3"}));
  const QString other = WriteFile(path("other.pdf"), LabelledDocument({"Other"}));
  const QString merged = path("merged.pdf");
  MergeRequest request{doc.doc(), 3, form, {other}, MergePosition::AfterPage, 1, merged};
  request.docData = reinterpret_cast<const std::uint8_t*>(bytes.data());
  request.docSize = bytes.size();
  QString error;
  ASSERT_TRUE(MergeDocuments(request, error)) << error.toStdString();
  EXPECT_TRUE(QpdfCheckPasses(merged));
  EXPECT_EQ(FieldsByPage(merged).join(' ').toStdString(),
            "name[1,3,4]{3 fields}=Repeated name note1[1]=Note 1 note2[3]=Note 2 note3[4]=Note 3");
  EXPECT_TRUE(QpdfForm(merged).needAppearances);

  const QString parts = path("parts");
  ASSERT_EQ(SplitByRanges(doc, form, "1-3", parts, "form"), "");
  EXPECT_EQ(FieldsByPage(parts + "/form_p1-3.pdf").join(' ').toStdString(),
            own.join(' ').toStdString());

  for (const int page : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    const DrawnPage before = DrawPage(form, page, m_dir.path());
    ASSERT_FALSE(before.poppler.isNull() || before.ours.isNull());
    for (const DrawnPage& after :
         {DrawPage(merged, MergedPage(page, MergePosition::AfterPage, 1), m_dir.path()),
          DrawPage(parts + "/form_p1-3.pdf", page, m_dir.path())}) {
      EXPECT_LE(ChangedPixels(after.poppler, before.poppler), 10);
      EXPECT_LE(ChangedPixels(after.ours, before.ours), 10);
    }
  }
}

// A form with its own appearance streams merged with one that relies on
// NeedAppearances, in every position. The first form's pages draw exactly
// as in their file, in pdftoppm and in our images (the flag on the whole
// output would have both redraw its fields from their defaults); the
// second's fields get appearance streams made by qpdf with the frames
// their /MK asks for, so each shows its value and frame where they stood.
TEST_F(DocToolsRun, MergedPagesDrawAsInTheirOwnFiles) {
  const QString drawn = Fixture("form.pdf");                      // 1 page
  const QString relying = Fixture("needs-appearances-form.pdf");  // 2 pages
  // The fields of relying, by page, in pixels at 72 dpi, inside their frames.
  const std::multimap<int, QRect> relyingFields = {
      {1, QRect(QPoint(23, 53), QPoint(277, 87))},     // "name"
      {1, QRect(QPoint(23, 133), QPoint(47, 157))},    // "agree"
      {1, QRect(QPoint(103, 133), QPoint(260, 157))},  // "choice", its arrow left out
      {2, QRect(QPoint(23, 53), QPoint(277, 87))},     // "city"
  };
  // The green tick of "agree", which a frame alone does not show.
  const QRect tick(QPoint(23, 133), QPoint(47, 157));
  struct Case {
    QString open;
    int openPages;
    QString input;
    MergePosition position;
    int afterPage;
    std::vector<std::pair<QString, int>> pages;  // each output page's file and page
  };
  const Case cases[] = {
      {drawn, 1, relying, MergePosition::After, 0, {{drawn, 1}, {relying, 1}, {relying, 2}}},
      {drawn, 1, relying, MergePosition::Before, 0, {{relying, 1}, {relying, 2}, {drawn, 1}}},
      {relying, 2, drawn, MergePosition::AfterPage, 1, {{relying, 1}, {drawn, 1}, {relying, 2}}},
  };
  std::map<std::pair<QString, int>, DrawnPage> own;
  for (const QString& file : {drawn, relying})
    for (int page = 1; page <= PdfinfoPages(file); ++page)
      own[{file, page}] = DrawPage(file, page, m_dir.path());
  int n = 0;
  for (const Case& c : cases) {
    const QString out = path(QStringLiteral("merged%1.pdf").arg(n++));
    OpenPdf doc(ReadBytes(c.open));
    MergeRequest request{doc.doc(), c.openPages, c.open, {c.input}, c.position, c.afterPage, out};
    QString error;
    ASSERT_TRUE(MergeDocuments(request, error)) << error.toStdString();
    EXPECT_FALSE(QpdfForm(out).needAppearances);
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "merge " << n << ", page " << i + 1);
      const DrawnPage merged = DrawPage(out, static_cast<int>(i) + 1, m_dir.path());
      const DrawnPage& before = own[c.pages[i]];
      ASSERT_FALSE(before.poppler.isNull() || before.ours.isNull());
      if (c.pages[i].first == drawn) {
        EXPECT_LE(ChangedPixels(merged.poppler, before.poppler), 10);
        EXPECT_LE(ChangedPixels(merged.ours, before.ours), 10);
        continue;
      }
      const auto fields = relyingFields.equal_range(c.pages[i].second);
      for (auto field = fields.first; field != fields.second; ++field) {
        SCOPED_TRACE(testing::Message()
                     << "field at " << field->second.x() << "," << field->second.y());
        const int popplerBefore = MarkedPixels(before.poppler, field->second);
        const int oursBefore = MarkedPixels(before.ours, field->second);
        ASSERT_GT(popplerBefore, 20);
        ASSERT_GT(oursBefore, 20);
        EXPECT_GE(MarkedPixels(merged.poppler, field->second), popplerBefore / 2);
        EXPECT_GE(MarkedPixels(merged.ours, field->second), oursBefore / 2);
        if (field->second == tick) {
          ASSERT_GT(InkPixels(before.poppler, tick, 1), 50);
          ASSERT_GT(InkPixels(before.ours, tick, 1), 20);
          EXPECT_GE(InkPixels(merged.poppler, tick, 1), InkPixels(before.poppler, tick, 1) / 2);
          EXPECT_GE(InkPixels(merged.ours, tick, 1), InkPixels(before.ours, tick, 1) / 2);
        }
        // The frame /MK asks for, as the engine drew it: its top edge.
        const QRect edge(field->second.left() + 2, field->second.top() - 4,
                         field->second.width() - 4, 3);
        const int frameBefore = MarkedPixels(before.ours, edge);
        ASSERT_GT(frameBefore, 15);
        EXPECT_GE(MarkedPixels(merged.ours, edge), frameBefore * 9 / 10);
      }
    }
  }
}

// A form page merged with a form that draws its own looks, as a user
// merges them: what each field shows inside its frame (72 dpi pixels), in
// pdftoppm and in our images.
enum class Shows {
  Ink,           // the value or mark, drawn by us
  AsInItsFile,   // the value, drawn by us as in its own file (not in tofu)
  EveryGlyph,    // the value, drawn by us with a glyph for every character
  Nothing,       // an off box or radio button: its frame only
  ProducersInk,  // the producer's own dark red look, kept
  Chosen,        // a list box's highlighted row
  NotChosen,     // a list box's row without the highlight
};

struct FieldShows {
  QRect inside;
  Shows shows;
};

// The inside of a widget at [x0 y0 x1 y1] on a page height pt high.
QRect Inside(int x0, int y0, int x1, int y1, int height = 200) {
  return QRect(QPoint(x0 + 3, height - y1 + 3), QPoint(x1 - 3, height - y0 - 3));
}

// Pixels of rect in a list box's highlight colour (light blue).
int HighlightPixels(const QImage& image, const QRect& rect) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y)) > 40) ++count;
  return count;
}

// Pixels that differ by more than 64 in a channel outside the widgets
// (each grown by 2 pixels): the page's own content.
int ChangedOutside(const QImage& a, const QImage& b, const std::vector<FieldShows>& fields) {
  if (a.isNull() || a.size() != b.size()) return -1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const bool inWidget = std::any_of(fields.begin(), fields.end(), [&](const FieldShows& f) {
        return f.inside.adjusted(-5, -5, 5, 5).contains(x, y);
      });
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (!inWidget && (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                        std::abs(qBlue(p) - qBlue(q)) > 64))
        ++changed;
    }
  return changed;
}

// The share (in percent) of the marked pixels of a inside rect that b
// marks too, a pixel either way: the same glyphs in the same places.
int SharedInk(const QImage& a, const QImage& b, const QRect& rect) {
  const auto marked = [](const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return std::min({qRed(p), qGreen(p), qBlue(p)}) < 160;
  };
  int ink = 0;
  int shared = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (!marked(a, x, y)) continue;
      ++ink;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = marked(b, x + dx, y + dy);
      if (near) ++shared;
    }
  return ink == 0 ? 0 : shared * 100 / ink;
}

// What field shows in image, the page as merged, against source, the page
// in its own file as a viewer honouring its NeedAppearances draws it.
void ExpectFieldShows(const QImage& image, const QImage& source, const FieldShows& field) {
  switch (field.shows) {
    case Shows::Ink:
    case Shows::EveryGlyph:
      EXPECT_GE(MarkedPixels(image, field.inside), 8);
      break;
    case Shows::AsInItsFile:
      EXPECT_GE(MarkedPixels(image, field.inside), 8);
      EXPECT_GE(MarkedPixels(image, field.inside), MarkedPixels(source, field.inside) / 2);
      break;
    case Shows::Nothing:
      EXPECT_LE(MarkedPixels(image, field.inside), 2);
      break;
    case Shows::ProducersInk:
      EXPECT_GE(InkPixels(image, field.inside, 0), 30);
      break;
    case Shows::Chosen:
      EXPECT_GE(HighlightPixels(image, field.inside),
                field.inside.width() * field.inside.height() / 2);
      break;
    case Shows::NotChosen:  // the text's coloured edges only
      EXPECT_LE(HighlightPixels(image, field.inside),
                field.inside.width() * field.inside.height() / 10);
      break;
  }
}

// Forms that relied on NeedAppearances, merged before and after a form
// that draws its own looks: the output has no NeedAppearances, the own
// form's page draws exactly as in its file, and each other page keeps its
// content while every field shows what a viewer honouring the flag shows
// (values in their script, never "?"; ticks and radio marks; list items
// with their selection; multi-line values on their lines; the rest of a
// value beside an emoji) or the look its producer drew, unless that look
// shows nothing of the value (LibreOffice's backgrounds and empty text
// blocks) or another value (a stale look). A radio group whose kids name
// no state shows none chosen.
TEST_F(DocToolsRun, MergedFormsShowEveryFieldInEveryOrder) {
  const std::vector<FieldShows> hyperref = {
      {Inside(60, 160, 200, 174), Shows::Ink},                    // "name"
      {Inside(60, 140, 74, 154), Shows::Ink},                     // the ticked box
      {Inside(60, 120, 74, 134), Shows::Nothing},                 // the unticked box
      {Inside(60, 100, 74, 114), Shows::Nothing},                 // radio S
      {Inside(90, 100, 104, 114), Shows::Ink},                    // radio M, chosen
      {Inside(120, 100, 134, 114), Shows::Nothing},               // radio L
      {Inside(60, 78, 140, 92), Shows::Ink},                      // the combo box
      {Inside(60, 20, 160, 64), Shows::Ink},                      // the list box
      {QRect(QPoint(63, 151), QPoint(157, 160)), Shows::Chosen},  // "Green"
      {QRect(QPoint(63, 163), QPoint(157, 171)), Shows::Ink},     // "Blue", the third item
  };
  const std::vector<FieldShows> twoLines = {{Inside(100, 150, 280, 174), Shows::Ink},
                                            {Inside(100, 110, 280, 134), Shows::Ink}};
  // LibreOffice's own export: an A6 landscape page, 298 pt high.
  const auto lo = [](int x0, int y0, int x1, int y1) { return Inside(x0, y0, x1, y1, 298); };
  const std::vector<FieldShows> libreOffice = {
      {lo(31, 221, 139, 267), Shows::AsInItsFile},                     // the list box
      {QRect(QPoint(34, 40), QPoint(136, 46)), Shows::Chosen},         // "Two", chosen
      {lo(173, 249, 281, 267), Shows::AsInItsFile},                    // the combo box
      {lo(314, 249, 408, 267), Shows::AsInItsFile},                    // the drop-down
      {QRect(QPoint(34, 96), QPoint(192, 104)), Shows::AsInItsFile},   // "First line"
      {QRect(QPoint(34, 106), QPoint(192, 114)), Shows::AsInItsFile},  // "Second line"
      {QRect(QPoint(232, 96), QPoint(390, 104)), Shows::EveryGlyph},   // "첫째 줄"
      {QRect(QPoint(232, 106), QPoint(390, 114)), Shows::EveryGlyph},  // "둘째 줄"
      {lo(31, 124, 196, 142), Shows::AsInItsFile},                     // "OK 😀 done"
      {lo(229, 124, 394, 142), Shows::EveryGlyph},                     // 简体中文签名测试
      {lo(31, 87, 196, 105), Shows::EveryGlyph},                       // Αθήνα
      {lo(229, 87, 394, 105), Shows::EveryGlyph},                      // 繁體中文簽名測試
      {lo(31, 50, 196, 68), Shows::EveryGlyph},                        // Москва
      {lo(229, 50, 394, 68), Shows::EveryGlyph},                       // Łódź Straße
  };
  struct Case {
    QString form;
    std::vector<FieldShows> fields;
    QStringList texts;  // pdftotext of the merged page holds them
    QStringList absent = {};
  };
  const Case cases[] = {
      {"libreoffice-form.pdf",
       {{Inside(100, 150, 280, 174), Shows::ProducersInk},
        {Inside(100, 110, 280, 134), Shows::ProducersInk},
        {Inside(100, 70, 280, 94), Shows::Ink}},
       {"한국어서명", "日本語の署名", "서명란"}},
      {"hyperref-form.pdf", hyperref, {"Ovidex", "Banana", "RedGreenBlue"}},
      {"hyperref-unicode-form.pdf", hyperref, {"Ovidex", "Banana", "RedGreenBlue"}},
      {"acrobat-cjk-form.pdf",
       {{Inside(100, 150, 280, 174), Shows::Ink},
        {Inside(100, 110, 280, 134), Shows::Ink},
        {Inside(100, 70, 280, 94), Shows::Ink},
        {Inside(100, 30, 280, 54), Shows::EveryGlyph}},
       {"한국어서명", "日本語の署名", "서명署名", "简体中文签名测试"}},
      {"shared-look-form.pdf", twoLines, {"Alpha", "Omega"}},
      {"libreoffice-choices-form.pdf",
       libreOffice,
       {"OneTwoThree", "Beta", "Blue", "FirstlineSecondline", "첫째줄둘째줄", "OK😀done",
        "简体中文签名测试", "Αθήνα", "繁體中文簽名測試", "Москва", "ŁódźStraße"}},
      // A password drawn in clear shows masks (nothing in the band under
      // them where letters stand), a stale value and a stale highlight are
      // redrawn, and looks in scripts no font of ours draws are kept.
      {"pdfbox-filled-form.pdf",
       {{Inside(100, 170, 280, 194), Shows::Ink},
        {QRect(QPoint(103, 18), QPoint(277, 21)), Shows::Nothing},
        {Inside(100, 142, 280, 166), Shows::Ink},
        {Inside(100, 114, 280, 138), Shows::ProducersInk},
        {Inside(100, 86, 280, 110), Shows::ProducersInk},
        {Inside(100, 20, 280, 80), Shows::Ink},
        {QRect(QPoint(103, 164), QPoint(277, 175)), Shows::Chosen},      // "Damson"
        {QRect(QPoint(103, 123), QPoint(277, 133)), Shows::NotChosen}},  // "Apple"
       {"Serverfilled", "Hello", "Мир", "AppleBananaCherryDamson"},
       {"Secret42pw", "ValueC0"}},
      // .notdef codes under NeedAppearances are redrawn as the values.
      {"pdftk-filled-form.pdf",
       {{Inside(100, 150, 280, 174), Shows::Ink},
        {Inside(100, 110, 280, 134), Shows::Ink},
        {Inside(100, 70, 280, 94), Shows::Ink}},
       {"Filledbypdftk", "Large", "Banana"}},
      // Each script in a font that has it: the Hangul or kana first, then
      // the simplified Chinese after them.
      {"mixed-script-form.pdf",
       {{Inside(100, 150, 280, 174), Shows::Ink},
        {Inside(100, 110, 280, 134), Shows::Ink},
        {QRect(QPoint(103, 30), QPoint(124, 45)), Shows::EveryGlyph},   // 한국
        {QRect(QPoint(131, 30), QPoint(164, 45)), Shows::EveryGlyph},   // 简体说
        {QRect(QPoint(103, 70), QPoint(148, 85)), Shows::EveryGlyph},   // ひらがな
        {QRect(QPoint(155, 70), QPoint(188, 85)), Shows::EveryGlyph}},  // 简体说
       {"한국简体说", "ひらがな简体说"}},
      {"stale-look-form.pdf",
       {{Inside(100, 150, 280, 174), Shows::Ink},
        {Inside(100, 110, 280, 134), Shows::ProducersInk},
        {Inside(100, 60, 120, 80), Shows::Nothing},
        {Inside(140, 60, 160, 80), Shows::Nothing},
        {Inside(180, 60, 200, 80), Shows::Nothing}},
       {"NEWVALUE", "Keptvalue"},
       {"OLDVALUE"}},
  };
  const QString ownLook = Fixture("form.pdf");
  const DrawnPage ownPage = DrawPage(ownLook, 1, m_dir.path());
  int n = 0;
  for (const Case& c : cases) {
    const QString form = Fixture(c.form);
    const DrawnPage formPage = DrawPage(form, 1, m_dir.path());
    // The own-look form open with the other after it, and the other open
    // with the own-look form after it.
    for (const bool ownFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.form.toStdString() << (ownFirst ? " after" : " before")
                                      << " the own-look form");
      const QString open = ownFirst ? ownLook : form;
      const QString out = path(QStringLiteral("merged%1.pdf").arg(n++));
      OpenPdf doc(ReadBytes(open));
      QString error;
      ASSERT_TRUE(MergeDocuments(
          {doc.doc(), 1, open, {ownFirst ? form : ownLook}, MergePosition::After, 0, out}, error))
          << error.toStdString();
      EXPECT_TRUE(QpdfCheckPasses(out));
      EXPECT_FALSE(QpdfForm(out).needAppearances);
      const DrawnPage own = DrawPage(out, ownFirst ? 1 : 2, m_dir.path());
      EXPECT_LE(ChangedPixels(own.poppler, ownPage.poppler), 10);
      EXPECT_LE(ChangedPixels(own.ours, ownPage.ours), 10);
      const int page = ownFirst ? 2 : 1;
      const DrawnPage merged = DrawPage(out, page, m_dir.path());
      EXPECT_LE(ChangedOutside(merged.poppler, formPage.poppler, c.fields), 10);
      EXPECT_LE(ChangedOutside(merged.ours, formPage.ours, c.fields), 10);
      for (const FieldShows& field : c.fields) {
        SCOPED_TRACE(testing::Message()
                     << "field at " << field.inside.x() << "," << field.inside.y());
        {
          SCOPED_TRACE("pdftoppm");
          ExpectFieldShows(merged.poppler, formPage.poppler, field);
        }
        SCOPED_TRACE("our images");
        ExpectFieldShows(merged.ours, formPage.ours, field);
        // Both draw the value from the same system font: a character
        // without a glyph in one shows as a box or a gap there.
        if (field.shows == Shows::EveryGlyph) {
          EXPECT_GE(SharedInk(merged.poppler, merged.ours, field.inside), 90);
          EXPECT_GE(SharedInk(merged.ours, merged.poppler, field.inside), 90);
        }
      }
      const QString text = PageText(out, page);
      for (const QString& expected : c.texts)
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
      for (const QString& stale : c.absent)
        EXPECT_FALSE(text.contains(stale)) << text.toStdString();
      EXPECT_FALSE(text.contains('?')) << text.toStdString();
    }
  }
}

// A page tree whose /Count says 2 over 4 pages: the engine (and so the
// view) shows two pages, a walk of the tree finds four. Merge and split
// refuse it, as the open document or as an input, say why and write
// nothing.
TEST_F(DocToolsRun, APageTreeThatDisagreesWithItselfIsRefused) {
  const QString shortCount = Fixture("count-short.pdf");
  OpenPdf doc(ReadBytes(shortCount));
  ASSERT_EQ(doc.pageCount(), 2);
  const QString other = WriteFile(path("in/other.pdf"), LabelledDocument({"Other"}));
  OpenPdf plain(ReadBytes(other));
  const QString out = path("out");
  QDir().mkpath(out);
  // Only the open document is on screen: an input's text speaks of the file.
  const auto refusedFor = [](const QString& error, const QString& file, bool onScreen) {
    return error.contains(file) && error.contains(QStringLiteral("페이지 트리")) &&
           error.contains(QStringLiteral("2쪽")) && error.contains(QStringLiteral("4쪽")) &&
           error.contains(QStringLiteral("화면")) == onScreen &&
           error.contains(QStringLiteral("이 파일은 2쪽으로 열리지만")) != onScreen;
  };
  QString error;
  EXPECT_FALSE(MergeDocuments(
      {doc.doc(), 2, shortCount, {other}, MergePosition::After, 0, out + "/a.pdf"}, error));
  EXPECT_TRUE(refusedFor(error, shortCount, true)) << error.toStdString();
  EXPECT_FALSE(MergeDocuments(
      {plain.doc(), 1, other, {shortCount}, MergePosition::Before, 0, out + "/b.pdf"}, error));
  EXPECT_TRUE(refusedFor(error, shortCount, false)) << error.toStdString();
  for (bool eachPage : {true, false}) {
    const SplitOutcome split =
        SplitDocument(doc.doc(), Opened(shortCount), 2, eachPage, {{1, 1}, {2, -1}}, out, "short");
    EXPECT_TRUE(refusedFor(split.refusal, shortCount, true)) << split.refusal.toStdString();
    EXPECT_TRUE(split.failures.isEmpty());
  }
  EXPECT_EQ(FilesIn(out), QStringList{});
}

// A password drawn in clear by its producer is masked in every copy and
// every look state, also where the output keeps NeedAppearances (a split
// of the form, a merge of it with itself): in qpdf's uncompressed form of
// the copy the secret is left only in the field's value, no stream (normal,
// down or rollover look, a single one or a dictionary of states) holds it,
// nor does mutool's text of the page.
TEST_F(DocToolsRun, APasswordDrawnInClearIsMaskedInEveryCopy) {
  struct Case {
    const char* form;
    bool needAppearances;
    QStringList secrets;
    QString keptLook;
  } cases[] = {
      {"pdfbox-filled-form.pdf", true, {"Secret42pw"}, "Value C 0) Tj"},
      {"pdfbox-pin-form.pdf", false, {"FalsePin456", "DictPin789"}, "Visible name) Tj"},
      {"pdfbox-real-pin.pdf", false, {"FalsePin456", "DictPin789"}, "Visible name) Tj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const QString form = Fixture(c.form);
    const QString out = path("out");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    OpenPdf doc(ReadBytes(form));
    const SplitOutcome split = SplitDocument(doc.doc(), Opened(form), 1, true, {}, out, "part");
    ASSERT_TRUE(split.failures.isEmpty() && split.refusal.isEmpty());
    QString error;
    ASSERT_TRUE(MergeDocuments(
        {doc.doc(), 1, form, {form}, MergePosition::After, 0, out + "/twice.pdf"}, error))
        << error.toStdString();
    for (const QString& copy : {out + "/part_p001.pdf", out + "/twice.pdf"}) {
      SCOPED_TRACE(copy.toStdString());
      EXPECT_EQ(QpdfForm(copy).needAppearances, c.needAppearances);
      const QString qdf = RunTool("qpdf", {"--qdf", "--object-streams=disable", copy, "-"}).out;
      const int copies = copy.endsWith("twice.pdf") ? 2 : 1;
      for (const QString& secret : c.secrets) {
        // the field's value stays, once for each copy of the page
        ASSERT_TRUE(qdf.contains("/V (" + secret + ")"));
        EXPECT_EQ(qdf.count(secret), copies) << secret.toStdString();
      }
      EXPECT_TRUE(qdf.contains(c.keptLook));  // other looks stay as drawn
      const QString text = RunTool("mutool", {"draw", "-F", "txt", copy, "1"}).out;
      for (const QString& secret : c.secrets)
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
  }
}

// The decoded data of every stream of pdf (opened with password), as
// qpdf's JSON gives them.
QList<QByteArray> StreamData(const QString& pdf, const QString& password = {}) {
  QStringList args = {"--json", "--json-key=qpdf", "--json-stream-data=inline",
                      "--decode-level=all"};
  if (!password.isEmpty()) args << "--password=" + password;
  const ToolRun run = RunTool("qpdf", args << pdf);
  QList<QByteArray> data;
  const QJsonArray qpdf =
      QJsonDocument::fromJson(run.out.toUtf8()).object().value("qpdf").toArray();
  const QJsonObject objects = qpdf.at(1).toObject();
  for (auto object = objects.begin(); object != objects.end(); ++object) {
    const QJsonObject stream = object.value().toObject().value("stream").toObject();
    if (stream.contains("data"))
      data << QByteArray::fromBase64(stream.value("data").toString().toLatin1());
  }
  return data;
}

// The password tool's copies mask a password its producer drew in clear
// (PDFBox with NeedAppearances false: its own fill, and one whose looks are
// streams and dictionaries of states for normal, down and rollover), on
// every route: set, change, and remove (from a file qpdf encrypted with
// the clear looks in it, and from the file itself). After qpdf decrypts
// the copy, no stream qpdf's JSON holds (every look state) shows a secret,
// nor does pdftotext's text; the fields keep their values, and every other
// stream of the document is there as it was.
TEST_F(DocToolsRun, ThePasswordToolMasksAPasswordDrawnInClear) {
  const QByteArray pw("pw");
  for (const char* name : {"pdfbox-real-pin.pdf", "pdfbox-pin-form.pdf"}) {
    SCOPED_TRACE(name);
    const QString form = Fixture(name);
    const QStringList secrets = {"FalsePin456", "DictPin789"};
    const QList<QByteArray> before = StreamData(form);
    ASSERT_TRUE(std::any_of(before.begin(), before.end(),
                            [](const QByteArray& s) { return s.contains("FalsePin456"); }));
    const QString folder = path(QString::fromLatin1(name));
    QDir().mkpath(folder);
    // A copy qpdf itself encrypted: the clear looks reach the removal.
    const QString locked = folder + "/locked.pdf";
    ASSERT_EQ(RunTool("qpdf", {"--encrypt", "pw", "pw", "256", "--", form, locked}).exitCode, 0);

    const QByteArray none;
    const struct {
      const char* route;
      const QString& input;
      const QByteArray* current;  // the password it opens with
      bool remove;
    } routes[] = {{"set", form, nullptr, false},
                  {"changed", locked, &pw, false},
                  {"removed", locked, &pw, true},
                  {"rewritten", form, &none, true}};
    for (const auto& r : routes) {
      SCOPED_TRACE(r.route);
      const QString copy = folder + "/" + r.route + ".pdf";
      QString error;
      if (!(r.remove ? RemovePassword(Opened(r.input), *r.current, copy, error)
                     : EncryptWithQpdf(Opened(r.input), r.current, copy, pw, error))) {
        ADD_FAILURE() << error.toStdString();
        continue;
      }
      const QString decrypted = copy + ".plain.pdf";
      ASSERT_EQ(RunTool("qpdf", {"--decrypt", "--password=pw", copy, decrypted}).exitCode, 0);
      const QList<QByteArray> after = StreamData(decrypted);
      for (const QByteArray& stream : after)
        for (const QString& secret : secrets)
          EXPECT_FALSE(stream.contains(secret.toLatin1())) << stream.toStdString();
      const QString text = RunTool("pdftotext", {decrypted, "-"}).out;
      for (const QString& secret : secrets)
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
      EXPECT_TRUE(text.contains("Visible name")) << text.toStdString();
      const QString qdf =
          RunTool("qpdf", {"--qdf", "--object-streams=disable", decrypted, "-"}).out;
      for (const QString& secret : secrets) EXPECT_TRUE(qdf.contains("/V (" + secret + ")"));
      for (const QByteArray& stream : before) {
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const QString& s) {
          return stream.contains(s.toLatin1());
        });
        if (!secret) {
          EXPECT_TRUE(after.contains(stream)) << stream.toStdString();
        }
      }
    }
  }
}

// A form whose fields nest depth levels deep: a chain of fields down from
// /Fields, the last a text widget on the page.
std::string DeepFieldTree(int depth) {
  testsupport::MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pages = pdf.add("");
  const int page = pdf.add("");
  const int first = pdf.add("");
  for (int level = 1; level < depth; ++level) pdf.add("");
  const int widget = first + depth - 1;
  for (int level = 0; level < depth; ++level) {
    const int number = first + level;
    const std::string parent =
        level == 0 ? std::string() : " /Parent " + std::to_string(number - 1) + " 0 R";
    if (number == widget)
      pdf.set(number,
              "<< /Type /Annot /Subtype /Widget /FT /Tx /T (leaf) /V (deep)"
              " /Rect [20 20 180 44] /P " +
                  std::to_string(page) + " 0 R" + parent + " >>");
    else
      pdf.set(number, "<< /T (f" + std::to_string(level) + ") /Kids [" +
                          std::to_string(number + 1) + " 0 R]" + parent + " >>");
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) +
                       " 0 R /AcroForm << /Fields [" + std::to_string(first) + " 0 R] >> >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                    " 0 R /MediaBox [0 0 200 200] /Annots [" + std::to_string(widget) + " 0 R] >>");
  return pdf.build(catalog);
}

// A field tree far deeper than forms are made (qpdf's walks of it took
// minutes) is refused before qpdf reads the form, saying the bound; a tree
// at the bound merges and splits.
TEST_F(DocToolsRun, AFieldTreeDeeperThanFormsAreMadeIsRefused) {
  const QString deep = WriteFile(path("in/deep.pdf"), DeepFieldTree(10000));
  const QString bound = WriteFile(path("in/bound.pdf"), DeepFieldTree(32));
  const QString other = Fixture("form.pdf");
  const QString out = path("out");
  QDir().mkpath(out);
  const auto refusedFor = [](const QString& error, const QString& file) {
    return error.contains(file) && error.contains(QStringLiteral("32"));
  };
  for (const QString& open : {deep, other}) {
    OpenPdf doc(ReadBytes(open));
    QString error;
    EXPECT_FALSE(MergeDocuments({doc.doc(),
                                 1,
                                 open,
                                 {open == deep ? other : deep},
                                 MergePosition::After,
                                 0,
                                 out + "/merged.pdf"},
                                error));
    EXPECT_TRUE(refusedFor(error, deep)) << error.toStdString();
  }
  OpenPdf doc(ReadBytes(deep));
  const SplitOutcome split = SplitDocument(doc.doc(), Opened(deep), 1, true, {}, out, "deep");
  EXPECT_TRUE(refusedFor(split.refusal, deep)) << split.refusal.toStdString();
  EXPECT_EQ(FilesIn(out), QStringList{});

  OpenPdf atBound(ReadBytes(bound));
  QString error;
  ASSERT_TRUE(MergeDocuments(
      {atBound.doc(), 1, bound, {other}, MergePosition::After, 0, out + "/bound.pdf"}, error))
      << error.toStdString();
  EXPECT_TRUE(QpdfCheckPasses(out + "/bound.pdf"));
}

// --- text ---------------------------------------------------------------

// Line-end hyphens stay, with their line breaks, and vertical Japanese
// columns read right to left: what pdftotext -layout reads, and no
// noncharacter in the text the clipboard and the file get.
TEST_F(DocToolsRun, TextKeepsHyphensAndReadsVerticalColumnsAsPdftotext) {
  const QString source = Fixture("text-layout.pdf");
  OpenPdf pdf(ReadBytes(source));
  ASSERT_EQ(pdf.pageCount(), 2);
  const QString ours = ExtractText(pdf.doc(), {0, 1});
  for (const char16_t unwanted : {u'\uFFFE', u'\uFFFF'})
    EXPECT_FALSE(ours.contains(QChar(unwanted))) << ours.toStdString();
  EXPECT_TRUE(ours.contains("dom-\r\ninated")) << ours.toStdString();
  EXPECT_TRUE(ours.contains("imple-\r\nmentation")) << ours.toStdString();
  for (int page = 1; page <= 2; ++page) {
    QString text = GetPageText(pdf.doc(), page - 1);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(text, PageText(source, page, {}, true)) << "page " << page;
  }
  QString error;
  const QString file = path("text.txt");
  ASSERT_TRUE(WriteUtf16TextFile(file, ours, error));
  const QByteArray bytes = QByteArray::fromStdString(ReadBytes(file));
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
    EXPECT_FALSE(bytes[i] == '\xFE' && bytes[i + 1] == '\xFF') << "at " << i;
}

// A vertical page as a book sets it: the running head above the columns and
// the page number "- 12 -" below them keep their place, the columns between
// read right to left. pdftotext's reading order is the oracle (its -layout
// mode moves the head below the columns, or between them).
TEST_F(DocToolsRun, TextOfAVerticalPageKeepsItsHeadAndPageNumberInPlace) {
  const QString source = Fixture("vertical-page.pdf");
  OpenPdf pdf(ReadBytes(source));
  ASSERT_EQ(pdf.pageCount(), 1);
  const QString ours = GetPageText(pdf.doc(), 0);
  const QStringList lines = ours.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  EXPECT_EQ(lines, (QStringList{"縦書きの本", "縦書きの", "文章を右", "から読む", "- 12 -"}))
      << ours.toStdString();
  QString compact = ours;
  compact.remove(QRegularExpression(QStringLiteral("\\s")));
  EXPECT_EQ(compact, PageText(source, 1));
}

TEST_F(DocToolsRun, TextFollowsTheChosenOrderAndMatchesPdftotext) {
  const std::string bytes = LabelledDocument({"First page", "", "Third page"});
  const QString source = WriteFile(path("text.pdf"), bytes);
  OpenPdf pdf(bytes);
  for (int page = 1; page <= 3; ++page) {
    QString ours = GetPageText(pdf.doc(), page - 1);
    ours.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(ours, PageText(source, page)) << "page " << page;
  }
  std::vector<PageRange> ranges;
  QString error;
  ASSERT_TRUE(ParsePageRanges("3, 1", 3, ranges, error));
  EXPECT_EQ(ExtractText(pdf.doc(), PageIndices(ranges, 3)), "Third page\r\nFirst page");
  EXPECT_EQ(ExtractText(pdf.doc(), AllPageIndices(3)), "First page\r\n\r\nThird page");

  const QString out = path("out.txt");
  const QString text = ExtractText(pdf.doc(), AllPageIndices(3));
  ASSERT_TRUE(WriteUtf16TextFile(out, text, error)) << error.toStdString();
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_EQ(written.size(), 2 + 2 * text.size());
  EXPECT_TRUE(written.startsWith("\xFF\xFE"));
}

// Pages turned by /Rotate 0, 90, 180 and 270, their text in one object a
// line or one a word, and a page whose content stands upside down under
// /Rotate 180: each reads as pdftotext reads it (in layout mode, which keeps
// the reading order of every rotation).
TEST_F(DocToolsRun, TextOfTurnedPagesReadsLikePdftotext) {
  const QString rotated = Fixture("rotated.pdf");
  OpenPdf pdf(ReadBytes(rotated));
  ASSERT_EQ(pdf.pageCount(), 9);
  const int rotations[] = {0, 1, 2, 3, 0, 1, 2, 3, 2};
  for (int page = 1; page <= 9; ++page) {
    const QString ours = GetPageText(pdf.doc(), page - 1);
    EXPECT_TRUE(ours.contains("first line")) << page << ": " << ours.toStdString();
    EXPECT_LT(ours.indexOf("first line"), ours.indexOf("second line")) << page;
    QString compact = ours;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_EQ(compact, PageText(rotated, page, {}, true)) << "page " << page;
  }
  // The open document keeps its pages as they were.
  for (int page = 0; page < 9; ++page) {
    FPDF_PAGE loaded = FPDF_LoadPage(pdf.doc(), page);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(FPDFPage_GetRotation(loaded), rotations[page]) << page;
    FPDF_ClosePage(loaded);
  }
}

TEST_F(DocToolsRun, TextKeepsCharactersOutsideTheBasicPlane) {
  // Glyph "A" maps to U+1F600 through the font's ToUnicode map.
  testsupport::MiniPdf pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [6 0 R] /Count 1 >>");
  const int cmap = pdf.addStream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Emoji def 1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfchar <41> <D83DDE00> endbfchar\nendcmap CMapName currentdict /CMap "
      "defineresource pop end end");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                           std::to_string(cmap) + " 0 R >>");
  const int content = pdf.addStream("BT /F1 14 Tf 20 100 Td (xAy) Tj ET");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 " +
          std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
  OpenPdf doc(pdf.build(catalog));
  EXPECT_EQ(GetPageText(doc.doc(), 0), QStringLiteral("x\U0001F600y"));
  EXPECT_EQ(GetPageText(doc.doc(), 7), "");  // no such page
}

}  // namespace

namespace {

// One run of the module whose progress receiver stops it at its stopAt-th
// call (never when 0), and what the run did around the stop.
struct StoppedRun {
  int stopAt = 0;
  int calls = 0;
  bool heardAfterStop = false;
  bool mergeWhole = false;  // the merge's sink was told the file is whole
  int partsBegun = 0;
  int partsWhole = 0;
  int partsEndedUnwritten = 0;
  int partBegunAfterStop = 0;

  bool Stopped() const { return stopAt > 0 && calls >= stopAt; }
};

int HeedStop(void* context, int) {
  auto* run = static_cast<StoppedRun*>(context);
  if (run->Stopped()) run->heardAfterStop = true;
  return ++run->calls == run->stopAt ? 0 : 1;
}

void MergeSink(void* context, const unsigned char* data, size_t) {
  if (data == nullptr) static_cast<StoppedRun*>(context)->mergeWhole = true;
}

void Ignore(void*, const char*) {}

// The stop points of a run of calls calls: each of the first ones, then a
// sample of the rest, and the last.
std::vector<int> StopPoints(int calls) {
  std::vector<int> points;
  for (int at = 1; at <= calls; at += at < 40 ? 1 : std::max(1, calls / 80)) points.push_back(at);
  if (points.empty() || points.back() != calls) points.push_back(calls);
  return points;
}

}  // namespace

// A stop is heard at every point of a merge and of a split where the module
// asks (every loop over a document's objects, fields, looks and pages asks):
// the run ends there, asks nothing more, tells the merge's file whole never,
// and begins no split part after it, the parts before it whole.
TEST_F(DocToolsRun, AStopIsHeardAtEveryPointOfAMergeAndASplit) {
  QString error;
  const QpdfEntries* entries = LoadQpdfEntries(error);
  ASSERT_NE(entries, nullptr) << error.toStdString();
  // Text fields without looks of their own, so that looks are made too.
  const std::string form = testsupport::PagedFormDocument(300, 30, true, "/Tx");
  const OvidexQpdfSource source{
      "form", reinterpret_cast<const unsigned char*>(form.data()), form.size(), nullptr, "", -1};
  const std::vector<OvidexQpdfSource> sources{source, source};
  const std::vector<OvidexQpdfPages> merged{{0, 0, -1}, {1, 0, -1}};
  std::vector<OvidexQpdfPages> single;
  for (int page = 0; page < 10; ++page) single.push_back({0, page, page});
  const auto merge = [&](StoppedRun& run, OvidexQpdfCopyReport& report) {
    return entries->copyPages(sources.data(), 2, merged.data(), 2, MergeSink, Ignore, HeedStop,
                              &run, &report);
  };
  const OvidexQpdfSplitSinks sinks{[](void* context, int) {
                                     auto* run = static_cast<StoppedRun*>(context);
                                     if (run->Stopped()) ++run->partBegunAfterStop;
                                     ++run->partsBegun;
                                     return 1;
                                   },
                                   [](void*, const unsigned char*, size_t) {},
                                   [](void* context, int, int written, const char* failure) {
                                     auto* run = static_cast<StoppedRun*>(context);
                                     if (written != 0) ++run->partsWhole;
                                     if (written == 0 && failure == nullptr)
                                       ++run->partsEndedUnwritten;
                                   }};
  const auto split = [&](StoppedRun& run, OvidexQpdfCopyReport& report) {
    return entries->splitPages(&source, single.data(), static_cast<int>(single.size()), &sinks,
                               Ignore, HeedStop, &run, &report);
  };
  for (const auto& [name, tool] :
       std::vector<std::pair<const char*, std::function<int(StoppedRun&, OvidexQpdfCopyReport&)>>>{
           {"merge", merge}, {"split", split}}) {
    StoppedRun whole;
    OvidexQpdfCopyReport report{};
    ASSERT_EQ(tool(whole, report), 1) << name;
    ASSERT_GT(whole.calls, 100) << name;
    for (const int at : StopPoints(whole.calls)) {
      StoppedRun run;
      run.stopAt = at;
      EXPECT_EQ(tool(run, report), 0) << name << " stopped at " << at;
      EXPECT_EQ(report.cancelled, 1) << name << " stopped at " << at;
      EXPECT_EQ(run.calls, at) << name;
      EXPECT_FALSE(run.heardAfterStop) << name << " stopped at " << at;
      EXPECT_FALSE(run.mergeWhole) << name << " stopped at " << at;
      EXPECT_EQ(run.partBegunAfterStop, 0) << name << " stopped at " << at;
      EXPECT_EQ(run.partsWhole + run.partsEndedUnwritten, run.partsBegun)
          << name << " stopped at " << at;
      EXPECT_LE(run.partsEndedUnwritten, 1) << name << " stopped at " << at;
    }
  }
}

// The tree of a field whose thousands of widgets hang under one parent is
// copied with its first page, in slices that each hear the progress: steps
// come between that page's own step and the next page's (none came before,
// the whole tree copied in one call), and a stop at any of them ends the run
// there, in a merge and in a split alike. Each of the three passes over the
// tree's 4,001 nodes (the copy, its links, and the pass that links the
// widgets' copies to their field's and copies their looks) hears the
// progress every 256 nodes: no pass is one call a stop cannot cut.
TEST_F(DocToolsRun, AStopIsHeardWithinTheCopyOfALargeSharedField) {
  QString error;
  const QpdfEntries* entries = LoadQpdfEntries(error);
  ASSERT_NE(entries, nullptr) << error.toStdString();
  constexpr int kFields = 4000;  // 2,000 widgets a page, on two pages
  const std::string form = testsupport::PagedFormDocument(kFields, kFields / 2, true, "/Tx");
  const OvidexQpdfSource source{
      "form", reinterpret_cast<const unsigned char*>(form.data()), form.size(), nullptr, "", -1};
  const std::vector<OvidexQpdfPages> both{{0, 0, -1}};
  const std::vector<OvidexQpdfPages> first{{0, 0, 0}};
  const OvidexQpdfSplitSinks sinks{[](void*, int) { return 1; },
                                   [](void*, const unsigned char*, size_t) {},
                                   [](void*, int, int, const char*) {}};
  struct Steps {
    int stopAt = 0;
    std::vector<int> percents;
  };
  const OvidexQpdfProgress heard = [](void* context, int percent) {
    auto* steps = static_cast<Steps*>(context);
    steps->percents.push_back(percent);
    return static_cast<int>(steps->percents.size()) == steps->stopAt ? 0 : 1;
  };
  // The first page's copy spans 19-37 % of a merge of two pages (the copy
  // of the pages is 19-55 %), 19-55 % of a split's one-page part.
  const struct {
    const char* name;
    int from;
    int to;
    std::function<int(Steps&, OvidexQpdfCopyReport&)> run;
  } tools[] = {
      {"merge", 19, 37,
       [&](Steps& steps, OvidexQpdfCopyReport& report) {
         return entries->copyPages(&source, 1, both.data(), 1, sinks.sink, Ignore, heard, &steps,
                                   &report);
       }},
      {"split", 19, 55,
       [&](Steps& steps, OvidexQpdfCopyReport& report) {
         return entries->splitPages(&source, first.data(), 1, &sinks, Ignore, heard, &steps,
                                    &report);
       }},
  };
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.name);
    Steps whole;
    OvidexQpdfCopyReport report{};
    ASSERT_EQ(tool.run(whole, report), 1);
    std::vector<int> within;  // the calls (1-based) made while the tree was copied
    for (std::size_t i = 0; i < whole.percents.size(); ++i)
      if (whole.percents[i] > tool.from && whole.percents[i] < tool.to)
        within.push_back(static_cast<int>(i) + 1);
    EXPECT_GE(within.size(), 3u * kFields / 256);
    // A stop at some 6 steps spread over the three passes (two or more in
    // each), the last among them.
    std::vector<int> stops;
    const std::size_t stride = std::max<std::size_t>(1, within.size() / 6);
    for (std::size_t i = 0; i < within.size(); i += stride) stops.push_back(within[i]);
    if (!within.empty() && stops.back() != within.back()) stops.push_back(within.back());
    for (const int at : stops) {
      Steps stopped;
      stopped.stopAt = at;
      EXPECT_EQ(tool.run(stopped, report), 0) << "stopped at " << at;
      EXPECT_EQ(report.cancelled, 1) << "stopped at " << at;
      EXPECT_EQ(static_cast<int>(stopped.percents.size()), at);
    }
  }
}
