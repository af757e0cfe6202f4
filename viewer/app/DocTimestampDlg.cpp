/*
 * Builds the time-stamp dialog in code. OnInitDialog then replaces the title and button texts,
 * loads the stored choices and the service host, checks the matching radios and shows the endpoint
 * URL. Algorithm radios update m_algorithm and the URL at once; page and corner radios are read
 * only when Apply runs. OnOK asks for an output path, fills a CPdfSigner with the choices and the
 * account, and runs it through RunSigner while the dialog is busy. It then reports the result,
 * stores the choices on success and offers to open the copy. m_busy blocks Apply and every way of
 * closing until the signer returns.
 */
#include "viewer/app/DocTimestampDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/SettingsStore.h"
#include "viewer/app/DocToolShell.h"
#include "viewer/app/MessageBox.h"
#include "viewer/app/ViewerText.h"
#include "viewer/docstamp/PdfSigner.h"
#include "viewer/docstamp/TsaAccount.h"
#include "viewer/doctools/OutputNames.h"

namespace {

// Ids of ViewerText strings for the title, the two buttons and the messages, all read through
// Text.
constexpr UINT kIdTitle = 1158;
constexpr UINT kIdApply = 1164;
constexpr UINT kIdClose = 1125;
constexpr UINT kIdSuccess = 1165;
constexpr UINT kIdFailure = 1166;
constexpr UINT kIdOpenCopy = 1176;

// A ViewerText string may hold a literal backslash-n, which becomes a real line break here, so a
// two-line message shows on two lines.
QString Text(UINT id) {
  QString text = ViewerText(id);
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

// value is the group id that idClicked reports and button() looks up later; controlId becomes the
// radio's object name.
QRadioButton* AddRadio(QButtonGroup* group, QLayout* layout, int value, const char* controlId,
                       const char* label) {
  auto* radio = new QRadioButton(QString::fromUtf8(label));
  radio->setObjectName(QString::fromLatin1(controlId));
  group->addButton(radio, value);
  layout->addWidget(radio);
  return radio;
}

// Checks the button of value, or none when no button has it.
void CheckOnly(QButtonGroup* group, int value) {
  // In an exclusive group the checked button cannot be unchecked, so exclusivity is lifted while
  // each button is set. A value with no button, such as 5, then leaves all of them unchecked.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == value);
  group->setExclusive(true);
}

}  // namespace

CDocTimestampDlg::CDocTimestampDlg(QWidget* parent)
    : CToolDialog(parent),
      m_algorithms(new QButtonGroup(this)),
      m_pages(new QButtonGroup(this)),
      m_corners(new QButtonGroup(this)),
      m_url(new QLineEdit(this)),
      m_result(new QPlainTextEdit(this)) {
  // The title and both button texts set here are replaced from ViewerText in OnInitDialog.
  setWindowTitle(QStringLiteral("Doc Timestamp"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(QStringLiteral("Available for TSA servers using ID/PASSWORD authentication.")));
  layout->addWidget(new QLabel(QStringLiteral(
      "Only a document fingerprint (hash) is sent to the TSA — your PDF content is never "
      "transmitted.")));

  auto* algorithmBox = new QGroupBox(QStringLiteral("Algorithm"));
  auto* algorithmRow = new QHBoxLayout(algorithmBox);
  // Values 0, 1 and 2 match m_algorithm and the algorithm argument that EndpointUrl receives.
  AddRadio(m_algorithms, algorithmRow, 0, "1526", "RSA");
  AddRadio(m_algorithms, algorithmRow, 1, "1527", "ML-DSA-87");
  AddRadio(m_algorithms, algorithmRow, 2, "1528", "secp256r1");
  layout->addWidget(algorithmBox);
  connect(m_algorithms, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == 0) OnAlgorithmRsa();
    if (id == 1) OnAlgorithmMlDsa87();
    if (id == 2) OnAlgorithmEcP256();
  });

  auto* urlRow = new QHBoxLayout;
  urlRow->addWidget(new QLabel(QStringLiteral("TSA URL:")));
  m_url->setObjectName(QStringLiteral("1529"));
  // Read-only: the URL follows from the host loaded at init and the chosen algorithm, and
  // ShowAlgorithm writes it.
  m_url->setReadOnly(true);
  urlRow->addWidget(m_url);
  layout->addLayout(urlRow);

  auto* placeRow = new QHBoxLayout;
  auto* pageBox = new QGroupBox(QStringLiteral("Page"));
  auto* pageRow = new QHBoxLayout(pageBox);
  AddRadio(m_pages, pageRow, 0, "1520", "First page");
  AddRadio(m_pages, pageRow, 1, "1521", "Last page");
  placeRow->addWidget(pageBox, 0, Qt::AlignTop);
  auto* cornerBox = new QGroupBox(QStringLiteral("Position"));
  auto* cornerGrid = new QGridLayout(cornerBox);
  // Values follow m_stampPos (0 top-left to 3 bottom-right), while row and column place each radio
  // in a 2x2 grid.
  const struct {
    int value;
    const char* id;
    const char* label;
    int row, column;
  } corners[] = {{0, "1522", "Top-left", 0, 0},
                 {1, "1524", "Top-right", 0, 1},
                 {2, "1523", "Bottom-left", 1, 0},
                 {3, "1525", "Bottom-right", 1, 1}};
  for (const auto& corner : corners) {
    auto* radio = new QRadioButton(QString::fromLatin1(corner.label));
    radio->setObjectName(QString::fromLatin1(corner.id));
    m_corners->addButton(radio, corner.value);
    cornerGrid->addWidget(radio, corner.row, corner.column);
  }
  placeRow->addWidget(cornerBox);
  layout->addLayout(placeRow);

  auto* resultBox = new QGroupBox(QStringLiteral("Result"));
  auto* resultLayout = new QVBoxLayout(resultBox);
  m_result->setObjectName(QStringLiteral("1504"));
  m_result->setReadOnly(true);
  resultLayout->addWidget(m_result);
  layout->addWidget(resultBox);

  auto* buttons = new QDialogButtonBox(this);
  // The button roles are not wired to accept or reject. The clicked signals go to OnOK and
  // OnCancel, so Apply closes the dialog only when OnOK accepts.
  m_apply = buttons->addButton(QStringLiteral("Apply..."), QDialogButtonBox::AcceptRole);
  m_close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  m_apply->setDefault(true);
  connect(m_apply, &QPushButton::clicked, this, &CDocTimestampDlg::OnOK);
  connect(m_close, &QPushButton::clicked, this, &CDocTimestampDlg::OnCancel);
  layout->addWidget(buttons);
  setMinimumWidth(540);
}

CDocTimestampDlg::~CDocTimestampDlg() = default;

// The button with that group id, or null when the id matches none of the group's values.
QRadioButton* CDocTimestampDlg::algorithmRadio(int algorithm) const {
  return static_cast<QRadioButton*>(m_algorithms->button(algorithm));
}

QRadioButton* CDocTimestampDlg::cornerRadio(int corner) const {
  return static_cast<QRadioButton*>(m_corners->button(corner));
}

QRadioButton* CDocTimestampDlg::pageRadio(int page) const {
  return static_cast<QRadioButton*>(m_pages->button(page));
}

void CDocTimestampDlg::OnInitDialog() {
  setWindowTitle(Text(kIdTitle));
  m_apply->setText(Text(kIdApply));
  m_close->setText(Text(kIdClose));
  // Stored choices replace the values the caller set only when the settings key holds values. The
  // host is loaded every time.
  ReadStoredChoices();
  m_host = QString::fromStdString(tsaaccount::LoadHost());
  // The checks follow the members, so a stored value with no radio leaves that group unchecked.
  CheckOnly(m_algorithms, m_algorithm);
  CheckOnly(m_pages, m_stampPage);
  CheckOnly(m_corners, m_stampPos);
  ShowAlgorithm(m_algorithm);
  m_result->clear();
}

void CDocTimestampDlg::ReadStoredChoices() {
  const platform::SettingsStore store(tsaaccount::kKeyPath);
  if (store.valueNames().empty()) return;  // nothing stored: the frame's defaults stay
  // A missing algorithm, or one above 2, becomes 0. Page and corner are taken as stored: StampPos
  // 7 checks no corner, and OnOK then treats it as 3.
  const std::uint32_t algorithm = store.readDword("Algorithm").value_or(0);
  m_algorithm = algorithm > 2 ? 0 : static_cast<std::int32_t>(algorithm);
  m_stampPage = static_cast<std::int32_t>(store.readDword("StampPage").value_or(0));
  m_stampPos = static_cast<std::int32_t>(store.readDword("StampPos").value_or(3));
}

// A value is written for each of the three choices, changed or not. This runs only after a
// successful stamp.
void CDocTimestampDlg::StoreChoices() const {
  platform::SettingsStore store(tsaaccount::kKeyPath);
  store.writeDword("Algorithm", static_cast<std::uint32_t>(m_algorithm));
  store.writeDword("StampPage", static_cast<std::uint32_t>(m_stampPage));
  store.writeDword("StampPos", static_cast<std::uint32_t>(m_stampPos));
}

// Called by the radios and by OnInitDialog. The URL comes from the host read at init, while OnOK
// builds its own from a freshly loaded account.
void CDocTimestampDlg::ShowAlgorithm(std::int32_t algorithm) {
  m_algorithm = algorithm;
  m_url->setText(QString::fromStdString(tsaaccount::EndpointUrl(m_host.toStdString(), algorithm)));
}

void CDocTimestampDlg::OnAlgorithmRsa() { ShowAlgorithm(0); }
void CDocTimestampDlg::OnAlgorithmMlDsa87() { ShowAlgorithm(1); }
void CDocTimestampDlg::OnAlgorithmEcP256() { ShowAlgorithm(2); }

// For example, /docs/report.pdf gives report_timestamp.pdf.
QString CDocTimestampDlg::ProposedOutputName(const QString& docPath) {
  return DefaultOutputName(docPath, QStringLiteral("_timestamp"));
}

QString CDocTimestampDlg::AskOutputPath(const QString& proposedName) {
  // The proposed path is the document's folder plus the name, so the picker opens next to the
  // document.
  return doctoolshell::Current().saveFileName(
      this, QFileInfo(m_docPath).absolutePath() + u'/' + proposedName,
      QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
}

std::unique_ptr<CPdfSigner> CDocTimestampDlg::CreateSigner() {
  return std::make_unique<CPdfSigner>();
}

// Page and corner radios stay enabled; they are read only at the start of OnOK.
void CDocTimestampDlg::SetBusy(bool busy) {
  m_busy = busy;
  m_apply->setEnabled(!busy);
  m_close->setEnabled(!busy);
  for (QAbstractButton* radio : m_algorithms->buttons()) radio->setEnabled(!busy);
}

int CDocTimestampDlg::RunSigner(CPdfSigner& signer, const QByteArray& inPath,
                                const QByteArray& outPath) {
  // Hashing a large file and waiting for the authority take long: the
  // dialog keeps painting meanwhile, its buttons disabled. The stamp is not
  // stopped halfway: it ends within the authority's time limits.
  int result = 1;
  tooldlg::RunUntilDone(
      [&] {
        // With the opened bytes, the copy starts from what the view shows; without them, the file
        // at inPath is read as it is now.
        result = m_docFile ? signer.SignOpened(*m_docFile, inPath.constData(), outPath.constData())
                           : signer.SignFile(inPath.constData(), outPath.constData());
      },
      {});
  return result;
}

void CDocTimestampDlg::OnOK() {
  // A second Apply while a stamp is being made is ignored.
  if (m_busy) return;
  if (m_docPath.isEmpty()) {
    m_result->setPlainText(QStringLiteral("열려 있는 PDF 파일이 없습니다."));
    return;
  }
  const QString outPath = AskOutputPath(ProposedOutputName(m_docPath));
  if (outPath.isEmpty()) return;
  // Read from the radios only here. Any state but a checked last page counts as the first page,
  // and no checked corner counts as bottom-right.
  m_stampPage = pageRadio(1)->isChecked() ? 1 : 0;
  m_stampPos = cornerRadio(0)->isChecked()   ? 0
               : cornerRadio(1)->isChecked() ? 1
               : cornerRadio(2)->isChecked() ? 2
                                             : 3;
  // The account is loaded now, so the URL used is built from its host rather than from the m_host
  // shown since init.
  TsaAccount account = tsaaccount::Load();

  SetBusy(true);
  m_result->setPlainText(QStringLiteral("처리 중..."));
  // repaint draws at once, so the busy text is visible before the long call starts.
  repaint();

  std::unique_ptr<CPdfSigner> signer = CreateSigner();
  signer->m_sigType = 0;
  signer->m_visible = true;
  signer->m_stampPage = m_stampPage;
  signer->m_stampPos = m_stampPos;
  signer->m_tsaUrl = tsaaccount::EndpointUrl(account.host, m_algorithm);
  signer->m_tsaUserId = account.userId;
  // swap hands the password over instead of copying it.
  signer->m_tsaPassword.swap(account.password);
  const int result = RunSigner(*signer, m_docPath.toUtf8(), outPath.toUtf8());
  // The messages are copied out before the signer is destroyed.
  const QString error = QString::fromStdString(signer->m_error);
  const QString info = QString::fromStdString(signer->m_info);
  signer.reset();
  SetBusy(false);

  if (result != 0) {
    m_result->setPlainText(Text(kIdFailure) + error);
    return;
  }
  // Choices are stored only on success; after a failure the previously stored ones stay.
  StoreChoices();
  m_result->setPlainText(QStringLiteral("%1\n\n%2\n\n%3: %4")
                             .arg(Text(kIdSuccess), info, QStringLiteral("Saved"), outPath));
  const int answer =
      MessageBoxW(this, Text(kIdOpenCopy), Text(kIdTitle), MB_YESNO | MB_ICONQUESTION);
  // The dialog is accepted whatever the answer. The copy is opened only after the dialog is
  // hidden, and only when a callback is set.
  accept();
  if (answer == IDYES && m_openDocument) m_openDocument(outPath);
}

void CDocTimestampDlg::OnCancel() { reject(); }

void CDocTimestampDlg::reject() {
  if (m_busy) return;
  CToolDialog::reject();
}
