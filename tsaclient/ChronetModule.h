// The time-stamp library's process-wide state: the configuration set by the
// callers, and the results of the last operation that the getters hand out.
// Unguarded: the library serves one caller at a time.
#pragma once

#include <string>

#include "X680/BString.h"

// The seven texts that a token check yields, each a heap C string (free) or
// null; the order is the toolkit's.
struct TokenFieldOutputs {
  char* commonName = nullptr;
  char* distinguishedName = nullptr;
  char* policy = nullptr;
  char* digestAlgorithm = nullptr;
  char* hashHex = nullptr;
  char* serialNumberHex = nullptr;
  char* generationTime = nullptr;

  TokenFieldOutputs() = default;
  TokenFieldOutputs(const TokenFieldOutputs&) = delete;
  TokenFieldOutputs& operator=(const TokenFieldOutputs&) = delete;
  ~TokenFieldOutputs();
};

class ChronetModule {
 public:
  static ChronetModule& instance();

  // Configuration.
  void setHash(const char* name);
  void setUrl(const char* url);
  void setUserId(const char* id);
  void setPassword(const char* password);
  int hashSelection() const { return m_hashSelection; }
  const std::string& url() const { return m_url; }
  // The URL as messages show it: without a user name or password, which a
  // DefaultURL setting may carry.
  std::string shownUrl() const;
  // True when the URL in use is not the text the caller set: the URL rule
  // put the default URL in its place.
  bool urlReplaced() const { return m_urlReplaced; }
  // The URL the caller set named a user or password (and so was replaced).
  bool urlCarriedCredentials() const { return m_urlCarriedCredentials; }
  const std::string& userId() const { return m_userId; }
  const std::string& password() const { return m_password; }

  // Results.
  void clearTokenState();
  void setLastError(const char* text) { m_lastError.setString(text); }
  void setLastError(const BString& text) { m_lastError.assign(text); }
  void setIssuedToken(const BString& der) { m_issuedToken.assign(der); }
  // Copies the toolkit's field texts: the policy dotted, the digest algorithm
  // by name where it has one.
  void storeFields(const TokenFieldOutputs& fields);

  // The getters' texts.
  const char* composeLastError();
  const char* issuedToken(int form);
  const char* commonName() const { return m_commonName.getString(); }
  const char* distinguishedName() const { return m_distinguishedName.getString(); }
  const char* policy() const { return m_policy.getString(); }
  const char* digestAlgorithm() const { return m_digestAlgorithm.getString(); }
  const char* hashHex() const { return m_hashHex.getString(); }
  const char* serialNumberHex() const { return m_serialNumberHex.getString(); }
  const char* generationTime() const { return m_generationTime.getString(); }

 private:
  std::string m_url;
  bool m_urlReplaced = false;
  bool m_urlCarriedCredentials = false;
  std::string m_userId;
  std::string m_password;
  int m_hashSelection = 1;

  BString m_lastError;
  BString m_composedError;
  BString m_issuedToken;       // DER of the TimeStampToken
  BString m_issuedTokenHex;    // form 2
  BString m_issuedTokenOther;  // any other form
  BString m_commonName;
  BString m_distinguishedName;
  BString m_policy;
  BString m_digestAlgorithm;
  BString m_hashHex;
  BString m_serialNumberHex;
  BString m_generationTime;
};

// "SHA256", "SHA512" and "SHA1" for their OIDs (blank-separated arcs), any
// other OID as it is.
std::string DigestAlgorithmName(const char* oid);
