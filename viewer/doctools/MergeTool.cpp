#include "viewer/doctools/MergeTool.h"

#include <vector>

#include <QFile>

#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/QpdfModule.h"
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
      order.push_back({-1});
      break;
    case MergePosition::After:
      order.push_back({-1});
      addInputs();
      break;
    case MergePosition::AfterPage:
      order.push_back({-1, 1, afterPage});
      addInputs();
      if (afterPage < pageCount) order.push_back({-1, afterPage + 1, pageCount});
      break;
  }
  return order;
}

FPDF_DOCUMENT OpenMergeInput(const QString& path) {
  return FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
}

namespace {

bool OutputReplacesSource(const MergeRequest& request) {
  if (IsSameFile(request.outputPath, request.docPath)) return true;
  for (const QString& input : request.inputs)
    if (IsSameFile(request.outputPath, input)) return true;
  return false;
}

}  // namespace

bool MergeDocuments(const MergeRequest& request, QString& error) {
  error.clear();
  if (OutputReplacesSource(request)) {
    error = SameFileText();
    return false;
  }
  std::vector<pdfhandle::Document> inputs;
  QStringList unopened;
  for (const QString& path : request.inputs) {
    inputs.emplace_back(OpenMergeInput(path));
    if (!inputs.back()) unopened << path;
  }
  if (!unopened.isEmpty()) {
    error = QStringLiteral("다음 파일을 열지 못했습니다 (손상되었거나 암호가 걸린 파일):\n") +
            unopened.join(u'\n');
    return false;
  }
  inputs.clear();
  // Source 0 is the open document, source i + 1 input i.
  QByteArray storage;
  std::vector<OvidexQpdfSource> sources(1);
  if (!OpenDocumentSource(request.doc, {request.docData, request.docSize, request.docPath}, storage,
                          sources[0], error))
    return false;
  std::vector<QByteArray> names;
  names.reserve(static_cast<std::size_t>(request.inputs.size()));
  for (const QString& path : request.inputs) {
    names.push_back(QFile::encodeName(path));
    sources.push_back({names.back().constData(), nullptr, 0, names.back().constData(), ""});
  }
  std::vector<OvidexQpdfPages> pages;
  for (const MergeImport& import :
       MergeImportOrder(static_cast<int>(request.inputs.size()), request.pageCount,
                        request.position, request.afterPage)) {
    // A document without pages adds none.
    if (import.source < 0 && request.pageCount <= 0) continue;
    pages.push_back({import.source + 1, import.first - 1, import.last < 0 ? -1 : import.last - 1});
  }
  return CopyPagesWithQpdf(sources, pages, request.outputPath, error);
}
