/*
 * Splits the open document into files in a chosen folder, either one file per page or one per
 * typed range. The constructor builds the widgets with English texts. OnInitDialog fills in the
 * source line, starts in per-page mode, proposes the document's own folder and then applies the
 * language texts. OnOK checks the folder and any ranges, and prepares a job from the document on
 * this thread. It then runs the job under a progress window and reports one of four outcomes:
 * cancellation, refusal, failed files or success.
 */
#include "viewer/app/SplitDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/MappedFile.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/app/ViewerText.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/QpdfModule.h"
#include "viewer/doctools/SplitTool.h"
#include "viewer/lang/LangFile.h"

CSplitDlg::CSplitDlg(FPDF_DOCUMENT doc, int pageCount, const QString& filePath, QWidget* parent)
    : CToolDialog(parent),
      m_doc(doc),
      m_nPageCount(pageCount),
      m_strFilePath(filePath),
      m_source(new QLabel(this)),
      m_eachPage(new QRadioButton(QStringLiteral("Save each page as a separate file"), this)),
      m_ranges(new QRadioButton(QStringLiteral("Custom page ranges"), this)),
      m_rangeEdit(new QLineEdit(this)),
      m_status(new QLabel(this)),
      m_folder(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_buttons(tooldlg::OkCancelRow(this, QStringLiteral("Split"))) {
  setModal(true);
  setWindowTitle(QStringLiteral("PDF Split"));
  m_source->setObjectName(QStringLiteral("1440"));
  m_source->setWordWrap(true);
  m_eachPage->setObjectName(QStringLiteral("1441"));
  m_ranges->setObjectName(QStringLiteral("1442"));
  m_rangeEdit->setObjectName(QStringLiteral("1443"));
  m_status->setObjectName(QStringLiteral("1404"));
  m_status->setWordWrap(true);
  m_folder->setObjectName(QStringLiteral("1444"));
  m_folder->setReadOnly(true);
  m_browse->setObjectName(QStringLiteral("1445"));

  auto* method = new QGroupBox(QStringLiteral("Split Method"), this);
  auto* methodGrid = new QGridLayout(method);
  methodGrid->addWidget(m_eachPage, 0, 0, 1, 2);
  methodGrid->addWidget(m_ranges, 1, 0);
  methodGrid->addWidget(m_rangeEdit, 1, 1);
  methodGrid->addWidget(new QLabel(QStringLiteral("(e.g. 1-5, 6-15, 16-)"), method), 2, 1);
  auto* folderGroup = new QGroupBox(QStringLiteral("Output Folder"), this);
  auto* folderRow = new QHBoxLayout(folderGroup);
  folderRow->addWidget(m_folder);
  folderRow->addWidget(m_browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Source File:"), this));
  layout->addWidget(m_source);
  layout->addWidget(method);
  layout->addWidget(m_status);
  layout->addWidget(folderGroup);
  layout->addWidget(m_buttons);

  // Both radios share one handler. It enables the range box only for custom ranges and clears any
  // earlier error.
  for (QRadioButton* radio : {m_eachPage, m_ranges})
    connect(radio, &QRadioButton::clicked, this, &CSplitDlg::OnSplitModeRadio);
  connect(m_browse, &QPushButton::clicked, this, &CSplitDlg::OnBrowseFolder);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CSplitDlg::OnOK);
  setMinimumWidth(460);
}

void CSplitDlg::OnInitDialog() {
  // For a 12-page file, this shows the path followed by "(총 12페이지)".
  m_source->setText(QStringLiteral("%1  (총 %2페이지)").arg(m_strFilePath).arg(m_nPageCount));
  m_eachPage->setChecked(true);
  // setChecked does not emit clicked, so the handler is called directly to disable the range box
  // for the starting mode.
  OnSplitModeRadio();
  m_folder->setText(FolderOfPath(m_strFilePath));
  // This runs last, so the language texts replace the English ones set in the constructor.
  ApplyLanguage();
}

void CSplitDlg::ApplyLanguage() {
  tooldlg::SetLangTitle(this, 1141);
  tooldlg::SetLangText(m_eachPage, 1144);
  tooldlg::SetLangText(m_ranges, 1145);
  tooldlg::SetLangText(tooldlg::OkButton(m_buttons), 1146);
  tooldlg::SetLangText(tooldlg::CancelButton(m_buttons), 1125);
}

void CSplitDlg::OnSplitModeRadio() {
  m_rangeEdit->setEnabled(m_ranges->isChecked());
  m_status->clear();
}

void CSplitDlg::OnBrowseFolder() { tooldlg::BrowseFolder(this, m_folder); }

// Reads the same document bytes and page count that OnOK passes to PrepareSplit.
bool CSplitDlg::WritePart(const PageRange& range, const QString& outputPath, QString& error) {
  return WriteSplitPart(m_doc, OpenedBytesOf(m_docFile.get(), m_strFilePath), m_nPageCount,
                        range.first, LastPage(range, m_nPageCount), outputPath, error);
}

void CSplitDlg::OnOK() {
  const QString folder = tooldlg::ChosenFolder(this, m_folder);
  // When no folder comes back, the dialog stays open and nothing is written.
  if (folder.isEmpty()) return;
  std::vector<PageRange> ranges;
  // Ranges are parsed only in custom mode. In per-page mode the vector stays empty and
  // PrepareSplit is told to split each page instead.
  if (m_ranges->isChecked()) {
    QString error;
    // A parse error goes to the status line and leaves the dialog open, so the text can be
    // corrected.
    if (!ParsePageRanges(m_rangeEdit->text(), m_nPageCount, ranges, error)) {
      m_status->setText(error);
      return;
    }
  }
  // The engine reads the document here; qpdf writes the parts off this
  // thread, so the windows answer and Cancel stops it.
  SplitJob job;
  PrepareSplit(m_doc, OpenedBytesOf(m_docFile.get(), m_strFilePath), m_nPageCount,
               m_eachPage->isChecked(), ranges, folder, OutputStem(m_strFilePath), job);
  SplitOutcome outcome;
  // The lambda writes outcome by reference, and outcome is read below once RunWithProgress has
  // returned.
  tooldlg::RunWithProgress(this, 1191,
                           [&](ToolProgress& progress) { outcome = RunSplit(job, &progress); });
  if (outcome.cancelled) {
    // With no part written, this shows the plain cancel text. Otherwise it shows text 1192 filled
    // in with the number of parts already written. Either way the dialog stays open.
    m_status->setText(outcome.parts == 0 ? CancelledText()
                                         : FormatLangText(ViewerText(1192), {outcome.parts}));
    return;
  }
  // A refusal is shown as an error and the dialog stays open.
  if (!outcome.refusal.isEmpty()) {
    MessageBoxW(this, outcome.refusal, tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  // Some files failed: the warning gives their count and lists them. In both branches a note is
  // added when the document's signatures are not carried into the parts.
  if (!outcome.failures.isEmpty()) {
    MessageBoxW(
        this,
        tooldlg::WithSignatureNote(
            tooldlg::WithFailures(
                QStringLiteral("%1개 파일 저장에 실패했습니다.").arg(outcome.failures.size()),
                outcome.failures),
            outcome.signaturesNotCarried),
        tooldlg::kTitleWarning, MB_ICONWARNING);
  } else {
    MessageBoxW(
        this,
        tooldlg::WithSignatureNote(
            QStringLiteral("%1개 파일로 분할 완료했습니다.\n\n%2").arg(outcome.parts).arg(folder),
            outcome.signaturesNotCarried),
        tooldlg::kTitleDone, MB_ICONINFORMATION);
  }
  // Reached after partial failure as well as full success. Only bad input, cancellation or a
  // refusal keep the dialog open.
  accept();
}
