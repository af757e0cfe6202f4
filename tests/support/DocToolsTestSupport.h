// Shared pieces of the document-tool tests: PDFium, fixture documents on
// disk, an open document as the viewer holds it, and the oracle tools.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "platform/SystemFontInfo.h"
#include "support/MiniPdf.h"
#include "viewer/doctools/QpdfModule.h"

namespace doctoolstest {

// The engine as the program sets it up: fonts a document names but does
// not embed come from the system through the program's own lookup.
inline void InitPdfium() {
  static const bool initialised = [] {
    FPDF_InitLibrary();
    platform::InstallSystemFontInfo();
    return true;
  }();
  (void)initialised;
}

// A page whose only text is label, in Helvetica.
inline std::string LabelPage(const std::string& label) {
  return "BT /F1 14 Tf 20 100 Td (" + label + ") Tj ET";
}

// A document of one labelled page per label.
inline std::string LabelledDocument(const std::vector<std::string>& labels, int width = 200,
                                    int height = 200) {
  std::vector<std::string> contents;
  for (const std::string& label : labels) contents.push_back(LabelPage(label));
  return testsupport::MiniPdf::pages(contents, width, height);
}

// A fixture that scripts/make-doctool-fixtures.py made.
inline QString Fixture(const QString& name) {
  return QStringLiteral(OVIDEX_FIXTURE_DIR "/doctools/") + name;
}

inline std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The file's bytes now, as a view that opened it holds them (kept for the
// rest of the test run).
inline OpenedBytes Opened(const QString& path) {
  static std::deque<QByteArray> kept;
  QFile file(path);
  kept.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  return {reinterpret_cast<const std::uint8_t*>(kept.back().constData()),
          static_cast<std::size_t>(kept.back().size()), path};
}

inline QString WriteFile(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs an oracle tool and returns its exit code and output.
inline ToolRun RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(120000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// pdftotext of one page (or all when page is 0) with white space removed;
// layout keeps the page's reading order on pages of every rotation.
inline QString PageText(const QString& pdf, int page = 0, const QString& password = {},
                        bool layout = false) {
  QStringList args;
  if (layout) args << "-layout";
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  if (!password.isEmpty()) args << "-upw" << password;
  args << pdf << "-";
  QString text = RunTool("pdftotext", args).out;
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

inline int PdfinfoPages(const QString& pdf) {
  const QString info = RunTool("pdfinfo", {pdf}).out;
  const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline bool QpdfCheckPasses(const QString& pdf, const QString& password = {}) {
  QStringList args{"--check"};
  if (!password.isEmpty()) args << "--password=" + password;
  return RunTool("qpdf", args << pdf).exitCode == 0;
}

// Calls visit with the RGB bytes of each pixel of two same-sized images.
template <typename Visit>
inline void VisitPixelPairs(const QImage& a, const QImage& b, Visit visit) {
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width(); ++i) visit(p + 3 * i, q + 3 * i);
  }
}

// Pixels of two same-sized images that differ by more than 64 in a channel.
inline int ChangedPixels(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return -1;
  int changed = 0;
  VisitPixelPairs(a, b, [&](const uchar* p, const uchar* q) {
    if (std::abs(p[0] - q[0]) > 64 || std::abs(p[1] - q[1]) > 64 || std::abs(p[2] - q[2]) > 64)
      ++changed;
  });
  return changed;
}

// A document held in memory and loaded from it, as the page view holds the
// open document.
class OpenPdf {
 public:
  explicit OpenPdf(std::string bytes) : m_bytes(std::move(bytes)) {
    InitPdfium();
    m_doc = FPDF_LoadMemDocument64(m_bytes.data(), m_bytes.size(), nullptr);
  }
  ~OpenPdf() {
    if (m_form != nullptr) FPDFDOC_ExitFormFillEnvironment(m_form);
    if (m_doc != nullptr) FPDF_CloseDocument(m_doc);
  }
  OpenPdf(const OpenPdf&) = delete;
  OpenPdf& operator=(const OpenPdf&) = delete;

  FPDF_DOCUMENT doc() const { return m_doc; }
  int pageCount() const { return m_doc != nullptr ? FPDF_GetPageCount(m_doc) : 0; }
  // The form-fill environment the open document has, made on first use.
  FPDF_FORMHANDLE form() {
    if (m_form == nullptr && m_doc != nullptr) {
      m_formInfo.version = 1;
      m_form = FPDFDOC_InitFormFillEnvironment(m_doc, &m_formInfo);
    }
    return m_form;
  }

 private:
  std::string m_bytes;
  FPDF_DOCUMENT m_doc = nullptr;
  FPDF_FORMFILLINFO m_formInfo{};
  FPDF_FORMHANDLE m_form = nullptr;
};

// The names in dir, hidden ones (temporary files) included.
inline QStringList FilesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace doctoolstest
