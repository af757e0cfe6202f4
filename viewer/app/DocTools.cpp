/*
 * Maps each tool command to a runner. A runner builds the tool's dialog on the stack from the
 * handover, copies in what that dialog needs and runs it modally through ExecToolDialog. Each
 * runner reads the document object only when it is non-null, so the tools also start with no
 * document open.
 */
#include "viewer/app/DocTools.h"

#include "viewer/app/DocTimestampDlg.h"
#include "viewer/app/ExtractTextDlg.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/MergeDlg.h"
#include "viewer/app/PdfPasswordDlg.h"
#include "viewer/app/Resource.h"
#include "viewer/app/SaveImageDlg.h"
#include "viewer/app/SplitDlg.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/document/PdfDocument.h"

namespace {

void RunSaveImage(CMainFrame& frame, const DocToolHandover& h) {
  // DrawableForm is asked only of a present document; otherwise the dialog gets null.
  CSaveImageDlg dlg(h.doc, h.document != nullptr ? h.document->DrawableForm() : nullptr,
                    h.currentPage, h.pageCount, &frame);
  dlg.m_docPath = h.filePath;
  if (h.document != nullptr) {
    dlg.m_decidedPages = h.document->DecidedPages();
    dlg.m_docFile = h.document->OpenedFile();
  }
  tooldlg::ExecToolDialog(dlg);
}

void RunMerge(CMainFrame& frame, const DocToolHandover& h) {
  CMergeDlg dlg(h.doc, h.pageCount, h.filePath, &frame);
  if (h.document != nullptr) dlg.m_docFile = h.document->OpenedFile();
  tooldlg::ExecToolDialog(dlg);
}

void RunSplit(CMainFrame& frame, const DocToolHandover& h) {
  CSplitDlg dlg(h.doc, h.pageCount, h.filePath, &frame);
  if (h.document != nullptr) dlg.m_docFile = h.document->OpenedFile();
  tooldlg::ExecToolDialog(dlg);
}

void RunExtractText(CMainFrame& frame, const DocToolHandover& h) {
  // The path lets the dialog refuse the document's own file as the output.
  CExtractTextDlg dlg(h.doc, h.currentPage, h.pageCount, &frame, h.filePath);
  tooldlg::ExecToolDialog(dlg);
}

void RunDocTimestamp(CMainFrame& frame, const DocToolHandover& h) {
  // An empty path is handed on too: the dialog says that no file is open.
  CDocTimestampDlg dlg(&frame);
  dlg.m_docPath = h.filePath;
  if (h.document != nullptr) dlg.m_docFile = h.document->OpenedFile();
  // These are the defaults that ReadStoredChoices keeps when nothing is stored.
  dlg.m_algorithm = 0;
  dlg.m_stampPage = 0;
  dlg.m_stampPos = 3;
  // The frame is captured by reference, and the dialog runs modally within this call, so the frame
  // is still there whenever the callback runs.
  dlg.m_openDocument = [&frame](const QString& path) { frame.OpenDocument(path); };
  tooldlg::ExecToolDialog(dlg);
}

void RunPassword(CMainFrame& frame, const DocToolHandover& h) {
  CPdfPasswordDlg dlg(h.mode, h.filePath, &frame);
  if (h.document != nullptr) dlg.m_docFile = h.document->OpenedFile();
  tooldlg::ExecToolDialog(dlg);
}

}  // namespace

std::map<UINT, DocToolRunner> DocToolRunners() {
  std::map<UINT, DocToolRunner> runners;
  // Each tool's dialog adds its command here: runners[ID_...] = &Run...;
  runners[ID_SAVE_AS_IMAGE] = &RunSaveImage;
  runners[ID_PDF_MERGE] = &RunMerge;
  runners[ID_PDF_SPLIT] = &RunSplit;
  runners[ID_EXTRACT_TEXT] = &RunExtractText;
  runners[ID_DOC_TIMESTAMP] = &RunDocTimestamp;
  runners[ID_SET_PASSWORD] = &RunPassword;
  // All three password ids share RunPassword; the handover's mode tells the dialog whether to set,
  // remove or change.
  runners[ID_REMOVE_PASSWORD] = &RunPassword;
  runners[ID_CHANGE_PASSWORD] = &RunPassword;
  return runners;
}
