// Two ways of drawing form widgets beside the engine's interactive form,
// both showing each annotation as WidgetShowing decides.
//
// CFlatPage draws a page with its annotations' looks, widgets included,
// without building the form: a copy of the page alone, made by the page
// copier process (CDecidedPages), with each annotation shown for the
// purpose drawn into its content. What it costs follows the page, not the
// form, so it serves forms too large for the engine's form and forms whose
// size is not known.
//
// DecidedAnnotations sets a page's annotations' flags as the purpose wants
// them for as long as it lives, for the engine's form, which honours only
// Hidden: on screen those not to be viewed hidden; on paper those without
// the Print flag hidden, those with it shown even when not to be viewed.
#pragma once

#include <QByteArray>
#include <memory>
#include <utility>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/WidgetShowing.h"

class CDecidedPages;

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
  // The page at index with the looks shown for purpose, waiting for its
  // copy from decided; null when there is none (decided null, or the copy
  // cannot be had): the caller draws the page as the engine does.
  static std::unique_ptr<CFlatPage> Make(int index, DrawnFor purpose, CDecidedPages* decided);
  // The page of a copy that came (CDecidedPages::Take); null when the
  // engine cannot load it.
  static std::unique_ptr<CFlatPage> FromCopy(QByteArray pdf);
  ~CFlatPage();
  CFlatPage(const CFlatPage&) = delete;
  CFlatPage& operator=(const CFlatPage&) = delete;

  void Draw(FPDF_BITMAP bitmap, const PageArea& area, int flags) const;

 private:
  CFlatPage(FPDF_DOCUMENT scratch, FPDF_PAGE page, QByteArray bytes)
      : m_bytes(std::move(bytes)), m_scratch(scratch), m_page(page) {}

  // What the copier wrote, which the engine reads in place.
  QByteArray m_bytes;
  FPDF_DOCUMENT m_scratch;
  FPDF_PAGE m_page;
};

class DecidedAnnotations {
 public:
  DecidedAnnotations(FPDF_PAGE page, DrawnFor purpose);
  ~DecidedAnnotations();
  DecidedAnnotations(const DecidedAnnotations&) = delete;
  DecidedAnnotations& operator=(const DecidedAnnotations&) = delete;

 private:
  void SetFlags(int index, int flags) const;

  FPDF_PAGE m_page;
  // Each annotation changed, by index, with its flags as they were.
  std::vector<std::pair<int, int>> m_changed;
};

// Whether the page (loaded) has a widget annotation.
bool HasWidget(FPDF_PAGE page);

// One annotation of a document: its page's index and its position in that
// page's /Annots.
struct AnnotPlace {
  int page = 0;
  int annot = 0;
};

// Takes the looks off the password widgets at places (those the form-field
// reader found to show anything but masks: PasswordShownInClear), in the
// engine's memory only: the engine's form draws each anew, masked, as it
// draws every password it makes a look for; without the form nothing is
// drawn for them. The file is never written: nothing saves the engine's
// document but in-memory copies that qpdf reads (an encrypted document's),
// where the merge's masking finds no look to keep.
//
// Decided for the whole document, done a page at a time as each page is
// loaded to be drawn: loading a page parses all its content, so taking every
// look off at once would load every page. Every path that draws a page of
// doc with the engine's form (which alone draws widgets) calls
// DropPendingPasswordLooks with the page it loaded, before drawing it; form
// (null: none) confirms each is a password field and must not have drawn
// the page yet. With a form, the first call for a page takes the looks off
// every password widget the form finds there besides: the reader places no
// widget on a page it numbers otherwise than the engine. Engine calls, so
// on the engine's thread; the places, and the pages so judged, are kept per
// document until ForgetPendingPasswordLooks (on closing it).
void SetPendingPasswordLooks(FPDF_DOCUMENT doc, const std::vector<AnnotPlace>& places);
void DropPendingPasswordLooks(FPDF_DOCUMENT doc, FPDF_PAGE page, int index, FPDF_FORMHANDLE form);
void ForgetPendingPasswordLooks(FPDF_DOCUMENT doc);
