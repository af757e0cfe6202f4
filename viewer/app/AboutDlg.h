// The about box: the program's name and version, the maker's notice and
// contact, and the open-source components the program uses. Fixed texts.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
