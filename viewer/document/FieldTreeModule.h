// The one entry of the form-field reader module
// (libovidex_fieldreader.so). The program loads it only once a document with
// a form is on screen: qpdf, which it reads the field tree with, and the
// libraries qpdf pulls in stay out of every start-up. qpdf opens what the
// engine opens: damaged cross-reference tables are rebuilt, encrypted files
// are decrypted (a signature's /Contents is never encrypted).
#pragma once

#include <stddef.h>

extern "C" {

// One terminal signature field of the form (its /FT, inherited or its own,
// is /Sig), or an entry of /AcroForm /Fields with its own /FT /Sig that is
// no signature of its own (a parent of fields, or a field listed again):
// readers that count such entries as signatures learn which they are. Every
// pointer lives only for the sink's call.
struct OvidexSigField {
  int isSignature;   // 0 for such an entry: only listedAt tells anything
  const char* name;  // fully qualified name (UTF-8), parts joined by "."
  // Its position in /AcroForm /Fields when that array lists it itself and it
  // has its own /FT, else -1.
  int listedAt;
  const unsigned char* contents;  // /V /Contents as stored
  size_t contentsLength;
  const long long* byteRange;  // /V /ByteRange, each element (a non-integer is -1)
  size_t byteRangeCount;
  const char* subFilter;    // /V /SubFilter without the slash (UTF-8)
  const char* reason;       // /V /Reason as text (UTF-8)
  const char* signingTime;  // /V /M as stored
  // The pages (0-based, ascending) of the field's widgets (the field itself,
  // or its kids that are no fields): each the page its /P names, whose
  // /Annots lists it. pageCount is (size_t)-1 when a widget's page cannot be
  // told so.
  const int* pages;
  size_t pageCount;
};

typedef void (*OvidexSigFieldSink)(void* context, const struct OvidexSigField* field);

// Walks /AcroForm /Fields and every /Kids below it of the PDF in data (read
// in place, not copied), opened with password ("" for none), and hands every
// signature field to sink once, in the order of the walk (depth first, in
// array order). A field reached twice counts once; cycles and trees deeper
// than a few dozen levels are cut. Returns 1 when the whole tree was read,
// 0 when the file could not be opened (sink not called). Nothing thrown
// leaves it.
int ovidex_read_signature_fields(const unsigned char* data, size_t size, const char* password,
                                 OvidexSigFieldSink sink, void* context);

}  // extern "C"

#define OVIDEX_READ_SIGNATURE_FIELDS_SYMBOL "ovidex_read_signature_fields"
