// The bundle index beside OpenSSL's own loading of the same file: each name
// finds the certificates OpenSSL's store finds for it.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestPki.h"
#include "verifier/RootBundleIndex.h"

namespace {

// A root whose issuer (its own subject) is longer than the bytes first
// decoded to find subjects.
testpki::X509Ptr LongNamedRoot(EVP_PKEY* key) {
  testpki::X509Ptr root =
      testpki::MakeCert(testpki::CertProfile::Ca("Long Named Root"), key, nullptr, nullptr);
  X509_NAME* name = X509_NAME_dup(X509_get_subject_name(root.get()));
  for (int i = 0; i < 40; ++i) {
    const std::string unit = "Organisational Unit Number " + std::to_string(i);
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(unit.c_str()), -1, -1, 0);
  }
  X509_set_subject_name(root.get(), name);
  X509_set_issuer_name(root.get(), name);
  X509_NAME_free(name);
  X509_sign(root.get(), key, EVP_sha256());
  return root;
}

// In a fixed order: OpenSSL's store keeps certificates of one name in no
// particular order.
std::vector<testpki::Bytes> Ders(const ovidex::CertList& certs) {
  std::vector<testpki::Bytes> ders;
  for (const ovidex::X509Ptr& cert : certs) ders.push_back(testpki::Der(cert.get()));
  std::sort(ders.begin(), ders.end());
  return ders;
}

// What OpenSSL's store, loaded with the whole file, holds under the name.
std::vector<testpki::Bytes> OpenSslNamed(const std::string& file, const X509_NAME* name) {
  ovidex::X509StorePtr store(X509_STORE_new());
  X509_STORE_load_file(store.get(), file.c_str());
  ovidex::X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  X509_STORE_CTX_init(ctx.get(), store.get(), nullptr, nullptr);
  std::vector<testpki::Bytes> ders =
      Ders(ovidex::TakeCertificates(X509_STORE_CTX_get1_certs(ctx.get(), name)));
  ERR_clear_error();
  return ders;
}

std::string Pem(X509* cert) {
  ovidex::BioPtr out(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(out.get(), cert);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string Indented(const std::string& text) {
  std::string indented;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    indented += "  " + text.substr(at, end - at + 1);
    at = end + 1;
  }
  return indented;
}

std::string CrLf(const std::string& text) {
  std::string converted;
  for (const char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

TEST(RootBundleIndex, FindsWhatOpenSslLoadsFromTheSameFile) {
  const std::string dir = testpki::MakeTempDir();
  const testpki::KeyPtr key = testpki::NewP256Key();
  const testpki::X509Ptr plain =
      testpki::MakeCert(testpki::CertProfile::Ca("Plain Root"), key.get(), nullptr, nullptr);
  const testpki::X509Ptr withTrust = testpki::MakeCert(
      testpki::CertProfile::Ca("Trusted Block Root"), key.get(), nullptr, nullptr);
  const testpki::X509Ptr longNamed = LongNamedRoot(key.get());
  const testpki::X509Ptr renewed =  // a second root of the plain root's name
      testpki::MakeCert(testpki::CertProfile::Ca("Plain Root"), key.get(), nullptr, nullptr);
  const testpki::X509Ptr absent =
      testpki::MakeCert(testpki::CertProfile::Ca("Absent Root"), key.get(), nullptr, nullptr);

  const std::string bundle = dir + "/bundle.pem";
  {
    ovidex::BioPtr out(BIO_new_file(bundle.c_str(), "w"));
    ASSERT_TRUE(out);
    BIO_puts(out.get(), "# a comment, then a CRL and the roots\n");
    PEM_write_bio_X509_CRL(out.get(), testpki::MakeCrl({}, plain.get(), key.get()).get());
    PEM_write_bio_X509(out.get(), plain.get());
    PEM_write_bio_X509_AUX(out.get(), withTrust.get());
    PEM_write_bio_X509(out.get(), longNamed.get());
    PEM_write_bio_X509(out.get(), renewed.get());
  }
  // A last block cut short: OpenSSL then loads nothing of the file, the
  // index the blocks that are whole.
  const std::string cut = dir + "/cut.pem";
  {
    ovidex::BioPtr out(BIO_new_file(cut.c_str(), "w"));
    ASSERT_TRUE(out);
    PEM_write_bio_X509(out.get(), plain.get());
    BIO_puts(out.get(), "-----BEGIN CERTIFICATE-----\nMIIB\n");
  }
  // Markers count only at the start of a line, as OpenSSL reads them: a
  // comment that names one hides nothing, an indented block is no
  // certificate; line ends of CR LF and blanks after a marker are read.
  const std::string lines = dir + "/lines.pem";
  {
    const std::string plainPem = Pem(plain.get());
    std::string text = "# roots follow, each between -----BEGIN CERTIFICATE----- lines\n";
    text += plainPem;
    text += Indented(Pem(absent.get()));
    text += "x-----BEGIN CERTIFICATE-----\n";
    text += CrLf(Pem(longNamed.get()));
    std::string renewedPem = Pem(renewed.get());
    renewedPem.insert(renewedPem.find('\n'), " \t");
    text += renewedPem;
    testpki::WriteFile(lines, testpki::Bytes(text.begin(), text.end()));
  }
  const std::string der = dir + "/root.der";
  testpki::WriteFile(der, testpki::Der(plain.get()));

  struct Case {
    std::string file;
    X509* named;
    std::size_t count;
  };
  const Case cases[] = {
      {bundle, plain.get(), 2},
      {bundle, withTrust.get(), 1},
      {bundle, longNamed.get(), 1},
      {bundle, absent.get(), 0},
      {der, plain.get(), 1},
      {der, absent.get(), 0},
      {dir + "/none.pem", plain.get(), 0},
      {cut, plain.get(), 1},
      {lines, plain.get(), 2},
      {lines, absent.get(), 0},
      {lines, longNamed.get(), 1},
  };
  for (const Case& c : cases) {
    const X509_NAME* name = X509_get_subject_name(c.named);
    char text[256];
    SCOPED_TRACE(c.file + " | " + X509_NAME_oneline(name, text, sizeof text));
    const ovidex::RootBundleIndex index(c.file);
    const std::vector<testpki::Bytes> found = Ders(index.Named(name));
    EXPECT_EQ(found.size(), c.count);
    // OpenSSL reads PEM files only; a DER file is ours alone.
    if (c.file != der && c.file != cut) {
      EXPECT_EQ(found, OpenSslNamed(c.file, name));
    }
  }
  EXPECT_EQ(ovidex::RootBundleIndex(bundle).Count(), 4u);
  std::filesystem::remove_all(dir);
}

}  // namespace
