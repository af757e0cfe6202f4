// A one-page document with a large form of unsigned signature fields, each
// field its own widget on the page, for the benchmarks and tests of forms
// far larger than people sign by hand: the fields either all listed in
// /AcroForm /Fields, or all kids of one parent field. The same page without
// any form is the baseline.
#pragma once

#include <string>

#include "support/MiniPdf.h"

namespace testsupport {

enum class FormShape { None, TopLevel, OneParent };

// A page of text and ruled lines, as a document's first page might be.
inline std::string FormPageContent() {
  std::string s = "BT /F1 18 Tf 56 790 Td (Signature fields) Tj ET\n";
  for (int line = 0; line < 40; ++line)
    s += "BT /F1 10 Tf 56 " + std::to_string(760 - line * 14) + " Td (line " +
         std::to_string(line + 1) + " of a page with a large form) Tj ET\n";
  s += "0.2 0.3 0.6 RG 0.5 w 56 150 m 539 150 l S 56 60 m 539 60 l S\n";
  return s;
}

// An A4 page with `fields` unsigned signature fields (none for
// FormShape::None), their widgets small squares in rows across the page.
inline std::string LargeFormDocument(int fields, FormShape shape) {
  MiniPdf pdf;
  const int catalog = pdf.add("");  // filled in once the form is known
  const int pages = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.addStream(FormPageContent());
  const int page = pdf.add("");
  const std::string pageRef = std::to_string(page) + " 0 R";
  const int parent = shape == FormShape::OneParent ? pdf.add("") : 0;
  std::string kids;
  if (shape != FormShape::None) {
    kids.reserve(static_cast<std::size_t>(fields) * 12);
    for (int i = 0; i < fields; ++i) {
      const int x = 20 + (i % 280) * 2;
      const int y = 20 + (i / 280 % 400) * 2;
      std::string field = "<< /Type /Annot /Subtype /Widget /F 4 /P " + pageRef + " /Rect [" +
                          std::to_string(x) + " " + std::to_string(y) + " " +
                          std::to_string(x + 1) + " " + std::to_string(y + 1) + "] /T (s" +
                          std::to_string(i) + ")";
      field += parent != 0 ? " /Parent " + std::to_string(parent) + " 0 R >>" : " /FT /Sig >>";
      kids += std::to_string(pdf.add(field)) + " 0 R ";
    }
  }
  const std::string annots = shape == FormShape::None ? "" : " /Annots [" + kids + "]";
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                    " 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                    std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(content) +
                    " 0 R" + annots + " >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + pageRef + "] /Count 1 >>");
  std::string form;
  if (shape == FormShape::TopLevel) form = " /AcroForm << /Fields [" + kids + "] >>";
  if (shape == FormShape::OneParent) {
    pdf.set(parent, "<< /FT /Sig /T (form) /Kids [" + kids + "] >>");
    form = " /AcroForm << /Fields [" + std::to_string(parent) + " 0 R] >>";
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R" + form + " >>");
  return pdf.build(catalog);
}

}  // namespace testsupport
