// Collecting the text of pages of a document and writing it as UTF-16.
#pragma once

#include <QString>
#include <vector>

#include "pdfium_api.h"

// The text of one page in reading order, however the page and its text are
// turned (as the page is read on screen); empty when the page or its text
// cannot be loaded.
QString GetPageText(FPDF_DOCUMENT doc, int pageIndex);

// The engine's text as a file should hold it: the engine's mark of a
// hyphen that ends a line (U+FFFE) back to the hyphen and the line break,
// other noncharacters and control characters but tab, CR and LF dropped.
QString CleanExtractedText(const QString& text);

// Joins page texts: every text after the first non-empty one is preceded by
// CR LF, empty ones too (["", "B"] gives "B"; ["A", "", "C"] gives
// "A\r\n\r\nC").
QString JoinPageTexts(const std::vector<QString>& texts);

// The joined text of the pages at indices, in that order.
QString ExtractText(FPDF_DOCUMENT doc, const std::vector<int>& indices);

// The bytes of a UTF-16 text file: FF FE, then the text little-endian, no NUL.
QByteArray Utf16TextFileBytes(const QString& text);

// Writes text to path as a UTF-16 text file through a temporary file; false
// with error ("파일 저장 실패: ...") and nothing at path on failure.
bool WriteUtf16TextFile(const QString& path, const QString& text, QString& error);
