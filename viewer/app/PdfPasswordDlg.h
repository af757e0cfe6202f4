// Writes a copy of the open document with a new password (mode 1, template
// 1231), a changed one (mode 2) or none (mode 0, template 1232).
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "viewer/app/ToolDialog.h"
#include "viewer/doctools/QpdfModule.h"

namespace platform {
class MappedFile;
}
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
  // The bytes the view opened, which the copy is made from; null: the file
  // at m_strFilePath as it is now.
  std::shared_ptr<const platform::MappedFile> m_docFile;
  QLineEdit* m_current;  // 1510
  QLineEdit* m_new;      // 1511
  QLineEdit* m_confirm;  // 1512
  QLabel* m_status;      // 1404
  QDialogButtonBox* m_buttons;

 private:
  bool Write(const QString& output, QString& error);
  // m_docFile, or the file mapped now when the view handed none.
  std::shared_ptr<const platform::MappedFile> OpenedFile() const;
  OpenedBytes BytesOf(const platform::MappedFile* file) const;
};
