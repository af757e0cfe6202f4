// Owning holders for PDFium handles, closed by the engine's own functions.
#pragma once

#include <memory>
#include <type_traits>

#include "pdfium_api.h"

namespace pdfhandle {

template <typename Handle, auto Close>
struct Closer {
  void operator()(Handle h) const { Close(h); }
};

template <typename Handle, auto Close>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Closer<Handle, Close>>;

using Document = Owned<FPDF_DOCUMENT, FPDF_CloseDocument>;
using Page = Owned<FPDF_PAGE, FPDF_ClosePage>;
using TextPage = Owned<FPDF_TEXTPAGE, FPDFText_ClosePage>;
using Bitmap = Owned<FPDF_BITMAP, FPDFBitmap_Destroy>;

}  // namespace pdfhandle
