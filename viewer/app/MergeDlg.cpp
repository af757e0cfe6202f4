/*
 * Collects the PDF files to insert, the place to insert them and an output path, then hands them
 * to the merge engine. OnAddFiles fills the list through AddFile, which keeps each path in the
 * item's Qt::UserRole and adds a page count to the label when the file opens. Remove, Up and Down
 * edit that list in place. OnOK checks the list and, for the after-page position, the typed page,
 * then builds a MergeRequest. PrepareMerge reads the inputs, and RunMerge runs under a progress
 * window before the dialog offers to open the result.
 */
#include "viewer/app/MergeDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/MappedFile.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/app/ViewerText.h"
#include "viewer/doctools/MergeTool.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/PageRanges.h"
#include "viewer/document/PdfHandles.h"

// Every widget is created with this dialog as its parent, so Qt deletes them together with the
// dialog.
CMergeDlg::CMergeDlg(FPDF_DOCUMENT doc, int pageCount, const QString& filePath, QWidget* parent)
    : CToolDialog(parent),
      m_doc(doc),
      m_nPageCount(pageCount),
      m_strFilePath(filePath),
      m_list(new QListWidget(this)),
      m_add(new QPushButton(QStringLiteral("Add..."), this)),
      m_remove(new QPushButton(QStringLiteral("Remove"), this)),
      m_up(new QPushButton(QStringLiteral("Up"), this)),
      m_down(new QPushButton(QStringLiteral("Down"), this)),
      m_before(new QRadioButton(QStringLiteral("Insert before current document"), this)),
      m_after(new QRadioButton(QStringLiteral("Insert after current document"), this)),
      m_afterPage(
          new QRadioButton(QStringLiteral("Insert after page N of current document:"), this)),
      m_pageEdit(new QLineEdit(this)),
      m_pageHint(new QLabel(this)),
      m_status(new QLabel(this)),
      m_buttons(tooldlg::OkCancelRow(this, QStringLiteral("Merge..."))) {
  setModal(true);
  setWindowTitle(QStringLiteral("PDF Merge"));
  m_list->setObjectName(QStringLiteral("1420"));
  m_add->setObjectName(QStringLiteral("1421"));
  m_remove->setObjectName(QStringLiteral("1422"));
  m_up->setObjectName(QStringLiteral("1423"));
  m_down->setObjectName(QStringLiteral("1424"));
  m_before->setObjectName(QStringLiteral("1425"));
  m_after->setObjectName(QStringLiteral("1426"));
  m_afterPage->setObjectName(QStringLiteral("1427"));
  m_pageEdit->setObjectName(QStringLiteral("1428"));
  m_pageHint->setObjectName(QStringLiteral("1429"));
  m_status->setObjectName(QStringLiteral("1404"));
  m_status->setWordWrap(true);
  // The validator accepts digits only, or nothing, so the text is never signed or fractional. An
  // empty field is still possible, and GetInsertPage reports it as an error.
  m_pageEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pageEdit));

  auto* files = new QGroupBox(QStringLiteral("Files to Insert"), this);
  auto* filesGrid = new QGridLayout(files);
  // The list spans rows 0 to 4 of column 0, and the four buttons are stacked beside it in column
  // 1.
  filesGrid->addWidget(m_list, 0, 0, 5, 1);
  filesGrid->addWidget(m_add, 0, 1);
  filesGrid->addWidget(m_remove, 1, 1);
  filesGrid->addWidget(m_up, 2, 1);
  filesGrid->addWidget(m_down, 3, 1);
  auto* position = new QGroupBox(QStringLiteral("Insert Position"), this);
  auto* positionGrid = new QGridLayout(position);
  // The first two radios span all three columns; the third shares row 2 with the page field and
  // its range hint.
  positionGrid->addWidget(m_before, 0, 0, 1, 3);
  positionGrid->addWidget(m_after, 1, 0, 1, 3);
  positionGrid->addWidget(m_afterPage, 2, 0);
  positionGrid->addWidget(m_pageEdit, 2, 1);
  positionGrid->addWidget(m_pageHint, 2, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(files);
  layout->addWidget(position);
  layout->addWidget(m_status);
  layout->addWidget(m_buttons);

  connect(m_add, &QPushButton::clicked, this, &CMergeDlg::OnAddFiles);
  connect(m_remove, &QPushButton::clicked, this, &CMergeDlg::OnRemoveFile);
  connect(m_up, &QPushButton::clicked, this, &CMergeDlg::OnMoveUp);
  connect(m_down, &QPushButton::clicked, this, &CMergeDlg::OnMoveDown);
  // All three radios share one slot, which reads the checked state of the after-page radio itself
  // rather than which radio sent the click. They sit in the same group box, so checking one
  // unchecks the others.
  for (QRadioButton* radio : {m_before, m_after, m_afterPage})
    connect(radio, &QRadioButton::clicked, this, &CMergeDlg::OnPositionRadio);
  // textChanged fires on every keystroke, so the range warning in the status line follows the
  // typing.
  connect(m_pageEdit, &QLineEdit::textChanged, this, &CMergeDlg::OnPageNumberChange);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CMergeDlg::OnOK);
  setMinimumWidth(520);
}

// Starts at the after-document position, and OnPositionRadio then disables the page field and
// hint. The hint shows the valid range from 1 to the page count; a 12-page document shows "(1 ~
// 12페이지)".
void CMergeDlg::OnInitDialog() {
  m_after->setChecked(true);
  m_pageHint->setText(QStringLiteral("(1 ~ %1페이지)").arg(m_nPageCount));
  m_status->clear();
  OnPositionRadio();
  ApplyLanguage();
}

// Each button's text is set from the language texts by id. The table covers the nine buttons,
// including the OK and Cancel buttons of the button row.
void CMergeDlg::ApplyLanguage() {
  tooldlg::SetLangTitle(this, 1130);
  const std::pair<QAbstractButton*, UINT> texts[] = {{m_add, 1132},
                                                     {m_remove, 1133},
                                                     {m_up, 1134},
                                                     {m_down, 1135},
                                                     {m_before, 1137},
                                                     {m_after, 1138},
                                                     {m_afterPage, 1139},
                                                     {tooldlg::OkButton(m_buttons), 1140},
                                                     {tooldlg::CancelButton(m_buttons), 1125}};
  for (const auto& [button, id] : texts) tooldlg::SetLangText(button, id);
}

// Only the after-page position uses the page field and its hint. Switching position also clears
// any page-range message left in the status line.
void CMergeDlg::OnPositionRadio() {
  const bool afterPage = m_afterPage->isChecked();
  m_pageEdit->setEnabled(afterPage);
  m_pageHint->setEnabled(afterPage);
  m_status->clear();
}

QString CMergeDlg::PageRangeMessage() const {
  return QStringLiteral("페이지 번호는 1 ~ %1 사이여야 합니다.").arg(m_nPageCount);
}

// An empty field clears the status instead of warning. With 12 pages, typing "0" or "13" shows the
// range message, and "5" clears it.
void CMergeDlg::OnPageNumberChange() {
  if (!m_pageEdit->isEnabled()) return;
  const QString text = m_pageEdit->text();
  const int n = WideTextToInt(text);
  m_status->setText(!text.isEmpty() && (n < 1 || n > m_nPageCount) ? PageRangeMessage()
                                                                   : QString());
}

// Unlike OnPageNumberChange, an empty field is an error here because OK needs a page. page is
// written only on success, so on false the caller's value stays as it was.
bool CMergeDlg::GetInsertPage(int& page) {
  const QString text = m_pageEdit->text().trimmed();
  if (text.isEmpty()) {
    m_status->setText(QStringLiteral("삽입할 페이지 번호를 입력하세요."));
    return false;
  }
  const int n = WideTextToInt(text);
  if (n < 1 || n > m_nPageCount) {
    m_status->setText(PageRangeMessage());
    return false;
  }
  page = n;
  return true;
}

FPDF_DOCUMENT CMergeDlg::OpenInput(const QString& path) { return OpenMergeInput(path); }

void CMergeDlg::AddFile(const QString& path) {
  QString label = path;
  // The input is opened only to count its pages, and pdfhandle::Document closes it at the end of
  // this scope. A file that does not open is still listed, labelled with its path alone; a 3-page
  // file reads "path  (3p)".
  const pdfhandle::Document doc(OpenInput(path));
  if (doc) label = QStringLiteral("%1  (%2p)").arg(path).arg(FPDF_GetPageCount(doc.get()));
  auto* item = new QListWidgetItem(label, m_list);
  // OnOK reads the path from Qt::UserRole, not from the label, so the page-count suffix never
  // reaches the request.
  item->setData(Qt::UserRole, path);
}

void CMergeDlg::OnAddFiles() {
  const QStringList paths = doctoolshell::Current().openFileNames(
      this, QStringLiteral("PDF 파일 (*.pdf);;모든 파일 (*)"));
  for (const QString& path : paths) AddFile(path);
}

// After a removal the selection moves to the item now in the same row, or to the new last item
// when the last one was removed. For example, removing row 2 of 3 selects row 1, because min(2, 2
// - 1) is 1.
void CMergeDlg::OnRemoveFile() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  delete m_list->takeItem(row);
  if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
}

// by is -1 for Up and +1 for Down. A move past either end, or with no row selected, does nothing;
// row 0 moved up gives to = -1 and returns. takeItem and insertItem move the same item, so its
// stored path moves with it.
void CMergeDlg::MoveSelected(int by) {
  const int row = m_list->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= m_list->count()) return;
  QListWidgetItem* item = m_list->takeItem(row);
  m_list->insertItem(to, item);
  m_list->setCurrentRow(to);
}

void CMergeDlg::OnMoveUp() { MoveSelected(-1); }
void CMergeDlg::OnMoveDown() { MoveSelected(1); }

void CMergeDlg::OnOK() {
  // At least one input is needed, and the dialog stays open after the warning.
  if (m_list->count() == 0) {
    MessageBoxW(this, QStringLiteral("삽입할 PDF 파일을 하나 이상 추가하세요."),
                tooldlg::kTitleError, MB_ICONWARNING);
    return;
  }
  MergeRequest request;
  request.doc = m_doc;
  request.pageCount = m_nPageCount;
  request.docPath = m_strFilePath;
  // When the view's mapped bytes are present, the request carries their data, size and file
  // object; otherwise those fields are left unset.
  if (m_docFile) {
    request.docData = m_docFile->data();
    request.docSize = m_docFile->fileSize();
    request.docFile = m_docFile.get();
  }
  // AfterPage is chosen whenever neither of the first two radios is checked.
  request.position = m_before->isChecked()  ? MergePosition::Before
                     : m_after->isChecked() ? MergePosition::After
                                            : MergePosition::AfterPage;
  // An invalid page stops here with the reason in the status line, before any save dialog appears.
  if (request.position == MergePosition::AfterPage && !GetInsertPage(request.afterPage)) return;
  // Inputs go into the request in list order, which Up and Down set.
  for (int i = 0; i < m_list->count(); ++i)
    request.inputs << m_list->item(i)->data(Qt::UserRole).toString();

  // The suggested file name is built from the open document's path with a "_merged" suffix. An
  // empty result means the save dialog was cancelled, and nothing further happens.
  request.outputPath = doctoolshell::Current().saveFileName(
      this, DefaultOutputName(m_strFilePath, QStringLiteral("_merged")),
      QStringLiteral("PDF 파일 (*.pdf)"), QStringLiteral("pdf"));
  if (request.outputPath.isEmpty()) return;
  // The engine reads the inputs here; qpdf copies and writes off this
  // thread, so the windows answer and Cancel stops it.
  MergeJob job;
  QString error;
  // A failure while preparing is shown in an error box, and the dialog stays open.
  if (!PrepareMerge(request, job, error)) {
    MessageBoxW(this, error, tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  int signaturesNotCarried = 0;
  bool merged = false;
  // RunWithProgress returns whether the run was stopped. The lambda sets merged, error and the
  // count of signatures not carried through its captured references.
  const bool stopped = tooldlg::RunWithProgress(this, 1190, [&](ToolProgress& progress) {
    merged = RunMerge(job, error, &signaturesNotCarried, &progress);
  });
  // A run that was stopped before it finished shows its message in the status line rather than in
  // an error box, and the dialog stays open.
  if (!merged && stopped) {
    m_status->setText(error);
    return;
  }
  if (!merged) {
    MessageBoxW(this, error, tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  // When the language text is empty, the caption falls back to the window title.
  QString caption = ViewerText(1130);
  if (caption.isEmpty()) caption = windowTitle();
  const int answer =
      MessageBoxW(this, tooldlg::WithSignatureNote(ViewerText(1176), signaturesNotCarried), caption,
                  MB_ICONQUESTION | MB_YESNO);
  // The dialog closes whether or not the result is opened; on Yes the output is opened through the
  // shell after accept.
  accept();
  if (answer == IDYES) doctoolshell::Current().openFile(request.outputPath);
}
