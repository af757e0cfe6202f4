// Language files: "<code>.ini" in a "lang" folder beside the program (or one
// or two levels above it), UTF-8 with an optional byte-order mark, whose
// "[strings]" section maps decimal string ids to user-interface texts.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>

using UINT = unsigned int;
using LangStrings = std::map<UINT, QString>;

// Files larger than this are not language files; they are never read.
constexpr qint64 kMaxLangFileSize = 1024 * 1024;

// True for a plain language code: letters, optionally followed by "-" or "_"
// and a region of letters or digits ("ko", "en", "pt-BR", "zh_Hant"). Only
// such a code may become part of a file name.
bool IsPlainLangCode(const QString& code);

// The path of the language file for code: "<programDir>/lang/<code>.ini" when
// that exists, else the same one level up, else two levels up (returned
// without a test).
QString FindLangFile(const QString& programDir, const QString& code);
// The same places for any file of the lang folder (fileName without folder).
QString FindLangFolderFile(const QString& programDir, const QString& fileName);

// Decodes the bytes of a language file: the byte-order mark is skipped, the
// text ends at the first NUL byte, and bytes that decode to nothing as UTF-8
// are taken in the locale's encoding instead.
QString DecodeLangFile(const QByteArray& bytes);

// The entries of the "[strings]" section of a decoded language file. Later
// lines for an id replace earlier ones; malformed lines are skipped.
LangStrings ParseLangText(const QString& text);

// Reads and parses the file at path; nullopt when it is missing, not a
// regular file, unreadable, empty or larger than kMaxLangFileSize.
std::optional<LangStrings> ReadLangFile(const QString& path);

// The printf-style conversions of a text in order ("%d", "%5d", ...), "%%"
// left out. A "%" that ends the text counts as a conversion of its own.
QStringList FormatConversions(const QString& text);

// Drops the entries whose conversions differ from those of the built-in text
// of the same id, so that every text used as a format has the arguments its
// caller passes.
void DropMismatchedFormats(LangStrings& strings);

// Fills a format text: each "%d" (flags and width are ignored) takes the next
// argument, "%%" gives "%". Never goes through printf, so a text from a file
// cannot read arguments that are not there: a missing argument gives nothing.
QString FormatLangText(const QString& format, std::initializer_list<long long> args);
// The same for texts that also name things: each "%d" and each "%s" takes
// the next text of args, in order.
QString FormatLangTextArgs(const QString& format, const QStringList& args);
