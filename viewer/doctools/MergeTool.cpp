#include "viewer/doctools/MergeTool.h"

#include <vector>

#include "viewer/doctools/FileWrite.h"
#include "viewer/document/PdfHandles.h"

std::vector<MergeImport> MergeImportOrder(int inputCount, int pageCount, MergePosition position,
                                          int afterPage) {
  std::vector<MergeImport> order;
  auto addInputs = [&] {
    for (int i = 0; i < inputCount; ++i) order.push_back({i, {}});
  };
  switch (position) {
    case MergePosition::Before:
      addInputs();
      order.push_back({-1, {}});
      break;
    case MergePosition::After:
      order.push_back({-1, {}});
      addInputs();
      break;
    case MergePosition::AfterPage:
      order.push_back({-1, "1-" + QByteArray::number(afterPage)});
      addInputs();
      if (afterPage < pageCount)
        order.push_back(
            {-1, QByteArray::number(afterPage + 1) + '-' + QByteArray::number(pageCount)});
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
  std::vector<PageImport> imports;
  for (const MergeImport& import :
       MergeImportOrder(static_cast<int>(inputs.size()), request.pageCount, request.position,
                        request.afterPage)) {
    if (import.source < 0)
      imports.push_back({request.doc, import.range, request.docPath});
    else
      imports.push_back({inputs[import.source].get(), import.range, request.inputs[import.source]});
  }
  return SaveImportedPages(imports, request.outputPath, error);
}
