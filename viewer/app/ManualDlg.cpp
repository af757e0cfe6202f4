/*
 * Shows the viewer's manual in a read-only text box. OnInitDialog finds the manual for the app's
 * language code, first relative to the current folder and then in the lang folder beside the
 * program, decodes it and splits it into lines. ShowLines then writes each line as its own
 * paragraph, and lines that start with the heading mark get the bold, larger, blue format. A
 * missing, oversized or unreadable file leaves only an error line naming the expected relative
 * path.
 */
#include "viewer/app/ManualDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "viewer/app/DialogUnits.h"
#include "viewer/app/OvidexApp.h"
#include "viewer/app/ViewerText.h"
#include "viewer/lang/LangFile.h"

namespace {

constexpr char16_t kHeadingMark = u'\u25A0';

QTextCharFormat ManualFormat(bool bold, qreal points, QColor color) {
  QTextCharFormat format;
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  format.setFontPointSize(points);
  format.setForeground(color);
  // The manual's Windows face, then the nearest family installed here.
  format.setFontFamilies({QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR")});
  return format;
}

// The emptiness test comes first because front() needs at least one character.
bool IsHeading(const QString& line) { return !line.isEmpty() && line.front() == kHeadingMark; }

}  // namespace

CManualDlg::CManualDlg(QWidget* parent) : CToolDialog(parent) {
  setWindowTitle(QStringLiteral("Viewer Manual"));
  m_text = new QTextEdit(this);
  m_text->setObjectName(QStringLiteral("1103"));
  m_text->setReadOnly(true);
  m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* row = new QDialogButtonBox(this);
  QPushButton* close = row->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QStringLiteral("IDOK"));
  close->setDefault(true);
  connect(row, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(row, 0, Qt::AlignHCenter);
  resize(DialogUnitsToPixels(this, QSize(390, 330)));
}

QString CManualDlg::ManualPath(const QString& code) {
  return QStringLiteral("lang/manual_%1.txt").arg(code);
}

QString CManualDlg::FindManual(const QString& code, const QString& programDir) {
  const QString relative = ManualPath(code);
  // A manual reachable from the current folder wins over the one beside the program; an empty
  // result means neither exists.
  if (QFileInfo(relative).isFile()) return relative;
  const QString besideProgram = FindLangFolderFile(programDir, QFileInfo(relative).fileName());
  return QFileInfo(besideProgram).isFile() ? besideProgram : QString();
}

// For example, "a\r\nb\r\n" splits into "a\r", "b\r" and ""; the empty last piece is dropped and
// the carriage returns chopped, giving "a" and "b". A blank line inside the text stays as an empty
// line.
QStringList CManualDlg::SplitManualLines(const QString& text) {
  QStringList lines = text.split(u'\n');
  // A final line feed ends the last line; it starts none.
  if (text.endsWith(u'\n')) lines.removeLast();
  for (QString& line : lines) {
    while (line.endsWith(u'\r') || line.endsWith(u'\n')) line.chop(1);
  }
  return lines;
}

QTextCharFormat CManualDlg::DefaultFormat() { return ManualFormat(false, 9, QColor(40, 40, 40)); }

QTextCharFormat CManualDlg::HeadingFormat() { return ManualFormat(true, 10, QColor(30, 90, 160)); }

void CManualDlg::OnInitDialog() {
  setWindowTitle(ViewerText(1053));
  if (m_text == nullptr) return;
  const QString code = AfxGetApp() ? AfxGetApp()->m_langCode : QStringLiteral("ko");
  const QString path = FindManual(code, QCoreApplication::applicationDirPath());
  QFile file(path);
  m_text->clear();
  m_text->setCurrentCharFormat(DefaultFormat());
  // An empty path stops here before the size is asked; a file larger than kMaxManualSize is never
  // read.
  if (path.isEmpty() || file.size() > kMaxManualSize || !file.open(QIODevice::ReadOnly)) {
    m_text->textCursor().insertText(QStringLiteral("Loading file error : ") + ManualPath(code),
                                    DefaultFormat());
    return;
  }
  ShowLines(SplitManualLines(DecodeLangFile(file.readAll())));
}

void CManualDlg::ShowLines(const QStringList& lines) {
  QTextCursor cursor(m_text->document());
  cursor.beginEditBlock();
  for (const QString& line : lines) {
    const QTextCharFormat format = IsHeading(line) ? HeadingFormat() : DefaultFormat();
    cursor.setBlockCharFormat(format);
    cursor.insertText(line, format);
    // Each line ends with a new paragraph in the default format, so the text ends with one empty
    // paragraph.
    cursor.insertBlock(QTextBlockFormat(), DefaultFormat());
  }
  // One tab stop for every paragraph, in the text box's pixels.
  QTextBlockFormat tabs;
  tabs.setTabPositions(
      {QTextOption::Tab(kTabStopTwips / 1440.0 * m_text->logicalDpiX(), QTextOption::LeftTab)});
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(tabs);
  cursor.endEditBlock();
  // The edits went through a separate cursor, so the view's own cursor is moved to the start to
  // show the top of the manual.
  m_text->moveCursor(QTextCursor::Start);
  m_text->ensureCursorVisible();
}
