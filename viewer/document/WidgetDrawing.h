// Two ways of drawing form widgets beside the engine's interactive form.
//
// CFlatPage draws a page with the looks its annotations carry, widgets
// included, without building the form: a copy of the page alone, in a
// scratch document of its own, with every annotation's normal appearance
// drawn into its content. What that costs follows the page, not the form,
// so it serves forms too large for the engine's form and forms whose size
// is not known.
//
// PrintedAnnotations sets a page's annotations as printing wants them for as
// long as it lives: those without the Print flag hidden, those with it shown
// even when marked not to be viewed. The engine's drawing into bitmaps
// follows the screen's flags only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "pdfium_api.h"

// Where a page is drawn into a bitmap: the whole page's size in pixels and
// its top left corner, as FPDF_RenderPageBitmap takes them.
struct PageArea {
  int startX = 0;
  int startY = 0;
  int sizeX = 0;
  int sizeY = 0;
};

class CFlatPage {
 public:
  // The page at index of doc with the looks shown on screen, or those
  // printed when printing; null when the engine could not copy it.
  static std::unique_ptr<CFlatPage> Make(FPDF_DOCUMENT doc, int index, bool printing);
  ~CFlatPage();
  CFlatPage(const CFlatPage&) = delete;
  CFlatPage& operator=(const CFlatPage&) = delete;

  void Draw(FPDF_BITMAP bitmap, const PageArea& area, int flags) const;

 private:
  CFlatPage(FPDF_DOCUMENT scratch, FPDF_PAGE page) : m_scratch(scratch), m_page(page) {}

  FPDF_DOCUMENT m_scratch;
  FPDF_PAGE m_page;
};

class PrintedAnnotations {
 public:
  explicit PrintedAnnotations(FPDF_PAGE page);
  ~PrintedAnnotations();
  PrintedAnnotations(const PrintedAnnotations&) = delete;
  PrintedAnnotations& operator=(const PrintedAnnotations&) = delete;

 private:
  void SetFlags(int index, int flags) const;

  FPDF_PAGE m_page;
  // Each annotation changed, by index, with its flags as they were.
  std::vector<std::pair<int, int>> m_changed;
};

// Whether the page (loaded) has a widget annotation.
bool HasWidget(FPDF_PAGE page);
