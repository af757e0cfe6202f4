// Saves pages of the open document as PNG or JPEG files (template 1220).
#pragma once

#include <QString>
#include <memory>

#include "pdfium_api.h"
#include "viewer/app/ToolDialog.h"

class CDecidedPages;
struct PageSource;
namespace platform {
class MappedFile;
}
class CPageRangeGroup;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

class CSaveImageDlg : public CToolDialog {
  Q_OBJECT

 public:
  // doc stays open and unchanged while the dialog runs; form is its
  // form-fill handle (null when it has none), through which the images show
  // the form fields as the page view does.
  CSaveImageDlg(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, int curPage, int pageCount,
                QWidget* parent = nullptr);

  void OnInitDialog() override;
  void ApplyLanguage();
  void OnBrowseFolder();
  void OnOK();
  // Writes page pageIndex (1-based pageNumber) into folder as the run would;
  // false with error when that fails.
  bool SavePageImage(int pageIndex, const QString& folder, const QString& format, int dpi,
                     int pageNumber, QString& error);

  FPDF_DOCUMENT m_doc;
  FPDF_FORMHANDLE m_form;
  // The document's copies of single pages, which draw its widgets without
  // the form (null: the engine's copies).
  CDecidedPages* m_decidedPages = nullptr;
  // The file the document was opened from and its mapping, which the
  // engine reads (null: none).
  QString m_docPath;
  std::shared_ptr<const platform::MappedFile> m_docFile;
  int m_nCurPage;
  int m_nPageCount;
  QComboBox* m_format;       // 1410
  QComboBox* m_dpi;          // 1411
  CPageRangeGroup* m_pages;  // 1400-1404, 1407
  QLineEdit* m_folder;       // 1412
  QPushButton* m_browse;     // 1413
  QDialogButtonBox* m_buttons;

 private:
  // One image named "page" without a page number.
  bool SingleImage() const;
  PageSource Source() const;
};
