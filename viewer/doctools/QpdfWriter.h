// The entries of the qpdf writer module (libovidex_qpdfwriter.so). The
// program loads the module only when a tool needs qpdf (a password, merge,
// split), so qpdf and the TLS and image libraries it pulls in stay out of
// every start-up.
#pragma once

#include <stddef.h>

extern "C" {

// Receives the written file's bytes in order.
typedef void (*OvidexQpdfSink)(void* context, const unsigned char* data, size_t size);
// Receives qpdf's text (UTF-8) when the run fails.
typedef void (*OvidexQpdfFailure)(void* context, const char* text);

// A PDF to read: size bytes at data (kept in place by the caller for the
// call), else, when data is null, the file at path (the file system's
// bytes). description names it in qpdf's messages; password is "" for none.
struct OvidexQpdfSource {
  const char* description;
  const unsigned char* data;
  size_t size;
  const char* path;
  const char* password;
};

// Pages first..last (0-based, inclusive) of sources[source]; last -1 is the
// source's last page.
struct OvidexQpdfPages {
  int source;
  int first;
  int last;
};

// Reads source and writes it through sink encrypted with newPassword as user
// and owner password (AES-256, R6), all permissions granted. Returns 1 when
// the whole file went to sink, else 0 after one call of failure. Nothing
// thrown leaves it.
int ovidex_qpdf_encrypt(const OvidexQpdfSource* source, const char* newPassword,
                        OvidexQpdfSink sink, OvidexQpdfFailure failure, void* context);

// Writes through sink a new PDF of the pages in order, each with its
// annotations; the form fields of the pages carried stay fields of the new
// document's form (names made distinct where two sources share one), with
// the sources' default resources and appearance, NeedAppearances and
// SigFlags. Returns 1 when the whole file went to sink, else 0 after one
// call of failure.
int ovidex_qpdf_copy_pages(const OvidexQpdfSource* sources, int sourceCount,
                           const OvidexQpdfPages* pages, int pageCount, OvidexQpdfSink sink,
                           OvidexQpdfFailure failure, void* context);

}  // extern "C"

#define OVIDEX_QPDF_ENCRYPT_SYMBOL "ovidex_qpdf_encrypt"
#define OVIDEX_QPDF_COPY_PAGES_SYMBOL "ovidex_qpdf_copy_pages"
