/*
 * Modal dialog that extracts the text of chosen pages of the open document and either puts it on
 * the clipboard or writes it to a text file the user picks. The constructor builds the widgets and
 * connects their signals. OnInitDialog then selects the current-page range and clipboard output,
 * brings the enabled states into line and applies the language texts. OnOK reads the chosen pages
 * from the page-range group and extracts their text once. It then branches on the output radio;
 * the file branch refuses an empty path or the document's own file before it writes.
 */
#include "viewer/app/ExtractTextDlg.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/OutputFile.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/PageRangeGroup.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/TextTool.h"

// Every child is parented to the dialog, so Qt deletes them together with it. The page-range group
// gets pageCount, so its range runs from 1 to pageCount. The object names set below are fixed
// identifiers for the controls.
CExtractTextDlg::CExtractTextDlg(FPDF_DOCUMENT doc, int curPage, int pageCount, QWidget* parent,
                                 const QString& filePath)
    : CToolDialog(parent),
      m_doc(doc),
      m_nCurPage(curPage),
      m_nPageCount(pageCount),
      m_strFilePath(filePath),
      m_pages(new CPageRangeGroup(QStringLiteral("Extraction Range"), pageCount,
                                  QStringLiteral("(1 ~ %1페이지)"), this)),
      m_clipboard(new QRadioButton(QStringLiteral("Copy to Clipboard"), this)),
      m_toFile(new QRadioButton(QStringLiteral("Save to File"), this)),
      m_file(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_buttons(tooldlg::OkCancelRow(this, QStringLiteral("Extract"))) {
  setModal(true);
  setWindowTitle(QStringLiteral("Text Extraction"));
  m_clipboard->setObjectName(QStringLiteral("1450"));
  m_toFile->setObjectName(QStringLiteral("1451"));
  m_file->setObjectName(QStringLiteral("1452"));
  // Read-only, so text only arrives through OnBrowseFile. The field and its button are enabled
  // together in OnOutputRadio.
  m_file->setReadOnly(true);
  m_browse->setObjectName(QStringLiteral("1453"));

  auto* output = new QGroupBox(QStringLiteral("Output"), this);
  auto* outputGrid = new QGridLayout(output);
  outputGrid->addWidget(m_clipboard, 0, 0, 1, 3);
  outputGrid->addWidget(m_toFile, 1, 0);
  outputGrid->addWidget(m_file, 1, 1);
  outputGrid->addWidget(m_browse, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(output);
  layout->addWidget(m_buttons);

  // Both radios share one slot, which reads only m_toFile's state, so it makes no difference which
  // of them was clicked.
  for (QRadioButton* radio : {m_clipboard, m_toFile})
    connect(radio, &QRadioButton::clicked, this, &CExtractTextDlg::OnOutputRadio);
  connect(m_browse, &QPushButton::clicked, this, &CExtractTextDlg::OnBrowseFile);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CExtractTextDlg::OnOK);
  setMinimumWidth(440);
}

// Each radio is checked before its handler runs, so the range fields and the file row start in the
// state the checked buttons imply. The language texts come last and replace the captions given in
// the constructor.
void CExtractTextDlg::OnInitDialog() {
  m_pages->m_current->setChecked(true);
  m_pages->OnPageRangeRadio();
  m_clipboard->setChecked(true);
  OnOutputRadio();
  ApplyLanguage();
}

void CExtractTextDlg::ApplyLanguage() {
  tooldlg::SetLangTitle(this, 1147);
  m_pages->ApplyLanguage();
  tooldlg::SetLangText(m_clipboard, 1150);
  tooldlg::SetLangText(m_toFile, 1151);
  tooldlg::SetLangText(tooldlg::OkButton(m_buttons), 1152);
  tooldlg::SetLangText(tooldlg::CancelButton(m_buttons), 1125);
}

// With the clipboard chosen, the path field and the browse button are both disabled.
void CExtractTextDlg::OnOutputRadio() {
  m_file->setEnabled(m_toFile->isChecked());
  m_browse->setEnabled(m_toFile->isChecked());
}

void CExtractTextDlg::OnBrowseFile() {
  const QString path = doctoolshell::Current().saveFileName(
      this, QStringLiteral("extracted.txt"), QStringLiteral("텍스트 파일 (*.txt);;모든 파일 (*)"),
      QStringLiteral("txt"));
  // A cancelled save dialog gives an empty path, which leaves the previous path in the field.
  if (!path.isEmpty()) m_file->setText(path);
}

void CExtractTextDlg::OnOK() {
  std::vector<int> pages;
  // ChosenPages fills pages from the selected range and uses m_nCurPage for the current-page
  // choice. When it returns false nothing is extracted and the dialog stays open.
  if (!m_pages->ChosenPages(m_nCurPage, pages)) return;
  // The text is extracted before the output branch, so both branches report the same count. That
  // count is the number of pages chosen, not the number of pages that had text.
  const QString text = ExtractText(m_doc, pages);
  const int count = static_cast<int>(pages.size());
  if (m_clipboard->isChecked()) {
    QGuiApplication::clipboard()->setText(text);
    MessageBoxW(this, QStringLiteral("%1페이지의 텍스트를 클립보드에 복사했습니다.").arg(count),
                tooldlg::kTitleDone, MB_ICONINFORMATION);
    accept();
    return;
  }
  // Trimmed, so a path made only of spaces counts as empty.
  const QString path = m_file->text().trimmed();
  if (path.isEmpty()) {
    MessageBoxW(this, QStringLiteral("저장할 파일 경로를 지정하세요."), tooldlg::kTitleError,
                MB_ICONWARNING);
    return;
  }
  QString error;
  // Checked only when the dialog was given the document's own path; a match would mean writing the
  // text over the open PDF.
  if (!m_strFilePath.isEmpty() && IsSameFile(path, m_strFilePath)) {
    MessageBoxW(this, SameFileText(), tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  // On failure the writer's message in error is shown and the dialog stays open, so another path
  // can be chosen.
  if (!WriteUtf16TextFile(path, text, error)) {
    MessageBoxW(this, error, tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  MessageBoxW(this, QStringLiteral("%1페이지의 텍스트를 저장했습니다.\n\n%2").arg(count).arg(path),
              tooldlg::kTitleDone, MB_ICONINFORMATION);
  accept();
}
