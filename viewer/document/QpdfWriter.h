// The entries of the qpdf writer module (libovidex_qpdfwriter.so). The
// program loads the module only when a tool needs qpdf (a password, merge,
// split, a page drawn without the engine's form), so qpdf and the TLS and image libraries it pulls
// in stay out of every start-up.
#pragma once

#include <stddef.h>

extern "C" {

// Receives the written file's bytes in order, then (data null, size 0) word
// that the whole file went to it, before the run frees its documents.
typedef void (*OvidexQpdfSink)(void* context, const unsigned char* data, size_t size);
// Receives qpdf's text (UTF-8) when the run fails.
typedef void (*OvidexQpdfFailure)(void* context, const char* text);
// Told how far a run is (0-100, rising) now and then; returning 0 stops
// the run, which then fails without writing the rest.
typedef int (*OvidexQpdfProgress)(void* context, int percent);

// A PDF to read: size bytes at data (kept in place by the caller for the
// call), else, when data is null, the file at path (the file system's
// bytes). description names it in qpdf's messages; password is "" for none.
// pageCount is the number of pages the caller's view of the document holds
// (-1: not known); a copy refuses a source whose page tree holds another.
struct OvidexQpdfSource {
  const char* description;
  const unsigned char* data;
  size_t size;
  const char* path;
  const char* password;
  int pageCount = -1;
};

// Pages first..last (0-based, inclusive) of sources[source]; last -1 is the
// source's last page.
struct OvidexQpdfPages {
  int source;
  int first;
  int last;
};

// Reads source and writes it through sink encrypted with newPassword as user
// and owner password (AES-256, R6), all permissions granted, or (newPassword
// null) without any encryption. A password field's look that shows its
// value in clear is masked, as in every copy; nothing else changes. A form
// nested deeper than OVIDEX_QPDF_MAX_FIELD_DEPTH is refused. Returns 1 when
// the whole file went to sink, else 0 after one call of failure. Nothing
// thrown leaves it.
int ovidex_qpdf_encrypt(const OvidexQpdfSource* source, const char* newPassword,
                        OvidexQpdfSink sink, OvidexQpdfFailure failure, void* context);

// What a copy of pages did beyond the pages themselves.
struct OvidexQpdfCopyReport {
  // Signed signature fields carried without their value.
  int signaturesNotCarried;
  // The source whose page tree holds another number of pages than its
  // pageCount (-1: none), and the number its tree holds.
  int disagreeingSource;
  int treePages;
  // The source whose form fields are nested deeper than
  // OVIDEX_QPDF_MAX_FIELD_DEPTH levels (-1: none): refused before qpdf reads
  // its form.
  int tooDeepSource;
  // 1 when progress stopped the run.
  int cancelled;
};

// Forms nest fields a few levels deep; a deeper tree is refused.
#define OVIDEX_QPDF_MAX_FIELD_DEPTH 32

// Writes through sink a new PDF of the pages in order, each with its
// annotations; the form fields of the pages carried stay fields of the new
// document's form (names made distinct where two sources share one), with
// the sources' default resources and appearance. Each page keeps its look:
// NeedAppearances is set only when every source carrying a form has it, and
// otherwise the widgets of the sources that rely on it that have no look of
// their own get one (a look a producer drew stays where it shows the value).
// A password field's look that shows its value in clear is masked always.
// A signature covers the bytes of its own file only, so a signed field comes
// without its value (an unsigned field with its look) and the form never
// asks for append-only saving. Fills report; returns 1 when the whole file
// went to sink, else 0 after one call of failure. progress (may be null)
// hears how far the copy is and may stop it.
int ovidex_qpdf_copy_pages(const OvidexQpdfSource* sources, int sourceCount,
                           const OvidexQpdfPages* pages, int pageCount, OvidexQpdfSink sink,
                           OvidexQpdfFailure failure, OvidexQpdfProgress progress, void* context,
                           OvidexQpdfCopyReport* report);

// Where a split writes its parts, each in turn: begin opens part's output
// (0 when it cannot: the part is left out, and its failure is the
// caller's to tell); then the part's bytes go to sink, ending with the
// (null, 0) call; then end says whether the whole part went out (written 1)
// or not (written 0, failureText qpdf's reason, or null when the run was
// stopped during the part). A part begun always ends.
struct OvidexQpdfSplitSinks {
  int (*begin)(void* context, int part);
  OvidexQpdfSink sink;
  void (*end)(void* context, int part, int written, const char* failureText);
};

// Writes each range of parts (all of source 0, which is source) as a new
// PDF of its own, as ovidex_qpdf_copy_pages writes one, with the source
// read, checked and its form made ready once for all the parts. Returns 1
// when every part was tried (each told through sinks->end), else 0 after
// one call of failure: the source could not be read or was refused (report
// says which), or progress stopped the run, the part under way ended
// unwritten and the rest not begun. report sums the parts' figures.
int ovidex_qpdf_split_pages(const OvidexQpdfSource* source, const OvidexQpdfPages* parts,
                            int partCount, const OvidexQpdfSplitSinks* sinks,
                            OvidexQpdfFailure failure, OvidexQpdfProgress progress, void* context,
                            OvidexQpdfCopyReport* report);

// A document held open by the module for copies of one page at a time.
typedef struct OvidexQpdfDocument OvidexQpdfDocument;

// Opens source for ovidex_qpdf_decided_page (its bytes kept in place by the
// caller until it is closed), its pages numbered as source->pageCount
// counts them: where qpdf's page list holds another number, by the
// engine's walk of the tree. Null after one call of failure when qpdf
// cannot read it, or the pages cannot be numbered so.
OvidexQpdfDocument* ovidex_qpdf_open_document(const OvidexQpdfSource* source,
                                              OvidexQpdfFailure failure, void* context);

// Opens the document of one page that the size bytes at data make when tail
// follows them (PageExcerpt.h), read as they stand, for
// ovidex_qpdf_decided_page of its page 0. Null after one call of failure
// where they do not read so.
OvidexQpdfDocument* ovidex_qpdf_open_page_excerpt(const unsigned char* data, size_t size,
                                                  const char* tail, size_t tailSize,
                                                  OvidexQpdfFailure failure, void* context);

// Writes through sink a new PDF of page index alone with each annotation as
// it is to be drawn on paper (forPaper 1) or on screen (0): those not shown
// for that left out, the others flagged so that a drawing honouring only
// the Hidden flag shows them, each state set, and each widget of a form that
// relies on NeedAppearances with the look a viewer honouring it draws. Its
// widgets come with their fields, the form's others not. Returns 1 when the
// whole file went to sink, else 0 after one call of failure.
int ovidex_qpdf_decided_page(OvidexQpdfDocument* document, int index, int forPaper,
                             OvidexQpdfSink sink, OvidexQpdfFailure failure, void* context);

void ovidex_qpdf_close_document(OvidexQpdfDocument* document);

}  // extern "C"

#define OVIDEX_QPDF_ENCRYPT_SYMBOL "ovidex_qpdf_encrypt"
#define OVIDEX_QPDF_COPY_PAGES_SYMBOL "ovidex_qpdf_copy_pages"
#define OVIDEX_QPDF_SPLIT_PAGES_SYMBOL "ovidex_qpdf_split_pages"
#define OVIDEX_QPDF_OPEN_DOCUMENT_SYMBOL "ovidex_qpdf_open_document"
#define OVIDEX_QPDF_DECIDED_PAGE_SYMBOL "ovidex_qpdf_decided_page"
#define OVIDEX_QPDF_CLOSE_DOCUMENT_SYMBOL "ovidex_qpdf_close_document"
