// The texts of the language in use, for code without widgets (the document
// tools): the application installs its lookup while it runs; without one the
// built-in string table answers.
#pragma once

#include <QString>

using UINT = unsigned int;

// The text of id in the language in use; empty when nothing has one.
QString LangText(UINT id);

// Installs the application's lookup; null goes back to the built-in table.
using LangTextLookup = QString (*)(UINT id);
void SetLangTextLookup(LangTextLookup lookup);
