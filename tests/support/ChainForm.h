// A hostile one-page form for the page copy: one text field whose page font
// dictionary (/X) or whose widget (/X) names a chain of `links` one-element
// arrays, [ next 0 R ], each object the next's only holder (qpdf --check
// passes it); a recursive copy of the page or the widget follows the chain
// to its end. The page shows "Chain" in its content and the field the value
// "Chained" in a look of its own; with needAppearances the form asks for new
// looks, as LibreOffice's do. Made at run time: 300,000 links are 7 MB.
#pragma once

#include <string>

#include "support/MiniPdf.h"

namespace testsupport {

enum class ChainHolder { PageFont, Widget };

inline std::string ChainFormDocument(int links, ChainHolder holder, bool needAppearances) {
  MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pages = pdf.add("");
  const int page = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int widget = pdf.add("");
  const int content = pdf.addStream("BT /F1 36 Tf 30 130 Td (Chain) Tj ET");
  const int look = pdf.addStream("/Tx BMC BT /F1 14 Tf 4 12 Td (Chained) Tj ET EMC",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 240 40] /Resources "
                                 "<< /Font << /F1 " +
                                     std::to_string(font) + " 0 R >> >>");
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int first = look + 1;
  for (int i = 0; i < links; ++i) pdf.add(i + 1 < links ? "[ " + ref(first + i + 1) + " ]" : "[ ]");
  const std::string chain = " /X " + ref(first);
  pdf.set(page, "<< /Type /Page /Parent " + ref(pages) +
                    " /MediaBox [0 0 300 200] /Resources << /Font << /F1 " + ref(font) +
                    (holder == ChainHolder::PageFont ? chain : "") + " >> >> /Contents " +
                    ref(content) + " /Annots [" + ref(widget) + "] >>");
  pdf.set(widget, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Chained) /F 4 /P " +
                      ref(page) + " /Rect [30 40 270 80] /DA (/F1 14 Tf 0 g) /AP << /N " +
                      ref(look) + " >>" + (holder == ChainHolder::Widget ? chain : "") + " >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /AcroForm << /Fields [" +
                       ref(widget) + "] /DA (/F1 14 Tf 0 g) /DR << /Font << /F1 " + ref(font) +
                       " >> >>" + (needAppearances ? " /NeedAppearances true" : "") + " >> >>");
  return pdf.build(catalog);
}

}  // namespace testsupport
