// The pages of a document as the engine (PDFium) numbers them, so that a
// widget's place (page, position in /Annots) names for the engine the very
// annotation the reader means. The engine counts pages by the root's /Count
// and fills each number by a depth-first walk of /Kids: it does not cut a
// loop (it stops at its 1024th level), lists a page reached twice twice,
// skips a node that lists itself and lets a kid that is no dictionary take
// a number it cannot load. qpdf reads such trees otherwise, so the walk is
// the engine's, done here.
//
// The tree's dictionaries, the pages' /Annots and each annotation's
// /Subtype are read from their bytes with qpdf's tokenizer where they read
// plainly: a tree of 50,000 annotated pages is walked in a fraction of the
// time and memory that building every page and annotation as qpdf's object
// costs (qpdf keeps every object it built until the document closes).
// Anything else is read through qpdf's objects.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <optional>
#include <vector>

// One entry of a page's /Annots read from its bytes: the annotation it
// names, and whether that can be a widget (false only where its /Subtype
// reads plainly as another name).
struct ScannedAnnot {
  QPDFObjGen object;
  bool maybeWidget;
};

// One page number of the engine.
struct ScannedPage {
  // The page object the engine loads under the number; object 0 where it
  // loads none (a kid that is no dictionary, a number past the leaves) or
  // loads a page written directly into /Kids, which has no number here.
  QPDFObjGen object;
  bool hasAnnots;  // its dictionary has the key /Annots
  // Its /Annots, entry by entry, where that reads plainly as references
  // (the array itself, or a reference to it); nullopt where it has none or
  // only qpdf's objects can read it.
  std::optional<std::vector<ScannedAnnot>> annots = std::nullopt;
};

// The engine's pages of pdf (opened from the size bytes at data), by
// number: as many as the engine counts. nullopt where the engine's
// numbering cannot be told from the file alone (a node whose /Kids is no
// array: the engine numbers it by the order pages are asked for), a /Count
// the engine might read otherwise (a real, an integer past its range), or
// a tree that would take too long to walk.
std::optional<std::vector<ScannedPage>> ScanPageTree(QPDF& pdf, const unsigned char* data,
                                                     std::size_t size);
