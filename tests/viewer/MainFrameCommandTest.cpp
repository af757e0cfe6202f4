// The main frame's commands: what each runs, when it is enabled, its keys.
#include <QFile>
#include <QTest>

#include "AppFixture.h"
#include "support/MiniPdf.h"
#include "viewer/DocTools.h"
#include "viewer/PDFViewWnd.h"
#include "viewer/Resource.h"

namespace {

using testsupport::MiniPdf;

class FrameCommands : public FrameFixture {
 protected:
  // Writes into the fixture's folder m_dir; if the open fails, the failure is recorded and the
  // write does nothing.
  QString write(const QString& name, const std::string& bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // openPages(3) writes pages3.pdf with three empty pages, opens it and expects the view to hold a
  // document afterwards.
  QString openPages(int count) {
    const QString path =
        write(QStringLiteral("pages%1.pdf").arg(count),
              MiniPdf::pages(std::vector<std::string>(static_cast<std::size_t>(count), "")));
    m_frame->OpenDocument(path);
    EXPECT_NE(m_frame->m_pView->m_doc, nullptr);
    return path;
  }
};

// The order here fixes which mode each run must carry in the test below.
constexpr UINT kDocTools[] = {ID_SAVE_AS_IMAGE,   ID_PDF_MERGE,      ID_PDF_SPLIT,
                              ID_EXTRACT_TEXT,    ID_DOC_TIMESTAMP,  ID_SET_PASSWORD,
                              ID_REMOVE_PASSWORD, ID_CHANGE_PASSWORD};

struct ToolRun {
  UINT id;
  FPDF_DOCUMENT doc;
  int page;
  int count;
  QString path;
  int mode;
};

// Puts recording stand-ins in place of every tool.
std::vector<ToolRun>& RecordTools(CMainFrame& frame) {
  static std::vector<ToolRun> runs;
  runs.clear();
  for (UINT id : kDocTools) {
    frame.m_docTools[id] = [id](CMainFrame&, const DocToolHandover& h) {
      runs.push_back({id, h.doc, h.currentPage, h.pageCount, h.filePath, h.mode});
    };
  }
  return runs;
}

// Without a document only the time stamp runs, with a null document and an empty path; with one,
// every tool gets the document, page 2, a count of 3 and the path, and only the three password
// tools get a mode (1, 0, 2 in order), the rest -1.
TEST_F(FrameCommands, ToolsRunOnlyWithADocumentButTheTimeStamp) {
  std::vector<ToolRun>& runs = RecordTools(*m_frame);
  for (UINT id : kDocTools) m_frame->OnCommand(id);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].id, ID_DOC_TIMESTAMP);
  EXPECT_EQ(runs[0].doc, nullptr);
  EXPECT_EQ(runs[0].path, "");

  const QString path = openPages(3);
  m_frame->m_pView->GoToPage(2);
  runs.clear();
  for (UINT id : kDocTools) m_frame->OnCommand(id);
  ASSERT_EQ(runs.size(), std::size(kDocTools));
  const int modes[] = {-1, -1, -1, -1, -1, 1, 0, 2};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].id);
    EXPECT_EQ(runs[i].id, kDocTools[i]);
    EXPECT_EQ(runs[i].doc, m_frame->m_pView->m_doc);
    EXPECT_EQ(runs[i].page, 2);
    EXPECT_EQ(runs[i].count, 3);
    EXPECT_EQ(runs[i].path, path);
    EXPECT_EQ(runs[i].mode, modes[i]);
  }
}

TEST_F(FrameCommands, TimeStampAfterAFailedOpenGetsNoPath) {
  openPages(1);
  std::vector<ToolRun>& runs = RecordTools(*m_frame);
  // The failed open closes the earlier document, so the time stamp gets no path and merge, which
  // needs a document, does not run.
  m_frame->OpenDocument(m_dir.filePath("missing.pdf"));
  m_frame->OnCommand(ID_DOC_TIMESTAMP);
  m_frame->OnCommand(ID_PDF_MERGE);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].id, ID_DOC_TIMESTAMP);
  EXPECT_EQ(runs[0].path, "");
}

TEST_F(FrameCommands, ToolWithoutRunnerIsNotHandled) {
  // With no runners installed, no tool counts as handled; RecordTools then installs runners for
  // all eight ids.
  m_frame->m_docTools.clear();
  for (UINT id : kDocTools) EXPECT_FALSE(m_frame->IsCommandHandled(id)) << id;
  RecordTools(*m_frame);
  for (UINT id : kDocTools) EXPECT_TRUE(m_frame->IsCommandHandled(id)) << id;
}

}  // namespace
