// User-interface texts of the viewer's windows by string id: the
// application's language lookup, or the built-in string table when the
// window runs without the application object (tests, tools).
#pragma once

#include <QString>
#include <QStringList>

using UINT = unsigned int;

QString ViewerText(UINT id);

// The name filters of a file dialog from a filter text of pairs
// "description|patterns|...", ended by "||", patterns separated by ";" (text
// 1004). Each description gets its patterns in parentheses unless it already
// ends with them; an incomplete pair ends the list. "*.*", every file on
// Windows, becomes "*" here, where it would leave out names without a dot.
QStringList FileDialogFilters(const QString& filterText);
