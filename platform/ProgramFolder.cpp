/*
 * Builds the path of a file in the folder of the running program's resolved executable.
 */
#include "platform/ProgramFolder.h"

#include <QFileInfo>

namespace platform {

QString PathBesideProgram(const QString& fileName) {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (program.isEmpty()) return {};
  return QFileInfo(program).absolutePath() + QLatin1Char('/') + fileName;
}

}  // namespace platform
