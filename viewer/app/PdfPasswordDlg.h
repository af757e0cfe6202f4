// Writes a copy of the open document with a new password (mode 1, template
// 1231), a changed one (mode 2) or none (mode 0, template 1232).
#pragma once

#include <QByteArray>
#include <QString>

#include "viewer/app/ToolDialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class CPdfPasswordDlg : public CToolDialog {
  Q_OBJECT

 public:
  static constexpr int kModeRemove = 0;
  static constexpr int kModeSet = 1;
  static constexpr int kModeChange = 2;

  CPdfPasswordDlg(int mode, const QString& filePath, QWidget* parent = nullptr);
  ~CPdfPasswordDlg() override;

  void OnInitDialog() override;
  // Checks the typed passwords, asks for the output file and writes it.
  void OnOK();
  // Writes the open document without its password (currentPassword, UTF-8)
  // to outputPath; false with error when that fails.
  bool RemovePassword(const QByteArray& currentPassword, const QString& outputPath, QString& error);
  // Overwrites the typed passwords in the edits with zeros and empties them.
  void WipePassword();

  int m_nMode;
  QString m_strFilePath;
  QLineEdit* m_current;  // 1510
  QLineEdit* m_new;      // 1511
  QLineEdit* m_confirm;  // 1512
  QLabel* m_status;      // 1404
  QDialogButtonBox* m_buttons;

 private:
  bool Write(const QString& output, QString& error);
};
