// TSAClientToolkit: the working layer of the time-stamp client's interface.
//
// One object serves one interface call: it builds a request, or checks a
// response or token and hands out seven text fields of the token. Every
// operation returns 0 or a code and leaves the reason in m_message. Field
// outputs are heap C strings that the caller releases with free(); a failed
// parse leaves them null. An issued token is checked against the request that
// the same object made, so CHR_IssueTimeStamp uses one toolkit for both.
#pragma once

#include "X680/BString.h"

class PkiRFC3161ResProcess;

class TSAClientToolkit {
 public:
  // Codes beyond the parse codes 1 to 6.
  static constexpr int kNonceMismatch = 7;
  static constexpr int kUnsupportedHash = 8;
  static constexpr int kNoRequest = 9;
  static constexpr int kHashMismatch = 999;

  // The seven field outputs, in the order of the interface.
  struct Fields {
    char** commonName;
    char** distinguishedName;
    char** policy;
    char** digestAlgorithm;
    char** hashHex;
    char** serialNumberHex;
    char** generationTime;
  };

  // `hashSelection` 2 makes requests with SHA-512, anything else SHA-256.
  explicit TSAClientToolkit(int hashSelection = 1) : m_nHashSelection(hashSelection) {}
  TSAClientToolkit(const TSAClientToolkit&) = delete;
  TSAClientToolkit& operator=(const TSAClientToolkit&) = delete;
  virtual ~TSAClientToolkit() = default;

  // The DER TimeStampReq over the data in a malloc'd buffer of *requestLength
  // bytes. Returns 0, 1 (null data), 2 (length below 1), 4 (imprint) or 6
  // (nonce or encoding); the outputs are null and 0 on failure.
  int makeRequest(const void* data, int length, void** request, int* requestLength);
  // Mode 0: a DER TimeStampResp; mode 1: a DER TimeStampToken. Checks the
  // token and fills the fields. Returns 0, 1 (not accepted), 2 (no TSA
  // certificate), 3 (its name), 5 (policy) or 6 (hash, serial number, time).
  int parseToken(int mode, const void* data, int length, const Fields& fields);
  // A response to this object's request: parseToken in mode 0, then the
  // token must carry the request's imprint, which makeRequest computed from
  // the data, and its nonce. Returns 0, a parse code, 7, 9 or 999; after 7
  // and 999 the fields stay for the caller to release.
  int checkIssuedToken(const void* response, int responseLength, const Fields& fields);
  // A token (mode 1) whose imprint must be the data's digest. Returns 0, a
  // parse code, 8 (MD2/MD4/MD5 or a hash this system lacks) or 999.
  int verifyToken(const void* data, int dataLength, const void* token, int tokenLength,
                  const Fields& fields);

  BString m_token;    // DER of the token of the last decoded response
  BString m_message;  // text of the last failure

 private:
  int parseWith(PkiRFC3161ResProcess& process, int mode, const void* data, int length,
                const Fields& fields);
  int extractFields(PkiRFC3161ResProcess& process, const Fields& fields);
  int checkDigest(const void* data, int dataLength, const Fields& fields);
  int checkAgainstRequest(PkiRFC3161ResProcess& process, const Fields& fields);
  // "Token parsing error. [previous message]" around a parse failure.
  int nestParseFailure(int code);

  int m_nHashSelection;
  BString m_requestImprint;  // DER of the MessageImprint of the request made
  BString m_requestNonce;    // content octets of its nonce INTEGER
};
