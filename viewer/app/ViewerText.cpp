#include "viewer/app/ViewerText.h"

#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"

QString ViewerText(UINT id) { return LangText(id); }

QString SignatureReadNotice(FieldReaderFault fault) {
  UINT reason = 0;
  switch (fault) {
    case FieldReaderFault::None:
    case FieldReaderFault::Stopped:
      return {};
    case FieldReaderFault::NotRun:
      reason = 1080;
      break;
    case FieldReaderFault::Crashed:
      reason = 1081;
      break;
    case FieldReaderFault::TimedOut:
      reason = 1082;
      break;
    case FieldReaderFault::Unreadable:
      reason = 1083;
      break;
    case FieldReaderFault::Garbled:
      reason = 1084;
      break;
  }
  return FormatLangTextArgs(ViewerText(1079), {ViewerText(reason)});
}

QString SignatureReadNoticeDetail(bool any) { return ViewerText(any ? 1086 : 1087); }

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
