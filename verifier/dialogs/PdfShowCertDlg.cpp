/*
 * Shows a chain of certificate entries in a dialog. On the left is a tree whose root is the last
 * entry and whose deepest item is entry 0. On the right are three pages (Summary, Details, CRL).
 * Their controls are siblings laid over a tab widget, and ShowTabPage switches pages by showing or
 * hiding them. Selecting in the tree sets selectedIndex and changing tabs sets currentTab; both
 * lead to FillCurrentPage, which fills only the visible page from the selected entry and parses
 * its DER on demand. The CRL page can fetch a missing CRL on a detached thread; OnCrlDownloaded
 * takes the result back on the main thread, stores it in the entry, reports the chain's CRL status
 * through crlStatusCallback and refills the page.
 */
#include "verifier/dialogs/PdfShowCertDlg.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <QColor>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>

#include "verifier/CertFormat.h"
#include "verifier/CertText.h"
#include "verifier/ChainRevocation.h"
#include "verifier/CrlChecker.h"
#include "verifier/OpenSslHandles.h"
#include "verifier/dialogs/DialogUnits.h"

namespace ovidex {
namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// Null for empty or undecodable DER; d2i_X509 advances the local pointer, so the entry's buffer is
// left as it was.
X509Ptr ParseCert(const std::vector<std::uint8_t>& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

X509CrlPtr ParseCrl(const std::vector<std::uint8_t>& der) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  return X509CrlPtr(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
}

// The subject public key's bytes, 16 to a line, lower-case hex.
std::u16string PublicKeyHexDump(const X509* cert) {
  // The raw key bits from the subject public key info, without the algorithm identifier; null when
  // the certificate has no key.
  const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert);
  if (!key) return {};
  const unsigned char* data = ASN1_STRING_get0_data(key);
  int length = ASN1_STRING_length(key);
  // A leading zero byte is dropped, unless it is the only byte.
  if (length > 1 && data[0] == 0) {
    ++data;
    --length;
  }
  std::string text;
  char hex[3];
  // A space goes before each byte and a newline before every sixteenth: 20 bytes give one line of
  // 16 and a second line of 4.
  for (int i = 0; i < length; ++i) {
    if (i > 0) text += i % 16 == 0 ? "\n" : " ";
    std::snprintf(hex, sizeof hex, "%02x", data[i]);
    text += hex;
  }
  return Widen(text);
}

std::u16string DateOnly(const ASN1_TIME* time) {
  const std::optional<std::tm> utc = ToUtc(time);
  if (!utc) return {};
  // Keeps the first ten characters, the date part of FormatUtcTime's text; an unreadable time
  // gives an empty text.
  return FormatUtcTime(*utc).substr(0, 10);
}

std::u16string RevocationReason(const X509_REVOKED* revoked) {
  // X509_REVOKED_get_ext_d2i returns a newly decoded copy of the reason extension, which is why it
  // is freed below.
  auto* reason = static_cast<ASN1_ENUMERATED*>(
      X509_REVOKED_get_ext_d2i(revoked, NID_crl_reason, nullptr, nullptr));
  // Without a reason extension, and for a negative code, the text for code 0 is used.
  if (!reason) return CrlReasonText(0);
  const long code = ASN1_ENUMERATED_get(reason);
  ASN1_ENUMERATED_free(reason);
  return code < 0 ? CrlReasonText(0) : CrlReasonText(static_cast<unsigned int>(code));
}

QTreeWidget* AddList(QWidget* dialog, int id, const QStringList& columns,
                     const std::vector<int>& widths, int x, int y, int width, int height) {
  auto* list = new QTreeWidget(dialog);
  list->setObjectName(QString::number(id));
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setAllColumnsShowFocus(true);
  list->setSortingEnabled(false);
  list->setHeaderLabels(columns);
  // Each column at least as wide as its header's text, in any font.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const int column = static_cast<int>(i);
    // An empty header, such as the hidden detail column's, adds nothing, so that column keeps its
    // given width of 0.
    const int header = columns[column].isEmpty() ? 0 : list->header()->sectionSizeHint(column);
    list->setColumnWidth(column, std::max(widths[i], header));
  }
  PlaceControl(list, x, y, width, height);
  return list;
}

QLabel* AddStatic(QWidget* dialog, int id, const QString& text, int x, int y, int width, int height,
                  bool rightAligned = false) {
  auto* label = new QLabel(text, dialog);
  label->setObjectName(QString::number(id));
  label->setTextFormat(Qt::PlainText);
  if (rightAligned) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  PlaceControl(label, x, y, width, height);
  return label;
}

QPushButton* AddButton(QWidget* dialog, int id, const QString& text, int x, int y, int width,
                       int height) {
  auto* button = new QPushButton(text, dialog);
  button->setObjectName(QString::number(id));
  button->setAutoDefault(false);
  PlaceControl(button, x, y, width, height);
  return button;
}

// The page labels, shown or hidden by ShowTabPage; the page's buttons and lists are handled there
// separately.
constexpr int kSummaryIds[] = {2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410};
constexpr int kCrlIds[] = {2417, 2418, 2421, 2422, 2423, 2420};

}  // namespace

// Without DER, six rows from the entry's stored texts with no details; DER that does not parse
// gives no rows at all; otherwise ten rows, plus a CRL row when the certificate names distribution
// points.
std::vector<DetailRow> BuildDetailRows(const CertChainEntry& entry) {
  if (entry.certData.empty()) {
    return {{u"Subject", entry.subject, {}},
            {u"Issuer", entry.issuer, {}},
            {u"Serial Number", entry.serialNumber, {}},
            {u"Signature Algorithm", entry.signatureAlgorithm, {}},
            {u"Validity starts", entry.validFrom, {}},
            {u"Validity ends", entry.validTo, {}}};
  }
  const X509Ptr cert = ParseCert(entry.certData);
  if (!cert) return {};
  // X509_get_version is zero-based, so a version 3 certificate reports 2 and its row shows "3".
  std::vector<DetailRow> rows = {
      {u"Version", Widen(std::to_string(X509_get_version(cert.get()) + 1)), {}},
      {u"Signature Algorithm", entry.signatureAlgorithm, entry.signatureAlgorithmOid},
      {u"Subject", entry.subject, FormatSubjectName(cert.get())},
      {u"Issuer", entry.issuer, FormatIssuerName(cert.get())},
      {u"Serial Number", SerialNumberHex(cert.get()), {}},
      {u"Validity starts", entry.validFrom, {}},
      {u"Validity ends", entry.validTo, {}},
      {u"Public Key", FormatPublicKey(cert.get()), PublicKeyHexDump(cert.get())},
      {u"Key Usage", FormatKeyUsage(cert.get()), {}},
      {u"Extended Key Usage", FormatExtendedKeyUsage(cert.get()), {}},
  };
  const std::u16string urls = GetCrlDistributionUrls(cert.get());
  if (!urls.empty()) rows.push_back({u"CRL Distribution Point", u"<see details>", urls});
  return rows;
}

QString ExportFileName(const std::u16string& subject) {
  if (subject.empty()) return QStringLiteral("certificate");
  QString name = Q(subject);
  for (const QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, QLatin1Char('_'));
  return name;
}

QByteArray CertificatePem(const std::vector<std::uint8_t>& der) {
  const QByteArray base64 =
      QByteArray(reinterpret_cast<const char*>(der.data()), static_cast<qsizetype>(der.size()))
          .toBase64();
  QByteArray pem = "-----BEGIN CERTIFICATE-----\n";
  // Base64 text is cut into lines of 64: a 1000-byte DER gives 1336 characters, so 20 full lines
  // and a last line of 56.
  for (qsizetype at = 0; at < base64.size(); at += 64) pem += base64.mid(at, 64) + '\n';
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

// Copies count entries starting at first; a null pointer or a count of zero or less leaves an
// empty chain with no selection. BuildControls must run before OnInitDialog, which uses the
// controls it creates.
CPdfShowCertDlg::CPdfShowCertDlg(const CertChainEntry* first, int count, int kind, QWidget* parent)
    : QDialog(parent), chainKind(kind) {
  setObjectName(QStringLiteral("204"));
  if (first != nullptr && count > 0) entries.assign(first, first + count);
  BuildControls();
  OnInitDialog();
}

void CPdfShowCertDlg::BuildControls() {
  setWindowTitle(QStringLiteral("Certificate Chain"));
  // In dialog units: with an average character width of 7 pixels and a line height of 16, this is
  // 910 by 720 pixels.
  setFixedSize(DialogRect(this, 0, 0, 520, 360).size());
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("2400"));
  m_tree->setHeaderHidden(true);
  PlaceControl(m_tree, 8, 8, 135, 320);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("2401"));
  PlaceControl(m_tabs, 152, 8, 358, 320);
  // Summary page.
  AddStatic(this, 2402, QString(), 160, 28, 342, 14);
  AddStatic(this, 2403, QStringLiteral("Issued by:"), 160, 50, 70, 8, true);
  AddStatic(this, 2404, QString(), 236, 50, 266, 8);
  AddStatic(this, 2405, QStringLiteral("Valid from:"), 160, 64, 70, 8, true);
  AddStatic(this, 2406, QString(), 236, 64, 266, 8);
  AddStatic(this, 2407, QStringLiteral("Valid to:"), 160, 76, 70, 8, true);
  AddStatic(this, 2408, QString(), 236, 76, 266, 8);
  AddStatic(this, 2409, QStringLiteral("Intended usage:"), 160, 90, 70, 18, true);
  AddStatic(this, 2410, QString(), 236, 90, 266, 18)->setWordWrap(true);
  m_export = AddButton(this, 2411, QStringLiteral("Export..."), 398, 296, 50, 14);
  // Details page; the third, hidden column holds each row's detail.
  m_details = AddList(this, 2412, {QStringLiteral("Name"), QStringLiteral("Value"), QString()},
                      {140, 185, 0}, 160, 28, 342, 160);
  m_details->setColumnHidden(2, true);
  m_detailText = new QPlainTextEdit(this);
  m_detailText->setObjectName(QStringLiteral("2413"));
  m_detailText->setReadOnly(true);
  PlaceControl(m_detailText, 160, 196, 342, 100);
  // CRL page.
  AddStatic(this, 2417, QStringLiteral("CRL DP:"), 140, 24, 70, 8, true);
  AddStatic(this, 2418, QString(), 216, 24, 204, 8);
  m_download = AddButton(this, 2419, QStringLiteral("Download"), 426, 19, 68, 13);
  AddStatic(this, 2421, QStringLiteral("Next Update:"), 140, 36, 70, 8, true);
  AddStatic(this, 2422, QString(), 216, 36, 286, 8);
  AddStatic(this, 2423, QStringLiteral("STATUS:"), 140, 48, 70, 8, true);
  AddStatic(this, 2420, QString(), 216, 48, 286, 8);
  m_revoked = AddList(this, 2424,
                      {QStringLiteral("Serial Number"), QStringLiteral("Revocation Date"),
                       QStringLiteral("Reason")},
                      {130, 90, 110}, 160, 58, 342, 256);
  auto* close = AddButton(this, 2450, QStringLiteral("Close"), 456, 338, 56, 14);
  close->setDefault(true);

  // The lambda drops the previous item that currentItemChanged passes along; only the new item
  // matters.
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnTvnSelchangedChainTree(item); });
  connect(m_tabs, &QTabWidget::currentChanged, this, &CPdfShowCertDlg::OnTcnSelchangeTab);
  connect(m_details, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { OnNmClickDetailsList(item); });
  connect(m_export, &QPushButton::clicked, this, &CPdfShowCertDlg::OnBnExport);
  connect(m_download, &QPushButton::clicked, this, &CPdfShowCertDlg::OnBnDownloadCrl);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CPdfShowCertDlg::OnInitDialog() {
  setWindowTitle(chainKind != 0 ? QStringLiteral("TSA's Certificate Chain")
                                : QStringLiteral("Signer's Certificate Chain"));
  {
    // The blocker covers the first addTab, which makes page 0 current and would otherwise call
    // OnTcnSelchangeTab before the tree is filled.
    const QSignalBlocker quiet(m_tabs);  // the first page is shown below
    for (const char* tab : {"Summary", "Details", "CRL"})
      m_tabs->addTab(new QWidget(m_tabs), QString::fromLatin1(tab));
  }
  // The pages' controls lie over the tab control.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != m_tabs && child != m_tree) child->raise();
  FillChainTree();
  // The index is already 0 after the first addTab, so this emits no signal; that is why currentTab
  // and the visible page are set by hand below.
  m_tabs->setCurrentIndex(0);
  currentTab = 0;
  ShowTabPage(0);
  // Entry 0 is the one FillChainTree made current, so its page is filled here once.
  if (!entries.empty()) {
    selectedIndex = 0;
    FillCurrentPage(0);
  }
}

void CPdfShowCertDlg::FillChainTree() {
  const QSignalBlocker quiet(m_tree);  // entry 0 is filled once, by the caller
  m_tree->clear();
  QTreeWidgetItem* parent = nullptr;
  QTreeWidgetItem* deepest = nullptr;
  // Runs from the last entry down to entry 0, each item a child of the one before. With three
  // entries, entry 2 is the top-level item, 1 its child and 0 the deepest item.
  for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
    const CertChainEntry& entry = entries[static_cast<std::size_t>(i)];
    QString text =
        entry.subject.empty() ? QStringLiteral("Certificate [%1]").arg(i) : Q(entry.subject);
    // A revoked certificate of the chain, at whatever level, is marked where
    // it stands: the certificates below it fall with it.
    if (entry.revoked) text += QStringLiteral("  (revoked)");
    auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_tree, {text});
    // The entry's index travels with the item, so selection maps back to the entry whatever the
    // tree's shape.
    item->setData(0, Qt::UserRole, i);
    if (entry.revoked) {
      item->setForeground(0, QColor(0xC0, 0x00, 0x00));
      item->setToolTip(0, QStringLiteral("Revoked, or its issuer's CRL does not verify"));
    }
    parent = item;
    deepest = item;
  }
  m_tree->expandAll();
  // The deepest item is entry 0; the blocker keeps this selection from triggering a fill.
  if (deepest) m_tree->setCurrentItem(deepest);
}

// Controls hidden here keep their contents; only the current page is refilled when it comes into
// view.
void CPdfShowCertDlg::ShowTabPage(int tab) {
  for (int id : kSummaryIds) Static(id)->setVisible(tab == 0);
  m_export->setVisible(tab == 0);
  m_details->setVisible(tab == 1);
  m_detailText->setVisible(tab == 1);
  for (int id : kCrlIds) Static(id)->setVisible(tab == 2);
  m_revoked->setVisible(tab == 2);
  // On the CRL page the button is left for ShowCrlPage to show or hide.
  if (tab != 2) m_download->setVisible(false);
}

bool CPdfShowCertDlg::IsValidIndex(int index) const {
  return index >= 0 && index < static_cast<int>(entries.size());
}

// Found by object name, the id written as a number; every id passed here is created as a label in
// BuildControls.
QLabel* CPdfShowCertDlg::Static(int id) const {
  return findChild<QLabel*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// The index must be valid; a tab outside 0 to 2 fills nothing.
void CPdfShowCertDlg::FillCurrentPage(int index) {
  const CertChainEntry& entry = entries[static_cast<std::size_t>(index)];
  if (currentTab == 0) ShowSummaryPage(entry);
  if (currentTab == 1) ShowDetailsPage(entry);
  if (currentTab == 2) ShowCrlPage(entry);
}

void CPdfShowCertDlg::OnTvnSelchangedChainTree(QTreeWidgetItem* item) {
  if (!item) return;
  const int index = item->data(0, Qt::UserRole).toInt();
  // Any item whose index is outside the entries is ignored, and the previous selection is kept.
  if (!IsValidIndex(index)) return;
  selectedIndex = index;
  FillCurrentPage(index);
}

// The new page is filled from the entry already selected, since pages are only filled while they
// are visible.
void CPdfShowCertDlg::OnTcnSelchangeTab(int tab) {
  currentTab = tab;
  ShowTabPage(tab);
  if (IsValidIndex(selectedIndex)) FillCurrentPage(selectedIndex);
}

void CPdfShowCertDlg::ShowSummaryPage(const CertChainEntry& entry) {
  Static(2402)->setText(entry.subject.empty() ? QStringLiteral("(unknown)") : Q(entry.subject));
  // Without DER, the issuer is the entry's stored text and the usage cannot be read.
  if (entry.certData.empty()) {
    Static(2404)->setText(Q(entry.issuer));
    Static(2410)->setText(QStringLiteral("(unavailable)"));
  } else if (const X509Ptr cert = ParseCert(entry.certData)) {
    // One line like the rows below it: the name's parts joined by commas; the
    // full name, a part per line, is the tool tip.
    const QString issuer = Q(FormatIssuerName(cert.get()));
    Static(2404)->setText(QString(issuer).replace(QLatin1Char('\n'), QStringLiteral(", ")));
    Static(2404)->setToolTip(issuer);
    std::u16string usage = FormatKeyUsage(cert.get());
    const std::u16string extended = FormatExtendedKeyUsage(cert.get());
    // The two usage texts are joined by ", " only when both are non-empty; "(none)" is shown when
    // both are empty.
    if (!usage.empty() && !extended.empty()) usage += u", ";
    usage += extended;
    Static(2410)->setText(usage.empty() ? QStringLiteral("(none)") : Q(usage));
  }
  Static(2406)->setText(Q(entry.validFrom));
  Static(2408)->setText(Q(entry.validTo));
}

void CPdfShowCertDlg::ShowDetailsPage(const CertChainEntry& entry) {
  m_details->clear();
  m_detailText->clear();
  const std::vector<DetailRow> rows = BuildDetailRows(entry);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DetailRow& row = rows[i];
    // The hidden third column holds the row's detail, or its value when the row has no detail.
    auto* item = new QTreeWidgetItem(
        m_details, {Q(row.name), Q(row.value), Q(row.detail.empty() ? row.value : row.detail)});
    item->setData(0, Qt::UserRole, static_cast<int>(i));
  }
}

void CPdfShowCertDlg::OnNmClickDetailsList(QTreeWidgetItem* item) {
  if (!item) {
    m_detailText->clear();
    return;
  }
  const QString detail = item->text(2);
  // Shows the clicked row's detail, falling back to the value column when the detail is empty.
  m_detailText->setPlainText(detail.isEmpty() ? item->text(1) : detail);
}

void CPdfShowCertDlg::ShowCrlPage(const CertChainEntry& entry) {
  // Everything is cleared first so that nothing from the previously selected entry remains.
  m_revoked->clear();
  Static(2418)->clear();
  Static(2422)->clear();
  Static(2420)->clear();
  bool hasDistributionPoints = false;
  if (entry.certData.empty()) {
    Static(2418)->setText(QStringLiteral("(no certificate data)"));
  } else if (const X509Ptr cert = ParseCert(entry.certData)) {
    const std::u16string urls = GetCrlDistributionUrls(cert.get());
    hasDistributionPoints = !urls.empty();
    // One line: the label shows the points side by side.
    Static(2418)->setText(hasDistributionPoints
                              ? Q(urls).replace(QLatin1Char('\n'), QLatin1Char(' '))
                              : QStringLiteral("(none)"));
  }
  // Download is offered only on the CRL page, for a certificate with distribution points whose
  // entry holds no CRL yet.
  m_download->setVisible(currentTab == 2 && hasDistributionPoints && entry.crlData.empty());
  if (entry.crlData.empty()) {
    Static(2422)->setText(QStringLiteral("\u2014"));
    Static(2420)->setText(hasDistributionPoints
                              ? QStringLiteral("CRL not downloaded  (click [Download] to fetch)")
                              : QStringLiteral("No CRL distribution point"));
    return;
  }
  const X509CrlPtr crl = ParseCrl(entry.crlData);
  if (!crl) {
    Static(2422)->setText(QStringLiteral("Failed to parse CRL"));
    Static(2420)->setText(QStringLiteral("Error: CRL data is corrupt"));
    return;
  }
  const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl.get());
  // A CRL without a nextUpdate field shows "(none)".
  const std::u16string next = nextUpdate ? FormatUtcTime(nextUpdate) : std::u16string();
  Static(2422)->setText(next.empty() ? QStringLiteral("(none)")
                                     : Q(next) + QStringLiteral(" (UTC)"));
  const QString size = QString::number(entry.crlData.size());
  // Any source, "Downloaded" or "Manual", counts as downloaded; only an empty source reads as just
  // available.
  Static(2420)->setText(entry.crlSource.empty()
                            ? QStringLiteral("CRL available  (%1 bytes)").arg(size)
                            : QStringLiteral("Downloaded successfully  (%1 bytes)").arg(size));
  const STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl.get());
  // sk_X509_REVOKED_num gives -1 for a missing list, so an absent list and an empty one both get
  // the placeholder row.
  if (sk_X509_REVOKED_num(revoked) <= 0) {
    new QTreeWidgetItem(m_revoked, {QStringLiteral("(no revoked certificates in this CRL)")});
    return;
  }
  for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
    const X509_REVOKED* item = sk_X509_REVOKED_value(revoked, i);
    new QTreeWidgetItem(m_revoked, {Q(SerialHex(X509_REVOKED_get0_serialNumber(item))),
                                    Q(DateOnly(X509_REVOKED_get0_revocationDate(item))),
                                    Q(RevocationReason(item))});
  }
}

// The entries run from the certificate up, so entry index + 1 is the issuer; index must be valid.
const CertChainEntry* CPdfShowCertDlg::IssuerEntryOf(int index) const {
  if (IsValidIndex(index + 1)) return &entries[static_cast<std::size_t>(index + 1)];
  const CertChainEntry& entry = entries[static_cast<std::size_t>(index)];
  const X509Ptr cert = ParseCert(entry.certData);
  // The top of a chain is its own issuer only when it is self-issued.
  if (cert && X509_check_issued(cert.get(), cert.get()) == X509_V_OK) return &entry;
  return nullptr;
}

// -1 when the certificate, the CRL or the issuer is missing or does not parse; 1 when the CRL
// lists the certificate (X509_CRL_get0_by_cert matches serial and issuer name); 0 otherwise.
int CPdfShowCertDlg::CrlStateOf(const CertChainEntry& entry, const CertChainEntry* issuer) const {
  const X509Ptr cert = ParseCert(entry.certData);
  const X509CrlPtr crl = ParseCrl(entry.crlData);
  if (!cert || !crl || !issuer) return -1;
  X509_REVOKED* listed = nullptr;
  return X509_CRL_get0_by_cert(crl.get(), &listed, cert.get()) == 1 ? 1 : 0;
}

void CPdfShowCertDlg::OnBnDownloadCrl() {
  // m_downloading allows one download at a time; it is cleared only in OnCrlDownloaded.
  if (m_downloading || !IsValidIndex(selectedIndex)) return;
  const CertChainEntry& entry = entries[static_cast<std::size_t>(selectedIndex)];
  if (entry.certData.empty()) {
    QMessageBox::warning(this, QStringLiteral("Download CRL"),
                         QStringLiteral("Certificate DER data is not available."));
    return;
  }
  // Released into shared_ptr with X509_free so the thread's copies of the lambda share ownership;
  // the certificate outlives the dialog if the dialog closes first.
  std::shared_ptr<X509> cert(ParseCert(entry.certData).release(), X509_free);
  if (!cert) {
    QMessageBox::critical(this, QStringLiteral("Download CRL"),
                          QStringLiteral("Failed to parse certificate."));
    return;
  }
  const CertChainEntry* issuerEntry = IssuerEntryOf(selectedIndex);
  // A missing or unparsable issuer leaves a null pointer, which the thread checks before fetching.
  std::shared_ptr<X509> issuer(issuerEntry ? ParseCert(issuerEntry->certData).release() : nullptr,
                               X509_free);
  m_downloading = true;
  m_download->setEnabled(false);
  m_download->setText(QStringLiteral("Downloading..."));
  Static(2420)->setText(QStringLiteral("Downloading CRL..."));
  setCursor(Qt::WaitCursor);

  // A server may keep the download waiting for seconds: it runs on a thread
  // of its own, and its result comes back to this dialog only while it is
  // open. Closing the dialog lets the download go without waiting for it.
  const QPointer<CPdfShowCertDlg> self(this);
  // The index is fixed here: the user may select another entry before the result arrives.
  const int index = selectedIndex;
  // GetCrlCacheFolder is called on this thread when the lambda is built, not on the download
  // thread.
  std::thread([self, cert, issuer, index, folder = GetCrlCacheFolder()] {
    // Held by shared_ptr so the queued lambda can be copied while the bytes stay in one buffer,
    // moved out only on delivery.
    auto crl = std::make_shared<std::vector<std::uint8_t>>();
    // Without the issuer no CRL can be checked, so none is taken.
    const bool fetched = issuer && FetchCrlForCertificate(cert.get(), issuer.get(), folder, *crl);
    // A queued call on the application object runs the lambda on the main thread; the QPointer is
    // null once the dialog is destroyed, and the result is then dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [self, index, fetched, crl] {
            if (self) self->OnCrlDownloaded(index, fetched, std::move(*crl));
          },
          Qt::QueuedConnection);
  }).detach();
}

void CPdfShowCertDlg::OnCrlDownloaded(int index, bool fetched, std::vector<std::uint8_t> crl) {
  // The busy state is reset before the index is checked, so the button never stays disabled.
  m_downloading = false;
  unsetCursor();
  m_download->setEnabled(true);
  m_download->setText(QStringLiteral("Download"));
  if (!IsValidIndex(index)) return;
  CertChainEntry& entry = entries[static_cast<std::size_t>(index)];
  if (!fetched) {
    if (index == selectedIndex)
      Static(2420)->setText(QStringLiteral("Download failed  \u2014 check network or URL: %1")
                                .arg(Static(2418)->text()));
    QMessageBox::warning(this, QStringLiteral("Download CRL"),
                         QStringLiteral("Could not download the CRL.\n\nCheck network connectivity "
                                        "and that the CDP URL is accessible."));
    return;
  }
  // The CRL is kept with the entry so that later visits to the CRL page show it without another
  // download.
  entry.crlData = std::move(crl);
  entry.crlSource = u"Manual";
  const int state = CrlStateOf(entry, IssuerEntryOf(index));
  // A listed certificate is marked revoked; a CRL that does not list it leaves the flag as it was.
  if (state == 1) entry.revoked = 1;
  // The state reported is the whole chain's, this level now checked with the
  // CRL just fetched (unchecked when that CRL cannot be read).
  std::vector<CertChainEntry> levels = entries;
  if (state == -1) levels[static_cast<std::size_t>(index)].crlData.clear();
  const int chainState = ChainCrlStatus(levels.data(), static_cast<int>(levels.size()));
  if (crlStatusCallback) crlStatusCallback(chainState);
  // The user may have chosen another certificate or page meanwhile.
  if (IsValidIndex(selectedIndex)) FillCurrentPage(selectedIndex);
}

// Qt's own file dialog; a name typed without a suffix gets ".cer". Returns an empty string when
// the user cancels.
QString CPdfShowCertDlg::AskExportPath(QWidget* parent, const QString& proposedName) {
  QFileDialog chooser(parent, QString(), proposedName,
                      QStringLiteral("DER Certificate (*.cer);;Base64 PEM Certificate (*.pem);;"
                                     "All Files (*)"));
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setFileMode(QFileDialog::AnyFile);
  chooser.setDefaultSuffix(QStringLiteral("cer"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
  return chooser.selectedFiles().constFirst();
}

void CPdfShowCertDlg::OnBnExport() {
  if (!IsValidIndex(selectedIndex)) return;
  const CertChainEntry& entry = entries[static_cast<std::size_t>(selectedIndex)];
  if (entry.certData.empty()) {
    QMessageBox::warning(this, QStringLiteral("Export"),
                         QStringLiteral("Certificate DER data is not available for export."));
    return;
  }
  const QString path = chooseExportPath(this, ExportFileName(entry.subject));
  if (path.isEmpty()) return;
  // Only a ".pem" suffix, in any case, gives PEM; every other suffix gets the raw DER bytes.
  const bool pem =
      QFileInfo(path).suffix().compare(QStringLiteral("pem"), Qt::CaseInsensitive) == 0;
  const QByteArray bytes = pem ? CertificatePem(entry.certData)
                               : QByteArray(reinterpret_cast<const char*>(entry.certData.data()),
                                            static_cast<qsizetype>(entry.certData.size()));
  // Written beside the target and renamed into place: a failed write leaves
  // no half-written certificate behind, and is reported.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    QMessageBox::critical(this, QStringLiteral("Export"), QStringLiteral("Failed to create file."));
    return;
  }
  // A short write also counts as a failure; without commit, QSaveFile discards its temporary file
  // and the target is left untouched.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    QMessageBox::critical(this, QStringLiteral("Export"),
                          QStringLiteral("Failed to write file:\n%1").arg(path));
    return;
  }
  QMessageBox::information(this, QStringLiteral("Export"),
                           QStringLiteral("Certificate exported to:\n%1").arg(path));
}

}  // namespace ovidex
