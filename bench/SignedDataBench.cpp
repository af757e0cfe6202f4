// SignedData parsing as its certificate set grows: the same message shape
// with 2,000 and with 20,000 certificates, decoded without verifying.
//
// Compare SignedData/parse/certs:20000 against SignedData/parse/certs:2000:
// ten times the certificates should cost about ten times the time.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "ProcessPKI/PkiRFC3852SignedDataProcess.h"
#include "verifier/OpenSslHandles.h"

namespace {

using Bytes = std::string;
using KeyPtr = std::unique_ptr<EVP_PKEY, ovidex::OpenSslFree<EVP_PKEY_free>>;

// Turns a failed OpenSSL step into an exception naming that step, so no benchmark goes on to time
// a half-built input.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("SignedDataBench: ") + what);
}

// DER identifier and length octets, then the contents.
Bytes Tlv(std::uint8_t tag, const Bytes& contents) {
  Bytes out(1, static_cast<char>(tag));
  const std::size_t length = contents.size();
  // Short form: a single length octet covers 0 to 127 contents bytes. For example, 5 bytes give
  // the header tag, 0x05.
  if (length < 0x80) {
    out += static_cast<char>(length);
  } else {
    Bytes octets;
    // Long form: each length octet is put in front of the ones before it, so they end up most
    // significant first. For example, 300 bytes give 0x01 0x2C, and the next step puts 0x82 ahead
    // of them: 0x80 flags the long form and 2 counts the octets.
    for (std::size_t rest = length; rest > 0; rest >>= 8)
      octets.insert(octets.begin(), static_cast<char>(rest & 0xFF));
    out += static_cast<char>(0x80 | octets.size());
    out += octets;
  }
  return out + contents;
}

// A self-signed P-256 certificate, its DER.
Bytes OneCertificate() {
  KeyPtr key(EVP_EC_gen("P-256"));
  ovidex::X509Ptr cert(X509_new());
  Require(key && cert, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Bench Certificate"), -1, -1,
                             0);
  // The issuer name equals the subject name and the key signs its own certificate, so the
  // certificate is self-signed. It is valid for one day from now.
  X509_set_issuer_name(cert.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert.get(), &der);
  Require(length > 0, "encode");
  Bytes bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// A ContentInfo with a SignedData of id-data content, `count` certificates
// and no signer: what the parser reads, without signatures to verify.
Bytes SignedDataWith(int count) {
  // Built once and reused for both counts, so every certificate in the set has the same bytes and
  // only their number changes between runs.
  static const Bytes certificate = OneCertificate();
  Bytes certificates;
  certificates.reserve(certificate.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) certificates += certificate;
  static const Bytes kIdData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
  static const Bytes kIdSignedData("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
  // The SignedData fields in order: version 1, an empty digest-algorithm SET, an encapsulated
  // content info holding only its type and no content, the certificates under [0], and an empty
  // signer-info SET.
  const Bytes signedData =
      Tlv(0x30, Tlv(0x02, Bytes(1, '\x01')) + Tlv(0x31, "") + Tlv(0x30, kIdData) +
                    Tlv(0xA0, certificates) + Tlv(0x31, ""));
  // The identifier is already a complete element, so it is joined as it is. The SignedData goes
  // under an explicit [0].
  return Tlv(0x30, kIdSignedData + Tlv(0xA0, signedData));
}

const BString& Message(int count) {
  static std::map<int, BString> messages;
  BString& message = messages[count];
  // A zero length marks an entry not built yet. Each count's message is therefore encoded once,
  // before timing, and later calls reuse it.
  if (message.m_nLength == 0) {
    const Bytes der = SignedDataWith(count);
    message.assign(der.data(), static_cast<int>(der.size()));
  }
  return message;
}

void ParseSignedData(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const BString& message = Message(count);
  {
    PkiRFC3852SignedDataProcess process;
    // Untimed check that the message parses and yields exactly count certificates. If it fails,
    // the timed loop runs no iterations.
    if (process.parseSignedData(message, false) != 0 || process.m_nCerts != count)
      state.SkipWithError("does not parse");
  }
  for (auto _ : state) {
    // A fresh parser each iteration, so every parse starts from an empty object and its
    // destruction is timed along with it.
    PkiRFC3852SignedDataProcess process;
    benchmark::DoNotOptimize(process.parseSignedData(message, false));
  }
  state.counters["certificates"] = count;
}

BENCHMARK(ParseSignedData)
    ->Name("SignedData/parse")
    ->ArgName("certs")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
