// Declarations of the PDFium C functions Ovidex calls, written from PDFium's
// public API documentation (the prebuilt library ships no headers).
// Linux x86_64 ABI: FPDF_DWORD and FPDF_FILEWRITE's block size are
// `unsigned long`; FPDF_BOOL is int; strings are UTF-16LE FPDF_WIDESTRING.
// Grow this file as the program calls more of the library.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
typedef void* FPDF_FORMHANDLE;

typedef int FPDF_BOOL;
typedef int FPDF_RESULT;
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_BYTESTRING;
typedef const char* FPDF_STRING;

// Library initialisation (FPDF_LIBRARY_CONFIG, version 2).
typedef struct FPDF_LIBRARY_CONFIG_ {
  int version;
  const char** m_pUserFontPaths;
  void* m_pIsolate;
  unsigned int m_v8EmbedderSlot;
} FPDF_LIBRARY_CONFIG;

void FPDF_InitLibraryWithConfig(const FPDF_LIBRARY_CONFIG* config);
void FPDF_InitLibrary();
void FPDF_DestroyLibrary();

// Error codes of FPDF_GetLastError.
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6
unsigned long FPDF_GetLastError();

// Documents and pages.
// The document reads data_buf in place: it must stay unchanged until
// FPDF_CloseDocument. The password may be UTF-8 or Latin-1; the library tries
// the other encoding when the file expects it.
FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
int FPDF_GetSecurityHandlerRevision(FPDF_DOCUMENT document);
void FPDF_CloseDocument(FPDF_DOCUMENT document);

// Documents from a file path (UTF-8 on Linux) and new empty documents.
// FPDF_LoadDocument keeps the file open and reads it as needed until
// FPDF_CloseDocument.
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_CreateNewDocument();
// Copies pages of src_doc into dest_doc before index: pagerange is a 1-based
// range text ("1,3,5-7"), null for all pages. False when nothing was copied.
FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, FPDF_BYTESTRING pagerange,
                           int index);
// The same for the 0-based pages listed in page_indices (all when null).
FPDF_BOOL FPDF_ImportPagesByIndex(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc,
                                  const int* page_indices, unsigned long length, int index);

// Saving. WriteBlock returns non-zero on success; a zero makes the save fail.
typedef struct FPDF_FILEWRITE_ {
  int version;  // 1
  int (*WriteBlock)(struct FPDF_FILEWRITE_* pThis, const void* pData, unsigned long size);
} FPDF_FILEWRITE;
#define FPDF_INCREMENTAL 1
#define FPDF_NO_INCREMENTAL 2
#define FPDF_REMOVE_SECURITY 3
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags);
int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
void FPDF_ClosePage(FPDF_PAGE page);
float FPDF_GetPageWidthF(FPDF_PAGE page);
float FPDF_GetPageHeightF(FPDF_PAGE page);
double FPDF_GetPageWidth(FPDF_PAGE page);
double FPDF_GetPageHeight(FPDF_PAGE page);
// The page's /Rotate in quarter turns clockwise (0-3); the setter changes
// the page's dictionary.
int FPDFPage_GetRotation(FPDF_PAGE page);
void FPDFPage_SetRotation(FPDF_PAGE page, int rotate);
// The size of page page_index in points, read from the page tree without
// loading (parsing) the page; non-zero on success.
int FPDF_GetPageSizeByIndex(FPDF_DOCUMENT document, int page_index, double* width, double* height);
// Between page space and a device area where the page is drawn at
// (start_x, start_y) with size (size_x, size_y) and the extra rotation
// rotate (as FPDF_RenderPageBitmap): both take the page's own /Rotate and
// its boxes into account. True on success.
FPDF_BOOL FPDF_DeviceToPage(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                            int rotate, int device_x, int device_y, double* page_x, double* page_y);
FPDF_BOOL FPDF_PageToDevice(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                            int rotate, double page_x, double page_y, int* device_x, int* device_y);

// Bitmaps. FPDFBitmap_BGRA is 4 bytes a pixel, B G R A in memory, which is
// QImage::Format_ARGB32 on little-endian machines.
#define FPDFBitmap_Unknown 0
#define FPDFBitmap_Gray 1
#define FPDFBitmap_BGR 2
#define FPDFBitmap_BGRx 3
#define FPDFBitmap_BGRA 4
FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha);
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                              FPDF_DWORD color);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);

// Rendering flags.
#define FPDF_ANNOT 0x01
#define FPDF_LCD_TEXT 0x02
#define FPDF_NO_NATIVETEXT 0x04
#define FPDF_GRAYSCALE 0x08
#define FPDF_REVERSE_BYTE_ORDER 0x10
#define FPDF_PRINTING 0x800

// rotate: 0 normal, 1 90 degrees clockwise, 2 180, 3 270.
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                           int size_y, int rotate, int flags);

// The document outline. Bookmark and destination handles belong to the
// document. The engine follows /First and /Next as stored, so a damaged
// outline can lead back to an entry already seen.
typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
typedef struct fpdf_dest_t__* FPDF_DEST;
// The first child of bookmark, or the first top-level entry when bookmark is
// null; null when there is none.
FPDF_BOOKMARK FPDFBookmark_GetFirstChild(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
FPDF_BOOKMARK FPDFBookmark_GetNextSibling(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// The title as UTF-16LE with a terminating NUL; returns the bytes needed,
// NUL included, and copies only when buflen is large enough.
unsigned long FPDFBookmark_GetTitle(FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen);
// The entry's /Dest (named destinations resolved); null when it has none.
FPDF_DEST FPDFBookmark_GetDest(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// 0-based page index of dest, or -1.
int FPDFDest_GetDestPageIndex(FPDF_DOCUMENT document, FPDF_DEST dest);

// Form-fill environment. We declare version 1, whose record ends at
// m_pJsPlatform (version 2 adds XFA members after it); every callback may be
// null. The record must
// outlive the environment (FPDFDOC_ExitFormFillEnvironment).
typedef struct _FPDF_SYSTEMTIME {
  unsigned short wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} FPDF_SYSTEMTIME;
typedef struct _FPDF_FORMFILLINFO {
  int version;
  void (*Release)(struct _FPDF_FORMFILLINFO* pThis);
  void (*FFI_Invalidate)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top,
                         double right, double bottom);
  void (*FFI_OutputSelectedRect)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left,
                                 double top, double right, double bottom);
  void (*FFI_SetCursor)(struct _FPDF_FORMFILLINFO* pThis, int nCursorType);
  int (*FFI_SetTimer)(struct _FPDF_FORMFILLINFO* pThis, int uElapse, void (*lpTimerFunc)(int));
  void (*FFI_KillTimer)(struct _FPDF_FORMFILLINFO* pThis, int nTimerID);
  FPDF_SYSTEMTIME (*FFI_GetLocalTime)(struct _FPDF_FORMFILLINFO* pThis);
  void (*FFI_OnChange)(struct _FPDF_FORMFILLINFO* pThis);
  FPDF_PAGE(*FFI_GetPage)
  (struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int nPageIndex);
  FPDF_PAGE (*FFI_GetCurrentPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
  int (*FFI_GetRotation)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page);
  void (*FFI_ExecuteNamedAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING namedAction);
  void (*FFI_SetTextFieldFocus)(struct _FPDF_FORMFILLINFO* pThis, const unsigned short* value,
                                FPDF_DWORD valueLen, FPDF_BOOL is_focus);
  void (*FFI_DoURIAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING bsURI);
  void (*FFI_DoGoToAction)(struct _FPDF_FORMFILLINFO* pThis, int nPageIndex, int zoomMode,
                           float* fPosArray, int sizeofArray);
  void* m_pJsPlatform;  // IPDF_JSPLATFORM*; null: no JavaScript
} FPDF_FORMFILLINFO;

// Whether the document has a form: 0 none, else AcroForm (1) or XFA (2, 3).
#define FORMTYPE_NONE 0
int FPDF_GetFormType(FPDF_DOCUMENT document);
FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document,
                                                FPDF_FORMFILLINFO* formInfo);
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE hHandle);
// The form's view of a loaded page, made (its widgets' missing looks made,
// every look where the form sets NeedAppearances) and let go.
void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);
// Draws the form fields of page over a bitmap the page was rendered into,
// with the same placement, rotation and flags.
void FPDF_FFLDraw(FPDF_FORMHANDLE hHandle, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x,
                  int start_y, int size_x, int size_y, int rotate, int flags);

// Text pages. Character indexes follow the engine's text order; positions
// are in PDF user space (points, origin bottom left).
FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page);
void FPDFText_ClosePage(FPDF_TEXTPAGE text_page);
int FPDFText_CountChars(FPDF_TEXTPAGE text_page);
// -1 when no character lies within the tolerances, -3 on error.
int FPDFText_GetCharIndexAtPos(FPDF_TEXTPAGE text_page, double x, double y, double xTolerance,
                               double yTolerance);
// Writes UTF-16 plus a terminator and returns the code units written. A
// character outside the BMP takes two units, so size result for 2*count+1.
int FPDFText_GetText(FPDF_TEXTPAGE text_page, int start_index, int count, unsigned short* result);
// The text inside the rectangle (page points); returns the UTF-16 units
// written, or needed when buffer is null, without a terminator.
int FPDFText_GetBoundedText(FPDF_TEXTPAGE text_page, double left, double top, double right,
                            double bottom, unsigned short* buffer, int buflen);
// The angle of a character's baseline against the page's x axis, clockwise
// in radians [0, 2 pi) (text that runs up the page gives 3 pi / 2); -1 on
// error.
float FPDFText_GetCharAngle(FPDF_TEXTPAGE text_page, int index);
int FPDFText_CountRects(FPDF_TEXTPAGE text_page, int start_index, int count);
// The box of character index in page points (note the order of the sides).
unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text_page, int index);
// 1 when the engine added the character (a space or line break between
// text objects), 0 when the page draws it, -1 on error.
int FPDFText_IsGenerated(FPDF_TEXTPAGE text_page, int index);
FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text_page, int index, double* left, double* right,
                              double* bottom, double* top);
FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text_page, int rect_index, double* left, double* top,
                           double* right, double* bottom);

// Signatures: the top-level fields of /AcroForm /Fields whose /FT is /Sig, in
// that order, signed or not. Handles are owned by the document. Every getter
// returns the full size of its value (0 when absent) and copies only when
// the buffer is large enough.
typedef struct fpdf_signature_t__* FPDF_SIGNATURE;
int FPDF_GetSignatureCount(FPDF_DOCUMENT document);
FPDF_SIGNATURE FPDF_GetSignatureObject(FPDF_DOCUMENT document, int index);
// The decoded /Contents string, in bytes.
unsigned long FPDFSignatureObj_GetContents(FPDF_SIGNATURE signature, void* buffer,
                                           unsigned long length);
// The /ByteRange integers; length and result count ints.
unsigned long FPDFSignatureObj_GetByteRange(FPDF_SIGNATURE signature, int* buffer,
                                            unsigned long length);
// 7-bit ASCII, in bytes with the terminating NUL.
unsigned long FPDFSignatureObj_GetSubFilter(FPDF_SIGNATURE signature, char* buffer,
                                            unsigned long length);
// UTF-16LE, in bytes with the terminating NUL.
unsigned long FPDFSignatureObj_GetReason(FPDF_SIGNATURE signature, void* buffer,
                                         unsigned long length);
// The /M text as stored, 7-bit ASCII, in bytes with the terminating NUL.
unsigned long FPDFSignatureObj_GetTime(FPDF_SIGNATURE signature, char* buffer,
                                       unsigned long length);

// Annotations of a page. Each handle from FPDFPage_GetAnnot is closed with
// FPDFPage_CloseAnnot before its page.
typedef struct fpdf_annotation_t__* FPDF_ANNOTATION;
typedef int FPDF_ANNOTATION_SUBTYPE;
typedef unsigned short FPDF_WCHAR;
#define FPDF_ANNOT_WIDGET 20
typedef struct _FS_RECTF_ {
  float left;
  float top;
  float right;
  float bottom;
} FS_RECTF;
int FPDFPage_GetAnnotCount(FPDF_PAGE page);
FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index);
void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot);
FPDF_ANNOTATION_SUBTYPE FPDFAnnot_GetSubtype(FPDF_ANNOTATION annot);
// The /Rect entry as stored, in page points.
FPDF_BOOL FPDFAnnot_GetRect(FPDF_ANNOTATION annot, FS_RECTF* rect);
// Whether the annotation's own dictionary has the key.
FPDF_BOOL FPDFAnnot_HasKey(FPDF_ANNOTATION annot, FPDF_BYTESTRING key);
// Sets key of the annotation's own dictionary to a text string (UTF-16LE,
// ending in 0).
typedef const FPDF_WCHAR* FPDF_WIDESTRING;
FPDF_BOOL FPDFAnnot_SetStringValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key,
                                   FPDF_WIDESTRING value);
// The annotation flags (/F) and setting them; the bits below.
#define FPDF_ANNOT_FLAG_HIDDEN (1 << 1)
#define FPDF_ANNOT_FLAG_PRINT (1 << 2)
#define FPDF_ANNOT_FLAG_NOVIEW (1 << 5)
int FPDFAnnot_GetFlags(FPDF_ANNOTATION annot);
FPDF_BOOL FPDFAnnot_SetFlags(FPDF_ANNOTATION annot, int flags);

// Draws the normal appearance of every annotation of the page into its
// content and takes the annotations off it: those shown on screen
// (FLAT_NORMALDISPLAY) or those printed (FLAT_PRINT). The page must be
// loaded again to show the result.
#define FLAT_NORMALDISPLAY 0
#define FLAT_PRINT 1
#define FLATTEN_FAIL 0
#define FLATTEN_SUCCESS 1
#define FLATTEN_NOTHINGTODO 2
int FPDFPage_Flatten(FPDF_PAGE page, int nFlag);

// Form fields behind widget annotations; -1 when annot is not a widget of a
// field the form-fill environment knows.
#define FPDF_FORMFIELD_UNKNOWN 0
#define FPDF_FORMFIELD_PUSHBUTTON 1
#define FPDF_FORMFIELD_CHECKBOX 2
#define FPDF_FORMFIELD_RADIOBUTTON 3
#define FPDF_FORMFIELD_COMBOBOX 4
#define FPDF_FORMFIELD_LISTBOX 5
#define FPDF_FORMFIELD_TEXTFIELD 6
#define FPDF_FORMFIELD_SIGNATURE 7
int FPDFAnnot_GetFormFieldType(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
// The field's flags (/Ff, inherited); FPDF_FORMFLAG_TEXT_PASSWORD marks a
// password text field.
#define FPDF_FORMFLAG_TEXT_PASSWORD (1 << 13)
int FPDFAnnot_GetFormFieldFlags(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
// Sets the annotation's look for a mode to a new stream of value (UTF-16LE
// content); a null value takes it away, and for the normal mode the whole
// /AP. A widget without /AP gets one from the form-fill environment when
// its page is first drawn through it.
typedef int FPDF_ANNOT_APPEARANCEMODE;
#define FPDF_ANNOT_APPEARANCEMODE_NORMAL 0
FPDF_BOOL FPDFAnnot_SetAP(FPDF_ANNOTATION annot, FPDF_ANNOT_APPEARANCEMODE appearanceMode,
                          FPDF_WIDESTRING value);
// The field's full name, UTF-16LE; buflen and result in bytes with the NUL.
unsigned long FPDFAnnot_GetFormFieldName(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot,
                                         FPDF_WCHAR* buffer, unsigned long buflen);

// System fonts: where the engine finds a font a document does not embed.
// Charsets of MapFont and FPDF_AddInstalledFont (Windows' charset numbers).
#define FXFONT_ANSI_CHARSET 0
#define FXFONT_DEFAULT_CHARSET 1
#define FXFONT_SYMBOL_CHARSET 2
#define FXFONT_SHIFTJIS_CHARSET 128
#define FXFONT_HANGEUL_CHARSET 129
#define FXFONT_GB2312_CHARSET 134
#define FXFONT_CHINESEBIG5_CHARSET 136
// Pitch and family bits of MapFont.
#define FXFONT_FF_FIXEDPITCH 1
#define FXFONT_FF_ROMAN (1 << 4)
#define FXFONT_FF_SCRIPT (4 << 4)
#define FXFONT_FW_NORMAL 400
#define FXFONT_FW_BOLD 700
// Version 1. A font handle is whatever MapFont or GetFont return; the engine
// gives each back through DeleteFont. GetFontData returns the size of table
// (a big-endian tag; 0 the whole font file; 'ttcf' the whole collection
// when the face is in one) and copies it only when buf_size is large enough.
// For a face of a collection, table 0 must give the collection's size less
// the face's offset in it: that is how the engine finds the face.
typedef struct _FPDF_SYSFONTINFO {
  int version;
  void (*Release)(struct _FPDF_SYSFONTINFO* pThis);
  // Calls FPDF_AddInstalledFont(pMapper, ...) for every installed font.
  void (*EnumFonts)(struct _FPDF_SYSFONTINFO* pThis, void* pMapper);
  void* (*MapFont)(struct _FPDF_SYSFONTINFO* pThis, int weight, FPDF_BOOL bItalic, int charset,
                   int pitch_family, const char* face, FPDF_BOOL* bExact);
  void* (*GetFont)(struct _FPDF_SYSFONTINFO* pThis, const char* face);
  unsigned long (*GetFontData)(struct _FPDF_SYSFONTINFO* pThis, void* hFont, unsigned int table,
                               unsigned char* buffer, unsigned long buf_size);
  // The face's family name, NUL-terminated; returns the bytes needed.
  unsigned long (*GetFaceName)(struct _FPDF_SYSFONTINFO* pThis, void* hFont, char* buffer,
                               unsigned long buf_size);
  int (*GetFontCharset)(struct _FPDF_SYSFONTINFO* pThis, void* hFont);
  void (*DeleteFont)(struct _FPDF_SYSFONTINFO* pThis, void* hFont);
} FPDF_SYSFONTINFO;
// After FPDF_InitLibrary; the record must live until the library is shut
// down (Release is called then).
void FPDF_SetSystemFontInfo(FPDF_SYSFONTINFO* pFontInfo);
void FPDF_AddInstalledFont(void* mapper, const char* face, int charset);

}  // extern "C"
