/* Ovidex signature verification library (libOvidexCommon.so): the C interface.
 *
 * The caller fills one VerifyRequest per signature field and asks the library
 * to verify it; the library keeps the full result under the request's index
 * and hands back a result code, whose reason text can be read later by index.
 * Texts are UTF-16 (char16_t), NUL-terminated. The library creates no threads
 * and may be called from any thread. */
#ifndef OVIDEX_COMMON_H
#define OVIDEX_COMMON_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(OVIDEX_COMMON_BUILD)
#define OVIDEX_COMMON_API __attribute__((visibility("default")))
#else
#define OVIDEX_COMMON_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One signature to verify. Owned by the caller and borrowed for one call; the
 * library keeps no pointer into it. Zero it before filling it, and pass null
 * rather than an empty string for an absent text. */
typedef struct VerifyRequest {
  int32_t index;             /* signature index in the document, 0-based */
  const uint8_t* signedData; /* the /ByteRange parts joined; may be null */
  uint32_t signedDataLength;
  const uint8_t* contents; /* decoded /Contents, padding included; may be null */
  uint32_t contentsLength;
  const char16_t* subFilter;   /* /SubFilter without the slash; may be null */
  const char16_t* reason;      /* /Reason; not read by the library */
  const char16_t* signingTime; /* /M as stored in the file; may be null */
  const char16_t* language;    /* "ko", "en" or "ja"; read only by the dialog */
  void* parentWindow;          /* owner QWidget* of the dialog; may be null */
} VerifyRequest;

/* Verifies one signature and stores its result under request->index,
 * replacing any earlier result of that index.
 * Returns 0 when the signature is valid and trusted, 1 when it does not hold
 * (altered bytes, revoked certificate), -1 when it cannot be judged or is not
 * trusted. A null request returns -1 and stores nothing. */
OVIDEX_COMMON_API int32_t Ovidex_VerifySignature(const VerifyRequest* request);

/* Reads the reason text stored for an index. With a null buffer returns the
 * text's length in characters. Otherwise copies at most capacity - 1
 * characters and a terminating NUL into the caller's buffer and returns the
 * number copied; a capacity of 0 or less writes nothing and returns 0.
 * Returns 0 and leaves the buffer untouched when no result is stored. */
OVIDEX_COMMON_API int32_t Ovidex_VerifySignatureGetReason(int32_t index, char16_t* buffer,
                                                          int32_t capacity);

/* Verifies one signature as Ovidex_VerifySignature does (storing its result),
 * then shows the modal "Signature Properties" dialog for it, owned by the
 * request's parentWindow (a QWidget*, may be null) and in its language.
 * Returns when the dialog is closed. Call it on the application's GUI thread;
 * without a QApplication it only verifies and stores. The dialog comes from
 * the module libOvidexDialogs.so in the library's own folder, loaded on the
 * first call that shows one; when it cannot be loaded the result is still
 * stored and the reason is written to stderr. A null request does nothing. */
OVIDEX_COMMON_API void Ovidex_VerifySignatureDialog(const VerifyRequest* request);

/* Reloads the private trusted-certificate store from the user's settings.
 * Until it is called the private store is empty. */
OVIDEX_COMMON_API void Ovidex_RefreshTrustedStore(void);

#ifdef __cplusplus
}
#endif

#endif /* OVIDEX_COMMON_H */
