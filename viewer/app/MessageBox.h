// Message boxes with the Windows flags and results, behind one replaceable
// handler so that tests can run without a display and see what was asked.
#pragma once

#include <QString>
#include <functional>

class QWidget;
using UINT = unsigned int;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box over owner (none when null) and returns the button
// pressed (IDOK, IDCANCEL, IDYES or IDNO).
int MessageBoxW(QWidget* owner, const QString& text, const QString& caption, UINT type);

// A box over the program's active window, titled with the program's name.
int AfxMessageBox(const QString& text, UINT type = MB_OK);

using MessageBoxHandler =
    std::function<int(QWidget* owner, const QString& text, const QString& caption, UINT type)>;

// Routes every box to handler instead of showing it; an empty handler
// restores the real boxes. Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
