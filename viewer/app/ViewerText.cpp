#include "viewer/app/ViewerText.h"

#include "viewer/app/OvidexApp.h"
#include "viewer/lang/StringTable.h"

QString ViewerText(UINT id) {
  if (const COvidexApp* app = AfxGetApp()) return app->GetLangString(id);
  return LoadBuiltInString(id).value_or(QString());
}

namespace {

QString HostPattern(const QString& pattern) {
  return pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
}

}  // namespace

QStringList FileDialogFilters(const QString& filterText) {
  const QStringList parts = filterText.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QStringList written;
    for (const QString& pattern : parts[i + 1].split(u';'))
      if (!pattern.trimmed().isEmpty()) written << pattern.trimmed();
    if (description.isEmpty() || written.isEmpty()) break;
    QStringList patterns;
    for (const QString& pattern : written) patterns << HostPattern(pattern);
    // A description that shows the written patterns shows the ones used.
    const QString shown = QStringLiteral("(") + written.join(u' ') + QStringLiteral(")");
    if (description.endsWith(shown)) description = description.chopped(shown.size()).trimmed();
    const QString used = QStringLiteral("(") + patterns.join(u' ') + QStringLiteral(")");
    filters << (description.isEmpty() ? used : description + u' ' + used);
  }
  return filters;
}
