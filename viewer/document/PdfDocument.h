// One open PDF document, without any widget: the file's bytes as they were
// when it was opened (mapped once, see MappedFile; every signature range
// points into them, and what is shown and what is verified both come from
// them), the engine's document and
// form-fill handles, the page count, the password prompt's retries and the
// signature list. The page view draws it and the side panel reads it; tests,
// printing and the document tools open documents through it as well.
//
// All engine calls happen on the UI thread. Only the signature list's worker
// runs elsewhere, and it reads nothing but the records and the file bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "pdfium_api.h"
#include "platform/MappedFile.h"
#include "viewer/document/DecidedPages.h"
#include "viewer/document/SignatureList.h"
#include "viewer/document/WidgetDrawing.h"

// Initialises the PDF engine once per process (it is never shut down).
void EnsurePdfEngine();

class CPdfDocument {
 public:
  // Asks the user for the password: false when cancelled, else the password
  // as UTF-8 in password (wiped after use). retry: an earlier one was wrong.
  using PasswordPrompt = std::function<bool(bool retry, QByteArray& password)>;
  static constexpr int kPasswordTries = 3;

  CPdfDocument();
  ~CPdfDocument();
  CPdfDocument(const CPdfDocument&) = delete;
  CPdfDocument& operator=(const CPdfDocument&) = delete;

  // Opens the PDF file at path in place of the open document (closed first,
  // even when the new file fails): maps it, loads it (asking prompt for a
  // password up to three times when the engine needs one; no prompt means
  // no password), counts its pages and creates the form-fill environment.
  // True when the document is open.
  bool Open(const QString& path, const PasswordPrompt& prompt = {});
  // Maps the file at path and starts its page copier ahead of the Open
  // that follows for the same path (the program's named document, while
  // its window is built); any other Open drops it.
  static void OpenAhead(const QString& path);
  // Releases the document: the signature records once their worker has
  // ended, the form-fill environment, the engine's document, then the file.
  // Harmless when none is open.
  void Close();
  bool IsOpen() const { return m_doc != nullptr; }

  // Prepares m_sigList for the document's signatures, reading nothing yet:
  // all that comes before the first page. True when the document has a
  // form, so perhaps signatures.
  bool CollectSignatures(const char16_t* language);
  // Starts reading the form's field tree on a thread of its own (a form of
  // many thousand fields takes seconds) and the page copier, both with the
  // password, which is then wiped here.
  void StartReadingSignatureFields();
  enum class FieldsState { Reading, Ready, NoSignatures };
  // Once the field tree was read: makes the records of m_sigList from it and
  // the engine's signatures (pending, in one pass over the form), prepares
  // the search for the widgets and tells whether there are any.
  FieldsState PollSignatureFields();
  // Both at once, waiting for the read. False when the document has no
  // signature.
  bool ReadSignatureFields();
  // Looks for the signatures' widgets page by page for at most budget, and
  // gives the records their widgets once every page was seen. True when that
  // is done (at once for a document without signatures).
  bool FindSignatureWidgets(std::chrono::steady_clock::duration budget);
  bool SignatureWidgetsFound() const {
    return m_widgetScan == nullptr && m_fieldRead == nullptr && !m_fieldsPending;
  }

  // Draws page (loaded; its index in the document) into bitmap with the
  // engine's render flags, as the page view shows it: its content, its
  // annotations and every widget's look. With FPDF_PRINTING in flags, as it
  // is printed instead: only the annotations with the Print flag.
  //
  // Widgets are drawn by the engine's form where that was found cheap
  // (MayDrawFormFields), each annotation shown as the screen or paper wants
  // it (DecidedAnnotations). Elsewhere (a large form, one the reader could
  // not count, and while it counts) the page is drawn from a copy of it
  // alone with each annotation as decided and the looks a form relying on
  // NeedAppearances is shown with (CFlatPage, made by the page copier
  // process: what that costs follows the page, not the form). The screen
  // never waits for the copy: until it comes (SetPageCopyArrived tells), or
  // where it cannot be had, the page is drawn as the engine draws it. Paper
  // waits for it. Once the form is counted and found small, a page drawn
  // meanwhile is drawn again by the engine's form (TakeHeldBackFormFields).
  void DrawPage(FPDF_BITMAP bitmap, FPDF_PAGE page, int index, const PageArea& area, int flags);

  // Whether the last page DrawPage drew showed its widgets' looks: drawn by
  // the engine's form or from its copy, or without any widget to show.
  bool LastDrawShowedLooks() const { return m_lastDrawShowedLooks; }

  // The copies of single pages for drawing without the engine's form; null
  // when no document with a form is open.
  CDecidedPages* DecidedPages() const;
  // Told, on another thread, whenever a page copy asked by DrawPage came or
  // failed: time to draw the page again. Kept for every document.
  void SetPageCopyArrived(std::function<void()> arrived);
  // Waits for the copy of page index for purpose (where DrawPage draws the
  // page from one), so that DrawPage draws it from then on; false when it
  // cannot be had. For a caller that must not show the interim drawing.
  bool AwaitPageCopy(int index, DrawnFor purpose);
  // Asks, as the document opens, for the copy of page index that DrawPage
  // will draw it from while the form is counted, so that the copy can come
  // with the page's first paint rather than after it. Nothing for a page
  // the engine draws without one.
  void AskPageCopyAhead(int index);
  // Why the page is drawn without its copy, once (PageCopyFault::None
  // before any copy failed, and after it was told).
  PageCopyFault TakePageCopyFault();

  // Whether the form fields of page (loaded, about to be drawn) may be
  // drawn by the form-fill environment. The engine's form, built on first
  // use, looks every field up among its siblings by name, which takes time
  // growing with the square of their number, and is built whole however
  // deep its fields hang (about 15 us a field besides; 2,500 fields all
  // under one parent take about 40 ms). So it is built only once the field
  // reader has counted every field and kid of the form, of any type
  // (PollSignatureFields), and found no more than kMaxEngineFormFields;
  // until then it is not used. A larger form, one the reader could not
  // count, or a page with more than kMaxEngineFormWidgets annotations lets
  // go of the environment for good (m_formHandle becomes null).
  bool MayDrawFormFields(FPDF_PAGE page);
  // The form-fill environment where others may draw with it: only once the
  // form was counted and found small enough, else null.
  FPDF_FORMHANDLE DrawableForm() const {
    return m_formCost == FormCost::Bounded ? m_formHandle : nullptr;
  }
  // True once after the form was counted when a page had been drawn without
  // its widgets meanwhile: time to draw it again.
  bool TakeHeldBackFormFields();
  // Whether the annotations of page (loaded) are drawn: the engine reads
  // every one of them for every drawing, so a page of more than
  // kMaxDrawnAnnotations (a form far larger than people fill in, as a rule)
  // is drawn without them, as soon as one without any.
  static bool MayDrawAnnotations(FPDF_PAGE page);
  static constexpr int kMaxEngineFormFields = 2500;
  static constexpr int kMaxEngineFormWidgets = 1000;
  static constexpr int kMaxDrawnAnnotations = 5000;

  // Whether the password the document opened with is still in memory: only
  // until its form's field tree was read, not at all without a form.
  bool HoldsPassword() const { return !m_password.isEmpty(); }

  const QString& Path() const { return m_path; }
  // Why the last Open refused the file before the engine saw it (too large,
  // not a regular file); empty otherwise.
  const QString& LastOpenError() const { return m_openError; }
  // The whole file, as the engine reads it; null when none is open.
  const std::uint8_t* FileData() const { return m_file ? m_file->data() : nullptr; }
  std::size_t FileSize() const { return m_file ? m_file->size() : 0; }
  // The same bytes as an object the document tools may keep while they run.
  std::shared_ptr<const platform::MappedFile> OpenedFile() const { return m_file; }

  FPDF_DOCUMENT m_doc = nullptr;
  FPDF_FORMHANDLE m_formHandle = nullptr;
  int m_nPageCount = 0;
  // The document's signatures; their records live until the document closes
  // and the worker verifying them has ended.
  CSignatureList m_sigList;

 private:
  bool Load(const PasswordPrompt& prompt);
  FPDF_DOCUMENT LoadWithPassword(const char* password) const;
  void CreateFormFillEnvironment();
  void DropFormFillEnvironment();
  void WipePassword();
  // Hands the page copier the password, once (before it is wiped).
  void StartPageCopier();
  // Whether the engine's form may be built, from the reader's fields (null
  // when no reader answered) and its count of the whole form.
  void DecideFormCost(const std::vector<SignatureField>* fields, std::uint64_t fieldCount);
  // Once the reader has answered: decides the form's cost and which
  // password looks go (once; whichever asks first, a drawing or the poll).
  void TakeFormCount();
  // Masks the password widgets the reader found showing anything but masks,
  // each page's as it is loaded to be drawn (SetPendingPasswordLooks).
  void MaskShownPasswords(const std::vector<SignatureField>& fields);
  // The page's copy for purpose where it came, or once it came when told to
  // wait (kept while it is drawn again); null until then, or when it cannot
  // be had.
  const CFlatPage* FlatPage(int index, DrawnFor purpose, bool wait = false);

  // The engine keeps a pointer to this record while the environment lives.
  FPDF_FORMFILLINFO m_formInfo{};
  // Shared with the signature worker, which may outlive the document.
  std::shared_ptr<platform::MappedFile> m_file;
  QString m_path;
  QString m_openError;
  std::unique_ptr<FieldTreeRead> m_fieldRead;
  std::unique_ptr<SignatureWidgetScan> m_widgetScan;
  // The password the document opened with, kept (in memory only) until the
  // field tree was read with it; wiped then, at once without a form, and on
  // closing.
  QByteArray m_password;
  bool m_fieldsPending = false;
  // Opened with a password, which the engine keeps until the document closes.
  bool m_encrypted = false;
  // The engine's form is built only where its cost is known to be bounded.
  enum class FormCost { Unknown, Bounded, Unbounded };
  FormCost m_formCost = FormCost::Unknown;
  bool m_formFieldsHeldBack = false;
  bool m_lastDrawShowedLooks = false;
  // The last page drawn with its producers' looks, kept while it is redrawn
  // (scrolled, zoomed, printed in bands).
  std::unique_ptr<CFlatPage> m_flatPage;
  int m_flatIndex = -1;
  DrawnFor m_flatPurpose = DrawnFor::Screen;
  std::unique_ptr<CDecidedPages> m_decidedPages;
  std::function<void()> m_pageCopyArrived;
};
