/*
 * Turns string ids into interface texts through the language lookup, and builds notices and
 * file-dialog name filters from those texts. Both fault notices work the same way: a table pairs
 * each fault with the id of its reason, and that reason becomes the argument of a general text
 * (1079 or 1088). A fault missing from the table gives an empty string.
 */
#include "viewer/app/ViewerText.h"

#include <utility>

#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"

QString ViewerText(UINT id) { return LangText(id); }

QString SignatureReadNotice(FieldReaderFault fault) {
  // The reason's text id by fault; None and Stopped have none.
  static constexpr std::pair<FieldReaderFault, UINT> kReasons[] = {
      {FieldReaderFault::NotRun, 1080},   {FieldReaderFault::Crashed, 1081},
      {FieldReaderFault::TimedOut, 1082}, {FieldReaderFault::Unreadable, 1083},
      {FieldReaderFault::Garbled, 1084},
  };
  for (const auto& [reason, id] : kReasons) {
    if (reason == fault) return FormatLangTextArgs(ViewerText(1079), {ViewerText(id)});
  }
  return {};
}

QString PageCopyNotice(PageCopyFault fault) {
  static constexpr std::pair<PageCopyFault, UINT> kReasons[] = {
      {PageCopyFault::NotRun, 1089},
      {PageCopyFault::Crashed, 1090},
      {PageCopyFault::TimedOut, 1091},
      {PageCopyFault::Unreadable, 1092},
  };
  for (const auto& [reason, id] : kReasons) {
    if (reason == fault) return FormatLangTextArgs(ViewerText(1088), {ViewerText(id)});
  }
  return {};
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
  // Parts are read two at a time. The empty parts left by the closing "||" give an empty
  // description, which ends the list, as an empty pattern list does.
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
    // For "PDF (*.pdf)|*.pdf" the written patterns show as "(*.pdf)", so the description becomes
    // "PDF" and the filter "PDF (*.pdf)". For "All (*.*)|*.*" it becomes "All (*)".
    if (description.endsWith(shown)) description = description.chopped(shown.size()).trimmed();
    const QString used = QStringLiteral("(") + patterns.join(u' ') + QStringLiteral(")");
    filters << (description.isEmpty() ? used : description + u' ' + used);
  }
  return filters;
}
