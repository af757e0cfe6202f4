// The modal dialog that adds a document time-stamp to a copy of the open PDF
// (template 1230): the algorithm of the time-stamp service, the page and
// corner of the visible seal, Apply and Close. The choices are remembered
// under "Software\Ovidex\DocTimestamp" after a time-stamp succeeded.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "viewer/app/ToolDialog.h"

class CPdfSigner;
namespace platform {
class MappedFile;
}
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CDocTimestampDlg : public CToolDialog {
  Q_OBJECT

 public:
  explicit CDocTimestampDlg(QWidget* parent = nullptr);
  ~CDocTimestampDlg() override;

  // Texts, stored choices, the checked radios and the endpoint shown; runs
  // when the dialog is first shown.
  void OnInitDialog() override;
  // Apply: asks for the output file and time-stamps the document into it.
  void OnOK();
  // Close: ends the dialog with Rejected; stores nothing.
  void OnCancel();
  // Close, Escape and the window's close button do nothing while a
  // time-stamp is being made.
  void reject() override;
  void OnAlgorithmRsa();
  void OnAlgorithmMlDsa87();
  void OnAlgorithmEcP256();

  // The name offered for the copy: the document's file name (after its last
  // "\" or "/") without its extension, then "_timestamp.pdf". A leading "."
  // is no extension.
  static QString ProposedOutputName(const QString& docPath);

  QString m_docPath;  // empty when no document is open
  // The bytes the view opened, which the copy starts with; null: the file
  // at m_docPath as it is now.
  std::shared_ptr<const platform::MappedFile> m_docFile;
  std::int32_t m_algorithm = 0;  // 0 RSA, 1 ML-DSA-87, 2 secp256r1
  std::int32_t m_stampPage = 0;  // 0 first page, 1 last page
  std::int32_t m_stampPos = 3;   // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  // Opens the written copy in the viewer when the user asks for it (the main
  // frame's OpenDocument); nothing happens while it is empty.
  std::function<void(const QString&)> m_openDocument;

  QLineEdit* urlEdit() const { return m_url; }
  QPlainTextEdit* resultEdit() const { return m_result; }
  QRadioButton* algorithmRadio(int algorithm) const;
  QRadioButton* cornerRadio(int corner) const;
  QRadioButton* pageRadio(int page) const;

 protected:
  // The output path the user chose for proposedName; empty when cancelled.
  virtual QString AskOutputPath(const QString& proposedName);
  virtual std::unique_ptr<CPdfSigner> CreateSigner();

 private:
  void ShowAlgorithm(std::int32_t algorithm);
  void ReadStoredChoices();
  void StoreChoices() const;
  void SetBusy(bool busy);
  // Runs the signer on a thread of its own while this one keeps painting.
  int RunSigner(CPdfSigner& signer, const QByteArray& inPath, const QByteArray& outPath);

  QButtonGroup* m_algorithms;
  QButtonGroup* m_pages;
  QButtonGroup* m_corners;
  QLineEdit* m_url;          // 1529
  QPlainTextEdit* m_result;  // 1504
  QPushButton* m_apply;      // IDOK
  QPushButton* m_close;      // IDCANCEL
  QString m_host;
  bool m_busy = false;
};
