// The certificate texts of the chain dialog, against `openssl x509 -text`.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "TestPki.h"
#include "support/OpenSslCli.h"
#include "verifier/CertFormat.h"

namespace {

using testpki::FixturePath;

// Narrows each UTF-16 unit to one char, so the comparisons are exact only while every text is
// ASCII.
std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Drops leading spaces and trailing spaces or carriage returns; a line of only spaces becomes
// empty. For example, "  CN = x\r" becomes "CN = x".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(" \r");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// What `openssl x509 -text` says about a certificate, in the forms the
// dialog uses.
struct OracleView {
  std::string subject;
  std::string issuer;
  // OpenSSL's key usage line, with "Non Repudiation" hyphenated and Encipher Only and Decipher
  // Only removed, as the dialog shows it.
  std::string keyUsage;
  std::string extendedKeyUsage;
  std::string publicKey;
  // The distribution point URLs, joined by newlines in the order OpenSSL prints them.
  std::string crlUrls;
};

// Each search resumes after the inserted text, so a replacement that contains `from` is not
// scanned again. The identity mapping of "Any Extended Key Usage" therefore ends instead of
// looping.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Prints the name one attribute per line, in reverse order, with short names and unescaped UTF-8.
// The first line is the header and is skipped; the rest are trimmed and joined by newlines.
std::string MultilineName(const std::string& path, const char* which) {
  const std::string out =
      testsupport::runCommand("openssl x509 -in " + testsupport::shellQuote(path) + " -noout -" +
                              which + " -nameopt sep_multiline,dn_rev,sname,utf8,-esc_msb");
  std::istringstream lines(out);
  std::string line, joined;
  std::getline(lines, line);  // "subject="
  while (std::getline(lines, line)) joined += (joined.empty() ? "" : "\n") + Trim(line);
  return joined;
}

OracleView Oracle(const std::string& path) {
  OracleView view;
  view.subject = MultilineName(path, "subject");
  view.issuer = MultilineName(path, "issuer");
  const std::string text = testsupport::runCommand("openssl x509 -in " +
                                                   testsupport::shellQuote(path) + " -noout -text");
  std::istringstream lines(text);
  std::string line, algorithm, bits;
  bool inCrl = false;
  while (std::getline(lines, line)) {
    const std::string trimmed = Trim(line);
    // Inside the CRL section, each "URI:" line adds one URL. The section ends at the next X509v3
    // heading, which is tested after the URI check.
    if (inCrl && trimmed.rfind("URI:", 0) == 0) {
      view.crlUrls += (view.crlUrls.empty() ? "" : "\n") + trimmed.substr(4);
      continue;
    }
    if (inCrl && trimmed.rfind("X509v3", 0) == 0) inCrl = false;
    // 22 is the length of "Public Key Algorithm: ", so only the algorithm name is kept.
    if (trimmed.rfind("Public Key Algorithm: ", 0) == 0) algorithm = trimmed.substr(22);
    // 13 is the length of "Public-Key: (". The bits run up to the next space, so "Public-Key: (256
    // bit)" gives "256".
    if (trimmed.rfind("Public-Key: (", 0) == 0)
      bits = trimmed.substr(13, trimmed.find(' ', 13) - 13);
    if (trimmed.rfind("X509v3 CRL Distribution Points", 0) == 0) inCrl = true;
    if (trimmed.rfind("X509v3 Key Usage", 0) == 0) {
      std::getline(lines, line);
      std::string usage = Replace(Trim(line), "Non Repudiation", "Non-Repudiation");
      // Both the ", X" and the bare "X" forms are removed, so "Key Agreement, Encipher Only"
      // becomes "Key Agreement", and a list holding only Encipher Only becomes empty.
      for (const char* dropped :
           {", Encipher Only", ", Decipher Only", "Encipher Only", "Decipher Only"})
        usage = Replace(usage, dropped, "");
      view.keyUsage = usage;
    }
    if (trimmed.rfind("X509v3 Extended Key Usage", 0) == 0) {
      std::getline(lines, line);
      std::string usage = Trim(line);
      // OpenSSL's extended key usage names mapped to the dialog's wording. Names not in the map,
      // and dotted OIDs, pass through unchanged.
      for (const auto& [from, to] : std::map<std::string, std::string>{
               {"TLS Web Server Authentication", "Server Authentication"},
               {"TLS Web Client Authentication", "Client Authentication"},
               {"E-mail Protection", "Email Protection"},
               {"Any Extended Key Usage", "Any Extended Key Usage"}})
        usage = Replace(usage, from, to);
      view.extendedKeyUsage = usage;
    }
  }
  // Gives, for example, "id-ecPublicKey (256 bits)"; without a bits line, the algorithm alone.
  view.publicKey = algorithm + (bits.empty() ? "" : " (" + bits + " bits)");
  return view;
}

TEST(CertFormat, TextsAgreeWithOpenSslText) {
  const std::string folder = testpki::MakeTempDir();
  const testpki::X509Ptr inter = testpki::LoadCert(FixturePath("pki/inter.crt"));
  const testpki::KeyPtr interKey = testpki::LoadKey(FixturePath("pki/inter.key"));
  const testpki::KeyPtr key = testpki::NewP256Key();
  testpki::CertProfile everything = testpki::CertProfile::Leaf("Every Usage");
  // Covers several usages at once, including encipherOnly, which the dialog omits, and two
  // distribution points.
  everything.keyUsage = "critical,digitalSignature,nonRepudiation,keyAgreement,encipherOnly";
  everything.extendedKeyUsage = "timeStamping,1.2.3.4,serverAuth,emailProtection";
  everything.crlUrls = {"http://one.example/a.crl", "http://two.example/b.crl"};
  testpki::CertProfile onlyEncipher = testpki::CertProfile::Leaf("Encipher Only");
  onlyEncipher.keyUsage = "keyAgreement,encipherOnly";
  const std::string made[] = {
      testpki::WritePem(
          folder + "/everything.crt",
          testpki::MakeCert(everything, key.get(), inter.get(), interKey.get()).get()),
      testpki::WritePem(
          folder + "/encipher.crt",
          testpki::MakeCert(onlyEncipher, key.get(), inter.get(), interKey.get()).get())};
  std::vector<std::string> paths = {
      FixturePath("pki/root.crt"),       FixturePath("pki/inter.crt"),
      FixturePath("pki/signer-rsa.crt"), FixturePath("pki/signer-p256.crt"),
      FixturePath("pki/tsa.crt"),        FixturePath("signatures/selfsigned.crt")};
  paths.insert(paths.end(), std::begin(made), std::end(made));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const testpki::X509Ptr cert = testpki::LoadCert(path);
    ASSERT_TRUE(cert);
    const OracleView oracle = Oracle(path);
    EXPECT_EQ(Utf8(ovidex::FormatSubjectName(cert.get())), oracle.subject);
    EXPECT_EQ(Utf8(ovidex::FormatIssuerName(cert.get())), oracle.issuer);
    EXPECT_EQ(Utf8(ovidex::FormatKeyUsage(cert.get())), oracle.keyUsage);
    EXPECT_EQ(Utf8(ovidex::FormatExtendedKeyUsage(cert.get())), oracle.extendedKeyUsage);
    EXPECT_EQ(Utf8(ovidex::FormatPublicKey(cert.get())), oracle.publicKey);
    EXPECT_EQ(Utf8(ovidex::GetCrlDistributionUrls(cert.get())), oracle.crlUrls);
  }
  // The table's own spellings, where OpenSSL words them otherwise.
  const testpki::X509Ptr cert = testpki::LoadCert(made[0]);
  EXPECT_EQ(ovidex::FormatExtendedKeyUsage(cert.get()),
            u"Time Stamping, 1.2.3.4, Server Authentication, Email Protection");
  EXPECT_EQ(ovidex::FormatKeyUsage(cert.get()),
            u"Digital Signature, Non-Repudiation, Key Agreement");
  EXPECT_EQ(ovidex::FormatKeyUsage(testpki::LoadCert(made[1]).get()), u"Key Agreement");
  // A null certificate gives an empty text from every formatter checked here.
  for (const std::u16string& text :
       {ovidex::FormatSubjectName(nullptr), ovidex::FormatKeyUsage(nullptr),
        ovidex::FormatPublicKey(nullptr), ovidex::GetCrlDistributionUrls(nullptr)})
    EXPECT_TRUE(text.empty());
  std::filesystem::remove_all(folder);
}

TEST(CertFormat, CrlReasons) {
  struct Case {
    unsigned code;
    const char16_t* text;
  };
  // Named codes print their words. Unassigned code 7, codes above 10, and the largest 32-bit value
  // print as Reason(n) with the number in full.
  for (const Case& c :
       {Case{0, u"Unspecified"}, Case{1, u"Key Compromise"}, Case{5, u"Cessation Of Operation"},
        Case{6, u"Certificate Hold"}, Case{7, u"Reason(7)"}, Case{8, u"Remove From CRL"},
        Case{10, u"AA Compromise"}, Case{11, u"Reason(11)"},
        Case{4294967295u, u"Reason(4294967295)"}})
    EXPECT_EQ(ovidex::CrlReasonText(c.code), c.text) << c.code;
}

}  // namespace
