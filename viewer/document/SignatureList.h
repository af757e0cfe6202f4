// The open document's signatures: collected from the PDF engine when a
// document opens, then verified one by one on a worker thread through the
// verification library. The worker stores each result under m_mutex and
// reports it only by posting WM_SIGNATURE_EVENT (index, code) to the notify
// window; readers on the UI thread take the same mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdfium_api.h"
#include "viewer/document/SignatureRecord.h"
#include "viewer/document/SignatureWidgets.h"
#include "viewer/document/VerifierCalls.h"

class QObject;

class CSignatureList {
 public:
  CSignatureList();
  ~CSignatureList();
  CSignatureList(const CSignatureList&) = delete;
  CSignatureList& operator=(const CSignatureList&) = delete;

  // Rebuilds the list for an opened document: one pending record per
  // signature with its widget (through form, which may be null: then no
  // widget is matched). Ends a running worker first. True when at least one
  // record exists. The list borrows the file bytes: they must stay in place
  // until Clear (the worker joins each signature's parts from them).
  bool Collect(FPDF_DOCUMENT doc, FPDF_FORMHANDLE form, const std::uint8_t* fileData, int fileSize,
               const char16_t* language);
  // Collect without the widgets, which need every page loaded: the records
  // have no page until AttachWidgets.
  bool CollectRecords(FPDF_DOCUMENT doc, const std::uint8_t* fileData, int fileSize,
                      const char16_t* language);
  // Gives each record its widget from the document's signature widgets
  // (CollectSignatureWidgets). UI thread; the worker may run meanwhile.
  void AttachWidgets(const std::vector<SignatureWidget>& widgets);

  // The bytes record i's signature covers, joined from the file.
  std::vector<std::uint8_t> SignedBytes(std::size_t i) const;
  // The position of the record with that signature index, or -1.
  int PositionOf(int index) const;

  // Starts the worker when there are records and none is running; its events
  // go to notify. False when nothing was started.
  bool StartWorker(QObject* notify);
  // Asks the worker to stop before its next signature and waits for it. A
  // verification already under way is finished first.
  void StopWorker();
  bool IsWorkerRunning() const { return m_workerRunning.load(); }

  // Destroys all records, after ending the worker.
  void Clear();

  // Verifies the record at that position again and shows the library's
  // properties dialog, owned by owner (a QWidget*, may be null); returns when
  // it is closed. Positions outside the list do nothing. The record keeps the
  // worker's result. UI thread; the worker may run meanwhile.
  void ShowDialog(int position, void* owner, const char16_t* language) const;

  // The worker's body: verifies every record in order.
  void VerifyAll();

  // The library calls the worker makes; tests put a fake here before
  // starting the worker.
  void SetVerifier(const VerifierCalls& calls) { m_verifier = calls; }

  std::size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  // Fields fixed at collection; safe to read while the worker runs.
  const SignatureRecord& operator[](std::size_t i) const { return m_records[i]; }
  // The worker-written fields of record i, read under the mutex.
  SignatureState StateOf(std::size_t i) const;

 private:
  friend unsigned VerifyThreadProc(CSignatureList* list);
  void VerifyRecord(SignatureRecord& record, std::vector<std::uint8_t>& signedBytes);

  std::vector<SignatureRecord> m_records;
  QObject* m_notifyWnd = nullptr;
  const std::uint8_t* m_fileData = nullptr;
  int m_fileSize = 0;
  std::u16string m_language;
  mutable std::mutex m_mutex;
  std::atomic<bool> m_workerRunning{false};
  std::atomic<bool> m_stopRequested{false};
  std::thread m_worker;
  VerifierCalls m_verifier;
};

// The worker thread's entry: runs list->VerifyAll(), then marks the worker
// as no longer running. Returns 0.
unsigned VerifyThreadProc(CSignatureList* list);
