// The seam between the main frame and the document tools (save as image,
// merge, split, extract text, document time-stamp, password). When a tool's
// command runs, the frame hands its runner the open document's state; the
// runner shows the tool's dialog modally over the frame. The frame relies on
// nothing the tool does: it neither reloads nor refreshes the document after.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "pdfium_api.h"

class CMainFrame;
class CPdfDocument;
using UINT = unsigned int;

// The open document's state as the frame hands it to a tool.
struct DocToolHandover {
  // The page view's engine document, borrowed for the run; null when none is
  // open. The tool must leave it, the view and its page unchanged.
  FPDF_DOCUMENT doc = nullptr;
  // The same document as the widget-free object that holds it (file bytes,
  // path, signatures); null when none is open.
  const CPdfDocument* document = nullptr;
  int currentPage = 0;  // 0-based
  int pageCount = 0;
  // The document opened last with success; empty when none is open.
  QString filePath;
  // Password commands only: 1 set, 0 remove, 2 change; -1 for the others.
  int mode = -1;
};

// Runs one tool's dialog modally, parented to frame (which the time-stamp
// tool may ask to open the file it wrote, by CMainFrame::OpenDocument).
using DocToolRunner = std::function<void(CMainFrame& frame, const DocToolHandover& handover)>;

// The tools the program has, by command id (ID_SAVE_AS_IMAGE ...
// ID_CHANGE_PASSWORD). A command without a runner has no handler: the frame
// disables it.
std::map<UINT, DocToolRunner> DocToolRunners();
