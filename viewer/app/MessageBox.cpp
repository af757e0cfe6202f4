/*
 * Converts Windows-style flags into Qt message boxes and converts Qt's results back into Windows
 * button ids. MessageBoxW goes to the handler stored by SetMessageBoxHandler when one is set, and
 * to showQtBox otherwise. AfxMessageBox only picks an owner and a caption before calling it.
 */
#include "viewer/app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

// A function-local static, built on first use, so the slot exists before any box is requested.
MessageBoxHandler& handlerSlot() {
  static MessageBoxHandler handler;
  return handler;
}

QMessageBox::Icon iconOf(UINT type) {
  // The icon is held in bits 0xF0; MB_ICONQUESTION | MB_YESNO, which is 0x24, gives 0x20 and so
  // Question.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int showQtBox(QWidget* owner, const QString& text, const QString& caption, UINT type) {
  QMessageBox box(iconOf(type), caption, text, QMessageBox::NoButton, owner);
  // The button set is held in the low four bits; any value other than OK-Cancel or Yes-No shows OK
  // alone.
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // Any result other than Yes, No or Cancel is reported as IDOK.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

// When no window is active, this falls back to the first visible top-level widget without a
// parent. A null result shows the box with no owner.
QWidget* activeOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->parentWidget() == nullptr) return top;
  }
  return nullptr;
}

}  // namespace

int MessageBoxW(QWidget* owner, const QString& text, const QString& caption, UINT type) {
  if (handlerSlot()) return handlerSlot()(owner, text, caption, type);
  return showQtBox(owner, text, caption, type);
}

int AfxMessageBox(const QString& text, UINT type) {
  return MessageBoxW(activeOwner(), text, QCoreApplication::applicationName(), type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  MessageBoxHandler previous = std::move(handlerSlot());
  handlerSlot() = std::move(handler);
  return previous;
}
