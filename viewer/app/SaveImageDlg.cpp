/*
 * Builds the save-as-image dialog: a page-range group, a format combo, a DPI combo and a read-only
 * output folder with a browse button. OnInitDialog refills the combos, checks the current-page
 * choice, sets the default folder and applies the language texts. OnOK gathers the folder, DPI,
 * format and page list. It then runs SavePageImages inside an InterfaceJob that shows progress
 * while page copies are waited for, reports a refusal, a stop, success or failures, and closes.
 * SavePageImage writes one page through the same Source and file naming, so a lone write matches a
 * page of the run.
 */
#include "viewer/app/SaveImageDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/PageRangeGroup.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/app/ViewerText.h"
#include "viewer/doctools/OutputNames.h"
#include "viewer/doctools/PageImageTool.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/lang/LangFile.h"

namespace {

// The DPI choices in combo order; each item keeps its number as item data, which OnOK reads back,
// so index 1 means 150.
constexpr int kDpis[] = {72, 150, 300};

// The user's desktop folder; many Linux desktops have none, and the home
// folder serves then.
QString DefaultImageFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // writableLocation can return a path that does not exist; the isDir test sends that case to the
  // home folder.
  return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

}  // namespace

CSaveImageDlg::CSaveImageDlg(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, int curPage, int pageCount,
                             QWidget* parent)
    : CToolDialog(parent),
      m_doc(doc),
      m_form(form),
      m_nCurPage(curPage),
      m_nPageCount(pageCount),
      m_format(new QComboBox(this)),
      m_dpi(new QComboBox(this)),
      m_pages(new CPageRangeGroup(QStringLiteral("Page Range"), pageCount,
                                  QStringLiteral("(1 ~ %1)"), this)),
      m_folder(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("..."), this)),
      m_buttons(tooldlg::OkCancelRow(this, QStringLiteral("Save"))) {
  setModal(true);
  setWindowTitle(QStringLiteral("Save as Image"));
  m_format->setObjectName(QStringLiteral("1410"));
  m_dpi->setObjectName(QStringLiteral("1411"));
  m_folder->setObjectName(QStringLiteral("1412"));
  // The path cannot be typed; it comes from OnInitDialog and from the browse button's handler.
  m_folder->setReadOnly(true);
  m_browse->setObjectName(QStringLiteral("1413"));

  auto* formatGroup = new QGroupBox(QStringLiteral("Format / DPI"), this);
  auto* formatForm = new QFormLayout(formatGroup);
  formatForm->addRow(QStringLiteral("Format:"), m_format);
  formatForm->addRow(QStringLiteral("DPI:"), m_dpi);
  auto* folderGroup = new QGroupBox(QStringLiteral("Output Folder"), this);
  auto* folderRow = new QHBoxLayout(folderGroup);
  folderRow->addWidget(m_folder);
  folderRow->addWidget(m_browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(formatGroup);
  layout->addWidget(folderGroup);
  layout->addWidget(m_buttons);

  connect(m_browse, &QPushButton::clicked, this, &CSaveImageDlg::OnBrowseFolder);
  // Save goes to OnOK rather than straight to accept, so the dialog stays open when the folder or
  // pages are missing or the run is refused; OnOK calls accept itself at the end.
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CSaveImageDlg::OnOK);
  setMinimumWidth(420);
}

void CSaveImageDlg::OnInitDialog() {
  // Cleared first so that running OnInitDialog again does not add duplicate items.
  m_format->clear();
  m_format->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
  m_format->setCurrentIndex(0);
  m_dpi->clear();
  for (int dpi : kDpis) m_dpi->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
  m_dpi->setCurrentIndex(1);
  m_pages->m_current->setChecked(true);
  // Called after checking the current-page radio so the group updates its own controls for that
  // choice.
  m_pages->OnPageRangeRadio();
  m_folder->setText(DefaultImageFolder());
  ApplyLanguage();
}

void CSaveImageDlg::ApplyLanguage() {
  tooldlg::SetLangTitle(this, 1129);
  m_pages->ApplyLanguage();
  tooldlg::SetLangText(tooldlg::OkButton(m_buttons), 1124);
  tooldlg::SetLangText(tooldlg::CancelButton(m_buttons), 1125);
  // Set after the group's own ApplyLanguage so the hint shows this document's page count, e.g. "(1
  // ~ 12)" for 12 pages.
  m_pages->m_hint->setText(QStringLiteral("(1 ~ %1)").arg(m_nPageCount));
}

void CSaveImageDlg::OnBrowseFolder() { tooldlg::BrowseFolder(this, m_folder); }

bool CSaveImageDlg::SingleImage() const {
  // A one-page document also gives a single image, even when a range was chosen.
  return m_pages->CurrentPageChosen() || m_nPageCount == 1;
}

bool CSaveImageDlg::SavePageImage(int pageIndex, const QString& folder, const QString& format,
                                  int dpi, int pageNumber, QString& error) {
  // The extension is the lower-cased combo text, e.g. "PNG" gives "png".
  const QString path = PageImagePath(folder, SingleImage(), pageNumber, format.toLower());
  return WritePageImage(Source(), pageIndex, path, format, dpi, error);
}

PageSource CSaveImageDlg::Source() const {
  // Built anew on each call, so it picks up whatever m_decidedPages, m_docFile and m_docPath hold
  // at that moment.
  return {m_doc, m_form, m_decidedPages, m_docFile.get(), m_docPath};
}

void CSaveImageDlg::OnOK() {
  const QString folder = tooldlg::ChosenFolder(this, m_folder);
  // No folder chosen: return and keep the dialog open.
  if (folder.isEmpty()) return;
  const int dpi = m_dpi->currentData().toInt();
  const QString format = m_format->currentText();
  std::vector<int> pages;
  // An invalid page choice also returns without closing.
  if (!m_pages->ChosenPages(m_nCurPage, pages)) return;
  ImageOutcome outcome;
  {
    // The pages' copies are waited for with the windows answering, and a
    // copier that fails is waited for once in the run.
    tooldlg::InterfaceJob job(this, 1129);
    // The block ends the job and the copy waiter before any message box is shown.
    const PageCopyJob copies(m_decidedPages,
                             [&job](const auto& ready) { return job.WaitUntil(ready); });
    outcome =
        SavePageImages(Source(), pages, folder, format, dpi, SingleImage(), {}, &job.Progress());
  }
  // A refused run returns before accept, so the user can change the choices and try again.
  if (!outcome.refusal.isEmpty()) {
    MessageBoxW(this, outcome.refusal, tooldlg::kTitleError, MB_ICONERROR);
    return;
  }
  if (outcome.stopped) {
    // Zero written gives the plain stopped text; otherwise the count goes into the stopped text's
    // template.
    MessageBoxW(this,
                outcome.written == 0 ? ViewerText(1189)
                                     : FormatLangText(ViewerText(1192), {outcome.written}),
                tooldlg::kTitleDone, MB_ICONINFORMATION);
  } else if (outcome.failures.isEmpty()) {
    MessageBoxW(
        this,
        QStringLiteral("%1개 이미지를 저장했습니다.\n\n%2").arg(outcome.requested).arg(folder),
        tooldlg::kTitleDone, MB_ICONINFORMATION);
  } else {
    MessageBoxW(this,
                tooldlg::WithFailures(
                    QStringLiteral("%1개 페이지 저장에 실패했습니다.").arg(outcome.failures.size()),
                    outcome.failures),
                tooldlg::kTitleWarning, MB_ICONWARNING);
  }
  // Reached after a stop, full success and partial failure alike.
  accept();
}
