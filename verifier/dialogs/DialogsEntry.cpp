// The dialogs module's one export, looked up by the library at run time.
#include <QApplication>
#include <QThread>
#include <QWidget>
#include <type_traits>

#include "verifier/DialogsModule.h"
#include "verifier/dialogs/PdfShowResultDlg.h"

extern "C" __attribute__((visibility("default"))) int OvidexDialogs_ShowResultDialog_v3(
    const ovidex::VerifyResult* result, const char16_t* language, void* parentWindow) {
  if (result == nullptr) return -1;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return -1;
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return -1;
  ovidex::CPdfShowResultDlg dialog(*result, language, static_cast<QWidget*>(parentWindow));
  dialog.exec();
  return 0;
}

// The entry's type and name are declared once, for the library and for us.
static_assert(std::is_same_v<decltype(&OvidexDialogs_ShowResultDialog_v3), OvidexDialogsEntry>);
