// Builds small, well-formed PDF files in memory for tests: one object per
// entry, a correct cross-reference table and trailer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class MiniPdf {
 public:
  // Adds an object body ("<< ... >>", a stream with its dictionary, ...) and
  // returns its object number (1, 2, ...).
  int add(const std::string& body) {
    m_objects.push_back(body);
    return static_cast<int>(m_objects.size());
  }

  // Replaces the body of object number (added before, e.g. as a placeholder
  // for a dictionary that names objects added after it).
  void set(int number, const std::string& body) {
    m_objects.at(static_cast<size_t>(number - 1)) = body;
  }

  // A stream object with the right /Length; extraDict goes inside << >>.
  int addStream(const std::string& data, const std::string& extraDict = "") {
    return add("<< /Length " + std::to_string(data.size()) + extraDict + " >>\nstream\n" + data +
               "\nendstream");
  }

  // Serialises with object `root` as /Root.
  std::string build(int root) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < m_objects.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t offset : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(m_objects.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

  // A document of pages of the given size (points) whose content streams are
  // given; the pages share a Helvetica font resource named /F1.
  static std::string pages(const std::vector<std::string>& contents, int width = 200,
                           int height = 200) {
    MiniPdf pdf;
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("");  // page tree, filled in below once the kids are known
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (const std::string& content : contents) {
      const int stream = pdf.addStream(content);
      const int page =
          pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                  std::to_string(height) + "] /Resources << /Font << /F1 " + std::to_string(font) +
                  " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
      kids += std::to_string(page) + " 0 R ";
    }
    pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                   " >>");
    return pdf.build(catalog);
  }

 private:
  std::vector<std::string> m_objects;
};

}  // namespace testsupport
