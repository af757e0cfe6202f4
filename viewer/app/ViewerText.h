// User-interface texts of the viewer's windows by string id: the
// application's language lookup, or the built-in string table when the
// window runs without the application object (tests, tools).
#pragma once

#include <QString>
#include <QStringList>

#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureFields.h"

using UINT = unsigned int;

QString ViewerText(UINT id);

// The notice of a signature list made without the form-field reader's
// answer: that not all signatures could be read, and why. Empty for a list
// made from its answer (None) and for a read ended by closing (Stopped).
QString SignatureReadNotice(FieldReaderFault fault);
// What such a list holds: every signature found (any), or none at all.
QString SignatureReadNoticeDetail(bool any);
// The status bar's notice that a document's pages are drawn without their
// copies, and why; empty for PageCopyFault::None.
QString PageCopyNotice(PageCopyFault fault);

// The name filters of a file dialog from a filter text of pairs
// "description|patterns|...", ended by "||", patterns separated by ";" (text
// 1004). Each description gets its patterns in parentheses unless it already
// ends with them; an incomplete pair ends the list. "*.*", every file on
// Windows, becomes "*" here, where it would leave out names without a dot.
QStringList FileDialogFilters(const QString& filterText);
