/*
 * Builds RFC 3161 time-stamp requests with PkiRFC3161Request and compares their DER octet by octet
 * with the expected layout. It then sends them to the test TSA through the OpenSSL command line to
 * check they are read and granted. Other cases cover the error codes of setMessageImprint and
 * setNonce, and a request made without a nonce.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "pkicore/X680/X680TestUtil.h"
#include "tsaclient/PkiRFC3161Request.h"
#include "tsaclient/TsaTestSupport.h"

using testsupport::fromHex;
using testsupport::toHex;
using x680test::bs;
using x680test::masked;
using x680test::str;

namespace {

const char kSha256[] = "2 16 840 1 101 3 4 2 1";
const char kSha512[] = "2 16 840 1 101 3 4 2 3";

std::string digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // No engine is passed, and length receives the digest size.
  EVP_Digest(data.data(), data.size(), out, &length, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), length);
}

// The request with an injected nonce, built by the four steps in order.
std::string buildRequest(const std::string& data, const char* oid, const std::string& nonce) {
  PkiRFC3161Request request;
  BString der;
  EXPECT_EQ(request.setMessageImprint(data.data(), static_cast<int>(data.size()), oid), 0)
      << str(request.m_bstrErrorText);
  EXPECT_EQ(request.setNonce(bs(nonce)), 0);
  EXPECT_EQ(request.setCertReq(false), 0);
  EXPECT_EQ(request.makeTimeStampReq(der), 0) << str(request.m_bstrErrorText);
  return str(der);
}

struct LayoutCase {
  const char* oid;
  const char* nonceHex;     // 16 bytes
  const char* nonceDerHex;  // what the nonce INTEGER must be
  std::size_t size;
};

}  // namespace

TEST(Request, LayoutIsMinimalDerAndTheTestTsaAcceptsIt) {
  const std::string tail = "0123456789abcdef0123456789abcd";  // 15 hex bytes after the first
  // Sizes add up as 2 (outer header) + 3 (version) + 51 (SHA-256 imprint, 0x30 0x31 plus 49) + the
  // nonce INTEGER + 3 (trailing BOOLEAN). So a 16-byte nonce gives 77, a nonce needing a 0x00 sign
  // octet 78, and one that loses a leading zero 76. SHA-512's imprint is 83 octets, giving 109 and
  // 110.
  const LayoutCase cases[] = {
      {kSha256, "7f0123456789abcdef0123456789abcd", "02107f0123456789abcdef0123456789abcd", 77},
      {kSha256, "800123456789abcdef0123456789abcd", "021100800123456789abcdef0123456789abcd", 78},
      // Leading zero octets go unless the next octet needs them.
      {kSha256, "000123456789abcdef0123456789abcd", "020f0123456789abcdef0123456789abcd", 76},
      {kSha256, "00a123456789abcdef0123456789abcd", "021000a123456789abcdef0123456789abcd", 77},
      {kSha512, "7f0123456789abcdef0123456789abcd", "02107f0123456789abcdef0123456789abcd", 109},
      {kSha512, "ff0123456789abcdef0123456789abcd", "021100ff0123456789abcdef0123456789abcd", 110},
  };
  tsatest::TestTsa tsa;
  const std::string data = "data to be time-stamped";
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.nonceHex);
    const bool sha512 = std::string(c.oid) == kSha512;
    const std::string request = buildRequest(data, c.oid, fromHex(c.nonceHex));
    ASSERT_EQ(request.size(), c.size);
    const std::string hashed = digest(sha512 ? EVP_sha512() : EVP_sha256(), data);
    // The fixed prefix ends with the OCTET STRING length of the digest: 0x20 for the 32 bytes of
    // SHA-256 and 0x40 for the 64 of SHA-512.
    const std::string imprint = sha512 ? "3051300d0609608648016503040203050004" + std::string("40")
                                       : "3031300d0609608648016503040201050004" + std::string("20");
    // A single length octet is correct only because every size here minus 2 stays below 128.
    const std::string lengthOctet = toHex(std::string(1, static_cast<char>(c.size - 2)));
    EXPECT_EQ(toHex(request),
              "30" + lengthOctet + "020101" + imprint + toHex(hashed) + c.nonceDerHex + "0101ff");

    const std::string text = tsa.queryText(request);
    EXPECT_NE(text.find(sha512 ? "Hash Algorithm: sha512" : "Hash Algorithm: sha256"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Certificate required: yes"), std::string::npos) << text;
    EXPECT_NE(text.find("Policy OID: unspecified"), std::string::npos) << text;

    const std::string response = tsa.reply(request);
    EXPECT_NE(tsa.replyText(response).find("Status: Granted."), std::string::npos);
  }
}

TEST(Request, UnknownHashOidFailsWithTheOidInTheText) {
  // The dotted form, an OID the table lacks and a trailing blank are all refused with 1. The text
  // must begin with the setMessageImprint location prefix.
  for (const char* oid : {"2.16.840.1.101.3.4.2.1", "1 2 3 4", "2 16 840 1 101 3 4 2 1 "}) {
    PkiRFC3161Request request;
    EXPECT_EQ(request.setMessageImprint("x", 1, oid), 1);
    const std::string text = masked(request.m_bstrErrorText);
    EXPECT_NE(text.find("Algorithm OID not found [" + std::string(oid) + "]."), std::string::npos)
        << text;
    EXPECT_EQ(
        text.rfind("[PkiRFC3161Request.cpp:#]PkiRFC3161Request::setMessageImprint-algUtil(1),", 0),
        0u)
        << text;
  }
  PkiRFC3161Request cipher;
  EXPECT_EQ(cipher.setMessageImprint("x", 1, "1 2 840 113549 3 7"), 1);
  EXPECT_NE(str(cipher.m_bstrErrorText).find("pMode is NULL."), std::string::npos);
}

TEST(Request, HashWithoutDigestFailsAtTheHashStep) {
  // 1 2 410 200004 1 25 names an identifier that has no digest behind it.
  PkiRFC3161Request request;
  // The OID lookup succeeds here, so code 4 comes from the later hashing step.
  EXPECT_EQ(request.setMessageImprint("x", 1, "1 2 410 200004 1 25"), 4);
}

TEST(Request, EmptyNonceIsRefused) {
  PkiRFC3161Request request;
  EXPECT_EQ(request.setNonce(BString()), 2);
}

TEST(Request, WithoutNonceTheRequestHasNoNonce) {
  PkiRFC3161Request request;
  BString der;
  ASSERT_EQ(request.setMessageImprint("abc", 3, kSha256), 0);
  ASSERT_EQ(request.setCertReq(true), 0);
  ASSERT_EQ(request.makeTimeStampReq(der), 0);
  // Leaving out the 18-octet nonce INTEGER gives 77 - 18 = 59.
  EXPECT_EQ(der.m_nLength, 59);
  tsatest::TestTsa tsa;
  EXPECT_NE(tsa.queryText(str(der)).find("Nonce: unspecified"), std::string::npos);
}
