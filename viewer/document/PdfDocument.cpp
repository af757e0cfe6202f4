#include "viewer/document/PdfDocument.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/SecureWipe.h"
#include "platform/SystemFontInfo.h"

namespace {

// The engine takes the file's length as an int; larger files are refused.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 31;

// While one lives, the allocator overwrites every block freed: the engine
// derives a key from the password in buffers of its own (dozens of copies
// of it) and frees them unwiped, as it frees its own copy on closing.
// Small blocks, though, go to the thread's cache of free blocks as they
// were; they are taken out and overwritten once before it ends.
class ScrubFreedMemory {
 public:
  ScrubFreedMemory() { mallopt(M_PERTURB, kScrub); }
  ~ScrubFreedMemory() {
    std::vector<void*> blocks;
    blocks.reserve(kSmallSizes * kPerSize);
    for (std::size_t size = 8; size <= kSmallSizes * 16; size += 16)
      for (int i = 0; i < kPerSize; ++i) {
        void* block = std::malloc(size);
        if (block != nullptr) std::memset(block, kScrub, malloc_usable_size(block));
        blocks.push_back(block);
      }
    for (void* block : blocks) std::free(block);
    mallopt(M_PERTURB, 0);
  }
  ScrubFreedMemory(const ScrubFreedMemory&) = delete;
  ScrubFreedMemory& operator=(const ScrubFreedMemory&) = delete;

 private:
  static constexpr int kScrub = 0xA5;
  // Block sizes up to 1 KiB, in their steps of 16 bytes, and more of each
  // than the cache and the fast lists hold as a rule.
  static constexpr std::size_t kSmallSizes = 64;
  static constexpr int kPerSize = 64;
};

// The document named as the program starts, mapped and its copier started
// ahead (CPdfDocument::OpenAhead) until the window opens it. The window's
// thread alone uses it.
struct OpenedAhead {
  QString path;
  std::shared_ptr<platform::MappedFile> file;
  platform::HelperSession copier;
};

std::optional<OpenedAhead>& DocumentAhead() {
  static std::optional<OpenedAhead> ahead;
  return ahead;
}

}  // namespace

void EnsurePdfEngine() {
  static const bool initialised = [] {
    FPDF_InitLibrary();
    // Fonts a document names but does not embed come from the system.
    platform::InstallSystemFontInfo();
    return true;
  }();
  (void)initialised;
}

CPdfDocument::CPdfDocument() { EnsurePdfEngine(); }

CPdfDocument::~CPdfDocument() { Close(); }

void CPdfDocument::OpenAhead(const QString& path) {
  auto file = std::make_shared<platform::MappedFile>();
  QString error;  // Open tells it
  if (!file->Open(path, kMaxFileSize, error)) {
    DocumentAhead().reset();
    return;
  }
  platform::HelperSession copier = CDecidedPages::StartAhead(file.get());
  DocumentAhead() = OpenedAhead{path, std::move(file), std::move(copier)};
}

bool CPdfDocument::Open(const QString& path, const PasswordPrompt& prompt) {
  Close();
  m_openError.clear();
  // The copier starts before the engine reads the document: where the
  // document has a form and needs no password, it makes the first page's
  // copy meanwhile. Ended here for any other.
  platform::HelperSession copierAhead;
  std::optional<OpenedAhead> ahead = std::exchange(DocumentAhead(), std::nullopt);
  if (ahead && ahead->path == path) {
    m_file = std::move(ahead->file);
    copierAhead = std::move(ahead->copier);
  } else {
    m_file = std::make_shared<platform::MappedFile>();
    if (!m_file->Open(path, kMaxFileSize, m_openError)) {
      m_file.reset();
      return false;
    }
    copierAhead = CDecidedPages::StartAhead(m_file.get());
  }
  ahead.reset();
  if (!Load(prompt)) {
    m_file.reset();
    return false;
  }
  m_path = path;
  m_nPageCount = std::max(0, FPDF_GetPageCount(m_doc));
  CreateFormFillEnvironment();
  // Without /AcroForm the engine's form has no field to build.
  m_formCost = HasForm(m_doc) ? FormCost::Unknown : FormCost::Bounded;
  // A large form's pages, those of a form the reader could not count and
  // those drawn while it counts are drawn from copies: the copier gets the
  // document and its password as the reader does, and opens it when the
  // first page is asked.
  if (HasForm(m_doc)) {
    m_decidedPages = std::make_unique<CDecidedPages>(m_file, m_nPageCount);
    if (m_password.isEmpty()) m_decidedPages->UseStartedAhead(std::move(copierAhead));
    m_decidedPages->SetArrived(m_pageCopyArrived);
  }
  // Only the form's field tree is read and its pages copied with the
  // password; without a form nothing needs it once the engine has the
  // document.
  if (!HasForm(m_doc)) WipePassword();
  return true;
}

FPDF_DOCUMENT CPdfDocument::LoadWithPassword(const char* password) const {
  // The size fits an int: the mapping refuses anything of 2 GiB or more.
  return FPDF_LoadMemDocument(m_file->data(), static_cast<int>(m_file->size()), password);
}

bool CPdfDocument::Load(const PasswordPrompt& prompt) {
  m_doc = LoadWithPassword(nullptr);
  if (m_doc != nullptr) return true;
  if (FPDF_GetLastError() != FPDF_ERR_PASSWORD || !prompt) return false;
  m_encrypted = true;
  const ScrubFreedMemory scrub;
  for (int attempt = 0; attempt < kPasswordTries && m_doc == nullptr; ++attempt) {
    QByteArray password;
    if (!prompt(attempt > 0, password)) {
      securewipe::Wipe(password);
      return false;
    }
    // An empty entry goes to the engine as an empty text, not as none.
    m_doc = LoadWithPassword(password.isNull() ? "" : password.constData());
    // Its own copy: wiping the prompt's buffer must leave it.
    if (m_doc != nullptr) m_password = QByteArray(password.constData(), password.size());
    securewipe::Wipe(password);
  }
  return m_doc != nullptr;
}

void CPdfDocument::WipePassword() {
  securewipe::Wipe(m_password);
  m_password.clear();
}

void CPdfDocument::CreateFormFillEnvironment() {
  m_formInfo = FPDF_FORMFILLINFO{};
  m_formInfo.version = 1;
  // A failure leaves m_formHandle null: the page is drawn without form fields.
  m_formHandle = FPDFDOC_InitFormFillEnvironment(m_doc, &m_formInfo);
}

bool CPdfDocument::MayDrawFormFields(FPDF_PAGE page) {
  if (m_formHandle == nullptr || page == nullptr) return false;
  if (FPDFPage_GetAnnotCount(page) > kMaxEngineFormWidgets) {
    DropFormFillEnvironment();
    return false;
  }
  // Until the field reader has counted the form, its page is drawn without
  // it: the engine would build the whole form to draw one widget.
  if (m_formCost == FormCost::Unknown) m_formFieldsHeldBack = true;
  return m_formCost == FormCost::Bounded;
}

void CPdfDocument::DecideFormCost(const std::vector<SignatureField>* fields,
                                  std::uint64_t fieldCount) {
  if (m_formCost != FormCost::Unknown) return;
  // The reader counts every field and kid of the form, whatever its type;
  // without its answer the size stays unknown, which is treated as too
  // large.
  const std::uint64_t limit = kMaxEngineFormFields;
  const bool bounded = fields != nullptr && fields->size() <= limit && fieldCount <= limit;
  m_formCost = bounded ? FormCost::Bounded : FormCost::Unbounded;
  if (!bounded && m_formHandle != nullptr) DropFormFillEnvironment();
}

void CPdfDocument::DrawPage(FPDF_BITMAP bitmap, FPDF_PAGE page, int index, const PageArea& area,
                            int flags) {
  const auto render = [&](int renderFlags) {
    FPDF_RenderPageBitmap(bitmap, page, area.startX, area.startY, area.sizeX, area.sizeY, 0,
                          renderFlags);
  };
  m_lastDrawShowedLooks = false;
  if (!MayDrawAnnotations(page)) return render(flags & ~FPDF_ANNOT);
  const DrawnFor purpose = (flags & FPDF_PRINTING) != 0 ? DrawnFor::Paper : DrawnFor::Screen;
  TakeFormCount();
  DropPendingPasswordLooks(m_doc, page, index, DrawableForm());
  if (MayDrawFormFields(page)) {
    const DecidedAnnotations decided(page, purpose);
    render(flags);
    FPDF_FFLDraw(m_formHandle, bitmap, page, area.startX, area.startY, area.sizeX, area.sizeY, 0,
                 flags);
    m_lastDrawShowedLooks = true;
    return;
  }
  m_lastDrawShowedLooks = true;
  if (!HasWidget(page)) return render(flags);
  if (const CFlatPage* flat = FlatPage(index, purpose)) return flat->Draw(bitmap, area, flags);
  m_lastDrawShowedLooks = false;
  // Until the form is counted, and until its copy comes, the page is drawn
  // at once without its annotations (the engine reads every one for every
  // drawing, making the looks of a form that relies on NeedAppearances: a
  // page of a long form would take as long as its copy); where the copy
  // cannot be had, as the engine draws it without its form, each
  // annotation shown as decided.
  if (m_formCost == FormCost::Unknown ||
      (m_decidedPages != nullptr && m_decidedPages->Pending(index, purpose)))
    return render(flags & ~FPDF_ANNOT);
  const DecidedAnnotations decided(page, purpose);
  render(flags);
}

bool CPdfDocument::AwaitPageCopy(int index, DrawnFor purpose) {
  return FlatPage(index, purpose, true) != nullptr;
}

void CPdfDocument::AskPageCopyAhead(int index) {
  if (m_decidedPages == nullptr || m_formCost != FormCost::Unknown) return;
  FPDF_PAGE page = FPDF_LoadPage(m_doc, index);
  if (page == nullptr) return;
  if (MayDrawAnnotations(page) && HasWidget(page)) {
    StartPageCopier();
    m_decidedPages->AskAhead(index, DrawnFor::Screen);
  }
  FPDF_ClosePage(page);
}

const CFlatPage* CPdfDocument::FlatPage(int index, DrawnFor purpose, bool wait) {
  if (m_flatPage != nullptr && m_flatIndex == index && m_flatPurpose == purpose)
    return m_flatPage.get();
  if (m_decidedPages == nullptr) return nullptr;
  // While the reader counts the form the copy is asked too: the page shows
  // its values without waiting for the whole form's count, and a form
  // found small is drawn by the engine's form from then on.
  const bool waits = wait || purpose == DrawnFor::Paper;
  StartPageCopier();
  std::unique_ptr<CFlatPage> flat;
  if (waits) {
    // Paper waits for its copy: what is printed is what the page shows.
    flat = CFlatPage::Make(index, purpose, m_decidedPages.get());
  } else {
    QByteArray pdf;
    if (m_decidedPages->Take(index, purpose, pdf) == CDecidedPages::State::Ready)
      flat = CFlatPage::FromCopy(std::move(pdf));
  }
  if (flat == nullptr) return nullptr;
  m_flatPage = std::move(flat);
  m_flatIndex = index;
  m_flatPurpose = purpose;
  return m_flatPage.get();
}

CDecidedPages* CPdfDocument::DecidedPages() const { return m_decidedPages.get(); }

void CPdfDocument::SetPageCopyArrived(std::function<void()> arrived) {
  m_pageCopyArrived = std::move(arrived);
  if (m_decidedPages != nullptr) m_decidedPages->SetArrived(m_pageCopyArrived);
}

PageCopyFault CPdfDocument::TakePageCopyFault() {
  return m_decidedPages != nullptr ? m_decidedPages->TakeFault() : PageCopyFault::None;
}

bool CPdfDocument::TakeHeldBackFormFields() {
  const bool redraw = m_formFieldsHeldBack && m_formCost != FormCost::Unknown;
  if (m_formCost != FormCost::Unknown) m_formFieldsHeldBack = false;
  return redraw;
}

bool CPdfDocument::MayDrawAnnotations(FPDF_PAGE page) {
  return page != nullptr && FPDFPage_GetAnnotCount(page) <= kMaxDrawnAnnotations;
}

void CPdfDocument::DropFormFillEnvironment() {
  // A search under way asks the environment for the widgets' field types.
  if (m_widgetScan != nullptr)
    m_widgetScan = std::make_unique<SignatureWidgetScan>(m_doc, nullptr, m_sigList.ClaimedPlaces());
  FPDFDOC_ExitFormFillEnvironment(m_formHandle);
  m_formHandle = nullptr;
}

bool CPdfDocument::CollectSignatures(const char16_t* language) {
  m_widgetScan.reset();
  if (m_file == nullptr) return false;
  // The records' bytes keep the file alive for a worker that outlives them.
  const SignedFile file{std::shared_ptr<const std::uint8_t>(m_file, m_file->data()),
                        m_file->size()};
  m_fieldsPending = m_sigList.CollectRecords(m_doc, file, language);
  return m_fieldsPending;
}

void CPdfDocument::StartPageCopier() {
  if (m_decidedPages != nullptr) m_decidedPages->Start(m_password);
}

void CPdfDocument::StartReadingSignatureFields() {
  StartPageCopier();
  if (m_fieldsPending && m_file != nullptr) {
    m_fieldRead = std::make_unique<FieldTreeRead>(m_file, m_password, HasEncryptedStrings(m_doc));
  }
  m_fieldsPending = false;
  WipePassword();
}

CPdfDocument::FieldsState CPdfDocument::PollSignatureFields() {
  if (m_fieldRead != nullptr) {
    if (!m_fieldRead->Done()) return FieldsState::Reading;
    TakeFormCount();
    const auto& read = m_fieldRead->Fields();
    // Without the reader's answer (none run, or ended past its time) the
    // engine's own list and the signature values in the bytes serve, and
    // the list says why.
    const std::vector<SignatureField>* fields = read ? &*read : nullptr;
    // This engine walks the form only where it was counted small.
    m_sigList.AddFields(m_doc, fields, m_fieldRead->Fault(), &m_fieldRead->ScannedValues(),
                        m_fieldRead->EngineSignatures(), m_formCost == FormCost::Bounded);
    m_fieldRead.reset();
    if (!m_sigList.empty())
      m_widgetScan =
          std::make_unique<SignatureWidgetScan>(m_doc, m_formHandle, m_sigList.ClaimedPlaces());
  }
  return m_sigList.empty() ? FieldsState::NoSignatures : FieldsState::Ready;
}

void CPdfDocument::TakeFormCount() {
  if (m_formCost != FormCost::Unknown || m_fieldRead == nullptr || !m_fieldRead->Done()) return;
  const auto& read = m_fieldRead->Fields();
  DecideFormCost(read ? &*read : nullptr, m_fieldRead->FieldCount());
  if (read) MaskShownPasswords(*read);
}

void CPdfDocument::MaskShownPasswords(const std::vector<SignatureField>& fields) {
  std::vector<AnnotPlace> places;
  for (const SignatureField& field : fields)
    if (field.showsPassword)
      for (const WidgetPlace& widget : field.widgets) places.push_back({widget.page, widget.annot});
  if (places.empty()) return;
  // Each page's looks go as the page is loaded to be drawn.
  SetPendingPasswordLooks(m_doc, places);
  // A page drawn meanwhile with the producer's looks is drawn again.
  m_flatPage.reset();
  m_flatIndex = -1;
  m_formFieldsHeldBack = true;
}

bool CPdfDocument::ReadSignatureFields() {
  StartReadingSignatureFields();
  if (m_fieldRead != nullptr) m_fieldRead->Wait();
  return PollSignatureFields() == FieldsState::Ready;
}

bool CPdfDocument::FindSignatureWidgets(std::chrono::steady_clock::duration budget) {
  if (m_widgetScan == nullptr) return true;
  if (!m_widgetScan->Continue(budget)) return false;
  m_sigList.AttachWidgets(m_widgetScan->Widgets());
  m_widgetScan.reset();
  return true;
}

void CPdfDocument::Close() {
  // The records go first. A worker still verifying keeps its own share of
  // them and of the file, and ends by itself.
  m_sigList.Clear();
  m_fieldRead.reset();  // a read under way ends its reader
  m_widgetScan.reset();
  m_fieldsPending = false;
  m_formCost = FormCost::Unknown;
  m_formFieldsHeldBack = false;
  m_flatPage.reset();
  m_flatIndex = -1;
  // The copier ends with its copies.
  m_decidedPages.reset();
  WipePassword();
  if (m_formHandle != nullptr) {
    FPDFDOC_ExitFormFillEnvironment(m_formHandle);
    m_formHandle = nullptr;
  }
  if (m_doc != nullptr) {
    ForgetPendingPasswordLooks(m_doc);
    std::optional<ScrubFreedMemory> scrub;
    if (m_encrypted) scrub.emplace();  // the engine's copy of the password goes
    FPDF_CloseDocument(m_doc);
    m_doc = nullptr;
  }
  m_encrypted = false;
  m_formInfo = FPDF_FORMFILLINFO{};
  m_file.reset();
  m_path.clear();
  const bool held = m_nPageCount > 0;
  m_nPageCount = 0;
  // What the engine and the records of a large document held is free now,
  // but the allocator keeps it for the process unless told to give it back.
  if (held) malloc_trim(0);
}
