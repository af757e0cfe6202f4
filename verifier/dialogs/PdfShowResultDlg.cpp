/*
 * Builds and fills the modal dialog for one verified signature from a copied VerifyResult.
 * BuildControls lays out fixed controls named by numeric ids, and OnInitDialog then looks them up
 * by those ids to set the chosen language's texts, the status pictures and which rows and buttons
 * show. The two chain buttons open CPdfShowCertDlg. Both that dialog's callback and a posted
 * kCrlStatusMessage event change the CRL row through UpdateCrlStatus. Status pictures are decoded
 * once per picture and laid over the window colour on each use.
 */
#include "verifier/dialogs/PdfShowResultDlg.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "platform/PostMessage.h"
#include "verifier/dialogs/DialogUnits.h"
#include "verifier/dialogs/PdfShowCertDlg.h"

// Qt's resource registration lives in the global namespace.
static void InitVerifierPictures() { Q_INIT_RESOURCE(VerifierPictures); }

namespace ovidex {
namespace {

// Ordered to match TextIndex below, because Text() reads this array by those values; inserting an
// entry means shifting every later index and the Japanese table alike.
constexpr ResultDialogTexts kEnglish = {
    u"Signature Properties",
    u"Signature Integrity:",
    u"Certificate Trust:",
    u"CRL Check:",
    u"Valid",
    u"Invalid",
    u"Unknown",
    u"Verified",
    u"Revoked",
    u"Not checked",
    u"Type:",
    u"Certificate:",
    u"Validity:",
    u"Signing Time:",
    u"TSA Time:",
    u"Document Timestamp",
    u"Digital Signature",
    u"Digital Signature with Timestamp",
    u"Show Signer's Certificate",
    u"Show TSA's Certificate",
    u"Close",
};

// Same order as kEnglish, entry for entry.
constexpr ResultDialogTexts kJapanese = {
    u"署名プロパティ",
    u"署名の完全性:",
    u"証明書の信頼:",
    u"CRL確認:",
    u"有効",
    u"無効",
    u"不明",
    u"確認済み",
    u"失効",
    u"未確認",
    u"種別:",
    u"証明書:",
    u"有効期間:",
    u"署名日時:",
    u"TSA時刻:",
    u"文書タイムスタンプ",
    u"電子署名",
    u"タイムスタンプ付き電子署名",
    u"署名者証明書を表示",
    u"TSA証明書を表示",
    u"閉じる",
};

// Pictures are scaled to this many pixels, and AddPicture resizes its label to it after placing it
// with a 32-unit template size.
constexpr int kPictureSize = 48;

enum TextIndex {
  kTitle = 0,
  kIntegrityLabel = 1,
  kTrustLabel = 2,
  kCrlLabel = 3,
  kValid = 4,
  kInvalid = 5,
  kUnknown = 6,
  kVerified = 7,
  kRevoked = 8,
  kNotChecked = 9,
  kTypeLabel = 10,
  kCertificateLabel = 11,
  kValidityLabel = 12,
  kSigningTimeLabel = 13,
  kTsaTimeLabel = 14,
  kDocTimeStamp = 15,
  kSignature = 16,
  kSignatureWithTimeStamp = 17,
  kSignerButton = 18,
  kTsaButton = 19,
  kClose = 20,
};

// The picture state of an integrity value: 0 intact, 1 not intact, -1 (the
// question mark) when the bytes were not checked.
int IntegrityState(std::uint8_t integrity) {
  return integrity == kIntegrityIntact ? 0 : integrity == kIntegrityMismatch ? 1 : -1;
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
QString OrDash(const std::u16string& text) { return text.empty() ? QStringLiteral("-") : Q(text); }

// One control of the template, named by its id.
template <typename Control>
Control* AddControl(QWidget* dialog, int id, const QString& text, int x, int y, int width,
                    int height) {
  // The object name is the decimal id, so OnInitDialog and UpdateCrlStatus can later find the
  // control with findChild.
  auto* control = new Control(text, dialog);
  control->setObjectName(QString::number(id));
  PlaceControl(control, x, y, width, height);
  return control;
}

QLabel* AddStatic(QWidget* dialog, int id, const QString& text, int x, int y, int width,
                  int height) {
  QLabel* label = AddControl<QLabel>(dialog, id, text, x, y, width, height);
  // Plain text keeps names or reasons containing markup characters from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* AddPicture(QWidget* dialog, int id, int x, int y) {
  QLabel* picture = AddStatic(dialog, id, QString(), x, y, 32, 32);
  picture->resize(kPictureSize, kPictureSize);
  return picture;
}

void AddSeparator(QWidget* dialog, int y) {
  auto* line = new QFrame(dialog);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  PlaceControl(line, 10, y, 320, 1);
  // The sunken frame needs two pixels of height to draw its line, whatever height the placement
  // gave.
  line->setFixedHeight(2);
}

// Lays the picture over the background: the dialog shows no transparency.
QImage Flatten(const QImage& picture, const QColor& background) {
  // RGB32 has no alpha channel; filling first makes transparent pixels take the background colour.
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(background);
  QPainter painter(&flat);
  painter.drawImage(0, 0, picture);
  return flat;
}

}  // namespace

const ResultDialogTexts& ResultDialogTextsFor(const char16_t* language) {
  // The whole code is compared: "JA" gives Japanese, but "ja-JP" gives English.
  if (language != nullptr &&
      QString::fromUtf16(language).compare(QStringLiteral("ja"), Qt::CaseInsensitive) == 0)
    return kJapanese;
  return kEnglish;
}

QPixmap LoadStatusBitmap(int state, const QColor& background) {
  // States map to pictures 0 and 1, and anything else (such as -1) to 2; these load resources
  // 300.png to 302.png.
  const int picture = state == 0 ? 0 : state == 1 ? 1 : 2;
  // Decoding and scaling the large originals is slow: each is done once.
  static std::array<QImage, 3> scaled;
  // A reference into the cache, so a decoded image is kept for later calls; after a failed load it
  // stays null and the next call tries again.
  QImage& image = scaled[static_cast<std::size_t>(picture)];
  if (image.isNull()) {
    InitVerifierPictures();
    image = QImage(QStringLiteral(":/verifier/%1.png").arg(300 + picture));
    if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
    // Images already 48 x 48 are used as they are; others are stretched, ignoring the aspect
    // ratio.
    if (image.size() != QSize(kPictureSize, kPictureSize))
      image =
          image.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // The cache holds the unflattened image, so each call can use its own background colour.
  return QPixmap::fromImage(Flatten(image, background));
}

CPdfShowResultDlg::CPdfShowResultDlg(const VerifyResult& verified, const char16_t* language,
                                     QWidget* parent)
    : QDialog(parent), result(verified), texts(&ResultDialogTextsFor(language)) {
  setObjectName(QStringLiteral("203"));
  // OnInitDialog finds controls by id and uses them without null checks, so they must exist first.
  BuildControls();
  OnInitDialog();
}

void CPdfShowResultDlg::BuildControls() {
  // These English texts are placeholders; OnInitDialog replaces them, and sets the TSA time label
  // only when that row shows.
  setWindowTitle(QStringLiteral("Signature Properties"));
  setFixedSize(DialogRect(this, 0, 0, 340, 282).size());
  AddSeparator(this, 8);
  m_integrityPicture = AddPicture(this, 2300, 14, 20);
  AddStatic(this, 2301, QStringLiteral("Signature integrity:"), 52, 23, 90, 10);
  AddStatic(this, 2302, QString(), 152, 23, 170, 10);
  m_trustPicture = AddPicture(this, 2303, 14, 56);
  AddStatic(this, 2304, QStringLiteral("Certificate trust:"), 52, 59, 90, 10);
  AddStatic(this, 2305, QString(), 152, 59, 170, 10);
  m_crlPicture = AddPicture(this, 2307, 14, 92);
  AddStatic(this, 2308, QStringLiteral("CRL Check:"), 52, 95, 90, 10);
  AddStatic(this, 2309, QString(), 152, 95, 170, 10);
  // Wrapped and selectable so that long reasons and the digest lines can be read and copied.
  QLabel* reason = AddStatic(this, 2306, QString(), 52, 128, 278, 52);
  reason->setWordWrap(true);
  reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
  AddSeparator(this, 184);
  // Row r uses id 2310 + 2r for its label and 2311 + 2r for its value. For example, row 2
  // (Validity) gets 2314 and 2315 at y 214, and row 4 gets the TSA time pair 2318 and 2319.
  const char* labels[] = {"Type:", "Certificate:", "Validity:", "Signing Time:", "TSA Time:"};
  for (int row = 0; row < 5; ++row) {
    AddStatic(this, 2310 + 2 * row, QString::fromLatin1(labels[row]), 14, 190 + 12 * row, 60, 10);
    AddStatic(this, 2311 + 2 * row, QString(), 80, 190 + 12 * row, 250, 10);
  }
  AddSeparator(this, 252);
  auto* signer = AddControl<QPushButton>(this, 2320, QStringLiteral("Show Signer's Certificate"),
                                         10, 260, 110, 14);
  auto* tsa = AddControl<QPushButton>(this, 2321, QStringLiteral("Show TSA's Certificate"), 128,
                                      260, 100, 14);
  auto* close = AddControl<QPushButton>(this, 2, QStringLiteral("Close"), 278, 260, 52, 14);
  // Only Close is the default button, so Enter closes the dialog rather than opening a chain.
  for (QPushButton* button : {signer, tsa}) button->setAutoDefault(false);
  close->setDefault(true);
  connect(signer, &QPushButton::clicked, this, &CPdfShowResultDlg::OnBnShowSignerCert);
  connect(tsa, &QPushButton::clicked, this, &CPdfShowResultDlg::OnBnShowTsaCert);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString CPdfShowResultDlg::Text(int index) const {
  // No range check: index must be a TextIndex value.
  return QString::fromUtf16((*texts)[static_cast<std::size_t>(index)]);
}

QString CPdfShowResultDlg::CrlWord(int state) const {
  return Text(state == 0 ? kVerified : state == 1 ? kRevoked : kNotChecked);
}

QString CPdfShowResultDlg::ReasonText() const {
  // The reason comes first, then each digest on its own line; a newline is added only when text
  // precedes, so an empty reason with only a computed digest gives just "CALC : ...".
  QString text = Q(result.reason);
  const auto appendLine = [&text](const QString& line) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += line;
  };
  // Both labels are seven characters wide, so the two digests line up.
  if (!result.tokenImprint.empty()) appendLine(QStringLiteral("TOKEN: ") + Q(result.tokenImprint));
  if (!result.computedDigest.empty())
    appendLine(QStringLiteral("CALC : ") + Q(result.computedDigest));
  return text;
}

QString CPdfShowResultDlg::ValidityText() const {
  // A document time-stamp shows its authority's first chain entry's validity. Otherwise only
  // validFrom is checked, so an empty validTo still shows "from ~ ".
  if (result.isDocTimeStamp && result.tsaChainCount >= 1)
    return Q(result.tsaChain[0].validFrom) + QStringLiteral(" ~ ") + Q(result.tsaChain[0].validTo);
  if (!result.validFrom.empty())
    return Q(result.validFrom) + QStringLiteral(" ~ ") + Q(result.validTo);
  return QStringLiteral("-");
}

void CPdfShowResultDlg::OnInitDialog() {
  const auto label = [this](int id) { return findChild<QLabel*>(QString::number(id)); };
  const auto button = [this](int id) { return findChild<QPushButton*>(QString::number(id)); };
  setWindowTitle(Text(kTitle));
  // 2318 is left out: OnInitDialog gives the TSA time label its text only when that row shows.
  const std::pair<int, int> labelTexts[] = {{2301, kIntegrityLabel},   {2304, kTrustLabel},
                                            {2308, kCrlLabel},         {2310, kTypeLabel},
                                            {2312, kCertificateLabel}, {2314, kValidityLabel},
                                            {2316, kSigningTimeLabel}};
  for (const auto& [id, text] : labelTexts) label(id)->setText(Text(text));
  button(2320)->setText(Text(kSignerButton));
  button(2321)->setText(Text(kTsaButton));
  button(2)->setText(Text(kClose));

  // A check that never ran is not shown as a failed one; the reason says why.
  const int integrityState = IntegrityState(result.integrity);
  SetStatusPicture(m_integrityPicture, integrityState);
  // Trust and CRL states are passed as they are: 0 and 1 pick the check mark and cross, and any
  // other value picks the question mark.
  SetStatusPicture(m_trustPicture, result.trust);
  SetStatusPicture(m_crlPicture, result.crlStatus);

  // An intact signature with hash algorithm "SHA-256" reads "Valid (SHA-256)"; an unchecked one
  // reads "Not checked", not "Unknown".
  QString integrity = Text(integrityState == 0   ? kValid
                           : integrityState == 1 ? kInvalid
                                                 : kNotChecked);
  if (!result.hashAlgorithm.empty())
    integrity += QStringLiteral(" (") + Q(result.hashAlgorithm) + QStringLiteral(")");
  label(2302)->setText(integrity);
  label(2305)->setText(Text(result.trust == 0 ? kValid : result.trust == 1 ? kInvalid : kUnknown));
  label(2309)->setText(CrlWord(result.crlStatus));
  // Which level "Not checked" stands for.
  label(2309)->setToolTip(Q(result.crlNote));

  const QString reason = ReasonText();
  label(2306)->setText(reason);
  // With no reason and no digests, the label is hidden rather than left as an empty block.
  label(2306)->setVisible(!reason.isEmpty());

  label(2311)->setText(Text(result.isDocTimeStamp ? kDocTimeStamp
                            : result.hasTimeStamp ? kSignatureWithTimeStamp
                                                  : kSignature));
  // A document time-stamp names its authority; a result without that name
  // (the authority's certificate was not read) still has the signer's.
  const std::u16string& certificate =
      result.isDocTimeStamp && !result.tsaName.empty() ? result.tsaName : result.signerName;
  label(2313)->setText(OrDash(certificate));
  label(2315)->setText(ValidityText());
  label(2317)->setText(OrDash(result.signingTime));

  // A signature's time-stamp that gives no time says why in its place.
  const std::u16string& tsaTime =
      result.timeStampTime.empty() ? result.timeStampFault : result.timeStampTime;
  // The TSA row shows only for a signature carrying a time-stamp, never for a document time-stamp,
  // and only when there is a time or a fault to show.
  const bool showTsaTime = !result.isDocTimeStamp && result.hasTimeStamp && !tsaTime.empty();
  if (showTsaTime) {
    label(2318)->setText(Text(kTsaTimeLabel));
    label(2319)->setText(Q(tsaTime));
  }
  label(2318)->setVisible(showTsaTime);
  label(2319)->setVisible(showTsaTime);

  // A document time-stamp offers only its authority's chain, even when signer entries exist.
  const bool signerChain = !result.isDocTimeStamp && result.signerChainCount > 0;
  const bool tsaChain = result.tsaChainCount > 0;
  button(2320)->setVisible(signerChain);
  button(2320)->setEnabled(signerChain);
  button(2321)->setVisible(tsaChain);
  button(2321)->setEnabled(tsaChain);
}

void CPdfShowResultDlg::SetStatusPicture(QLabel* picture, int state) {
  // The window colour is used as the background so the flattened picture matches the dialog.
  const QPixmap pixmap = LoadStatusBitmap(state, palette().color(QPalette::Window));
  // A picture that cannot be loaded leaves the control as it was.
  if (!pixmap.isNull()) picture->setPixmap(pixmap);
}

void CPdfShowResultDlg::UpdateCrlStatus(int state) {
  // A repeated state returns here, so the tooltip is kept as well.
  if (state == result.crlStatus) return;
  result.crlStatus = state;
  SetStatusPicture(m_crlPicture, state);
  findChild<QLabel*>(QStringLiteral("2309"))->setText(CrlWord(state));
  // The note told of the state as verified; a download has changed it.
  findChild<QLabel*>(QStringLiteral("2309"))->setToolTip(QString());
}

bool CPdfShowResultDlg::event(QEvent* e) {
  if (e->type() == platform::PostedMessageEvent::eventType()) {
    const auto* message = static_cast<platform::PostedMessageEvent*>(e);
    if (message->message() == kCrlStatusMessage) {
      // Converting wParam through the signed LPARAM keeps a negative state such as -1 negative
      // once narrowed to int.
      UpdateCrlStatus(static_cast<int>(static_cast<LPARAM>(message->wParam())));
      return true;
    }
  }
  return QDialog::event(e);
}

void CPdfShowResultDlg::ShowChain(const std::array<CertChainEntry, kMaxChainEntries>& chain,
                                  int count, int kind) {
  if (count <= 0) return;
  // The count is clamped to the array size, so the chain dialog never copies past the array.
  CPdfShowCertDlg dialog(chain.data(), std::min(count, kMaxChainEntries), kind, this);
  // The CRL row speaks for one chain: the signer's of a signature, the
  // authority's of a document time-stamp, validated. A download elsewhere
  // (a signer's time-stamp's authority) leaves it alone, and none lowers
  // "Revoked".
  const bool rowsChain = (kind == 1) == (result.isDocTimeStamp != 0) && result.trust == 0;
  if (rowsChain)
    dialog.crlStatusCallback = [this](int state) {
      // Once the row shows revoked (1), later downloads cannot change it.
      if (result.crlStatus != 1) UpdateCrlStatus(state);
    };
  // exec blocks until the chain dialog closes; the dialog and its callback, which captures this,
  // end with this function.
  dialog.exec();
}

void CPdfShowResultDlg::OnBnShowSignerCert() {
  ShowChain(result.signerChain, result.signerChainCount, 0);
}

void CPdfShowResultDlg::OnBnShowTsaCert() { ShowChain(result.tsaChain, result.tsaChainCount, 1); }

}  // namespace ovidex
