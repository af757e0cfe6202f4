#include "viewer/doctools/TextTool.h"

#include <QByteArray>
#include <QtEndian>

#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/OutputFile.h"
#include "viewer/document/PdfHandles.h"

QString GetPageText(FPDF_DOCUMENT doc, int pageIndex) {
  const pdfhandle::Page page(FPDF_LoadPage(doc, pageIndex));
  if (!page) return {};
  const pdfhandle::TextPage text(FPDFText_LoadPage(page.get()));
  if (!text) return {};
  const int n = FPDFText_CountChars(text.get());
  if (n <= 0) return {};
  // Characters outside the BMP come back as surrogate pairs.
  std::vector<unsigned short> buffer(2 * static_cast<std::size_t>(n) + 2, 0);
  FPDFText_GetText(text.get(), 0, n, buffer.data());
  buffer.back() = 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
}

QString JoinPageTexts(const std::vector<QString>& texts) {
  QString joined;
  for (const QString& text : texts) {
    if (!joined.isEmpty()) joined += QStringLiteral("\r\n");
    joined += text;
  }
  return joined;
}

QString ExtractText(FPDF_DOCUMENT doc, const std::vector<int>& indices) {
  std::vector<QString> texts;
  texts.reserve(indices.size());
  for (int index : indices) texts.push_back(GetPageText(doc, index));
  return JoinPageTexts(texts);
}

QByteArray Utf16TextFileBytes(const QString& text) {
  QByteArray bytes(2 + 2 * text.size(), Qt::Uninitialized);
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
  return bytes;
}

bool WriteUtf16TextFile(const QString& path, const QString& text, QString& error) {
  OutputFile file;
  if (!file.Open(path) || !file.Write(Utf16TextFileBytes(text)) || !file.Commit()) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  return true;
}
