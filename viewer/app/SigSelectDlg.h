// Picks one signature of the open document before its properties are shown:
// a drop-down list of the signatures' labels, each marked with its result
// once verified. Its own two texts are Korean for "ko" (or no code) and
// English otherwise; they do not come from the language files.
#pragma once

#include <QString>
#include <string>

#include "viewer/app/ToolDialog.h"
#include "viewer/document/SignatureRecord.h"

class CSignatureList;
class QComboBox;
class QLabel;

class CSigSelectDlg : public CToolDialog {
  Q_OBJECT

 public:
  explicit CSigSelectDlg(QWidget* parent = nullptr);

  void OnInitDialog() override;
  // Takes the combo box's selection (0 when nothing is selected) and closes.
  void OnOK();

  // The item of a signature: its label, and a mark once it is verified.
  static QString ItemText(const std::u16string& label, const SignatureState& state);

  // The records to list, borrowed while the dialog lives.
  const CSignatureList* m_pRecords = nullptr;
  QString m_strLang;
  int m_nSelected = 0;

  QComboBox* m_combo = nullptr;
  QLabel* m_prompt = nullptr;
};
