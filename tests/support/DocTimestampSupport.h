// Fixtures of the document time-stamp tests: small PDFs made with MiniPdf,
// qpdf's rewrites of them, and the oracle tools run on files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/MiniPdf.h"
#include "support/OpenSslCli.h"
#include "support/TempDir.h"

namespace dtstest {

// A command's exit code and everything it wrote, stdout and stderr.
using ToolRun = testsupport::CommandResult;
inline ToolRun run(const std::string& command) {
  return testsupport::runUnchecked(command + " 2>&1");
}

inline std::string q(const std::string& text) { return testsupport::shellQuote(text); }

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Objects of a document, numbered from 1; written as a classic file.
inline std::string buildPdf(const std::vector<std::string>& objects, int root = 1) {
  testsupport::MiniPdf pdf;
  for (const std::string& object : objects) pdf.add(object);
  return pdf.build(root);
}

// A catalog, a page tree and one 595 x 842 page saying "Hello", with extra
// entries and objects 5, 6, ... after them.
inline std::string onePage(const std::string& catalogExtra = "", const std::string& pageExtra = "",
                           const std::vector<std::string>& more = {}) {
  testsupport::MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R" + catalogExtra + " >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>" +
      pageExtra + " >>");
  pdf.addStream("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  for (const std::string& object : more) pdf.add(object);
  return pdf.build(1);
}

// Appends an incremental update that redefines the given objects.
inline std::string appendUpdate(const std::string& base, const std::map<int, std::string>& objects,
                                int size, int root = 1) {
  const std::size_t prevKey = base.rfind("startxref");
  const std::string prev = std::to_string(std::stoul(base.substr(prevKey + 10)));
  std::string out = base;
  std::map<int, std::size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n";
  char line[32];
  for (const auto& [number, offset] : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += std::to_string(number) + " 1\n" + line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
         " 0 R /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// An environment variable set for one scope, restored after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

// qpdf's rewrite of bytes with the given options.
inline std::string qpdfRewrite(const std::string& bytes, const std::string& options) {
  TempDir dir;
  writeFile(dir.file("in.pdf"), bytes);
  const ToolRun r =
      run("qpdf " + options + " " + q(dir.file("in.pdf")) + " " + q(dir.file("out.pdf")));
  if (r.exitCode != 0 && r.exitCode != 3) throw std::runtime_error("qpdf failed: " + r.output);
  return readFile(dir.file("out.pdf"));
}

}  // namespace dtstest
