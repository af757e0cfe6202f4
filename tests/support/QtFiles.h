// Files of a test in a Qt temporary folder.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace testsupport {

// The path of the file `name` in dir holding bytes; empty when it cannot be written.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

}  // namespace testsupport
