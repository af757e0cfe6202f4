// Splits the open document into files per page or per range (template 1222).
#pragma once

#include <QString>
#include <memory>

#include "pdfium_api.h"
#include "viewer/app/ToolDialog.h"
#include "viewer/doctools/PageRanges.h"

namespace platform {
class MappedFile;
}
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CSplitDlg : public CToolDialog {
  Q_OBJECT

 public:
  // doc stays open and unchanged while the dialog runs; filePath is its file.
  CSplitDlg(FPDF_DOCUMENT doc, int pageCount, const QString& filePath, QWidget* parent = nullptr);

  void OnInitDialog() override;
  void ApplyLanguage();
  void OnSplitModeRadio();
  void OnBrowseFolder();
  void OnOK();
  // Writes the pages of range (last -1: to the end) to outputPath; false
  // with error when that fails.
  bool WritePart(const PageRange& range, const QString& outputPath, QString& error);

  FPDF_DOCUMENT m_doc;
  int m_nPageCount;
  QString m_strFilePath;
  // The bytes the view opened the document from; null: the engine's copy.
  std::shared_ptr<const platform::MappedFile> m_docFile;
  QLabel* m_source;          // 1440
  QRadioButton* m_eachPage;  // 1441
  QRadioButton* m_ranges;    // 1442
  QLineEdit* m_rangeEdit;    // 1443
  QLabel* m_status;          // 1404
  QLineEdit* m_folder;       // 1444
  QPushButton* m_browse;     // 1445
  QDialogButtonBox* m_buttons;
};
