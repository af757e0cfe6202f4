// User-interface texts of the viewer's windows by string id: the
// application's language lookup, or the built-in string table when the
// window runs without the application object (tests, tools).
#pragma once

#include <QString>

using UINT = unsigned int;

QString ViewerText(UINT id);
