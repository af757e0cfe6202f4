// Where the PDF engine finds the fonts a document names but does not embed:
// the system's fonts through fontconfig, matched by family, charset (Hangul,
// Shift-JIS, GB2312, Big5), weight, italic and pitch, with the installed Noto
// CJK faces as the fall-back for CJK text. The engine's own lookup knows few
// names, so Korean text in HYGoThic-Medium, Batang or Gulim would show almost
// nothing.
#pragma once

#include <string>

#include "pdfium_api.h"

namespace platform {

// Hands the engine our font lookup; once per process, after FPDF_InitLibrary.
void InstallSystemFontInfo();

// What MapFont answers, for tests: the font file, the face in it and its
// family; empty path when nothing was found.
struct SystemFontMatch {
  std::string path;
  int faceIndex = 0;
  std::string family;
  bool exact = false;  // the family asked for exists
};
SystemFontMatch MatchSystemFont(int weight, bool italic, int charset, int pitchFamily,
                                const char* face);

}  // namespace platform
