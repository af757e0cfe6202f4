/*
 * Builds and runs a merge of the open document with input files. MergeImportOrder lays out where
 * the open document (source -1) and each input go. PrepareMerge checks the output path, opens
 * every input with PDFium to count its pages, and fills a MergeJob with sources, names and
 * zero-based page ranges. RunMerge then hands that job to CopyPagesWithQpdf, so PrepareMerge must
 * succeed first.
 */
#include "viewer/doctools/MergeTool.h"

#include <vector>

#include <QFile>

#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/QpdfModule.h"
#include "viewer/doctools/ToolProgress.h"
#include "viewer/document/PdfHandles.h"

std::vector<MergeImport> MergeImportOrder(int inputCount, int pageCount, MergePosition position,
                                          int afterPage) {
  std::vector<MergeImport> order;
  auto addInputs = [&] {
    for (int i = 0; i < inputCount; ++i) order.push_back({i});
  };
  switch (position) {
    case MergePosition::Before:
      addInputs();
      // Before puts all inputs ahead of the whole open document; After reverses that.
      order.push_back({-1});
      break;
    case MergePosition::After:
      order.push_back({-1});
      addInputs();
      break;
    case MergePosition::AfterPage:
      // Pages are one-based here: 10 pages merged after page 4 give the open document's pages 1-4,
      // then the inputs, then pages 5-10; nothing follows when afterPage is the last page.
      order.push_back({-1, 1, afterPage});
      addInputs();
      if (afterPage < pageCount) order.push_back({-1, afterPage + 1, pageCount});
      break;
  }
  return order;
}

FPDF_DOCUMENT OpenMergeInput(const QString& path) {
  // No password is passed, so an input that needs one fails to open and is listed as unopened.
  return FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
}

namespace {

bool OutputReplacesSource(const MergeRequest& request) {
  // The output may be neither the open document nor any input.
  if (IsSameFile(request.outputPath, request.docPath)) return true;
  for (const QString& input : request.inputs)
    if (IsSameFile(request.outputPath, input)) return true;
  return false;
}

}  // namespace

bool MergeDocuments(const MergeRequest& request, QString& error, int* signaturesNotCarried) {
  if (signaturesNotCarried != nullptr) *signaturesNotCarried = 0;
  MergeJob job;
  return PrepareMerge(request, job, error) && RunMerge(job, error, signaturesNotCarried);
}

bool PrepareMerge(const MergeRequest& request, MergeJob& job, QString& error) {
  error.clear();
  if (OutputReplacesSource(request)) {
    error = SameFileText();
    return false;
  }
  // The inputs' pages as the engine counts them, as the file list shows them.
  std::vector<int> inputPages;
  QStringList unopened;
  for (const QString& path : request.inputs) {
    // Each input is opened only to count its pages and is closed at the end of the iteration; an
    // unopened one still gets a 0, so counts stay aligned with inputs.
    const pdfhandle::Document input(OpenMergeInput(path));
    if (!input) unopened << path;
    inputPages.push_back(input ? FPDF_GetPageCount(input.get()) : 0);
  }
  // Every input that failed is named in one message, and nothing is prepared.
  if (!unopened.isEmpty()) {
    error = QStringLiteral("다음 파일을 열지 못했습니다 (손상되었거나 암호가 걸린 파일):\n") +
            unopened.join(u'\n');
    return false;
  }
  job.outputPath = request.outputPath;
  job.docFile = request.docFile;
  // Source 0 is the open document, source i + 1 input i.
  job.sources.assign(1, {});
  // The open document's source is built from its data in memory together with its path.
  if (!OpenDocumentSource(request.doc, {request.docData, request.docSize, request.docPath},
                          job.storage, job.sources[0], error))
    return false;
  job.sources[0].pageCount = request.pageCount;
  job.names = QStringList{request.docPath};
  // The sources point into the encoded names: all are made before.
  for (const QString& input : request.inputs) job.encodedInputs.push_back(QFile::encodeName(input));
  for (qsizetype i = 0; i < request.inputs.size(); ++i) {
    const char* name = job.encodedInputs[static_cast<std::size_t>(i)].constData();
    // An input source uses its encoded path as both file name and name, has no in-memory data, and
    // carries the page count found above.
    job.sources.push_back({name, nullptr, 0, name, "", inputPages[static_cast<std::size_t>(i)]});
    job.names << request.inputs[i];
  }
  for (const MergeImport& import :
       MergeImportOrder(static_cast<int>(request.inputs.size()), request.pageCount,
                        request.position, request.afterPage)) {
    // A document without pages adds none.
    if (import.source < 0 && request.pageCount <= 0) continue;
    // Source numbers shift up by one (the open document's -1 becomes 0) and page numbers become
    // zero-based; a negative last stays -1.
    job.pages.push_back(
        {import.source + 1, import.first - 1, import.last < 0 ? -1 : import.last - 1});
  }
  return true;
}

bool RunMerge(const MergeJob& job, QString& error, int* signaturesNotCarried,
              ToolProgress* progress) {
  if (signaturesNotCarried != nullptr) *signaturesNotCarried = 0;
  OvidexQpdfCopyReport report{};
  const bool written = CopyPagesWithQpdf(job.sources, job.names, job.pages, job.outputPath, report,
                                         error, progress, job.docFile);
  // The count of signatures not carried is passed on only when the output was written.
  if (written && signaturesNotCarried != nullptr)
    *signaturesNotCarried = report.signaturesNotCarried;
  return written;
}
