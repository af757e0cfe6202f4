#include "viewer/document/DecidedPages.h"

#include "platform/MappedFile.h"
#include "viewer/document/QpdfAccess.h"

namespace {

void AppendTo(void* context, const unsigned char* data, size_t size) {
  if (data != nullptr)
    static_cast<QByteArray*>(context)->append(reinterpret_cast<const char*>(data),
                                              static_cast<qsizetype>(size));
}

// Why qpdf refused is not shown: the page is drawn without it.
void Ignore(void*, const char*) {}

}  // namespace

CDecidedPages::CDecidedPages(FPDF_DOCUMENT doc, std::shared_ptr<const platform::MappedFile> file,
                             int pageCount)
    : m_doc(doc), m_file(std::move(file)), m_pageCount(pageCount) {}

CDecidedPages::~CDecidedPages() {
  if (m_opened != nullptr) m_entries->closeDocument(m_opened);
}

bool CDecidedPages::Open() {
  if (m_opened != nullptr) return true;
  if (m_failed) return false;
  m_failed = true;
  QString error;
  m_entries = LoadQpdfEntries(error);
  if (m_entries == nullptr) return false;
  OvidexQpdfSource source;
  if (!OpenDocumentSource(m_doc, OpenedBytesOf(m_file.get(), QString()), m_storage, source, error))
    return false;
  source.pageCount = m_pageCount;
  m_opened = m_entries->openDocument(&source, Ignore, nullptr);
  m_failed = m_opened == nullptr;
  return !m_failed;
}

bool CDecidedPages::Page(int index, DrawnFor purpose, QByteArray& pdf) {
  pdf.clear();
  if (!Open()) return false;
  const int forPaper = purpose == DrawnFor::Paper ? 1 : 0;
  if (m_entries->decidedPage(m_opened, index, forPaper, AppendTo, Ignore, &pdf) != 0) return true;
  pdf.clear();
  return false;
}
