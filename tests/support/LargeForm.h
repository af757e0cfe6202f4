// Documents with large forms of unsigned signature fields, for the
// benchmarks and tests of forms far larger than people sign by hand:
//  - LargeFormDocument: one page, each field its own widget on it, the
//    fields either all listed in /AcroForm /Fields or all kids of one parent;
//  - PagedFormDocument: the fields (signature fields, or text fields) all
//    kids of one parent, their widgets a grid of boxes a given number to a
//    page, as long forms place them, or fields without widgets beside one
//    ordinary text field on the first page.
// The same pages without any form are the baseline.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// A text field's widget with a look of its own: a framed box with a line of
// text, as a form filled in elsewhere shows it.
inline std::string TextFieldWidget(const std::string& pageRef, int appearance) {
  return "<< /Type /Annot /Subtype /Widget /F 4 /P " + pageRef +
         " /Rect [56 100 356 130] /FT /Tx /T (name) /V (Filled in) /AP << /N " +
         std::to_string(appearance) + " 0 R >> >>";
}

// Fills in the A4 pages (FormPageContent in font) under pagesNode, each with
// its annotations (references, or none).
inline void SetFormPages(MiniPdf& pdf, int pagesNode, const std::vector<int>& pages,
                         const std::vector<std::string>& annots, int font, int content) {
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  std::string pageKids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string pageAnnots = annots[i].empty() ? "" : " /Annots [" + annots[i] + "]";
    pdf.set(pages[i], "<< /Type /Page /Parent " + ref(pagesNode) +
                          " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + ref(font) +
                          " >> >> /Contents " + ref(content) + pageAnnots + " >>");
    pageKids += ref(pages[i]) + " ";
  }
  pdf.set(pagesNode, "<< /Type /Pages /Kids [" + pageKids + "] /Count " +
                         std::to_string(pages.size()) + " >>");
}

// `fields` unsigned fields of type (/Sig, /Tx, ...) under one parent (form):
// with perPage > 0 each is its own widget, perPage boxes a page in rows down
// the page, on as many pages as that takes; with perPage 0 none has a widget
// and the first page holds one filled-in text field (TextFieldWidget), so
// that drawing it needs the engine's form. withForm false gives the same
// pages without any form or annotation.
inline std::string PagedFormDocument(int fields, int perPage, bool withForm = true,
                                     const std::string& type = "/Sig") {
  MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pagesNode = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.addStream(FormPageContent());
  const int pageCount = perPage > 0 ? (fields + perPage - 1) / perPage : 1;
  std::vector<int> pages;
  for (int i = 0; i < pageCount; ++i) pages.push_back(pdf.add(""));
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int parent = pdf.add("");
  std::vector<std::string> annots(static_cast<std::size_t>(pageCount));
  std::string kids;
  kids.reserve(static_cast<std::size_t>(fields) * 12);
  // Boxes 20 points wide in columns across the page, rows as many as needed.
  const int columns = 25;
  const int rows = perPage > 0 ? (perPage + columns - 1) / columns : 1;
  const double rowHeight = 760.0 / rows;
  for (int i = 0; withForm && i < fields; ++i) {
    std::string field = "<< /T (s" + std::to_string(i) + ") /Parent " + ref(parent);
    if (perPage > 0) {
      const int page = i / perPage;
      const int slot = i % perPage;
      const double x = 40 + (slot % columns) * 21;
      const double y = 40 + (slot / columns) * rowHeight;
      field += " /Type /Annot /Subtype /Widget /F 4 /P " + ref(pages[page]) + " /Rect [" +
               std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 20) + " " +
               std::to_string(y + rowHeight * 0.8) + "]";
      const int object = pdf.add(field + " >>");
      annots[page] += ref(object) + " ";
      kids += ref(object) + " ";
    } else {
      kids += ref(pdf.add(field + " >>")) + " ";
    }
  }
  std::string fieldsArray = ref(parent);
  if (withForm && perPage == 0) {
    const int look = pdf.addStream(
        "0.9 0.95 1 rg 0 0 300 30 re f 0.2 0.3 0.6 RG 1 w 0.5 0.5 299 29 re S "
        "BT /F1 14 Tf 0 0 0 rg 8 9 Td (Filled in) Tj ET",
        " /Type /XObject /Subtype /Form /BBox [0 0 300 30] /Resources << /Font << /F1 " +
            ref(font) + " >> >>");
    const int text = pdf.add(TextFieldWidget(ref(pages[0]), look));
    annots[0] += ref(text) + " ";
    fieldsArray += " " + ref(text);
  }
  SetFormPages(pdf, pagesNode, pages, annots, font, content);
  pdf.set(parent, "<< /FT " + type + " /T (form) /Kids [" + kids + "] >>");
  const std::string form =
      withForm ? " /AcroForm << /Fields [" + fieldsArray + "] /DA (/Helv 0 Tf 0 g) >>" : "";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + form + " >>");
  return pdf.build(catalog);
}

// Where FilledFormDocument puts the widget of slot (of perPage) on its page,
// in points; the look's colour fills it.
struct FilledBox {
  int left, bottom, top;
};
inline FilledBox FilledFormBox(int slot, int perPage) {
  const int rows = (perPage + 4) / 5;
  const int rowHeight = std::max(2, std::min(14, 740 / rows));
  const int top = 780 - (slot / 5) * rowHeight;
  return {40 + (slot % 5) * 100, top - rowHeight + 1, top};
}
constexpr unsigned kFilledLook = 0xFF8CA6CC;  // 0.55 0.65 0.8 rg

// `fields` filled-in text fields, each listed in /AcroForm /Fields and each
// its own widget with a look of its own (a blue-grey box with a line of
// text, as a form filled in elsewhere shows it), perPage to a page in rows
// down the page; withForm false gives the same pages without any form or
// annotation.
inline std::string FilledFormDocument(int fields, int perPage, bool withForm = true) {
  MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pagesNode = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.addStream(FormPageContent());
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int look =
      pdf.addStream("0.55 0.65 0.8 rg 0 0 90 12 re f BT /F1 8 Tf 0 0 0 rg 3 3 Td (Filled in) Tj ET",
                    " /Type /XObject /Subtype /Form /BBox [0 0 90 12] /Resources << /Font << /F1 " +
                        ref(font) + " >> >>");
  const int pageCount = (fields + perPage - 1) / perPage;
  std::vector<int> pages;
  for (int i = 0; i < pageCount; ++i) pages.push_back(pdf.add(""));
  std::vector<std::string> annots(static_cast<std::size_t>(pageCount));
  std::string listed;
  listed.reserve(static_cast<std::size_t>(fields) * 12);
  // Boxes 90 points wide, five to a row, rows as high as the page allows.
  for (int i = 0; withForm && i < fields; ++i) {
    const FilledBox box = FilledFormBox(i % perPage, perPage);
    const int widget = pdf.add(
        "<< /Type /Annot /Subtype /Widget /F 4 /FT /Tx /T (f" + std::to_string(i) +
        ") /V (Filled in) /P " + ref(pages[i / perPage]) + " /Rect [" + std::to_string(box.left) +
        " " + std::to_string(box.bottom) + " " + std::to_string(box.left + 90) + " " +
        std::to_string(box.top) + "] /AP << /N " + ref(look) + " >> >>");
    annots[static_cast<std::size_t>(i / perPage)] += ref(widget) + " ";
    listed += ref(widget) + " ";
  }
  SetFormPages(pdf, pagesNode, pages, annots, font, content);
  const std::string form = withForm ? " /AcroForm << /Fields [" + listed + "] >>" : "";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + form + " >>");
  return pdf.build(catalog);
}

// `fields` text fields as LibreOffice writes a form: each listed in
// /AcroForm /Fields, each its own widget with a value and a look of its own
// that is empty (/Tx BMC EMC), and /NeedAppearances true, so that a viewer
// makes every look; perPage to a page in rows down the page (the boxes of
// FilledFormDocument). withForm false gives the same pages without any form
// or annotation. signatures adds that many signature fields ahead of them
// in /Fields, each without a widget and signed with a value of its own
// (SignatureValueHex; no signer's, but its /ByteRange is this file's, as a
// signer writes it).
inline std::string SignatureValueHex(int index) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(index));
  return "3082" + std::string(hex) + std::string(52, '0');
}

// Makes each "/ByteRange [0 0000000000 0000000000 0000000000]" of text the
// range of the first /Contents hex string after it: [0 a b c], a and b the
// string's place, c the rest of the file.
inline std::string WithPlacedRanges(std::string text) {
  const std::string placeholder = "/ByteRange [0 0000000000 0000000000 0000000000]";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + 1)) {
    const std::size_t start = text.find("/Contents <", at) + 10;
    const std::size_t end = text.find('>', start) + 1;
    char range[64];
    std::snprintf(range, sizeof range, "/ByteRange [0 %010zu %010zu %010zu]", start, end,
                  text.size() - end);
    text.replace(at, placeholder.size(), range);
  }
  return text;
}

inline std::string LibreOfficeShapedFormDocument(int fields, int perPage, bool withForm = true,
                                                 int signatures = 0) {
  MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pagesNode = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.addStream(FormPageContent());
  const auto ref = [](int object) { return std::to_string(object) + " 0 R"; };
  const int pageCount = (fields + perPage - 1) / perPage;
  std::vector<int> pages;
  for (int i = 0; i < pageCount; ++i) pages.push_back(pdf.add(""));
  std::vector<std::string> annots(static_cast<std::size_t>(pageCount));
  std::string listed;
  listed.reserve(static_cast<std::size_t>(fields) * 12);
  for (int i = 0; withForm && i < signatures; ++i) {
    const int value = pdf.add(
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Reason (Form "
        "signature " +
        std::to_string(i + 1) +
        ") /M (D:20261215120000Z) /ByteRange [0 0000000000 0000000000 0000000000] /Contents <" +
        SignatureValueHex(i) + "> >>");
    listed += ref(pdf.add("<< /FT /Sig /T (Signature" + std::to_string(i + 1) + ") /V " +
                          ref(value) + " >>")) +
              " ";
  }
  for (int i = 0; withForm && i < fields; ++i) {
    const FilledBox box = FilledFormBox(i % perPage, perPage);
    const int height = box.top - box.bottom;
    const int look = pdf.addStream("/Tx BMC\nEMC", " /Type /XObject /Subtype /Form /BBox [0 0 90 " +
                                                       std::to_string(height) + "]");
    const int widget =
        pdf.add("<< /Type /Annot /Subtype /Widget /F 4 /FT /Tx /T (f" + std::to_string(i) +
                ") /V (Value " + std::to_string(i) + ") /DA (/F1 8 Tf 0 g) /P " +
                ref(pages[i / perPage]) + " /Rect [" + std::to_string(box.left) + " " +
                std::to_string(box.bottom) + " " + std::to_string(box.left + 90) + " " +
                std::to_string(box.top) + "] /AP << /N " + ref(look) + " >> >>");
    annots[static_cast<std::size_t>(i / perPage)] += ref(widget) + " ";
    listed += ref(widget) + " ";
  }
  SetFormPages(pdf, pagesNode, pages, annots, font, content);
  const std::string form = withForm ? " /AcroForm << /Fields [" + listed +
                                          "] /NeedAppearances true /DA (/F1 8 Tf 0 g) /DR << "
                                          "/Font << /F1 " +
                                          ref(font) + " >> >> >>"
                                    : "";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + form + " >>");
  return WithPlacedRanges(pdf.build(catalog));
}

// A long document whose every page holds a password field whose look
// draws its value in clear (as PDFBox fills a form without NeedAppearances)
// over a page of many drawing operations (one content stream shared by all
// pages): the pages are cheap to keep in a file and dear to load.
inline std::string PasswordLookPagesDocument(int pageCount, int operations,
                                             const std::string& secret = "Secret42pw") {
  MiniPdf pdf;
  const int catalog = pdf.add("");
  const int pages = pdf.add("");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string drawing = "0.8 0.8 0.8 rg\n";
  drawing.reserve(static_cast<std::size_t>(operations) * 16);
  for (int i = 0; i < operations; ++i)
    drawing +=
        std::to_string(20 + i % 500) + " " + std::to_string(200 + i / 500 % 500) + " 1 1 re f\n";
  const int content = pdf.addStream(drawing);
  const std::string helv = "/Resources << /Font << /Helv " + std::to_string(font) + " 0 R >> >>";
  const int look = pdf.addStream("/Tx BMC q BT /Helv 12 Tf 0 g 2 7 Td (" + secret + ") Tj ET Q EMC",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 180 24] " + helv);
  std::string kids;
  std::string fields;
  for (int i = 0; i < pageCount; ++i) {
    const int page = pdf.add("");
    const int widget =
        pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /F 4 /P " +
                std::to_string(page) + " 0 R /T (pin" + std::to_string(i) + ") /V (" + secret +
                ") /Rect [100 100 280 124] /DA (/Helv 12 Tf 0 g) /AP << /N " +
                std::to_string(look) + " 0 R >> >>");
    pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                      " 0 R /MediaBox [0 0 595 842] " + helv + " /Contents " +
                      std::to_string(content) + " 0 R /Annots [" + std::to_string(widget) +
                      " 0 R] >>");
    kids += std::to_string(page) + " 0 R ";
    fields += std::to_string(widget) + " 0 R ";
  }
  pdf.set(pages,
          "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) +
                       " 0 R /AcroForm << /Fields [" + fields +
                       "] /NeedAppearances false /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " +
                       std::to_string(font) + " 0 R >> >> >> >>");
  return pdf.build(catalog);
}

}  // namespace testsupport
