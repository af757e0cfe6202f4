#include "viewer/app/ViewerText.h"

#include "viewer/lang/LangText.h"

QString ViewerText(UINT id) { return LangText(id); }

QStringList FileDialogFilters(const QString& filterText) {
  const QStringList parts = filterText.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
    if (description.isEmpty() || patterns.isEmpty()) break;
    const QString suffix = QStringLiteral("(") + patterns + QStringLiteral(")");
    filters << (description.endsWith(suffix) ? description : description + u' ' + suffix);
  }
  return filters;
}
