/*
 * Tests certificate decoding against the openssl command line and against hand-edited DER. Each
 * fixture's fields are compared with what openssl prints, after reshaping that output into the
 * decoder's string forms. Other tests split a fixture with componentsOf, swap or drop hex
 * components, rejoin them with sequenceOf, and check the parser's return code, its presence bits
 * and its nested error text. The tests run the openssl, date and iconv commands.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ASN1Module/ASN1Certificate.h"
#include "ASN1Module/ASN1ExtKeyUsageSyntax.h"
#include "ASN1Module/ASN1Extension.h"
#include "ASN1Module/ASN1UtilDNSet.h"
#include "StructureTestUtil.h"
#include "X680/X680SEQUENCE.h"

using structuretest::componentsOf;
using structuretest::fixture;
using structuretest::sequenceOf;
using testsupport::runCommand;
using x680test::bs;
using x680test::hex;
using x680test::hexBs;
using x680test::masked;
using x680test::str;

namespace {

// Command output ends with a newline, which is stripped so the result compares with plain strings.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string x509(const std::string& path, const std::string& options) {
  return trimmed(runCommand("openssl x509 -inform DER -in " + path + " -noout " + options));
}

// OpenSSL's one-line name, most significant RDN last, turned into our keys.
std::string openSslName(const std::string& path, const char* which) {
  // The name options separate RDNs with ',' and multi-valued attributes with '+', with no spaces;
  // they put the most significant RDN last, use short names, and print non-ASCII bytes raw as
  // UTF-8.
  std::string text =
      x509(path, std::string("-") + which + " -nameopt sep_comma_plus,dn_rev,sname,utf8,-esc_msb");
  // Drops the "subject=" or "issuer=" prefix up to the first '='.
  text = text.substr(text.find('=') + 1);
  // Maps OpenSSL's short names to the keys RDN2Str writes; any key not listed passes through
  // unchanged.
  static const std::map<std::string, std::string> kKeys = {
      {"C", "c"},   {"ST", "s"},           {"L", "l"},   {"O", "o"},   {"OU", "ou"},
      {"CN", "cn"}, {"emailAddress", "e"}, {"DC", "dc"}, {"SN", "sn"}, {"GN", "givenName"}};
  std::string ours, key;
  // inKey is true while an attribute type is read. After its '=' the value is copied until ',' or
  // '+' starts the next type, so "CN=a+OU=b,C=KR" becomes "cn=a+ou=b,c=KR".
  bool inKey = true;
  for (char c : text) {
    if (inKey && c == '=') {
      const auto mapped = kKeys.find(key);
      ours += (mapped != kKeys.end() ? mapped->second : key) + "=";
      key.clear();
      inKey = false;
    } else if (inKey) {
      key += c;
    } else {
      ours += c;
      inKey = c == ',' || c == '+';
    }
  }
  // dn_rev reverses the attributes inside a multi-valued RDN too; put them
  // back in encoding order.
  std::string result, rdn;
  // Reverses the '+'-separated parts of one RDN: "ou=b+cn=a" becomes "cn=a+ou=b".
  auto flush = [&] {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t plus; (plus = rdn.find('+', start)) != std::string::npos; start = plus + 1) {
      parts.push_back(rdn.substr(start, plus - start));
    }
    parts.push_back(rdn.substr(start));
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      result += (it == parts.rbegin() ? "" : "+") + *it;
    }
    rdn.clear();
  };
  // Splits at each ',' and flushes each RDN; the final flush handles the last one.
  for (char c : ours) {
    if (c == ',') {
      flush();
      result += ',';
    } else {
      rdn += c;
    }
  }
  flush();
  return result;
}

std::int64_t openSslDate(const std::string& path, const char* which) {
  // openssl prints "notBefore=..." or "notAfter=..."; date -u turns the text after '=' into
  // seconds since the epoch, the unit m_time is compared in.
  const std::string line = x509(path, std::string("-") + which);
  return std::stoll(runCommand("date -u -d " +
                               testsupport::shellQuote(line.substr(line.find('=') + 1)) + " +%s"));
}

// A certificate with its TBS replaced by the given components.
BString withTbs(const std::vector<std::string>& tbsParts) {
  // A certificate has three components: TBS, signature algorithm and signature. Only the first is
  // replaced, and the other two are kept from the fixture.
  std::vector<std::string> cert =
      componentsOf(bs(testsupport::readFile(fixture("certs/multi.der"))));
  cert[0] = hex(sequenceOf(tbsParts));
  return sequenceOf(cert);
}

std::vector<std::string> multiTbs() {
  // Returns the fixture's TBS components as hex strings, in encoding order.
  return componentsOf(
      hexBs(componentsOf(bs(testsupport::readFile(fixture("certs/multi.der"))))[0]));
}

}  // namespace

TEST(ASN1Certificate, DecodesOpenSslCertificatesFieldForField) {
  const char* names[] = {"pki/root.der",        "pki/inter.der",   "pki/signer-rsa.der",
                         "pki/signer-p256.der", "pki/revoked.der", "pki/tsa.der",
                         "certs/v1.der",        "certs/multi.der"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = fixture(name);
    ASN1Certificate cert;
    ASSERT_EQ(cert.parseX680Object(bs(testsupport::readFile(path))), 0)
        << masked(cert.m_bstrErrorText);
    ASN1TBSCertificate& tbs = cert.m_tbsCertificate;

    BString serial;
    // openssl prints the serial in uppercase hex, so ours is uppercased to match: bytes 0a 1b
    // compare as "0A1B".
    EXPECT_EQ(tbs.m_serialNumber.getUnsigned(serial, false), 0);
    std::string serialHex = hex(serial);
    for (char& c : serialHex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ("serial=" + serialHex, x509(path, "-serial"));

    BString text;
    EXPECT_EQ(ASN1UtilDNSet::RDN2Str(tbs.m_issuer, text), 0);
    EXPECT_EQ(str(text), openSslName(path, "issuer"));
    EXPECT_EQ(ASN1UtilDNSet::RDN2Str(tbs.m_subject, text), 0);
    EXPECT_EQ(str(text), openSslName(path, "subject"));

    EXPECT_EQ(tbs.m_validity.m_notBefore.m_time, openSslDate(path, "startdate"));
    EXPECT_EQ(tbs.m_validity.m_notAfter.m_time, openSslDate(path, "enddate"));

    // openssl pkey writes the SubjectPublicKeyInfo in DER, which must equal our re-encoding of
    // that field byte for byte.
    const BString publicKey = bs(runCommand("openssl x509 -inform DER -in " + path +
                                            " -noout -pubkey | openssl pkey -pubin -outform DER"));
    EXPECT_EQ(hex(tbs.m_subjectPublicKeyInfo.makeX680Object()), hex(publicKey));
    // The algorithm inside the TBS must equal the one outside it.
    EXPECT_EQ(str(tbs.m_signature.getAlgorithm()), str(cert.m_signatureAlgorithm.getAlgorithm()));

    // certs/v1.der is the only fixture with neither a version field nor extensions; the others
    // carry version value 2.
    const bool v1 = std::string(name) == "certs/v1.der";
    // The presence bits, as the cases below show, are 0x01 for the version, 0x02 and 0x04 for the
    // two unique ids and 0x08 for the extensions, so 0x09 means version plus extensions.
    EXPECT_EQ(tbs.m_ucPresence, v1 ? 0x00 : 0x09);
    EXPECT_EQ(tbs.m_version.getInt(), v1 ? 0 : 2);
    EXPECT_EQ(tbs.m_extensions.m_SEQ.m_nComponentCount > 0, !v1);
  }
}

TEST(ASN1Certificate, StringTypesOfNames) {
  // iconv gives the CP949 bytes that RDN2Str writes for Hangul.
  const std::string cp949Hangul = runCommand("printf '한글 인증서' | iconv -f UTF-8 -t CP949");
  ASN1Certificate cert;
  ASSERT_EQ(cert.parseX680Object(bs(testsupport::readFile(fixture("certs/strings.der")))), 0);
  BString text;
  EXPECT_EQ(ASN1UtilDNSet::RDN2Str(cert.m_tbsCertificate.m_subject, text), 0);
  // BMPString in code page 949, T61String octets as they are (Latin-1 here).
  EXPECT_EQ(str(text), "cn=" + cp949Hangul + ",o=Caf\xe9 Ovidex,c=KR");

  ASSERT_EQ(cert.parseX680Object(bs(testsupport::readFile(fixture("certs/utf8.der")))), 0);
  EXPECT_EQ(ASN1UtilDNSet::RDN2Str(cert.m_tbsCertificate.m_subject, text), 0);
  // UTF8String: Hangul in code page 949, one '?' per octet of anything else.
  EXPECT_EQ(str(text), "cn=" + cp949Hangul + ",ou=??ber,o=Caf?? Ovidex,c=KR");
}

TEST(ASN1Certificate, CriticalAndUnknownExtensionsAndTheTsaPurpose) {
  struct Expected {
    const char* file;
    const char* oid;
    bool critical;
  };
  // The three cases are a critical private extension, a critical extended key usage on the
  // time-stamp certificate, and a non-critical subject alternative name. OIDs are written with
  // spaces, as getExtensionID compares them.
  for (const Expected& e : {Expected{"certs/multi.der", "1 2 3 4 5 6 7", true},
                            Expected{"pki/tsa.der", "2 5 29 37", true},
                            Expected{"certs/multi.der", "2 5 29 17", false}}) {
    SCOPED_TRACE(e.oid);
    ASN1Certificate cert;
    ASSERT_EQ(cert.parseX680Object(bs(testsupport::readFile(fixture(e.file)))), 0);
    ASN1Extensions& list = cert.m_tbsCertificate.m_extensions;
    bool found = false;
    for (int i = 0; i < list.m_SEQ.m_nComponentCount; ++i) {
      ASN1Extension ext;
      ASSERT_EQ(ext.parseX680Object(BString(list.get(i))), 0);
      if (!ext.getExtensionID().equals(e.oid)) continue;
      found = true;
      // DER leaves out a FALSE critical field, so "00" is what the decoder must hold when the
      // field is absent.
      EXPECT_EQ(hex(ext.m_critical.getValue()), e.critical ? "ff" : "00");
      if (std::string(e.oid) == "2 5 29 37") {
        ASN1ExtKeyUsageSyntax eku;
        ASSERT_EQ(eku.parseX680Object(ext.m_extnValue.getValue()), 0);
        EXPECT_EQ(str(eku.get(0)), "1 3 6 1 5 5 7 3 8");
      }
      if (std::string(e.oid) == "1 2 3 4 5 6 7") {
        // The private extension's value is an encoded NULL.
        EXPECT_EQ(hex(ext.m_extnValue.getValue()), "0500");
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(ASN1TBSCertificate, VersionAndOptionalTail) {
  std::vector<std::string> full = multiTbs();
  // The eight components are [0] version, serial, signature algorithm, issuer, validity, subject,
  // public key info and [3] extensions; core is indices 1 to 6.
  ASSERT_EQ(full.size(), 8u);
  const std::string version = full[0], extensions = full[7];
  const std::vector<std::string> core(full.begin() + 1, full.begin() + 7);  // serial..spki
  // Builds a TBS from head, then the six core fields, then tail.
  auto tbsWith = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), core.begin(), core.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return sequenceOf(head);
  };
  struct Case {
    const char* name;
    BString der;
    int code;
    int presence;
  };
  // "81020007" is [1] with two content octets, no unused bits and then 07, so the issuer id reads
  // "07"; "82020006" is the subject id, which reads "06". "840100" is an unlisted tag [4]. code is
  // the expected return value, and presence is checked only when code is 0.
  const Case cases[] = {
      {"v1", tbsWith({}, {}), 0, 0x00},
      {"no version, seventh optional", tbsWith({}, {extensions}), 0, 0x08},
      {"v3", tbsWith({version}, {extensions}), 0, 0x09},
      {"unique ids", tbsWith({version}, {"81020007", "82020006", extensions}), 0, 0x0F},
      {"unknown after extensions", tbsWith({version}, {extensions, "840100"}), 0, 0x09},
      {"six starting with [0]", sequenceOf({version, core[1], core[2], core[3], core[4], core[5]}),
       7, 0},
      {"[2] before [1]", tbsWith({version}, {"82020006", "81020007", extensions}), 29, 0},
      {"unknown before extensions", tbsWith({version}, {"840100", extensions}), 29, 0},
      {"five", sequenceOf({core[0], core[1], core[2], core[3], core[4]}), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASN1TBSCertificate tbs;
    ASSERT_EQ(tbs.parseX680Object(c.der), c.code) << masked(tbs.m_bstrErrorText);
    if (c.code != 0) continue;
    EXPECT_EQ(tbs.m_ucPresence, c.presence);
    if (c.presence & 0x02) {
      EXPECT_EQ(hex(tbs.getIssuerUniqueID()), "07");
      EXPECT_EQ(hex(tbs.getSubjectUniqueID()), "06");
    }
  }
  // cases[7], an unknown tag before the extensions, must report code 29 in its error text.
  ASN1TBSCertificate tbs;
  tbs.parseX680Object(cases[7].der);
  EXPECT_NE(
      masked(tbs.m_bstrErrorText).find("asnSeq(29),Unexpected component before the extensions."),
      std::string::npos);
  // A second decode keeps nothing optional of the first.
  ASSERT_EQ(tbs.parseX680Object(cases[3].der), 0);
  ASSERT_EQ(tbs.parseX680Object(cases[0].der), 0);
  EXPECT_EQ(tbs.m_version.getInt(), 0);
  EXPECT_EQ(tbs.m_extensions.m_SEQ.m_nComponentCount, 0);
  EXPECT_EQ(tbs.m_issuerUniqueID.getValue().m_nLength, 0);
  EXPECT_EQ(tbs.getIssuerUniqueID().m_nLength, 0);
  EXPECT_EQ(tbs.m_nErrorCode, 1);
}

TEST(ASN1Certificate, StepsAndChains) {
  std::vector<std::string> cert =
      componentsOf(bs(testsupport::readFile(fixture("certs/multi.der"))));
  ASN1Certificate c;
  // Four components instead of three give code 2.
  EXPECT_EQ(c.parseX680Object(sequenceOf({cert[0], cert[1], cert[2], "0500"})), 2);
  EXPECT_EQ(masked(c.m_bstrErrorText),
            "[ASN1Certificate.cpp:#]ASN1Certificate::parseX680Object-asnSeq(2),"
            "The number of components is not 3.");
  // A signature given as an OCTET STRING (tag 04) in place of a BIT STRING gives code 11; a NULL
  // in place of the algorithm gives code 8.
  EXPECT_EQ(c.parseX680Object(sequenceOf({cert[0], cert[1], "0401aa"})), 11);
  EXPECT_EQ(c.parseX680Object(sequenceOf({cert[0], "0500", cert[2]})), 8);

  std::vector<std::string> tbs = multiTbs();
  std::vector<std::string> validity = componentsOf(hexBs(tbs[4]));
  // "170b" is a UTCTime tag with length 11, the length of "2401011261Z"; only the minutes field is
  // out of range.
  validity[0] = "170b" + testsupport::toHex("2401011261Z");  // minute 61
  tbs[4] = hex(sequenceOf(validity));
  EXPECT_EQ(c.parseX680Object(withTbs(tbs)), 4);
  // Each level adds its file, method, failing member and code, from the certificate down to the
  // UTC time check that rejects the minutes.
  EXPECT_EQ(masked(c.m_bstrErrorText),
            "[ASN1Certificate.cpp:#]ASN1Certificate::parseX680Object-m_tbsCertificate(4),"
            "[ASN1TBSCertificate.cpp:#]ASN1TBSCertificate::parseX680Object-m_validity(15),"
            "[ASN1Validity.cpp:#]ASN1Validity::parseX680Object-m_notBefore(4),"
            "[ASN1Time.cpp:#]ASN1Time::parseX680Object-asnUtcTime(2),"
            "[X680UTCTIME.cpp:#]X680UTCTIME::parseX680Object-m_ucPrimitiveTag(3),"
            "[X680UTCTIME.cpp:#]X680UTCTIME::checkUTCTime-nMin(2),2401011261Z : minutes error");
}
