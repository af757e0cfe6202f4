// The prompt for the password of an encrypted PDF file (template 1202).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class COpenPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit COpenPasswordDlg(QWidget* parent = nullptr);
  ~COpenPasswordDlg() override;

  // Sets caption and prompt from the language texts; the prompt asks again
  // when m_bRetry is set.
  void OnInitDialog();
  // Takes the typed password into m_password and closes with Accepted.
  void OnOK();

  // Overwrites the typed password, in m_password and in the edit field, with
  // zeros and empties both, so it does not linger in freed memory.
  void WipePassword();

  QLabel* promptLabel() const { return m_prompt; }
  QLineEdit* passwordEdit() const { return m_edit; }

  QString m_password;
  bool m_bRetry = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_prompt;   // control 1105
  QLineEdit* m_edit;  // control 1104
  bool m_initialised = false;
};
