// The open document's signatures: collected from the PDF engine when a
// document opens, then verified one by one on a worker thread through the
// verification library. The worker stores each result under the records'
// mutex and reports it only by posting WM_SIGNATURE_EVENT (index, code) to
// the notify window; readers on the UI thread take the same mutex.
//
// A verification can wait on the network for a long time. Closing the
// document therefore never waits for its worker: the worker keeps its own
// share of the records and of the file's bytes, ends after the verification
// under way, and whatever it finds no longer reaches any window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/SignatureFields.h"
#include "viewer/document/SignatureRecord.h"
#include "viewer/document/SignatureWidgets.h"
#include "viewer/document/VerifierCalls.h"

class QObject;

// The file's bytes as the records see them: shared, so that a worker that
// outlives its document still reads them.
struct SignedFile {
  std::shared_ptr<const std::uint8_t> data;
  std::size_t size = 0;
  // Bytes the caller keeps in place until every worker reading them ended.
  static SignedFile Borrowed(const std::uint8_t* data, std::size_t size);
};

// What one document's verification shares between its list and its worker.
struct SignatureJob {
  std::vector<SignatureRecord> records;
  SignedFile file;
  std::u16string language;
  VerifierCalls verifier;
  // Guards result, pending and reasonText of every record, and notify.
  mutable std::mutex mutex;
  QObject* notify = nullptr;  // null once the list let go of the worker
  std::atomic<bool> stop{false};
  std::atomic<bool> running{false};
};

class CSignatureList {
 public:
  CSignatureList();
  ~CSignatureList();
  CSignatureList(const CSignatureList&) = delete;
  CSignatureList& operator=(const CSignatureList&) = delete;

  // Rebuilds the list for an opened document: one pending record per
  // signature field of its form's whole tree and of its pages, with its
  // widgets (form, which may be null, tells the engine's field types); an
  // encrypted file's field tree is read with password. Lets go of a running worker first.
  // True when at least one record exists.
  bool Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, SignedFile file, const char16_t* language,
               const QByteArray& password = {});
  bool Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, const std::uint8_t* fileData, int fileSize,
               const char16_t* language);
  // The first step of Collect, all that comes before the first page: lets
  // go of a running worker, empties the list and keeps the file and the
  // language; reads nothing. True when the document has a form, so perhaps
  // signatures.
  bool CollectRecords(FPDF_DOCUMENT doc, SignedFile file, const char16_t* language);
  // Makes the records from the field tree (fields; null when it could not be
  // read): the engine's signatures, when the tree's top-level entries are
  // the engine's one for one with the same values, by the tree's names,
  // values and widget places (dropping the entries that are no signature of
  // their own), else as the engine reads them, without names or places; then
  // every signature field deeper in the tree or only on the pages; numbered
  // in order. Costs one pass over the form, and one engine lookup per
  // top-level field that holds a value. Without the tree (whyNone tells why
  // the reader gave none): the engine's signatures, then every other
  // signature value the file's bytes hold (SignatureScan.h), none with a
  // name or a widget, and ReaderFault says that the list stands in for the
  // tree. Before the worker starts; nothing happens while it runs.
  // scanned (when given) holds the values the bytes hold, found beforehand
  // off this thread; engine (when given) what the reader's own engine read
  // of the signatures (used beside fields only), or the engine's whole list
  // a copier read, so that this engine walks nothing that grows with the
  // form. Else this engine is asked only with engineMayWalk (a form known to
  // be small); without it the tree's reading, or the bytes' values, stand
  // for the engine's list.
  void AddFields(FPDF_DOCUMENT doc, const std::vector<SignatureField>* fields,
                 FieldReaderFault whyNone = FieldReaderFault::NotRun,
                 const std::vector<SignatureField>* scanned = nullptr,
                 const EngineSignatureList* engine = nullptr, bool engineMayWalk = true);
  // Why the records were made without the field tree (AddFields), so may
  // miss what only the tree tells (names, widgets) or holds; None when they
  // were made from it.
  FieldReaderFault ReaderFault() const { return m_readerFault; }
  // The places in /Annots that the records' fields claim for their widgets:
  // where the engine's pages are to be looked at.
  std::set<AnnotKey> ClaimedPlaces() const;
  // Gives each record the widgets of its own field that the engine's pages
  // confirm (PlaceWidgets): widgets holds the engine's widgets at the claimed
  // places. UI thread; the worker may run meanwhile.
  void AttachWidgets(const std::vector<SignatureWidget>& widgets);

  // The bytes record i's signature covers, joined from the file.
  std::vector<std::uint8_t> SignedBytes(std::size_t i) const;
  // The position of the record with that signature index, or -1.
  int PositionOf(int index) const;

  // Starts the worker when there are records and none is running; its events
  // go to notify. False when nothing was started.
  bool StartWorker(QObject* notify);
  // Asks the worker to stop before its next signature and waits for it: for
  // a worker that is known to end soon. Closing uses Clear, which never waits.
  void StopWorker();
  bool IsWorkerRunning() const { return m_job->running.load(); }

  // Destroys the records. A running worker is let go: it ends by itself
  // after the verification under way, and its results are dropped.
  void Clear();

  // Waits up to timeout until no worker of any list runs (a worker let go
  // may still wait on the network). True when none runs.
  static bool WaitForAllWorkers(std::chrono::milliseconds timeout);

  // Verifies the record at that position once more on a thread of its own,
  // for its properties dialog: the window goes on painting meanwhile. The
  // thread keeps its own share of the records and bytes, as the worker does,
  // and posts WM_SIGNATURE_EVENT (index, Verified) to the worker's notify
  // window when done; nothing once the list let go. False when nothing was
  // started (a position outside the list, no worker started).
  bool VerifyInBackground(int position);

  // Verifies the record at that position again and shows the library's
  // properties dialog, owned by owner (a QWidget*, may be null); returns when
  // it is closed. Positions outside the list do nothing. The record keeps the
  // worker's result. UI thread; the worker may run meanwhile.
  void ShowDialog(int position, void* owner, const char16_t* language) const;

  // The library calls the worker makes; tests put a fake here before
  // starting the worker.
  void SetVerifier(const VerifierCalls& calls) { m_verifier = calls; }

  std::size_t size() const { return m_job->records.size(); }
  bool empty() const { return m_job->records.empty(); }
  // Fields fixed at collection; safe to read while the worker runs.
  const SignatureRecord& operator[](std::size_t i) const { return m_job->records[i]; }
  // The worker-written fields of record i, read under the mutex.
  SignatureState StateOf(std::size_t i) const;

 private:
  std::shared_ptr<SignatureJob> m_job;
  std::thread m_worker;
  VerifierCalls m_verifier;
  FieldReaderFault m_readerFault = FieldReaderFault::None;
};

// The form's field tree (ReadSignatureFields) read on a thread of its own:
// a form of many thousand fields takes seconds to read, and the window goes
// on answering meanwhile. The thread keeps its own share of the file and its
// own copy of the password (wiped once read), and counts with the
// verification workers (CSignatureList::WaitForAllWorkers); a read let go
// ends its reader and then itself.
class FieldTreeRead {
 public:
  // Where the reader gives no answer, the thread also scans the file's
  // bytes for signature values (ScanSignatureValues, with textsEncrypted):
  // a pass over the whole file, which the window need not wait for.
  FieldTreeRead(std::shared_ptr<const platform::MappedFile> file, const QByteArray& password,
                bool textsEncrypted = false);
  ~FieldTreeRead();
  FieldTreeRead(const FieldTreeRead&) = delete;
  FieldTreeRead& operator=(const FieldTreeRead&) = delete;

  // Whether the read ended.
  bool Done() const;
  // Waits until it ended.
  void Wait() const;
  // What it found, once Done: nullopt when the file could not be read.
  const std::optional<std::vector<SignatureField>>& Fields() const;
  // The size of the whole form, once Done (ReadSignatureFields).
  std::uint64_t FieldCount() const;
  // Why there are no fields, once Done; None when there are.
  FieldReaderFault Fault() const;
  // The signature values the file's bytes hold, once Done without fields.
  const std::vector<SignatureField>& ScannedValues() const;
  // What the reader's engine read of the signatures, once Done with fields;
  // null where it could not.
  const EngineSignatureList* EngineSignatures() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

// Whether the document has a form, so perhaps signature fields.
bool HasForm(FPDF_DOCUMENT doc);
// Whether the document's strings are encrypted (all but a signature's
// /Contents).
bool HasEncryptedStrings(FPDF_DOCUMENT doc);

// The worker thread's entry: verifies every record of job in order, then
// marks the worker as no longer running. Returns 0.
unsigned VerifyThreadProc(std::shared_ptr<SignatureJob> job);
