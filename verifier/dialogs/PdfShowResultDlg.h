// The modal "Signature Properties" dialog: one verified signature's status
// rows, reason and details, with buttons to its certificate chains.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "verifier/VerifyResult.h"

class QLabel;
class QPushButton;

namespace ovidex {

// The dialog's 21 texts, in English or Japanese.
using ResultDialogTexts = std::array<const char16_t*, 21>;

// The texts for a language code: Japanese for "ja" in any letter case,
// English for every other code and for none.
const ResultDialogTexts& ResultDialogTextsFor(const char16_t* language);

// The status picture of a state, 48 x 48 on the given background: 0 a green
// check mark, 1 a red cross, anything else an amber question mark. Null when
// it cannot be loaded.
QPixmap LoadStatusBitmap(int state, const QColor& background);

class CPdfShowResultDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCrlStatusMessage = 0x8000 + 101;  // WM_APP + 101: wParam the new state

  CPdfShowResultDlg(const VerifyResult& result, const char16_t* language, QWidget* parent);

  // Shows a new CRL state (0 not revoked, 1 revoked, other unknown) in the
  // CRL row; nothing when it is the one shown.
  void UpdateCrlStatus(int state);
  const VerifyResult& Result() const { return result; }

 protected:
  bool event(QEvent* e) override;

 private:
  void BuildControls();
  void OnInitDialog();
  void SetStatusPicture(QLabel* picture, int state);
  QString Text(int index) const;
  QString CrlWord(int state) const;
  QString ReasonText() const;
  QString ValidityText() const;
  void OnBnShowSignerCert();
  void OnBnShowTsaCert();
  void ShowChain(const std::array<CertChainEntry, kMaxChainEntries>& chain, int count, int kind);

  VerifyResult result;
  const ResultDialogTexts* texts;
  QLabel* m_integrityPicture = nullptr;
  QLabel* m_trustPicture = nullptr;
  QLabel* m_crlPicture = nullptr;
};

}  // namespace ovidex
