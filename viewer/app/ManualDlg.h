// The user manual of the current language in a read-only text box: lines
// starting with a black square (U+25A0) are headings, the rest plain text,
// with one tab stop for columns. The manual is "lang/manual_<code>.txt"
// below the current directory, else in the lang folders beside the program
// where the language files are found.
#pragma once

#include <QString>
#include <QStringList>

#include "viewer/app/ToolDialog.h"

class QTextEdit;
class QTextCharFormat;

class CManualDlg : public CToolDialog {
  Q_OBJECT

 public:
  static constexpr int kTabStopTwips = 2400;
  // Larger files are not manuals; they are not read.
  static constexpr qint64 kMaxManualSize = 4 * 1024 * 1024;

  explicit CManualDlg(QWidget* parent = nullptr);

  void OnInitDialog() override;

  // "lang/manual_<code>.txt": the path tried first, relative to the current
  // directory; the loading error names it.
  static QString ManualPath(const QString& code);
  // The first of the places to look that holds the manual; empty when none.
  static QString FindManual(const QString& code, const QString& programDir);
  // The lines of a manual's text: split at line feeds, the carriage returns
  // and line feeds at each line's end removed.
  static QStringList SplitManualLines(const QString& text);

  static QTextCharFormat DefaultFormat();
  static QTextCharFormat HeadingFormat();

  QTextEdit* m_text = nullptr;

 private:
  void ShowLines(const QStringList& lines);
};
