// Where the document time-stamp calls the time-stamp library. The provider
// goes through a ChronetCalls record, so tests can put a fake behind the same
// C interface. Every text is a NUL-terminated byte string owned by the
// library.
#pragma once

struct ChronetCalls {
  void (*setConfigHash)(const char* name) = nullptr;
  void (*setConfigUrl)(const char* url) = nullptr;
  void (*setConfigId)(const char* id) = nullptr;
  void (*setConfigPass)(const char* password) = nullptr;
  // Input type 2: raw bytes by pointer and length. 0 on success.
  int (*issueTimeStamp)(int type, const void* data, int length) = nullptr;
  const char* (*getLastError)() = nullptr;
  // Form 2: the issued token as hexadecimal text.
  const char* (*getIssuedToken)(int form) = nullptr;
  const char* (*getTokenCn)() = nullptr;
  const char* (*getTokenDn)() = nullptr;
  const char* (*getTokenDigestAlgorithm)() = nullptr;
  const char* (*getTokenGenTime)() = nullptr;

  bool complete() const {
    return setConfigHash && setConfigUrl && setConfigId && setConfigPass && issueTimeStamp &&
           getLastError && getIssuedToken && getTokenCn && getTokenDn && getTokenDigestAlgorithm &&
           getTokenGenTime;
  }
};

// The time-stamp library's functions (libChronet.so, bound by name when the
// program loads). A provider with an incomplete record reports that it is
// missing.
ChronetCalls LibraryChronet();
