// Names of the files the document tools write, from the open document's path.
#pragma once

#include <QString>

// The file name of path without its extension: the text after the last "/"
// or backslash, cut at its last "." unless that dot is the first character
// ("report.v2.pdf" gives "report.v2", ".hidden" stays ".hidden").
QString OutputStem(const QString& path);

// The stem of path with suffix and ".pdf" appended ("report_merged.pdf").
QString DefaultOutputName(const QString& path, const QString& suffix);

// The folder that holds path ("/" for a file at the root); path itself when
// it names no folder.
QString FolderOfPath(const QString& path);

// folder/stem_p007.pdf for one page, folder/stem_p3-5.pdf for a range.
QString SplitPagePath(const QString& folder, const QString& stem, int page);
QString SplitRangePath(const QString& folder, const QString& stem, int first, int last);

// folder/page.png for a single image, folder/page_p007.jpeg for page 7 of many;
// extension is the format in lower case.
QString PageImagePath(const QString& folder, bool single, int pageNumber, const QString& extension);
