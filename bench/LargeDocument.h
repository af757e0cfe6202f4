// The documents the benchmarks share: A4 pages of text and vector graphics,
// each page different (written with compressed streams and object streams by
// qpdf).
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <iterator>
#include <string>

#include "support/MiniPdf.h"

namespace benchdoc {

constexpr int kPages = 500;

const char* const kWords[] = {"signature",  "document",   "certificate", "the",   "of",
                              "time-stamp", "revocation", "and",         "PDF",   "viewer",
                              "authority",  "verified",   "a",           "chain", "policy"};

// One A4 page: a heading, forty lines of body text in two fonts, a table of
// ruled cells and a curve, different on every page.
inline std::string TextPage(int page) {
  std::string s = "BT /F2 18 Tf 56 790 Td (Chapter " + std::to_string(page + 1) + ") Tj ET\n";
  unsigned seed = static_cast<unsigned>(page) * 2654435761u + 1;
  for (int line = 0; line < 40; ++line) {
    std::string text;
    for (int w = 0; w < 12; ++w) {
      seed = seed * 1103515245u + 12345u;
      text += kWords[(seed >> 16) % std::size(kWords)];
      text += ' ';
    }
    s += "BT /F1 10 Tf 56 " + std::to_string(760 - line * 14) + " Td (" + text + ") Tj ET\n";
  }
  s += "0.2 0.3 0.6 RG 0.5 w\n";
  for (int row = 0; row <= 5; ++row)
    s += "56 " + std::to_string(150 - row * 18) + " m 539 " + std::to_string(150 - row * 18) +
         " l S\n";
  for (int col = 0; col <= 4; ++col)
    s += std::to_string(56 + col * 120) + " 60 m " + std::to_string(56 + col * 120) + " 150 l S\n";
  s += "0.9 0.4 0.1 RG 2 w 56 40 m 200 120 350 -20 539 40 c S\n";
  return s;
}

// A link over the page's box to a web page of its own, as a long report
// links each page to its source.
inline std::string LinkAnnotation(int page) {
  return "<< /Type /Annot /Subtype /Link /Rect [56 56 256 256] /Border [0 0 0] /A << /S /URI "
         "/URI (https://example.com/report/page" +
         std::to_string(page + 1) + ") >> >>";
}

// pages A4 pages: text pages, or when text is false one filled box a page;
// the text is that of pages first on. With links, each page holds one link
// annotation (LinkAnnotation).
inline std::string Document(int pages, bool text, int first = 0, bool links = false) {
  testsupport::MiniPdf pdf;
  const int helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int times = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
  // Two objects a page (three with its link), then the page tree and the
  // catalogue.
  const std::string tree = std::to_string(times + (links ? 3 : 2) * pages + 1);
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int content = pdf.addStream(text ? TextPage(first + i) : "0 0 1 rg 56 56 200 200 re f");
    const std::string annots =
        links ? " /Annots [" + std::to_string(pdf.add(LinkAnnotation(first + i))) + " 0 R]" : "";
    const int page =
        pdf.add("<< /Type /Page /Parent " + tree +
                " 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                std::to_string(helvetica) + " 0 R /F2 " + std::to_string(times) +
                " 0 R >> >> /Contents " + std::to_string(content) + " 0 R" + annots + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  return pdf.build(pdf.add("<< /Type /Catalog /Pages " + tree + " 0 R >>"));
}

// The kPages text document (variant 1 and on: other text on every page),
// written by qpdf into a folder of its own that also takes the benchmarks'
// outputs.
class LargePdf {
 public:
  explicit LargePdf(int variant = 0) {
    const QString plain = m_dir.filePath("plain.pdf");
    QFile file(plain);
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string bytes = Document(kPages, true, variant * kPages);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    m_path = m_dir.filePath("large.pdf");
    const int rc = QProcess::execute(
        "qpdf", {"--object-streams=generate", "--compress-streams=y", plain, m_path});
    if (rc != 0 && rc != 3) m_path.clear();
  }
  const QString& path() const { return m_path; }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

 private:
  QTemporaryDir m_dir;
  QString m_path;
};

}  // namespace benchdoc
