/*
 * Builds the paths the document tools write from a source path's stem and folder. Page numbers in
 * single-page names are zero-padded to three digits, and every name is joined to its folder with a
 * slash only when the folder lacks a trailing one.
 */
#include "viewer/doctools/OutputNames.h"

#include <algorithm>

namespace {

QString Joined(const QString& folder, const QString& name) {
  // A folder that already ends in "/", such as the "/" that FolderOfPath returns for the root,
  // gets no second slash.
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The width is a minimum: 7 gives "007", while 1234 stays "1234".
QString ThreeDigits(int n) { return QStringLiteral("%1").arg(n, 3, 10, QChar(u'0')); }

}  // namespace

QString OutputStem(const QString& path) {
  // A name typed or handed over in Windows form still gives its file name.
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  // With no separator, slash is -1, so the whole path is taken as the name.
  QString name = path.sliced(slash + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > 0) name.truncate(dot);
  return name;
}

QString DefaultOutputName(const QString& path, const QString& suffix) {
  return OutputStem(path) + suffix + QStringLiteral(".pdf");
}

QString FolderOfPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return path;
  if (slash == 0) return QStringLiteral("/");
  return path.first(slash);
}

QString SplitPagePath(const QString& folder, const QString& stem, int page) {
  return Joined(folder, stem + QStringLiteral("_p") + ThreeDigits(page) + QStringLiteral(".pdf"));
}

QString SplitRangePath(const QString& folder, const QString& stem, int first, int last) {
  return Joined(
      folder,
      QStringLiteral("%1_p%2-%3.pdf").arg(stem, QString::number(first), QString::number(last)));
}

QString PageImagePath(const QString& folder, bool single, int pageNumber,
                      const QString& extension) {
  const QString base =
      single ? QStringLiteral("page") : QStringLiteral("page_p") + ThreeDigits(pageNumber);
  return Joined(folder, base + u'.' + extension);
}
