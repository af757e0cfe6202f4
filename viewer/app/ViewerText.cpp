#include "viewer/app/ViewerText.h"

#include "viewer/app/OvidexApp.h"
#include "viewer/lang/StringTable.h"

QString ViewerText(UINT id) {
  if (const COvidexApp* app = AfxGetApp()) return app->GetLangString(id);
  return LoadBuiltInString(id).value_or(QString());
}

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
