// What the tool dialogs ask of the desktop: the file and folder pickers and
// opening a written file in its associated program. Tests replace the
// handlers, so no real picker or program ever appears.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace doctoolshell {

struct Handlers {
  // A file to write (asks before replacing one); empty when cancelled.
  // defaultName may start with a folder (the picker opens there); a name
  // typed without an extension gets defaultSuffix ("pdf").
  std::function<QString(QWidget* owner, const QString& defaultName, const QString& filter,
                        const QString& defaultSuffix)>
      saveFileName;
  // Existing files to read; empty when cancelled.
  std::function<QStringList(QWidget* owner, const QString& filter)> openFileNames;
  // An existing folder; empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& start)> folder;
  // Opens a local file with the desktop's program for it.
  std::function<bool(const QString& path)> openFile;
};

// The handlers in use: Qt's dialogs and QDesktopServices unless replaced.
const Handlers& Current();
// Replaces the handlers (an empty member keeps the real one); returns the
// previous set.
Handlers Replace(Handlers handlers);

}  // namespace doctoolshell
