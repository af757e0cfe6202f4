/*
 * Builds a throwaway PKI for the verifier tests: keys, certificates and CRLs made directly through
 * OpenSSL, detached CMS signatures, time-stamp tokens, and CRLs from the openssl command-line CA,
 * returned as DER bytes or written to files. Most failures go through Require and throw
 * std::runtime_error, so a broken fixture stops the test instead of yielding half-built objects.
 * Certificates take serial numbers from one process-wide counter, which lets MakeCrl revoke them
 * by serial. The command-line helpers work in folders on disk: RevokeWithOpensslCa creates a CA
 * database folder, and ReissueWithReason later finds it again through the returned CRL's pemPath.
 */
#include "TestPki.h"

#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testpki {
namespace {

// Throws with the message prefixed by "TestPki: ", so a test failure names the step that broke.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestPki: ") + what);
}

// Builds an extension from OpenSSL config text such as "critical,CA:true". With a null issuer the
// certificate acts as its own issuer in the context, which "keyid" and "hash" values need.
// X509_add_ext stores a copy, so the local extension is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Require(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// One distribution point holding all the URLs.
std::string DistributionPoint(const std::vector<std::string>& urls) {
  std::string point;
  for (const std::string& url : urls) point += (point.empty() ? "URI:" : ",URI:") + url;
  return point;
}

// The caller owns the returned stack; set0 hands each string to its name, and push hands each name
// to the stack.
GENERAL_NAMES* UriNames(const std::vector<std::string>& urls) {
  GENERAL_NAMES* names = GENERAL_NAMES_new();
  for (const std::string& url : urls) {
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    ASN1_STRING_set(text, url.data(), static_cast<int>(url.size()));
    GENERAL_NAME* name = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(name, GEN_URI, text);
    sk_GENERAL_NAME_push(names, name);
  }
  return names;
}

// Wraps a copy of the certificate's subject in a one-entry name list, used both as a distribution
// point's CRL issuer and as a CRL entry's certificate issuer.
GENERAL_NAMES* DirectoryName(X509* cert) {
  GENERAL_NAMES* names = GENERAL_NAMES_new();
  GENERAL_NAME* name = GENERAL_NAME_new();
  GENERAL_NAME_set0_value(name, GEN_DIRNAME, X509_NAME_dup(X509_get_subject_name(cert)));
  sk_GENERAL_NAME_push(names, name);
  return names;
}

// One distribution point of the URLs whose CRLs crlIssuer signs.
void AddDistributionPointWithCrlIssuer(X509* cert, const std::vector<std::string>& urls,
                                       X509* crlIssuer) {
  // Assembled by hand rather than from config text; type 0 selects the fullname member of the
  // point's name union.
  CRL_DIST_POINTS* points = sk_DIST_POINT_new_null();
  DIST_POINT* point = DIST_POINT_new();
  point->distpoint = DIST_POINT_NAME_new();
  point->distpoint->type = 0;
  point->distpoint->name.fullname = UriNames(urls);
  point->CRLissuer = DirectoryName(crlIssuer);
  sk_DIST_POINT_push(points, point);
  // The encoder copies the structure into the certificate, so the stack is freed whether or not
  // adding succeeded; the extension is not critical.
  const int added = X509_add1_ext_i2d(cert, NID_crl_distribution_points, points, 0, 0);
  CRL_DIST_POINTS_free(points);
  Require(added == 1, "add distribution point");
}

// Starts at 0x5000, so the first certificate gets 0x5001; the atomic keeps serials distinct within
// the process even across threads.
long NextSerial() {
  static std::atomic<long> serial{0x5000};
  return ++serial;
}

}  // namespace

// OVIDEX_FIXTURE_DIR is supplied at build time.
std::string FixturePath(const std::string& relative) {
  return std::string(OVIDEX_FIXTURE_DIR) + "/" + relative;
}

// Reads the whole file as binary; throws if it cannot be opened.
Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Require(static_cast<bool>(file), "read file");
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates any existing file; the stream state is checked after the write, so a failed open or
// write both throw.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(file), "write file");
}

// mkdtemp fills in the XXXXXX in place, so the returned string is the created folder's path.
std::string MakeTempDir() {
  std::string pattern = "/tmp/ovidex-test-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  return pattern;
}

// Created on the first call only; later calls return the same path. The test environment removes
// it at teardown.
const std::string& EmptyCertFolder() {
  static const std::string folder = MakeTempDir();
  return folder;
}

// Needs XDG_CONFIG_HOME set, as the test environment does. The folder is wiped first so files from
// an earlier test cannot leak in; fixtures are copied by file name, and copy_file throws if two
// fixtures share one.
UserCaFiles::UserCaFiles(const std::vector<std::string>& fixtures)
    : m_folder(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Norvale/Ovidex/CA") {
  std::filesystem::remove_all(m_folder);
  std::filesystem::create_directories(m_folder);
  for (const std::string& fixture : fixtures)
    std::filesystem::copy_file(FixturePath(fixture),
                               m_folder + "/" + std::filesystem::path(fixture).filename().string());
}

// Uses the error_code overload so cleanup never throws from the destructor.
UserCaFiles::~UserCaFiles() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

KeyPtr NewP256Key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "key");
  return key;
}

// Expects an unencrypted PEM private key; throws if the file cannot be opened or parsed.
KeyPtr LoadKey(const std::string& path) {
  ovidex::BioPtr bio(BIO_new_file(path.c_str(), "r"));
  Require(bio != nullptr, "open key");
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  Require(key != nullptr, "key");
  return key;
}

X509Ptr LoadCert(const std::string& path) {
  ovidex::BioPtr bio(BIO_new_file(path.c_str(), "r"));
  Require(bio != nullptr, "open certificate");
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  Require(cert != nullptr, "certificate");
  return cert;
}

// A null issuer makes the certificate self-signed: its issuer name is its own subject and
// subjectKey signs it. Version value 2 means X.509 v3. Validity offsets are seconds relative to
// now, so -3600 means one hour ago.
X509Ptr MakeCert(const CertProfile& profile, EVP_PKEY* subjectKey, X509* issuer,
                 EVP_PKEY* issuerKey) {
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), NextSerial());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Ovidex Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), profile.validFromOffset);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), profile.validToOffset);
  X509_set_pubkey(cert.get(), subjectKey);
  AddExtension(cert.get(), issuer, NID_basic_constraints,
               profile.ca ? "critical,CA:true" : "CA:false");
  // An explicit keyUsage wins; otherwise a CA gets "critical,keyCertSign,cRLSign" and a leaf gets
  // "critical,digitalSignature,nonRepudiation".
  const std::string keyUsage = !profile.keyUsage.empty() ? profile.keyUsage
                               : profile.ca              ? "critical,keyCertSign,cRLSign"
                                            : "critical,digitalSignature,nonRepudiation";
  AddExtension(cert.get(), issuer, NID_key_usage, keyUsage);
  AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  // The authority key identifier is taken from the issuer, so it is added only when there is one.
  if (issuer) AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid");
  // Without a CRL issuer the distribution point is written from text; with one it is built by
  // hand, so exactly one of these two branches runs when URLs are given.
  if (!profile.crlUrls.empty() && !profile.crlIssuer)
    AddExtension(cert.get(), issuer, NID_crl_distribution_points,
                 DistributionPoint(profile.crlUrls));
  if (!profile.crlUrls.empty() && profile.crlIssuer)
    AddDistributionPointWithCrlIssuer(cert.get(), profile.crlUrls, profile.crlIssuer);
  if (!profile.extendedKeyUsage.empty())
    AddExtension(cert.get(), issuer, NID_ext_key_usage, profile.extendedKeyUsage);
  if (!profile.ipAddress.empty())
    AddExtension(cert.get(), issuer, NID_subject_alt_name, "IP:" + profile.ipAddress);
  // The issuer's key signs when given, otherwise the subject's own key.
  Require(X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) > 0,
          "sign certificate");
  return cert;
}

namespace {

// The issuing distribution point is added as critical. Boolean fields use 0xFF for TRUE and 0 for
// FALSE; someReasons limits the scope to keyCompromise only.
void AddIssuingDistributionPoint(X509_CRL* crl, const CrlScope& scope) {
  ISSUING_DIST_POINT* idp = ISSUING_DIST_POINT_new();
  Require(idp != nullptr, "IDP");
  if (!scope.urls.empty()) {
    idp->distpoint = DIST_POINT_NAME_new();
    idp->distpoint->type = 0;
    idp->distpoint->name.fullname = UriNames(scope.urls);
  }
  idp->onlyuser = scope.onlyUser ? 0xFF : 0;
  idp->onlyCA = scope.onlyCa ? 0xFF : 0;
  idp->indirectCRL = scope.indirect ? 0xFF : 0;
  if (scope.someReasons) {
    idp->onlysomereasons = ASN1_BIT_STRING_new();
    ASN1_BIT_STRING_set_bit(idp->onlysomereasons, 1, 1);  // keyCompromise
  }
  const int added = X509_CRL_add1_ext_i2d(crl, NID_issuing_distribution_point, idp, 1, 0);
  ISSUING_DIST_POINT_free(idp);
  Require(added == 1, "add IDP");
}

// Marks the CRL as a critical delta against base CRL number 1.
void AddDeltaIndicator(X509_CRL* crl) {
  ASN1_INTEGER* base = ASN1_INTEGER_new();
  ASN1_INTEGER_set(base, 1);
  const int added = X509_CRL_add1_ext_i2d(crl, NID_delta_crl, base, 1, 0);
  ASN1_INTEGER_free(base);
  Require(added == 1, "add delta CRL indicator");
}

// Adds a critical extension under a private OID with a DER NULL value, so the CRL carries a
// critical extension the verifier does not know.
void AddUnknownCriticalExtension(X509_CRL* crl) {
  static const unsigned char kNull[] = {0x05, 0x00};
  ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(value, kNull, sizeof kNull);
  ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.4.1.55555.7", 1);
  X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, oid, 1, value);
  const int added = extension ? X509_CRL_add_ext(crl, extension, -1) : 0;
  X509_EXTENSION_free(extension);
  ASN1_OBJECT_free(oid);
  ASN1_OCTET_STRING_free(value);
  Require(added == 1, "add extension");
}

}  // namespace

// Version value 1 means a v2 CRL. The issuer name comes from issuer, but signingKey signs, so the
// two may deliberately disagree. nextUpdate is left out when the profile gives no offset.
X509CrlPtr MakeCrl(const CrlProfile& profile, X509* issuer, EVP_PKEY* signingKey) {
  X509CrlPtr crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer));
  ASN1_TIME* lastUpdate = X509_gmtime_adj(nullptr, profile.lastUpdateOffset);
  X509_CRL_set1_lastUpdate(crl.get(), lastUpdate);
  ASN1_TIME_free(lastUpdate);
  if (profile.nextUpdateOffset) {
    ASN1_TIME* nextUpdate = X509_gmtime_adj(nullptr, *profile.nextUpdateOffset);
    X509_CRL_set1_nextUpdate(crl.get(), nextUpdate);
    ASN1_TIME_free(nextUpdate);
  }
  // Each entry is dated one minute ago; a reason extension is added only when the code is not
  // CRL_REASON_NONE, and entryIssuer adds a critical certificate-issuer extension to every entry.
  const auto addEntry = [&](X509* cert, int reasonCode) {
    X509_REVOKED* entry = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(cert));
    ASN1_TIME* when = X509_gmtime_adj(nullptr, -60);
    X509_REVOKED_set_revocationDate(entry, when);
    ASN1_TIME_free(when);
    if (reasonCode != CRL_REASON_NONE) {
      ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
      ASN1_ENUMERATED_set(reason, reasonCode);
      Require(X509_REVOKED_add1_ext_i2d(entry, NID_crl_reason, reason, 0, 0) == 1, "reason");
      ASN1_ENUMERATED_free(reason);
    }
    if (profile.entryIssuer) {
      GENERAL_NAMES* names = DirectoryName(profile.entryIssuer);
      Require(X509_REVOKED_add1_ext_i2d(entry, NID_certificate_issuer, names, 1, 0) == 1,
              "certificate issuer");
      GENERAL_NAMES_free(names);
    }
    X509_CRL_add0_revoked(crl.get(), entry);
  };
  // Entries are matched by the certificate's serial number only; the three lists add plain,
  // on-hold and remove-from-CRL entries.
  for (X509* cert : profile.revoked) addEntry(cert, CRL_REASON_NONE);
  for (X509* cert : profile.onHold) addEntry(cert, CRL_REASON_CERTIFICATE_HOLD);
  for (X509* cert : profile.removed) addEntry(cert, CRL_REASON_REMOVE_FROM_CRL);
  if (profile.number) {
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, *profile.number);
    const int added = X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, number, 0, 0);
    ASN1_INTEGER_free(number);
    Require(added == 1, "add CRL number");
  }
  // The key identifier comes from the given certificate's subject key identifier, which need not
  // be the issuer's.
  if (profile.authorityKeyOf) {
    AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
    akid->keyid = ASN1_OCTET_STRING_dup(X509_get0_subject_key_id(profile.authorityKeyOf));
    const int added = X509_CRL_add1_ext_i2d(crl.get(), NID_authority_key_identifier, akid, 0, 0);
    AUTHORITY_KEYID_free(akid);
    Require(added == 1, "add authority key identifier");
  }
  // Orders the revoked entries by serial before the remaining extensions are added and the CRL is
  // signed.
  X509_CRL_sort(crl.get());
  if (profile.scope) AddIssuingDistributionPoint(crl.get(), *profile.scope);
  if (profile.delta) AddDeltaIndicator(crl.get());
  if (profile.unknownCritical) AddUnknownCriticalExtension(crl.get());
  Require(X509_CRL_sign(crl.get(), signingKey, EVP_sha256()) > 0, "sign CRL");
  return crl;
}

// Copies the model's subject, issuer name, serial and extensions, but swaps in a new key and
// validity and signs with that key, so it matches the model by name but not by signature. CRL URLs
// are appended as a further extension.
X509Ptr MakeLookalike(X509* model, EVP_PKEY* key, long validFromOffset, long validToOffset,
                      const std::vector<std::string>& crlUrls) {
  X509Ptr cert(X509_dup(model));
  Require(cert != nullptr, "copy certificate");
  X509_set_pubkey(cert.get(), key);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFromOffset);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validToOffset);
  if (!crlUrls.empty())
    AddExtension(cert.get(), cert.get(), NID_crl_distribution_points, DistributionPoint(crlUrls));
  Require(X509_sign(cert.get(), key, EVP_sha256()) > 0, "sign certificate");
  return cert;
}

namespace {

// Passing a null buffer makes the i2d function allocate one; the bytes are copied out and the
// buffer freed. A zero or negative length throws.
template <class T, int (*Encode)(const T*, unsigned char**)>
Bytes Encoded(const T* object) {
  unsigned char* der = nullptr;
  const int length = Encode(object, &der);
  Require(length > 0, "encode");
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

Bytes Der(X509* cert) { return Encoded<X509, i2d_X509>(cert); }
Bytes Der(X509_CRL* crl) { return Encoded<X509_CRL, i2d_X509_CRL>(crl); }

// Upper-case, two digits per byte: {0x0A, 0xFF} gives "0AFF"; empty input gives an empty string.
std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

namespace {

Bytes EncodeCms(CMS_ContentInfo* cms) { return Encoded<CMS_ContentInfo, i2d_CMS_ContentInfo>(cms); }

}  // namespace

// CMS_PARTIAL leaves the structure open so extra certificates and a signer with the requested
// digest can be added before CMS_final. An unknown digest name leaves md null and throws. CRLs are
// added after finalising, since they sit outside the signed content.
Bytes SignDetached(const Bytes& data, X509* signer, EVP_PKEY* key, const std::vector<X509*>& extra,
                   const std::vector<X509_CRL*>& crls, const char* digest) {
  ovidex::BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  constexpr unsigned int kFlags = CMS_BINARY | CMS_DETACHED;
  ovidex::CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags | CMS_PARTIAL));
  Require(cms != nullptr, "CMS sign");
  for (X509* cert : extra) CMS_add1_cert(cms.get(), cert);
  EVP_MD* md = EVP_MD_fetch(nullptr, digest, nullptr);
  const bool signerAdded = md && CMS_add1_signer(cms.get(), signer, key, md, kFlags) != nullptr;
  EVP_MD_free(md);
  Require(signerAdded && CMS_final(cms.get(), content.get(), nullptr, kFlags) == 1, "CMS sign");
  for (X509_CRL* crl : crls) CMS_add1_crl(cms.get(), crl);
  return EncodeCms(cms.get());
}

// Streams the range into the signature in pieces of at most 1 MiB (1 << 20 bytes): 2.5 MiB goes as
// 1 MiB, 1 MiB, then 0.5 MiB. A zero size writes nothing but still finalises. The digest is
// CMS_sign's default.
Bytes SignDetachedRange(const std::uint8_t* data, std::size_t size, X509* signer, EVP_PKEY* key) {
  ovidex::CmsPtr cms(
      CMS_sign(signer, key, nullptr, nullptr, CMS_BINARY | CMS_DETACHED | CMS_PARTIAL));
  Require(cms != nullptr, "CMS sign");
  BIO* chain = CMS_dataInit(cms.get(), nullptr);
  Require(chain != nullptr, "CMS data init");
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    const int piece = static_cast<int>(std::min<std::size_t>(size - done, 1u << 20));
    ok = BIO_write(chain, data + done, piece) == piece;
    done += static_cast<std::size_t>(piece);
  }
  ok = ok && CMS_dataFinal(cms.get(), chain) == 1;
  BIO_free_all(chain);
  Require(ok, "CMS sign content");
  return EncodeCms(cms.get());
}

// Decodes, appends the CRLs and re-encodes; the signer's signature value is left as it was.
Bytes AddCrls(const Bytes& signature, const std::vector<X509_CRL*>& crls) {
  const unsigned char* p = signature.data();
  ovidex::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size())));
  Require(cms != nullptr, "decode CMS");
  for (X509_CRL* crl : crls) CMS_add1_crl(cms.get(), crl);
  return EncodeCms(cms.get());
}

// Returns the path so a call can be passed straight to another function.
std::string WritePem(const std::string& path, X509* cert) {
  ovidex::BioPtr bio(BIO_new_file(path.c_str(), "w"));
  Require(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write PEM");
  return path;
}

std::string WritePem(const std::string& path, X509_CRL* crl) {
  ovidex::BioPtr bio(BIO_new_file(path.c_str(), "w"));
  Require(bio && PEM_write_bio_X509_CRL(bio.get(), crl) == 1, "write PEM");
  return path;
}

namespace {

// The CRL that `openssl ca -gencrl` makes from the CA database in `dir`, as
// <stem>.pem and <stem>.der.
OpensslCaCrl GenerateCrl(const std::string& dir, const std::string& stem) {
  // The DER form is read back only after both commands succeed.
  OpensslCaCrl crl{stem + ".pem", {}};
  Require(
      Run("openssl ca -config '" + dir + "/ca.cnf' -gencrl -out '" + crl.pemPath +
          "' && openssl crl -in '" + crl.pemPath + "' -outform DER -out '" + stem + ".der'") == 0,
      "openssl ca -gencrl");
  crl.der = ReadFile(stem + ".der");
  return crl;
}

}  // namespace

// Each call uses a fresh database folder from a static counter (ca-db-1, ca-db-2, ...), with an
// empty index and CRL number 01. After openssl revokes the certificate, its recorded date is
// overwritten with revokedAt and the CRL is generated; the CRL's next update is one day later.
OpensslCaCrl RevokeWithOpensslCa(const std::string& folder, X509* cert,
                                 const std::string& issuerCert, const std::string& issuerKey,
                                 const std::string& reason, long long revokedAt) {
  static std::atomic<int> databases{0};
  const std::string dir = folder + "/ca-db-" + std::to_string(++databases);
  std::filesystem::create_directories(dir);
  WriteFile(dir + "/index.txt", {});
  const std::string counter = "01\n";
  WriteFile(dir + "/crlnumber", Bytes(counter.begin(), counter.end()));
  // The policy section is required by openssl ca.
  const std::string config = "[ca]\ndefault_ca = db\n[db]\ndir = " + dir +
                             "\ndatabase = $dir/index.txt\ncrlnumber = $dir/crlnumber\n"
                             "new_certs_dir = $dir\nserial = $dir/serial\ncertificate = " +
                             issuerCert + "\nprivate_key = " + issuerKey +
                             "\ndefault_md = sha256\ndefault_crl_days = 1\npolicy = any\n"
                             "[any]\ncommonName = supplied\n";
  WriteFile(dir + "/ca.cnf", Bytes(config.begin(), config.end()));
  WritePem(dir + "/cert.pem", cert);
  Require(Run("openssl ca -config '" + dir + "/ca.cnf' -revoke '" + dir + "/cert.pem'" +
              (reason.empty() ? "" : " -crl_reason " + reason)) == 0,
          "openssl ca -revoke");
  // The database keeps "YYMMDDHHMMSSZ[,reason]" in its third column.
  const std::time_t when = static_cast<std::time_t>(revokedAt);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char date[64];
  // Two-digit year format; revokedAt 0 gives "700101000000Z".
  std::snprintf(date, sizeof date, "%02d%02d%02d%02d%02d%02dZ", utc.tm_year % 100, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  const Bytes index = ReadFile(dir + "/index.txt");
  std::string line(index.begin(), index.end());
  // Skips to the third tab-separated column of the first line; the date ends at a comma before the
  // reason or at the next tab, so any reason is kept.
  const std::size_t third = line.find('\t', line.find('\t') + 1) + 1;
  line.replace(third, line.find_first_of(",\t", third) - third, date);
  WriteFile(dir + "/index.txt", Bytes(line.begin(), line.end()));
  return GenerateCrl(dir, dir + "/crl");
}

// Unlike Encoded, a failed encoding gives empty bytes instead of throwing.
Bytes EncodedCms(CMS_ContentInfo* cms) {
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms, &der);
  Bytes bytes(der, der + std::max(length, 0));
  OPENSSL_free(der);
  return bytes;
}

ovidex::CmsPtr DecodedCms(const Bytes& der) {
  const unsigned char* p = der.data();
  ovidex::CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  Require(cms != nullptr, "decode CMS");
  return cms;
}

namespace {

// Takes the first signer only; throws if there is none.
CMS_SignerInfo* FirstSigner(CMS_ContentInfo* cms) {
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  Require(signer != nullptr, "CMS signer");
  return signer;
}

}  // namespace

// bytes is the detached signature; value holds the first signer's raw signature octets, the input
// a signature time-stamp covers.
SignatureToStamp::SignatureToStamp(const Bytes& data, X509* signer, EVP_PKEY* key,
                                   const std::vector<X509*>& extra)
    : bytes(SignDetached(data, signer, key, extra)) {
  const ovidex::CmsPtr cms = DecodedCms(bytes);
  const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(FirstSigner(cms.get()));
  value.assign(ASN1_STRING_get0_data(signature),
               ASN1_STRING_get0_data(signature) + ASN1_STRING_length(signature));
}

// Signs with the fixture RSA signer and embeds the intermediate certificate.
SignatureToStamp SignatureToStamp::ByFixtureSigner(const Bytes& data) {
  const X509Ptr signer = LoadCert(FixturePath("pki/signer-rsa.crt"));
  const KeyPtr key = LoadKey(FixturePath("pki/signer-rsa.key"));
  const X509Ptr inter = LoadCert(FixturePath("pki/inter.crt"));
  return SignatureToStamp(data, signer.get(), key.get(), {inter.get()});
}

// Decodes a fresh copy each time, so bytes stays unchanged and several tokens can be tried against
// one signature. The token is attached as an unsigned timeStampToken attribute.
Bytes SignatureToStamp::With(const Bytes& token) const {
  const ovidex::CmsPtr cms = DecodedCms(bytes);
  Require(CMS_unsigned_add1_attr_by_NID(FirstSigner(cms.get()), NID_id_smime_aa_timeStampToken,
                                        V_ASN1_SEQUENCE, token.data(),
                                        static_cast<int>(token.size())) == 1,
          "add the time-stamp attribute");
  return EncodedCms(cms.get());
}

// The folder must already hold tsa.cnf, tsa.crt, tsa.key and untrusted.pem. Writes name.bin,
// name.tsq and name.tst there; the query uses SHA-256, asks for the TSA certificate and has no
// nonce, and -token_out keeps only the token.
Bytes TokenOfChainPki(const std::string& folder, const Bytes& bytes, const std::string& name) {
  WriteFile(folder + "/" + name + ".bin", bytes);
  Require(Run("cd '" + folder + "' && openssl ts -query -data " + name +
              ".bin -sha256 -cert -no_nonce -out " + name +
              ".tsq && openssl ts -reply -config tsa.cnf -queryfile " + name +
              ".tsq -signer tsa.crt -inkey tsa.key -chain untrusted.pem -token_out -out " + name +
              ".tst") == 0,
          "openssl ts -reply");
  return ReadFile(folder + "/" + name + ".tst");
}

// Finds the database folder beside the earlier CRL and sets the reason after the date, replacing
// any earlier one: "700101000000Z,keyCompromise" becomes "700101000000Z,certificateHold". The new
// CRL is written as crl-<reason>.pem and .der.
OpensslCaCrl ReissueWithReason(const OpensslCaCrl& earlier, const std::string& reason) {
  const std::string dir = std::filesystem::path(earlier.pemPath).parent_path();
  // The third column holds "date[,reason]".
  const Bytes index = ReadFile(dir + "/index.txt");
  std::string line(index.begin(), index.end());
  const std::size_t third = line.find('\t', line.find('\t') + 1) + 1;
  const std::size_t end = line.find('\t', third);
  const std::size_t comma = line.find(',', third);
  const std::size_t dateEnd = comma < end ? comma : end;
  line.replace(dateEnd, end - dateEnd, "," + reason);
  WriteFile(dir + "/index.txt", Bytes(line.begin(), line.end()));
  return GenerateCrl(dir, dir + "/crl-" + reason);
}

// Reads the token as PKCS#7, extracts its TSTInfo and converts genTime to Unix seconds in UTC
// through timegm; throws if any step fails.
long long GenTimeOf(const Bytes& token) {
  const unsigned char* p = token.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(token.size()));
  TS_TST_INFO* info = p7 ? PKCS7_to_TS_TST_INFO(p7) : nullptr;
  std::tm fields{};
  const bool read = info && ASN1_TIME_to_tm(TS_TST_INFO_get_time(info), &fields) == 1;
  TS_TST_INFO_free(info);
  PKCS7_free(p7);
  Require(read, "token genTime");
  return static_cast<long long>(timegm(&fields));
}

// Runs the command in a subshell with all output discarded; returns its exit status, or -1 when it
// did not exit normally.
int Run(const std::string& command) {
  const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testpki
