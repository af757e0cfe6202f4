#include "viewer/document/DecidedPages.h"

#include <cstring>
#include <string_view>

#include "platform/MappedFile.h"

namespace {

void AppendTo(void* context, const unsigned char* data, size_t size) {
  if (data != nullptr)
    static_cast<QByteArray*>(context)->append(reinterpret_cast<const char*>(data),
                                              static_cast<qsizetype>(size));
}

// Why qpdf refused is not shown: the page is drawn without it.
void Ignore(void*, const char*) {}

// Whether the bytes name NeedAppearances anywhere (a key is never
// encrypted): qpdf's copy is what makes the looks such a form is drawn
// with; without the flag the engine's copy of the page shows the same
// (see EngineCopy), and qpdf would cost the time of reading every entry of
// the cross-reference (about 1.3 s for 100,000 objects). A key hidden in a
// compressed object stream is not seen: that form shows its producers'
// looks.
bool NamesNeedAppearances(const platform::MappedFile* file) {
  if (file == nullptr) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(file->data()), file->size());
  return bytes.find("/NeedAppearances") != std::string_view::npos;
}

}  // namespace

CDecidedPages::CDecidedPages(FPDF_DOCUMENT doc, std::shared_ptr<const platform::MappedFile> file,
                             int pageCount)
    : m_doc(doc), m_file(std::move(file)), m_pageCount(pageCount) {}

CDecidedPages::~CDecidedPages() {
  if (m_opened != nullptr) m_entries.closeDocument(m_opened);
}

bool CDecidedPages::Open() {
  if (m_opened != nullptr) return true;
  if (m_failed) return false;
  m_failed = true;
  if (!NamesNeedAppearances(m_file.get())) return false;
  QString error;
  const QpdfEntries* entries = LoadQpdfEntries(error);
  if (entries == nullptr) return false;
  m_entries = *entries;
  OvidexQpdfSource source;
  if (!OpenDocumentSource(m_doc, OpenedBytesOf(m_file.get(), QString()), m_storage, source, error))
    return false;
  source.pageCount = m_pageCount;
  m_opened = m_entries.openDocument(&source, Ignore, nullptr);
  m_failed = m_opened == nullptr;
  return !m_failed;
}

bool CDecidedPages::Page(int index, DrawnFor purpose, QByteArray& pdf) {
  pdf.clear();
  if (!Open()) return false;
  const int forPaper = purpose == DrawnFor::Paper ? 1 : 0;
  if (m_entries.decidedPage(m_opened, index, forPaper, AppendTo, Ignore, &pdf) != 0) return true;
  pdf.clear();
  return false;
}
