// The one entry of the qpdf writer module (libovidex_qpdfwriter.so). The
// program loads the module only when a password is set, so qpdf and the TLS
// and image libraries it pulls in stay out of every start-up.
#pragma once

#include <stddef.h>

extern "C" {

// Receives the written file's bytes in order.
typedef void (*OvidexQpdfSink)(void* context, const unsigned char* data, size_t size);
// Receives qpdf's text (UTF-8) when the run fails.
typedef void (*OvidexQpdfFailure)(void* context, const char* text);

// Reads the PDF at inputPath (the file system's bytes) with inputPassword
// ("" for none) and writes it through sink encrypted with newPassword as user
// and owner password (AES-256, R6), all permissions granted. Returns 1 when
// the whole file went to sink, else 0 after one call of failure. Nothing
// thrown leaves it.
int ovidex_qpdf_encrypt(const char* inputPath, const char* inputPassword, const char* newPassword,
                        OvidexQpdfSink sink, OvidexQpdfFailure failure, void* context);

}  // extern "C"

#define OVIDEX_QPDF_ENCRYPT_SYMBOL "ovidex_qpdf_encrypt"
