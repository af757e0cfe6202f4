// Copies the text of pages of the open document to the clipboard or writes
// it to a UTF-16 text file (template 1223).
#pragma once

#include <QString>

#include "pdfium_api.h"
#include "viewer/app/ToolDialog.h"

class CPageRangeGroup;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CExtractTextDlg : public CToolDialog {
  Q_OBJECT

 public:
  // doc stays open and unchanged while the dialog runs. filePath, when
  // given, is the document's file, which the text file must not replace.
  CExtractTextDlg(FPDF_DOCUMENT doc, int curPage, int pageCount, QWidget* parent = nullptr,
                  const QString& filePath = {});

  void OnInitDialog() override;
  void ApplyLanguage();
  void OnOutputRadio();
  void OnBrowseFile();
  void OnOK();

  FPDF_DOCUMENT m_doc;
  int m_nCurPage;
  int m_nPageCount;
  QString m_strFilePath;
  CPageRangeGroup* m_pages;   // 1400-1404, 1407
  QRadioButton* m_clipboard;  // 1450
  QRadioButton* m_toFile;     // 1451
  QLineEdit* m_file;          // 1452
  QPushButton* m_browse;      // 1453
  QDialogButtonBox* m_buttons;
};
