// Merges other PDF files into a copy of the open document (template 1221).
#pragma once

#include <QString>
#include <memory>

#include "pdfium_api.h"
#include "viewer/app/ToolDialog.h"

namespace platform {
class MappedFile;
}
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CMergeDlg : public CToolDialog {
  Q_OBJECT

 public:
  // doc stays open and unchanged while the dialog runs; filePath is its file.
  CMergeDlg(FPDF_DOCUMENT doc, int pageCount, const QString& filePath, QWidget* parent = nullptr);

  void OnInitDialog() override;
  void ApplyLanguage();
  void OnAddFiles();
  void OnRemoveFile();
  void OnMoveUp();
  void OnMoveDown();
  void OnPositionRadio();
  void OnPageNumberChange();
  // The typed page of the after-page position; false with the reason in the
  // status line.
  bool GetInsertPage(int& page);
  void OnOK();

  // An input file's document (the caller closes it); null when it does not
  // open.
  static FPDF_DOCUMENT OpenInput(const QString& path);
  // Adds one file to the end of the list, labelled with its page count when
  // it opens.
  void AddFile(const QString& path);

  FPDF_DOCUMENT m_doc;
  int m_nPageCount;
  QString m_strFilePath;
  // The bytes the view opened the document from; null: the engine's copy.
  std::shared_ptr<const platform::MappedFile> m_docFile;
  QListWidget* m_list;  // 1420; each item's Qt::UserRole holds its path
  QPushButton* m_add;   // 1421
  QPushButton* m_remove;
  QPushButton* m_up;
  QPushButton* m_down;
  QRadioButton* m_before;     // 1425
  QRadioButton* m_after;      // 1426
  QRadioButton* m_afterPage;  // 1427
  QLineEdit* m_pageEdit;      // 1428
  QLabel* m_pageHint;         // 1429
  QLabel* m_status;           // 1404
  QDialogButtonBox* m_buttons;

 private:
  void MoveSelected(int by);
  QString PageRangeMessage() const;
};
