// The form-field reader: the signature fields of a document's form, read
// with qpdf. It runs in a process of its own (ovidex-fieldreader,
// FieldReaderMain.cpp), which the program starts only once a document with
// a form is on screen: qpdf, the libraries it pulls in and all it builds
// for a long document stay out of the program's memory. qpdf decrypts
// encrypted files; a signature's /Contents, which signers write in clear,
// is taken from the file where qpdf read it at its /ByteRange gap (qpdf
// decrypts a /DocTimeStamp's). A damaged
// cross-reference is rebuilt by the reader itself (XrefRebuild.h: object
// streams included, the file read in place), else by qpdf. A file neither
// can read is handed to it as the engine's own copy of the document, which
// the reader process makes (FieldReaderMain.cpp).
#pragma once

#include <stddef.h>

// One widget of a field where the engine's pages hold it: the page (0-based,
// as the engine numbers the page tree) and its position in that page's
// /Annots. The engine finds an annotation by the same two numbers, so they
// name one widget on both sides, whatever its field is called.
struct OvidexWidgetPlace {
  int page;
  int annot;
  double rect[4];  // its /Rect as stored (four zeros when it has none)
};

// One terminal signature field (its /FT, inherited or its own, is /Sig),
// or an entry of /AcroForm /Fields with its own /FT /Sig that is no
// signature of its own (a parent of fields, or a field listed again):
// readers that count such entries as signatures learn which they are. Every
// pointer lives only for the sink's call.
struct OvidexSigField {
  int isSignature;   // 0 for such an entry: only listedAt tells anything
  const char* name;  // fully qualified name (UTF-8), parts joined by "."
  // Its position in /AcroForm /Fields when that array lists it itself and it
  // has its own /FT, else -1.
  int listedAt;
  // The field's value: its /V (its own or inherited), else the first /V of
  // the widget kids its /Kids lists, where poppler's signer writes it
  // (valueOnKid 1; the engine sees no value on such a field).
  int valueOnKid;
  const unsigned char* contents;  // that value's /Contents as the file holds it
  size_t contentsLength;
  const long long* byteRange;  // /V /ByteRange, each element (a non-integer is -1)
  size_t byteRangeCount;
  const char* subFilter;    // /V /SubFilter without the slash (UTF-8)
  const char* reason;       // /V /Reason as text (UTF-8)
  const char* signingTime;  // /V /M as stored
  // Every place of the field's widgets: the field itself when it is its own
  // widget, and the widget kids its /Kids lists, each wherever a page's
  // /Annots holds that very object (and only on the page its /P names
  // where two pages hold it).
  const struct OvidexWidgetPlace* widgets;
  size_t widgetCount;
  // 1 for a password text field (isSignature 0, listedAt -1) whose widgets
  // (those of widgets) show anything but masks in a look state, as the
  // merge judges them (PasswordShownInClear): the drawings that use the
  // document's own looks mask them too.
  int showsPassword;
};

typedef void (*OvidexSigFieldSink)(void* context, const struct OvidexSigField* field);

// Told once the document is open, before any field: how many objects its
// cross-reference names, the work the walks ahead may have to do.
typedef void (*OvidexObjectCountSink)(void* context, size_t objects);

// Walks /AcroForm /Fields and every /Kids below it of the PDF in data (read
// in place, not copied), opened with password ("" for none), and hands every
// signature field to sink once: first those of the walk (depth first, in
// array order), then those whose widgets only the pages' /Annots reach, in
// page order (each with its own /V or its listed widget kids' only, as pdfsig reads them),
// and every password field whose looks need masking (showsPassword). A field
// reached twice counts once; cycles are cut, however deep the tree; then
// once with a null field, before qpdf's structures for the document are
// freed (a reader process may end there, sparing the time that freeing a
// long document's takes). Before that last call, *fieldCount (when given)
// is set to the size of the whole form, whatever its fields' types: every
// field and kid of the tree (each once) and every widget that only the
// pages hold. fd (-1: none) is a descriptor of the same bytes: a
// cross-reference table that qpdf must rebuild is rebuilt reading it, not
// data (the reader's own rebuild reads data, stepping over the data of
// streams). objects (null: none) is told the document's object count
// first. Returns 1 when the file was read, 0 when it could not be read
// (the fields sink got before then count for nothing). Nothing thrown
// leaves it.
int ovidex_read_signature_fields(const unsigned char* data, size_t size, const char* password,
                                 int fd, OvidexSigFieldSink sink, void* context, size_t* fieldCount,
                                 OvidexObjectCountSink objects);
