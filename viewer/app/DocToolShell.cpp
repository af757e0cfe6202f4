/*
 * Holds one process-wide set of desktop handlers, built from Qt's file dialogs and
 * QDesktopServices on first use. Current returns that set. Replace swaps in another set, filling
 * each empty member with the real one, and returns the previous set so a caller can restore it.
 */
#include "viewer/app/DocToolShell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace doctoolshell {
namespace {

Handlers RealHandlers() {
  Handlers real;
  real.saveFileName = [](QWidget* owner, const QString& defaultName, const QString& filter,
                         const QString& defaultSuffix) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilter(filter);
    const QFileInfo proposed(defaultName);
    // Only a name that carries a folder moves the picker; a bare name such as out.pdf just fills
    // the name field.
    if (defaultName.contains(u'/')) dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    // A cancelled dialog, or an accepted one with no file selected, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };
  real.openFileNames = [](QWidget* owner, const QString& filter) {
    return QFileDialog::getOpenFileNames(owner, {}, {}, filter);
  };
  real.folder = [](QWidget* owner, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, title, start);
  };
  real.openFile = [](const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  return real;
}

Handlers& Slot() {
  // Function-local static: it is built on the first call, and Current and Replace share it.
  static Handlers handlers = RealHandlers();
  return handlers;
}

}  // namespace

const Handlers& Current() { return Slot(); }

Handlers Replace(Handlers handlers) {
  const Handlers real = RealHandlers();
  if (!handlers.saveFileName) handlers.saveFileName = real.saveFileName;
  if (!handlers.openFileNames) handlers.openFileNames = real.openFileNames;
  if (!handlers.folder) handlers.folder = real.folder;
  if (!handlers.openFile) handlers.openFile = real.openFile;
  Handlers previous = std::move(Slot());
  Slot() = std::move(handlers);
  return previous;
}

}  // namespace doctoolshell
