#include "verifier/ResultDialog.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "verifier/PdfShowResultDlg.h"

namespace ovidex {

void ShowResultDialog(const VerifyResult& result, const char16_t* language, void* parentWindow) {
  // A host without widgets (or a worker thread) gets the stored result only.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  CPdfShowResultDlg dialog(result, language, static_cast<QWidget*>(parentWindow));
  dialog.exec();
}

}  // namespace ovidex
