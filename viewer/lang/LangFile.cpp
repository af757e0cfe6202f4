/*
 * Finds a language file in one of three folders relative to the program, reads it within a size
 * bound, decodes its bytes and parses the [strings] section into a map from id to text.
 * ReadLangFile chains DecodeLangFile and ParseLangText. DropMismatchedFormats then keeps only the
 * texts whose printf-style conversions match those of the built-in text of the same id, in the
 * same order. FormatLangText fills such a text itself, taking one argument for each %d.
 */
#include "viewer/lang/LangFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/WideTextInt.h"
#include "viewer/lang/StringTable.h"

bool IsPlainLangCode(const QString& code) {
  // The anchors make the whole code match, so a code such as "../en" or "en/x" is refused.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{1,8}([-_][A-Za-z0-9]{1,8})?$"));
  return plain.match(code).hasMatch();
}

QString FindLangFolderFile(const QString& programDir, const QString& fileName) {
  const QString first = programDir + QStringLiteral("/lang/") + fileName;
  if (QFileInfo::exists(first)) return first;
  const QString second = programDir + QStringLiteral("/../lang/") + fileName;
  if (QFileInfo::exists(second)) return second;
  return programDir + QStringLiteral("/../../lang/") + fileName;
}

QString FindLangFile(const QString& programDir, const QString& code) {
  return FindLangFolderFile(programDir, code + QStringLiteral(".ini"));
}

QString DecodeLangFile(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  // Only the three-byte UTF-8 mark is removed.
  if (view.size() > 2 && view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  const qsizetype nul = view.indexOf('\0');
  if (nul >= 0) view = view.first(nul);
  QString text = QString::fromUtf8(view);
  if (text.isEmpty()) text = QString::fromLocal8Bit(view);
  return text;
}

namespace {

QString unescape(QString text) {
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
  return text;
}

}  // namespace

LangStrings ParseLangText(const QString& text) {
  // CRLF is tried first, so a Windows line end counts as one break.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  LangStrings strings;
  bool inStrings = false;
  for (const QString& raw : text.split(lineEnd)) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Every section header resets the state; only [strings], in any case, turns it on.
      inStrings = line.compare(QStringLiteral("[strings]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inStrings) continue;
    const qsizetype eq = line.indexOf(u'=');
    // Skips lines with no '=' and lines whose key is empty.
    if (eq <= 0) continue;
    const int id = WideTextToInt(QStringView(line).first(eq));
    // An id of 0 is skipped, so 0 never appears as a key.
    if (id == 0) continue;
    // The value is everything after the first '=', including any spaces that follow it.
    strings.insert_or_assign(static_cast<UINT>(id), unescape(line.mid(eq + 1)));
  }
  return strings;
}

std::optional<LangStrings> ReadLangFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() == 0 || info.size() > kMaxLangFileSize) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Reading one byte past the limit catches a file that grew after the size check.
  const QByteArray bytes = file.read(kMaxLangFileSize + 1);
  if (bytes.isEmpty() || bytes.size() > kMaxLangFileSize) return std::nullopt;
  return ParseLangText(DecodeLangFile(bytes));
}

QStringList FormatConversions(const QString& text) {
  QStringList conversions;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (i + 1 < text.size() && text[i + 1] == u'%') {
      ++i;
      continue;
    }
    // Example: for "Zoom: %d%%" the scan stops on 'd' and takes it, giving "%d"; then "%%" is
    // skipped, so the list is ["%d"].
    qsizetype end = i + 1;
    while (end < text.size() && !text[end].isLetter() && text[end] != u'%') ++end;
    if (end < text.size() && text[end].isLetter()) ++end;
    conversions << text.mid(i, end - i);
    i = end - 1;
  }
  return conversions;
}

void DropMismatchedFormats(LangStrings& strings) {
  for (auto it = strings.begin(); it != strings.end();) {
    const std::optional<QString> builtIn = LoadBuiltInString(it->first);
    // Order and count both matter: a file text "Page %d" for the built-in "Page: %d / %d" is
    // dropped.
    if (builtIn && FormatConversions(*builtIn) != FormatConversions(it->second)) {
      it = strings.erase(it);
    } else {
      ++it;
    }
  }
}

QString FormatLangText(const QString& format, std::initializer_list<long long> args) {
  QString out;
  auto next = args.begin();
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < format.size() && (format[end].isDigit() || format[end] == u'-' ||
                                   format[end] == u'+' || format[end] == u' ')) {
      ++end;
    }
    // Only 'd' uses an argument; for "%s" the '%' is copied and the rest follows as plain text.
    if (end < format.size() && format[end] == u'd') {
      if (next != args.end()) out += QString::number(*next++);
      i = end;
    } else {
      out += format[i];
    }
  }
  return out;
}
