// One signature field of the open document: what the verification library
// needs (where the signed bytes lie in the file, /Contents, SubFilter, reason
// and time) and what the user interface shows (label, widget, state).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/document/PageGeometry.h"
#include "viewer/document/SignedRange.h"

// The widget's rectangle in page points, PDF orientation.
using SignatureRect = pagegeom::PageRect;

// One widget of a signature's field: its page, its position in that page's
// /Annots (the two numbers by which the engine and the field-tree reader
// name the same annotation) and its rectangle in page points.
struct WidgetPlace {
  int page = -1;
  int annot = -1;
  SignatureRect rect;
  bool operator==(const WidgetPlace&) const = default;
};

struct SignatureRecord {
  int index = 0;
  std::u16string label;
  // -1 until verified, then the library's code (0 valid, 1 invalid, else
  // undetermined). result, pending and reasonText are guarded by the list's
  // mutex; page and rect are set on the UI thread once the widgets are
  // found; everything else is fixed once the list is collected.
  int result = -1;
  bool pending = true;
  std::u16string reasonText;
  int page = -1;  // page of the first widget; -1 when no widget belongs to it
  SignatureRect rect;
  // Every widget the state picture goes on (the first is page and rect):
  // those of the signature's own field that the engine shows where the
  // field tree puts them, and that no other signature claims.
  std::vector<WidgetPlace> widgets;
  // Where the field tree puts the field's widgets, before the engine's pages
  // confirmed them.
  std::vector<WidgetPlace> claimedWidgets;
  // The fully qualified name of the signature's field, as a label; empty
  // when the file does not tell it for certain.
  std::u16string fieldName;
  // Where the signed bytes lie in the one copy of the file; they are joined
  // only when the signature is verified. Empty unless the value and its range
  // are sound: only then is anything sent.
  std::vector<signedrange::Part> signedParts;
  std::vector<std::uint8_t> contents;
  std::u16string subFilter;
  std::u16string reason;
  std::u16string signingTime;
  // Why the /ByteRange cannot stand for this signature; None when it can.
  // A signature with such a range is invalid without asking the library.
  signedrange::RangeFault rangeFault = signedrange::RangeFault::None;
};

// Whether one of the record's widgets is on that page.
inline bool HasWidgetOnPage(const SignatureRecord& record, int page) {
  for (const WidgetPlace& widget : record.widgets) {
    if (widget.page == page) return true;
  }
  return false;
}

// The three fields the worker writes, read together under the list's mutex.
struct SignatureState {
  int result = -1;
  bool pending = true;
  std::u16string reasonText;
};
