// WM_SIGNATURE_EVENT carries four different things; each has a name here,
// and only this file knows how they are put into the message's parameters.
#pragma once

#include "viewer/document/ViewerMessages.h"

enum class SignatureEventKind {
  ListReady,    // the open document's signature list was collected
  Result,       // signature index has a verification result
  IconClicked,  // the user asked for signature index's properties
  Verified,     // signature index was verified again for its properties
};

struct SignatureEvent {
  SignatureEventKind kind = SignatureEventKind::ListReady;
  int index = -1;  // the signature's index; -1 for ListReady
  int code = 0;    // the result code, for a Result from the worker
};

namespace sigevents {

constexpr WPARAM kListReadyIndex = static_cast<WPARAM>(-1);
constexpr LPARAM kIconClickedCode = -2;
constexpr LPARAM kVerifiedCode = -3;

inline SignatureEvent Decode(WPARAM wParam, LPARAM lParam) {
  if (wParam == kListReadyIndex) return {SignatureEventKind::ListReady, -1, 0};
  const int index = static_cast<int>(wParam);
  if (lParam == kIconClickedCode) return {SignatureEventKind::IconClicked, index, 0};
  if (lParam == kVerifiedCode) return {SignatureEventKind::Verified, index, 0};
  return {SignatureEventKind::Result, index, static_cast<int>(lParam)};
}

inline bool PostListReady(QObject* target) {
  return PostMessage(target, WM_SIGNATURE_EVENT, kListReadyIndex, 0);
}

inline bool PostResult(QObject* target, int index, int code) {
  return PostMessage(target, WM_SIGNATURE_EVENT, static_cast<WPARAM>(index),
                     static_cast<LPARAM>(code));
}

inline bool PostIconClicked(QObject* target, int index) {
  return PostMessage(target, WM_SIGNATURE_EVENT, static_cast<WPARAM>(index), kIconClickedCode);
}

inline bool PostVerified(QObject* target, int index) {
  return PostMessage(target, WM_SIGNATURE_EVENT, static_cast<WPARAM>(index), kVerifiedCode);
}

}  // namespace sigevents
