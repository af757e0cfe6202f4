/*
 * Builds time-stamp requests and checks responses or tokens, using the PKI and ASN.1 modules.
 * makeRequest hashes the data into a PkiRFC3161Request and adds a random nonce, then stores the
 * request's imprint DER and nonce on the object; checkIssuedToken later holds a decoded response
 * against those two. parseWith is the shared path for parseToken, checkIssuedToken and
 * verifyToken: it decodes a response or a bare token with a PkiRFC3161ResProcess, then
 * extractFields copies seven texts into malloc'd outputs. verifyToken instead recomputes the
 * data's digest with the token's own algorithm and compares hex. Each failure writes m_message and
 * returns its code.
 */
#include "tsaclient/TSAClientToolkit.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1MessageImprint.h"
#include "ASN1Module/ASN1TSTInfo.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "CryptoIF/CryptoHashIF.h"
#include "ProcessPKI/PkiRFC3161ResProcess.h"
#include "ProcessPKI/UtilCertParse2.h"
#include "tsaclient/CryptoRandomIF.h"
#include "tsaclient/PkiRFC3161Request.h"

namespace {

// makeRequest picks one of the two request algorithms by m_nHashSelection; kCommonName is the
// attribute type read from the TSA certificate's subject.
constexpr const char* kSha256 = "2 16 840 1 101 3 4 2 1";
constexpr const char* kSha512 = "2 16 840 1 101 3 4 2 3";
constexpr const char* kCommonName = "2 5 4 3";

// Pairs an imprint algorithm's dotted text, as the token reports it, with the code passed to
// CryptoHashIF::DigestData.
struct DigestCode {
  const char* oid;
  int code;
};

// Imprint algorithms a token may use; the MD family is refused as too weak.
constexpr DigestCode kTokenDigests[] = {{"1 3 14 3 2 26", 1004},
                                        {"2 16 840 1 101 3 4 2 1", 1005},
                                        {"2 16 840 1 101 3 4 2 2", 1012},
                                        {"2 16 840 1 101 3 4 2 3", 1011},
                                        {"1 2 410 200004 1 2", 1006}};
// These are checked before kTokenDigests in checkDigest, so they get the "too weak" message rather
// than "not supported".
constexpr const char* kWeakDigests[] = {"1 2 840 113549 2 2", "1 2 840 113549 2 4",
                                        "1 2 840 113549 2 5"};

// A null char** in Fields means the caller does not want that field, and every helper built on
// this visit skips it.
template <typename Visit>
void forEachOutput(const TSAClientToolkit::Fields& fields, Visit visit) {
  for (char** out :
       {fields.commonName, fields.distinguishedName, fields.policy, fields.digestAlgorithm,
        fields.hashHex, fields.serialNumberHex, fields.generationTime}) {
    if (out != nullptr) visit(out);
  }
}

// Nulls without freeing, so that a later releaseFields frees only what this parse allocated.
void clearFields(const TSAClientToolkit::Fields& fields) {
  forEachOutput(fields, [](char** out) { *out = nullptr; });
}

// Frees and nulls whatever extractFields stored so far; free(nullptr) does nothing, so fields it
// never reached need no tracking.
void releaseFields(const TSAClientToolkit::Fields& fields) {
  forEachOutput(fields, [](char** out) {
    std::free(*out);
    *out = nullptr;
  });
}

// A malloc'd copy of the text into *out (when out is given); false when no memory.
bool putField(char** out, const BString& text) {
  // An unwanted field counts as stored, so the && chain in extractFields goes on to the next
  // field.
  if (out == nullptr) return true;
  const auto length = static_cast<std::size_t>(text.m_nLength);
  // One extra byte holds the terminator, so a zero-length text yields a one-byte empty string, not
  // null.
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return false;
  if (length > 0) std::memcpy(copy, text.m_pData, length);
  copy[length] = '\0';
  *out = copy;
  return true;
}

// The text of an output, or empty.
const char* fieldText(char** out) { return out != nullptr && *out != nullptr ? *out : ""; }

BString bytesOf(const void* data, int length) {
  BString bytes;
  bytes.assign(static_cast<const char*>(data), length);
  return bytes;
}

// The genTime as fourteen digits, then its fraction as the TSA wrote it
// (none when it is zero): the date and time fields of a GeneralizedTime in
// UTC are the digits themselves.
BString generationTimeText(X680GENERALIZEDTIME& genTime) {
  BString text;
  const BString& value = genTime.m_bstrValue;
  // Fewer than fifteen characters cannot hold fourteen digits and the 'Z'. A negative m_time is
  // treated like that too, and both give an empty text, which extractFields turns into code 6.
  if (value.m_nLength < 15 || genTime.m_time < 0) return text;
  int end = value.m_nLength - 1;  // the 'Z'
  // For 14 digits, ".5" and "Z" (17 characters), end is 16 and the fraction is kept. With no
  // fraction, only the 14 digits are kept and the 'Z' is dropped.
  if (genTime.m_nFraction == 0) end = 14;
  text.assign(value.m_pData, end);
  return text;
}

}  // namespace

int TSAClientToolkit::makeRequest(const void* data, int length, void** request,
                                  int* requestLength) {
  // Earlier request state is cleared first, so after a failed call checkIssuedToken answers
  // kNoRequest.
  m_message.setString(nullptr);
  m_requestImprint.setString(nullptr);
  m_requestNonce.setString(nullptr);
  if (request != nullptr) *request = nullptr;
  if (requestLength != nullptr) *requestLength = 0;
  if (data == nullptr) {
    m_message.setString("Input is null.");
    return 1;
  }
  if (length < 1) {
    m_message.setString("Length is zero.");
    return 2;
  }
  // The data is hashed once, here, where it lies: the issued token is later
  // held against this imprint.
  const char* oid = m_nHashSelection == 2 ? kSha512 : kSha256;
  PkiRFC3161Request tsRequest;
  // A positive result is failure, and the request object's own error text is nested into
  // m_message.
  if (tsRequest.setMessageImprint(data, length, oid) > 0) {
    m_message.format(tsRequest.m_bstrErrorText.m_nLength,
                     "PkiRFC3161Request::setMessageImprint() error. %s",
                     tsRequest.m_bstrErrorText.getString());
    return 4;
  }
  // A request without a fresh nonce could be answered by a replayed token.
  CryptoRandomIF random;
  BString nonce;
  // A nonce failure and an encoding failure both return code 6.
  if (random.GenerateRandom(nonce) != 0) {
    m_message.format(random.m_bstrErrorText.m_nLength, "CryptoRandomIF::GenerateRandom() error. %s",
                     random.m_bstrErrorText.getString());
    return 6;
  }
  if (tsRequest.setNonce(nonce) > 0) {
    m_message.format(tsRequest.m_bstrErrorText.m_nLength, "PkiRFC3161Request::setNonce() error. %s",
                     tsRequest.m_bstrErrorText.getString());
    return 6;
  }
  // Asks the TSA to include its certificate; extractFields returns code 2 for a token without one.
  tsRequest.setCertReq(true);
  BString der;
  if (tsRequest.makeTimeStampReq(der) > 0) {
    m_message.format(tsRequest.m_bstrErrorText.m_nLength,
                     "PkiRFC3161Request::makeTimeStampReq() error. %s",
                     tsRequest.m_bstrErrorText.getString());
    return 6;
  }
  // A malloc'd copy lets the caller release the request with free(), apart from the BString's
  // lifetime.
  void* copy = std::malloc(static_cast<std::size_t>(der.m_nLength));
  if (copy == nullptr) {
    m_message.setString("Memory allocation is failed.");
    return 6;
  }
  std::memcpy(copy, der.m_pData, static_cast<std::size_t>(der.m_nLength));
  // These are stored only after every step has succeeded; checkAgainstRequest compares the issued
  // token against them.
  m_requestImprint.assign(tsRequest.m_pTimeStampReq->m_messageImprint.makeX680Object());
  m_requestNonce.assign(tsRequest.m_pTimeStampReq->m_nonce.m_bstrValue);
  // Without a request output the copy is still made and freed, so the imprint and nonce are
  // recorded either way.
  if (request != nullptr) {
    *request = copy;
  } else {
    std::free(copy);
  }
  if (requestLength != nullptr) *requestLength = der.m_nLength;
  return 0;
}

int TSAClientToolkit::parseToken(int mode, const void* data, int length, const Fields& fields) {
  PkiRFC3161ResProcess process;
  return parseWith(process, mode, data, length, fields);
}

int TSAClientToolkit::parseWith(PkiRFC3161ResProcess& process, int mode, const void* data,
                                int length, const Fields& fields) {
  m_message.setString(nullptr);
  m_token.setString(nullptr);
  clearFields(fields);
  // Null data or a length below 1 becomes an empty input, which the parser is left to refuse.
  const BString input = data != nullptr && length > 0 ? bytesOf(data, length) : BString();
  BString token;
  int result = 0;
  // Mode 1 is a bare token. Any other mode goes through the response parser first, and the token
  // it yields is kept in m_token.
  if (mode == 1) {
    token.assign(input);
  } else {
    result = process.parseTimeStampResponse(input, &token);
    if (result == 0) m_token.assign(token);
  }
  // Both modes end in parseTimeStampToken, so either failure is code 1, with the process's result
  // code in the text.
  if (result == 0) result = process.parseTimeStampToken(token);
  if (result != 0) {
    m_message.format(process.m_bstrErrorText.m_nLength,
                     "PkiRFC3161ResProcess::parseTimeStampToken() error. CODE-%d %s", result,
                     process.m_bstrErrorText.getString());
    return 1;
  }
  const int code = extractFields(process, fields);
  // On a partial copy the outputs already stored are freed, so a failed parse leaves every wanted
  // field null.
  if (code != 0) releaseFields(fields);
  return code;
}

int TSAClientToolkit::extractFields(PkiRFC3161ResProcess& process, const Fields& fields) {
  const BString tsaCert(process.getTSACert());
  if (tsaCert.m_nLength == 0) {
    m_message.setString("No TSA Certificate.");
    return 2;
  }
  UtilCertParse2 certParse;
  const BString dn(certParse.getSubjectDN(tsaCert));
  ASN1Certificate certificate;
  BString commonName;
  // Code 3 covers both a subject DN that cannot be read and a CN that cannot be read.
  if (certParse.m_nErrorCode >= 1) {
    m_message.format(certParse.m_bstrErrorText.m_nLength, "TSA Certificate error. %s",
                     certParse.m_bstrErrorText.getString());
    return 3;
  }
  // The CN is the subject's attribute itself: a "cn=" inside another value is no CN.
  if (certificate.parseX680Object(tsaCert) != 0 ||
      ASN1UtilDNSet::attributeText(certificate.m_tbsCertificate.m_subject, kCommonName,
                                   commonName) != 0) {
    m_message.setString("TSA Certificate error. The common name cannot be read.");
    return 3;
  }
  const BString policy(process.getPolicy());
  if (process.m_nErrorCode >= 1) {
    m_message.format(process.m_bstrErrorText.m_nLength, "TSA Policy error. %s",
                     process.m_bstrErrorText.getString());
    return 5;
  }
  const BString digestAlgorithm(process.getHashAlg());
  BString hashed(process.getHashedMsg());
  BString serial(process.getSerialNum());
  const BString genTime(generationTimeText(process.m_pTSTInfo->m_genTime));
  // The getters share process.m_nErrorCode, so this one check reports a failure in any of them, or
  // an empty generation time, as code 6.
  if (process.m_nErrorCode >= 1 || genTime.m_nLength == 0) {
    m_message.format(process.m_bstrErrorText.m_nLength, "TSA SerialNumber error. %s",
                     process.m_bstrErrorText.getString());
    return 6;
  }
  // Evaluation stops at the first failed copy, and parseWith then frees the fields stored before
  // it.
  const bool stored =
      putField(fields.commonName, commonName) && putField(fields.distinguishedName, dn) &&
      putField(fields.policy, policy) && putField(fields.digestAlgorithm, digestAlgorithm) &&
      putField(fields.hashHex, hashed.toHex()) &&
      putField(fields.serialNumberHex, serial.toHex()) && putField(fields.generationTime, genTime);
  if (!stored) {
    m_message.setString("Memory allocation is failed.");
    return 6;
  }
  return 0;
}

int TSAClientToolkit::nestParseFailure(int code) {
  const BString inner(m_message);
  // For example, "No TSA Certificate." becomes "Token parsing error. [No TSA Certificate.]", and
  // the code passes through unchanged.
  m_message.format(inner.m_nLength, "Token parsing error. [%s]", inner.getString());
  return code;
}

int TSAClientToolkit::checkDigest(const void* data, int dataLength, const Fields& fields) {
  // With no digestAlgorithm output the text is empty, matches no entry, and ends as unsupported.
  const char* oid = fieldText(fields.digestAlgorithm);
  for (const char* weak : kWeakDigests) {
    if (std::strcmp(oid, weak) == 0) {
      m_message.printf("Hash algorithm [%s] is too weak for a time-stamp.", oid);
      return kUnsupportedHash;
    }
  }
  int code = 0;
  // There is no early break, so the last matching entry wins.
  for (const DigestCode& entry : kTokenDigests) {
    if (std::strcmp(oid, entry.oid) == 0) code = entry.code;
  }
  CryptoHashIF hash;
  BString digest;
  // Code 0 means the token's algorithm is not in the table; a failing DigestData gets the same
  // message.
  if (code == 0 || hash.DigestData(code, data, dataLength, digest) != 0) {
    m_message.printf("Hash algorithm [%s] is not supported.", oid);
    return kUnsupportedHash;
  }
  const BString digestHex(digest.toHex());
  const char* tokenHex = fieldText(fields.hashHex);
  // The token's hash comes from the hashHex output, so without that output the empty text never
  // matches and the result is 999.
  if (!digestHex.equals(tokenHex)) {
    m_message.format(digestHex.m_nLength + static_cast<int>(std::strlen(tokenHex)),
                     "Hash is not matched.  TST-[%s]-INPUT-[%s]", tokenHex, digestHex.getString());
    return kHashMismatch;
  }
  return 0;
}

int TSAClientToolkit::checkAgainstRequest(PkiRFC3161ResProcess& process, const Fields& fields) {
  ASN1MessageImprint requested;
  requested.parseX680Object(m_requestImprint);
  ASN1MessageImprint& issued = process.m_pTSTInfo->m_messageImprint;
  // The algorithm OID, its parameters and the hash must all be byte-equal. A SHA-512 request is
  // not met by a SHA-256 token over the same data.
  const bool sameImprint =
      !requested.m_hashAlgorithm.m_algorithm.m_bstrValue.differs(
          issued.m_hashAlgorithm.m_algorithm.m_bstrValue) &&
      !requested.m_hashAlgorithm.m_parameters.differs(issued.m_hashAlgorithm.m_parameters) &&
      !requested.m_hashedMessage.m_bstrValue.differs(issued.m_hashedMessage.m_bstrValue);
  if (!sameImprint) {
    BString requestedHex(requested.m_hashedMessage.m_bstrValue.toHex());
    const char* tokenHex = fieldText(fields.hashHex);
    m_message.format(requestedHex.m_nLength + static_cast<int>(std::strlen(tokenHex)),
                     "Hash is not matched.  TST-[%s]-INPUT-[%s]", tokenHex,
                     requestedHex.getString());
    return kHashMismatch;
  }
  // RFC 3161 2.4.2: the nonce of the request must come back unchanged.
  const bool hasNonce = process.m_pTSTInfo->m_ucPresence & ASN1TSTInfo::kNoncePresent;
  const BString& issuedNonce = process.m_pTSTInfo->m_nonce.m_bstrValue;
  // The nonce must be present and equal to the stored content octets; when it is absent, the token
  // side of the message is empty.
  if (!hasNonce || issuedNonce.differs(m_requestNonce)) {
    BString requestHex(m_requestNonce.toHex());
    BString tokenHex(hasNonce ? issuedNonce : BString());
    tokenHex = tokenHex.toHex();
    m_message.format(requestHex.m_nLength + tokenHex.m_nLength,
                     "Nonce is not matched.  TST-[%s]-REQUEST-[%s]", tokenHex.getString(),
                     requestHex.getString());
    return kNonceMismatch;
  }
  return 0;
}

int TSAClientToolkit::checkIssuedToken(const void* response, int responseLength,
                                       const Fields& fields) {
  // An empty stored imprint means makeRequest has not succeeded on this object. The fields are
  // nulled so the caller has nothing to release.
  if (m_requestImprint.m_nLength == 0) {
    clearFields(fields);
    m_message.setString("No request was made for this response.");
    return kNoRequest;
  }
  PkiRFC3161ResProcess process;
  // Mode 0, so the response's token also lands in m_token.
  if (const int code = parseWith(process, 0, response, responseLength, fields)) {
    return nestParseFailure(code);
  }
  return checkAgainstRequest(process, fields);
}

int TSAClientToolkit::verifyToken(const void* data, int dataLength, const void* token,
                                  int tokenLength, const Fields& fields) {
  PkiRFC3161ResProcess process;
  if (const int code = parseWith(process, 1, token, tokenLength, fields)) {
    return nestParseFailure(code);
  }
  // After a successful parse the fields are filled, and checkDigest reads the algorithm and hash
  // from them.
  return checkDigest(data, dataLength, fields);
}
