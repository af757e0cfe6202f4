// Hostile one-page forms for the page copy: one text field whose page would
// be copied by recursing deeper than any stack holds (qpdf --check passes
// each). `links` objects make the depth:
//  - PageFont, Widget: the page's font dictionary (/X) or the widget (/X)
//    names a chain of one-element arrays, [ next 0 R ], each object the
//    next's only holder;
//  - Ladder: the page's font dictionary names << /A first /B hub >>, hub an
//    array of a reference to every link of such a chain: a walk that meets
//    each link first through the hub finds them all three levels down,
//    while a copy that takes /A first follows the chain to its end;
//  - PageTree: the page is the first of two, the second (showing "Chain",
//    in the root's font) under `links` nested /Pages nodes, which a reading
//    of the page tree that recurses once a level follows down.
// The page shows "Chain" in its content and the field the value "Chained"
// in a look of its own; with needAppearances the form asks for new looks,
// as LibreOffice's do. Made at run time: 300,000 links are 7 MB.
#pragma once

#include <string>

#include "support/MiniPdf.h"

namespace testsupport {

enum class ChainHolder { PageFont, Widget, Ladder, PageTree };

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
  std::string extraKids;
  if (holder == ChainHolder::PageTree) {
    // Node i holds node i + 1, the last the second page.
    for (int i = 0; i < links; ++i)
      pdf.add("<< /Type /Pages /Parent " + ref(i == 0 ? pages : first + i - 1) + " /Kids [" +
              ref(first + i + 1) + "] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent " + ref(first + links - 1) +
            " /MediaBox [0 0 300 200] /Contents " + ref(content) + " >>");
    extraKids = " " + ref(first);
  } else {
    for (int i = 0; i < links; ++i)
      pdf.add(i + 1 < links ? "[ " + ref(first + i + 1) + " ]" : "[ ]");
  }
  std::string hub;
  if (holder == ChainHolder::Ladder) {
    std::string items;
    for (int i = 0; i < links; ++i) items += ref(first + i) + " ";
    hub = " /B " + ref(pdf.add("[ " + items + "]"));
  }
  const std::string chain =
      holder == ChainHolder::Ladder ? " /X << /A " + ref(first) + hub + " >>" : " /X " + ref(first);
  const bool onPage = holder == ChainHolder::PageFont || holder == ChainHolder::Ladder;
  pdf.set(page, "<< /Type /Page /Parent " + ref(pages) +
                    " /MediaBox [0 0 300 200] /Resources << /Font << /F1 " + ref(font) +
                    (onPage ? chain : "") + " >> >> /Contents " + ref(content) + " /Annots [" +
                    ref(widget) + "] >>");
  pdf.set(widget, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Chained) /F 4 /P " +
                      ref(page) + " /Rect [30 40 270 80] /DA (/F1 14 Tf 0 g) /AP << /N " +
                      ref(look) + " >>" + (holder == ChainHolder::Widget ? chain : "") + " >>");
  // The deep page inherits its font from the root.
  const std::string inherited =
      extraKids.empty() ? "" : " /Resources << /Font << /F1 " + ref(font) + " >> >>";
  pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + extraKids + "] /Count " +
                     (extraKids.empty() ? "1" : "2") + inherited + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /AcroForm << /Fields [" +
                       ref(widget) + "] /DA (/F1 14 Tf 0 g) /DR << /Font << /F1 " + ref(font) +
                       " >> >>" + (needAppearances ? " /NeedAppearances true" : "") + " >> >>");
  return pdf.build(catalog);
}

}  // namespace testsupport
