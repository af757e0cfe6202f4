// The modal "Certificate Chain" dialog: a signer's or time-stamp authority's
// chain as a tree, with a summary, the fields and the CRL of the selected
// certificate; a missing CRL can be fetched and a certificate exported.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "verifier/VerifyResult.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ovidex {

// One line of the Details page.
struct DetailRow {
  std::u16string name;
  std::u16string value;
  std::u16string detail;  // shown when the row is clicked; may be empty
};

// The Details rows of a chain entry; empty when its certificate bytes do not
// parse.
std::vector<DetailRow> BuildDetailRows(const CertChainEntry& entry);

// The file name proposed for exporting a certificate with that subject.
QString ExportFileName(const std::u16string& subject);

// The certificate in the textual PEM form.
QByteArray CertificatePem(const std::vector<std::uint8_t>& der);

class CPdfShowCertDlg : public QDialog {
  Q_OBJECT

 public:
  // Copies count entries from first (none when first is null or count is 0).
  // kind: 0 a signer chain, 1 a time-stamp authority chain.
  CPdfShowCertDlg(const CertChainEntry* first, int count, int kind, QWidget* parent);

  // Called after a successful download with the CRL's state for the selected
  // certificate: 0 not listed, 1 listed, -1 unknown.
  std::function<void(int)> crlStatusCallback;

  // Asks where to export, proposing a file name; an empty answer cancels.
  // The save dialog by default; tests answer with a path.
  std::function<QString(QWidget* parent, const QString& proposedName)> chooseExportPath =
      AskExportPath;
  static QString AskExportPath(QWidget* parent, const QString& proposedName);

  const std::vector<CertChainEntry>& Entries() const { return entries; }
  int SelectedIndex() const { return selectedIndex; }

  void OnBnExport();
  // Fetches the selected certificate's CRL off the interface's thread; a
  // click while a download runs does nothing.
  void OnBnDownloadCrl();
  bool Downloading() const { return m_downloading; }

 private:
  void BuildControls();
  void OnInitDialog();
  void FillChainTree();
  void ShowTabPage(int tab);
  void FillCurrentPage(int index);
  void ShowSummaryPage(const CertChainEntry& entry);
  void ShowDetailsPage(const CertChainEntry& entry);
  void ShowCrlPage(const CertChainEntry& entry);
  void OnTvnSelchangedChainTree(QTreeWidgetItem* item);
  void OnTcnSelchangeTab(int tab);
  void OnNmClickDetailsList(QTreeWidgetItem* item);
  bool IsValidIndex(int index) const;
  int CrlStateOf(const CertChainEntry& entry, const CertChainEntry* issuer) const;
  const CertChainEntry* IssuerEntryOf(int index) const;
  QLabel* Static(int id) const;
  void OnCrlDownloaded(int index, bool fetched, std::vector<std::uint8_t> crl);

  std::vector<CertChainEntry> entries;
  int chainKind = 0;
  int selectedIndex = 0;
  int currentTab = 0;
  QTreeWidget* m_tree = nullptr;
  QTabWidget* m_tabs = nullptr;
  QTreeWidget* m_details = nullptr;
  QPlainTextEdit* m_detailText = nullptr;
  QTreeWidget* m_revoked = nullptr;
  QPushButton* m_export = nullptr;
  QPushButton* m_download = nullptr;
  bool m_downloading = false;
};

}  // namespace ovidex
