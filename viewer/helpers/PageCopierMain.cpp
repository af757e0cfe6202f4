// ovidex-pagecopier: the page copier process. The program starts it beside
// itself as it opens a document (and keeps it for one with a form), as it
// starts the form-field reader (the document as a descriptor it maps, the
// password on its standard input), and asks it for one page at a time
// (PageCopyWire.h). A page of a file that reads plainly is copied from an
// excerpt of the file (PageExcerpt.h); the first page's copy is made so
// before it is asked, while the program's engine still reads the document.
// Otherwise it opens the document once, on the first page asked, through
// qpdf (a damaged file read as the form-field reader reads it:
// QpdfInPlace.h), else through the PDF engine, and answers each page with
// a PDF of that page alone whose annotations are drawn into its content as
// they are to be shown: each state set, the looks of a form that relies on
// NeedAppearances made (as its form says, read as qpdf reads it, or by the
// engine's form where qpdf cannot read the file) and a password never
// drawn in clear. A document that overflows a recursive copy, or takes too
// long, ends this process, never the program.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/PageCopyWire.h"
#include "viewer/document/PageExcerpt.h"
#include "viewer/document/QpdfWriter.h"
#include "viewer/document/WidgetShowing.h"
#include "viewer/helpers/HelperRequest.h"

namespace {

void AppendTo(void* context, const unsigned char* data, size_t size) {
  if (data != nullptr)
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
}

// Why qpdf refused is not told: the engine's copy serves then.
void Ignore(void*, const char*) {}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  std::string* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  static_cast<BufferWrite*>(record)->buffer->append(static_cast<const char*>(data), size);
  return 1;
}

// Whether annot is a widget of a password text field, as form tells.
bool IsPasswordWidget(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  return FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_WIDGET &&
         FPDFAnnot_GetFormFieldType(form, annot) == FPDF_FORMFIELD_TEXTFIELD &&
         (FPDFAnnot_GetFormFieldFlags(form, annot) & FPDF_FORMFLAG_TEXT_PASSWORD) != 0;
}

// Gives page index of doc the widget looks that qpdf's copy gives: a
// password's look made anew by the engine's form, which masks every password
// it draws, and, for a form that relies on NeedAppearances, every look made
// as the form says (the engine's form makes them where the flag is set).
// In the engine's memory only, before the page is copied.
void MakeLooksOf(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, int index) {
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  if (page == nullptr) return;
  const int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (annot == nullptr) continue;
    if (IsPasswordWidget(form, annot))
      FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
    FPDFPage_CloseAnnot(annot);
  }
  // The form's view of the page makes the looks it lacks, and all of them
  // where the form relies on NeedAppearances.
  FORM_OnAfterLoadPage(page, form);
  FORM_OnBeforeClosePage(page, form);
  FPDF_ClosePage(page);
}

// The engine's copy of the page alone, with each annotation as decided as
// far as the engine lets it be said: the flags, and the Off state for an
// annotation that names none (read by the flattening as a name; a look that
// is one stream ignores it).
FPDF_DOCUMENT EngineCopy(FPDF_DOCUMENT doc, int index, DrawnFor purpose) {
  FPDF_DOCUMENT scratch = FPDF_CreateNewDocument();
  if (scratch == nullptr) return nullptr;
  if (!FPDF_ImportPagesByIndex(scratch, doc, &index, 1, 0)) {
    FPDF_CloseDocument(scratch);
    return nullptr;
  }
  if (FPDF_PAGE page = FPDF_LoadPage(scratch, 0)) {
    const int count = FPDFPage_GetAnnotCount(page);
    const std::string state = widgetshowing::StateShown({});
    const std::u16string off(state.begin(), state.end());
    for (int i = 0; i < count; ++i) {
      FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
      if (annot == nullptr) continue;
      FPDFAnnot_SetFlags(annot, widgetshowing::FlagsToDraw(FPDFAnnot_GetFlags(annot), purpose));
      if (!FPDFAnnot_HasKey(annot, "AS"))
        FPDFAnnot_SetStringValue(annot, "AS", reinterpret_cast<FPDF_WIDESTRING>(off.c_str()));
      FPDFPage_CloseAnnot(annot);
    }
    FPDF_ClosePage(page);
  }
  return scratch;
}

// The one page of scratch with its annotations drawn into its content,
// saved; empty when it cannot be. scratch is closed.
std::string Flattened(FPDF_DOCUMENT scratch) {
  std::string bytes;
  if (FPDF_PAGE page = FPDF_LoadPage(scratch, 0)) {
    // Drawn once with its annotations, the engine gives those of the kinds
    // it draws without a look of their own one (as on screen), which the
    // flattening then keeps.
    if (FPDF_BITMAP pixel = FPDFBitmap_Create(1, 1, 1)) {
      FPDF_RenderPageBitmap(pixel, page, 0, 0, 1, 1, 0, FPDF_ANNOT);
      FPDFBitmap_Destroy(pixel);
    }
    // The flags already say what is shown for the purpose.
    const bool flat = FPDFPage_Flatten(page, FLAT_NORMALDISPLAY) != FLATTEN_FAIL;
    FPDF_ClosePage(page);
    BufferWrite write;
    write.version = 1;
    write.WriteBlock = AppendToBuffer;
    write.buffer = &bytes;
    if (!flat || !FPDF_SaveAsCopy(scratch, &write, FPDF_NO_INCREMENTAL)) bytes.clear();
  }
  FPDF_CloseDocument(scratch);
  return bytes;
}

// What a getter of the engine's signature fills: as many bytes as it says it
// has, as the program's engine gives them (a text with its NUL).
template <typename Buffer>
std::string Filled(FPDF_SIGNATURE sig,
                   unsigned long (*get)(FPDF_SIGNATURE, Buffer*, unsigned long)) {
  std::string bytes(get(sig, nullptr, 0), '\0');
  if (!bytes.empty()) get(sig, reinterpret_cast<Buffer*>(&bytes[0]), bytes.size());
  return bytes;
}

// The engine's signatures of doc as the program's engine reads them
// (PageCopyWire.h): every index of its count, so that the program asks its
// own engine nothing that grows with the form. Each lookup walks /Fields.
std::string EngineSignatures(FPDF_DOCUMENT doc) {
  const int count = std::max(FPDF_GetSignatureCount(doc), 0);
  std::string list;
  fieldwire::WireWriter out(list);
  out.U32(static_cast<std::uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, i);
    out.U8(sig != nullptr ? 1 : 0);
    if (sig == nullptr) continue;
    const std::string contents = Filled(sig, &FPDFSignatureObj_GetContents);
    out.Bytes(contents.data(), contents.size());
    std::vector<int> range(FPDFSignatureObj_GetByteRange(sig, nullptr, 0));
    if (!range.empty()) FPDFSignatureObj_GetByteRange(sig, range.data(), range.size());
    out.U32(static_cast<std::uint32_t>(range.size()));
    for (int number : range) out.I64(number);
    for (const std::string& text :
         {Filled(sig, &FPDFSignatureObj_GetSubFilter), Filled(sig, &FPDFSignatureObj_GetReason),
          Filled(sig, &FPDFSignatureObj_GetTime)})
      out.Bytes(text.data(), text.size());
  }
  std::string answer;
  fieldwire::WireWriter framed(answer);
  framed.U8(pagewire::kSignaturesTag);
  framed.Bytes(list.data(), list.size());
  return answer;
}

// The document, opened on the first page asked.
class Copier {
 public:
  Copier(const unsigned char* data, std::size_t size, std::string password)
      : m_data(data), m_size(size), m_password(std::move(password)) {}
  ~Copier() {
    if (m_qpdf != nullptr) ovidex_qpdf_close_document(m_qpdf);
    if (m_form != nullptr) FPDFDOC_ExitFormFillEnvironment(m_form);
    if (m_engine != nullptr) FPDF_CloseDocument(m_engine);
  }
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;

  // The engine's signatures (PageCopyWire.h): asked first, while the
  // password is still here; the engine's reading of the document goes once
  // answered.
  std::string Signatures() {
    FPDF_DOCUMENT doc = m_engine;
    if (doc == nullptr && !m_opened) {
      FPDF_InitLibrary();
      doc = FPDF_LoadMemDocument64(m_data, m_size, m_password.c_str());
    }
    if (doc == nullptr) return Refused(pagewire::kDocumentUnreadable);
    std::string answer = EngineSignatures(doc);
    if (doc != m_engine) FPDF_CloseDocument(doc);
    return answer;
  }

  // Makes the first page's copy for the screen before it is asked, where
  // the file reads plainly with a form: the program starts the copier as it
  // opens the document, so this runs while its engine reads the document.
  void PrepareFirstPage() {
    const std::optional<int> pageCount = m_excerpts.FormPageCount();
    if (!pageCount || *pageCount <= 0) return;
    std::string copied;
    FPDF_DOCUMENT scratch = ExcerptCopy(0, DrawnFor::Screen, *pageCount, copied);
    if (scratch != nullptr) m_prepared = Prepared{*pageCount, Answered(scratch)};
  }

  // The answer for page index (PageCopyWire.h).
  std::string Answer(int index, DrawnFor purpose, int pageCount) {
    // A page made ahead serves only the question it answers: the same page,
    // purpose and count the copy was made with.
    std::optional<Prepared> prepared = std::move(m_prepared);
    m_prepared.reset();
    if (prepared && index == 0 && purpose == DrawnFor::Screen && pageCount == prepared->pageCount)
      return std::move(prepared->answer);
    std::string copied;
    FPDF_DOCUMENT scratch = ExcerptCopy(index, purpose, pageCount, copied);
    if (scratch != nullptr) return Answered(scratch);
    copied.clear();
    if (!Open(pageCount)) return Refused(pagewire::kDocumentUnreadable);
    if (m_qpdf != nullptr) {
      if (ovidex_qpdf_decided_page(m_qpdf, index, purpose == DrawnFor::Paper ? 1 : 0, AppendTo,
                                   Ignore, &copied) != 0)
        scratch = FPDF_LoadMemDocument64(copied.data(), copied.size(), nullptr);
    } else if (index >= 0 && index < FPDF_GetPageCount(m_engine) && m_form != nullptr) {
      // Without the engine's form no page is copied: no password's look
      // could be made anew.
      MakeLooksOf(m_engine, m_form, index);
      scratch = EngineCopy(m_engine, index, purpose);
    }
    return Answered(scratch);
  }

 private:
  // The page's copy made by qpdf from an excerpt of the file
  // (PageExcerpt.h), loaded by the engine from copied; null where the file
  // or the page is not excerpted, or qpdf does not read the excerpt.
  FPDF_DOCUMENT ExcerptCopy(int index, DrawnFor purpose, int pageCount, std::string& copied) {
    const std::optional<std::string> tail = m_excerpts.Tail(index, pageCount);
    if (!tail) return nullptr;
    OvidexQpdfDocument* excerpt =
        ovidex_qpdf_open_page_excerpt(m_data, m_size, tail->data(), tail->size(), Ignore, nullptr);
    if (excerpt == nullptr) return nullptr;
    const bool made = ovidex_qpdf_decided_page(excerpt, 0, purpose == DrawnFor::Paper ? 1 : 0,
                                               AppendTo, Ignore, &copied) != 0;
    ovidex_qpdf_close_document(excerpt);
    if (!made) return nullptr;
    FPDF_InitLibrary();
    return FPDF_LoadMemDocument64(copied.data(), copied.size(), nullptr);
  }

  // The answer that carries scratch's page flattened; scratch is closed.
  static std::string Answered(FPDF_DOCUMENT scratch) {
    const std::string flat = scratch != nullptr ? Flattened(scratch) : std::string();
    if (flat.empty()) return Refused(pagewire::kPageNotCopied);
    std::string answer;
    fieldwire::WireWriter out(answer);
    out.U8(pagewire::kPageTag);
    out.Bytes(flat.data(), flat.size());
    return answer;
  }

  static std::string Refused(pagewire::PageCopyRefusal why) {
    return std::string{pagewire::kRefusedTag, static_cast<char>(why)};
  }

  bool Open(int pageCount) {
    if (m_opened) return m_qpdf != nullptr || m_engine != nullptr;
    m_opened = true;
    FPDF_InitLibrary();
    OvidexQpdfSource source{};
    source.description = "open document";
    source.data = m_data;
    source.size = m_size;
    source.password = m_password.c_str();
    source.pageCount = pageCount;
    m_qpdf = ovidex_qpdf_open_document(&source, Ignore, nullptr);
    // A file qpdf cannot read, or whose pages it cannot number as the
    // program's engine does: the engine's own reading of it, repaired as
    // the engine repairs it.
    if (m_qpdf == nullptr) m_engine = FPDF_LoadMemDocument64(m_data, m_size, m_password.c_str());
    if (m_engine != nullptr) {
      m_formInfo.version = 1;
      m_form = FPDFDOC_InitFormFillEnvironment(m_engine, &m_formInfo);
    }
    explicit_bzero(&m_password[0], m_password.size());
    return m_qpdf != nullptr || m_engine != nullptr;
  }

  struct Prepared {
    int pageCount;
    std::string answer;
  };

  const unsigned char* m_data;
  std::size_t m_size;
  // A page of a file that reads plainly is copied from an excerpt: qpdf
  // then reads what that page's copy reads, not the whole file first.
  CPageExcerpts m_excerpts{m_data, m_size};
  std::string m_password;
  bool m_opened = false;
  std::optional<Prepared> m_prepared;
  OvidexQpdfDocument* m_qpdf = nullptr;
  FPDF_DOCUMENT m_engine = nullptr;
  // The engine's form, which makes the looks of its copies.
  FPDF_FORMFILLINFO m_formInfo{};
  FPDF_FORMHANDLE m_form = nullptr;
};

// The next request (its tag into kind); false at the end of the input or a
// malformed request.
bool ReadRequest(char& kind, int& index, DrawnFor& purpose, int& pageCount) {
  std::string tag;
  std::uint32_t page = 0, count = 0;
  std::string paper;
  if (!helperrequest::ReadExactly(STDIN_FILENO, 1, tag)) return false;
  kind = tag[0];
  if (kind == pagewire::kSignaturesTag) return true;
  if (kind != pagewire::kPageTag || !helperrequest::ReadU32(STDIN_FILENO, page) ||
      !helperrequest::ReadExactly(STDIN_FILENO, 1, paper) ||
      !helperrequest::ReadU32(STDIN_FILENO, count))
    return false;
  index = static_cast<int>(page);
  purpose = paper[0] != 0 ? DrawnFor::Paper : DrawnFor::Screen;
  pageCount = static_cast<int>(count);
  return true;
}

}  // namespace

int main() {
  std::string password;
  std::uint64_t length = 0;
  const unsigned char* document = helperrequest::Begin(password, length);
  if (document == nullptr) return fieldwire::kBadRequest;
  Copier copier(document, static_cast<std::size_t>(length), std::move(password));
  // Nothing asked yet: the program is still reading the document.
  if (!helperrequest::InputWaiting(STDIN_FILENO)) {
    try {
      copier.PrepareFirstPage();
    } catch (const std::exception&) {
    }
  }
  int index = 0, pageCount = 0;
  DrawnFor purpose = DrawnFor::Screen;
  char kind = 0;
  while (ReadRequest(kind, index, purpose, pageCount)) {
    std::string answer;
    try {
      answer = kind == pagewire::kSignaturesTag ? copier.Signatures()
                                                : copier.Answer(index, purpose, pageCount);
    } catch (const std::exception&) {
      answer = std::string{pagewire::kRefusedTag, static_cast<char>(pagewire::kPageNotCopied)};
    }
    if (!helperrequest::WriteAll(STDOUT_FILENO, answer.data(), answer.size())) break;
  }
  // The system takes back qpdf's objects for a long document far faster
  // than qpdf would free them one by one.
  std::_Exit(fieldwire::kRead);
}
