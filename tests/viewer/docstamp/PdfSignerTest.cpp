// The signing driver with providers of the test's own: the value written
// into /Contents, /ByteRange, refusals that leave no file, and round trips
// checked by qpdf, poppler and `openssl ts -verify` on a real token.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/MappedFile.h"
#include "platform/OutputFile.h"
#include "support/DocTimestampSupport.h"
#include "support/FatMount.h"
#include "support/KilledChild.h"
#include "support/LoopbackHttpServer.h"
#include "tsaclient/LoopbackTsa.h"
#include "verifier/OvidexCommon.h"
#include "viewer/docstamp/PdfSigner.h"

namespace {

using dtstest::onePage;
using dtstest::q;
using dtstest::readFile;
using dtstest::run;

// Answers with whatever its function makes of the signed bytes.
class FakeProvider : public CPdfSigProvider {
 public:
  using Answer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;
  explicit FakeProvider(Answer answer) : m_answer(std::move(answer)) {}
  std::vector<std::uint8_t> Sign(std::span<const std::uint8_t> data, std::string& error,
                                 std::string& info) override {
    std::vector<std::uint8_t> value = m_answer({data.begin(), data.end()});
    if (value.empty()) error = "fake provider failed";
    info = "fake info";
    return value;
  }

 private:
  Answer m_answer;
};

class FakeSigner : public CPdfSigner {
 public:
  explicit FakeSigner(FakeProvider::Answer answer) : m_answer(std::move(answer)) {
    m_tsaUrl = "https://tsa.invalid/tsa";
    m_visible = true;
    m_stampPos = 3;
  }
  std::vector<std::uint8_t> m_signed;  // what the provider was given

 protected:
  std::unique_ptr<CPdfSigProvider> CreateProvider() override {
    if (m_sigType != 0) return CPdfSigner::CreateProvider();
    return std::make_unique<FakeProvider>([this](const std::vector<std::uint8_t>& data) {
      m_signed = data;
      return m_answer(data);
    });
  }

 private:
  FakeProvider::Answer m_answer;
};

FakeProvider::Answer Fixed(std::vector<std::uint8_t> value) {
  return [value](const std::vector<std::uint8_t>&) { return value; };
}

struct Signed {
  std::string bytes;
  std::size_t gapStart = 0;  // "<" of /Contents
  std::size_t gapEnd = 0;    // after ">"
};

Signed Locate(const std::string& bytes) {
  Signed s{bytes};
  s.gapStart = bytes.rfind("/Contents <") + 10;
  s.gapEnd = bytes.find('>', s.gapStart) + 1;
  return s;
}

std::string HexOf(const std::string& contents) { return contents.substr(1, contents.size() - 2); }

TEST(PdfSignerTest, ValueWrittenAsUpperHexIntoThePlaceholder) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("in.pdf"), onePage());
  struct Case {
    std::size_t size;
    std::string hexStart;
  } cases[] = {{1, "30"}, {15000, "30AB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint8_t> value = {0x30};
    value.resize(c.size, 0xAB);
    FakeSigner signer(Fixed(value));
    ASSERT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()), 0)
        << signer.m_error;
    EXPECT_EQ(signer.m_info, "fake info");
    const Signed s = Locate(readFile(dir.file("out.pdf")));
    const std::string hex = HexOf(s.bytes.substr(s.gapStart, s.gapEnd - s.gapStart));
    ASSERT_EQ(hex.size(), 30000u);
    EXPECT_EQ(hex.substr(0, c.hexStart.size()), c.hexStart);
    if (c.size == 1) {
      EXPECT_EQ(hex.substr(2), std::string(29998, '0'));
    }
    if (c.size == 15000) {
      EXPECT_EQ(hex.find('0', 2), std::string::npos);
    }
  }
}

TEST(PdfSignerTest, ValueBeyondTheReservedSpaceWritesNothing) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("in.pdf"), onePage());
  FakeSigner signer(Fixed(std::vector<std::uint8_t>(15001, 1)));
  EXPECT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()), 1);
  EXPECT_EQ(signer.m_error, "SignedData size (15001) exceeds reserved space (15000)");
  EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(PdfSignerTest, ByteRangeGolden) {
  std::vector<std::uint8_t> out(40000, ' ');
  std::string error;
  ASSERT_TRUE(pdfsigner::PatchByteRange(out, 1000, 100, 15000, error)) << error;
  EXPECT_EQ(std::string(out.begin() + 100, out.begin() + 144),
            "0          999        31001      8999      ]");
  EXPECT_FALSE(pdfsigner::PatchByteRange(out, 10000, 100, 15000, error));
  EXPECT_EQ(error, "File size calculation error");
  EXPECT_FALSE(pdfsigner::PatchByteRange(out, 1000, 39980, 100, error));
  EXPECT_EQ(error, "PatchByteRange failed");
}

TEST(PdfSignerTest, ProviderSignsEverythingButTheHexString) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("in.pdf"), onePage());
  FakeSigner signer(Fixed({0x30, 0x00}));
  ASSERT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()), 0);
  const Signed s = Locate(readFile(dir.file("out.pdf")));
  const std::string ranges = s.bytes.substr(0, s.gapStart) + s.bytes.substr(s.gapEnd);
  EXPECT_EQ(std::string(signer.m_signed.begin(), signer.m_signed.end()), ranges);
  char expected[64];
  std::snprintf(expected, sizeof expected, "/ByteRange [%-10u %-10u %-10u %-10u]", 0u,
                static_cast<unsigned>(s.gapStart), static_cast<unsigned>(s.gapEnd),
                static_cast<unsigned>(s.bytes.size() - s.gapEnd));
  EXPECT_NE(s.bytes.find(expected), std::string::npos);
}

TEST(PdfSignerTest, RefusalsLeaveNoFile) {
  dtstest::TempDir dir;
  const std::string input = onePage();
  dtstest::writeFile(dir.file("in.pdf"), input);
  ASSERT_EQ(::link(dir.file("in.pdf").c_str(), dir.file("hard.pdf").c_str()), 0);
  struct Case {
    const char* name;
    int sigType;
    std::string url;
    std::string out;
    const char* error;
  } cases[] = {
      {"output is the input", 0, "u", dir.file("in.pdf"),
       "The output file must not be the input file"},
      {"output is the input by another name", 0, "u", dir.path() + "/./in.pdf",
       "The output file must not be the input file"},
      {"output is a hard link of the input", 0, "u", dir.file("hard.pdf"),
       "The output file must not be the input file"},
      {"no TSA URL", 0, "", dir.file("out.pdf"), "TSA URL is not set"},
      {"unknown type", 3, "u", dir.file("out.pdf"), "Unknown sig type"},
      {"PKCS#7", 1, "u", dir.file("out.pdf"), "PKCS7Detached signing is not implemented yet"},
      {"CAdES", 2, "u", dir.file("out.pdf"), "CAdESDetached signing is not implemented yet"},
      {"provider fails", 0, "u", dir.file("out.pdf"), "fake provider failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSigner signer(Fixed({}));
    signer.m_sigType = c.sigType;
    signer.m_tsaUrl = c.url;
    EXPECT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), c.out.c_str()), 1);
    EXPECT_EQ(signer.m_error, c.error);
    EXPECT_EQ(dir.entryCount(), 2u);
    EXPECT_EQ(readFile(dir.file("in.pdf")), input);
  }
  FakeSigner signer(Fixed({1}));
  EXPECT_EQ(signer.SignFile(nullptr, "x"), 1);
  EXPECT_EQ(signer.m_error, "inPath or outPath is null");
  EXPECT_EQ(signer.SignFile(dir.file("missing.pdf").c_str(), dir.file("out.pdf").c_str()), 1);
  EXPECT_EQ(signer.m_error.rfind("Failed to load PDF: " + dir.file("missing.pdf"), 0), 0u);
}

// However qpdf encrypted it (with a user password, with an owner password
// only, its objects in object streams), the refusal says the document is
// encrypted, not what could not be read because of it.
TEST(PdfSignerTest, EncryptedDocumentsAreRefusedForTheirEncryption) {
  dtstest::TempDir dir;
  const char* const cases[] = {
      "--encrypt user owner 256 --",
      "--encrypt '' owner 256 --",
      "--object-streams=generate --encrypt '' owner 256 --",
      "--object-streams=generate --encrypt user owner 128 --use-aes=y --",
      "--allow-weak-crypto --object-streams=generate --encrypt '' owner 40 --",
  };
  for (const char* options : cases) {
    SCOPED_TRACE(options);
    dtstest::writeFile(dir.file("in.pdf"), dtstest::qpdfRewrite(onePage(), options));
    FakeSigner signer(Fixed({0x30}));
    EXPECT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()), 1);
    EXPECT_EQ(signer.m_error, "Failed to load PDF: " + dir.file("in.pdf") +
                                  " (the document is encrypted; encrypted documents cannot be "
                                  "time-stamped)");
    EXPECT_EQ(dir.entryCount(), 1u);
  }
}

// A stamp killed while it copies the document, or while it waits for the
// authority, leaves the folder as it was: the old target and nothing else.
// Where the file system has no unnamed files, the killed stamp's hidden
// temporary is left, and the next stamp of that target removes it.
TEST(PdfSignerTest, AKilledStampLeavesNothingButTheTarget) {
  dtstest::TempDir dir;
  const std::string input = onePage();
  dtstest::writeFile(dir.file("in.pdf"), input);
  dtstest::writeFile(dir.file("out.pdf"), "old");
  for (const bool named : {false, true}) {
    for (const bool duringCopy : {true, false}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary, killed " +
                   (duringCopy ? "during the copy" : "waiting for the token"));
      EXPECT_TRUE(testsupport::DiesKilled([&] {
        OutputFile::SetNamedTemporaryForTesting(named);
        if (duringCopy)
          OutputFile::SetWriteFaultForTesting([](const QString&, long long written) {
            if (written > 0) testsupport::KillSelf();
            return false;
          });
        FakeSigner signer([](const std::vector<std::uint8_t>&) -> std::vector<std::uint8_t> {
          testsupport::KillSelf();
        });
        signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str());
      }));
      EXPECT_EQ(readFile(dir.file("out.pdf")), "old");
      EXPECT_EQ(dir.entryCount(), named ? 3u : 2u);

      OutputFile::SetNamedTemporaryForTesting(named);
      FakeSigner signer(Fixed({0x30}));
      // Another target's write leaves it; the same target's removes it.
      EXPECT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("next.pdf").c_str()), 0);
      EXPECT_EQ(dir.entryCount(), named ? 4u : 3u);
      EXPECT_EQ(signer.SignFile(dir.file("in.pdf").c_str(), dir.file("out.pdf").c_str()), 0);
      OutputFile::SetNamedTemporaryForTesting(false);
      EXPECT_EQ(readFile(dir.file("out.pdf")).substr(0, input.size()), input);
      EXPECT_EQ(dir.entryCount(), 3u);  // in.pdf, out.pdf, next.pdf
      dtstest::writeFile(dir.file("out.pdf"), "old");
      std::remove(dir.file("next.pdf").c_str());
    }
  }
}

TEST(PdfSignerTest, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("in.pdf"), onePage());
  dtstest::writeFile(dir.file("old.pdf"), "old");
  // Writes beyond 4 KiB fail (EFBIG) while the limit holds.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FakeSigner signer(Fixed({0x30}));
  const int result = signer.SignFile(dir.file("in.pdf").c_str(), dir.file("old.pdf").c_str());
  const int fresh = signer.SignFile(dir.file("in.pdf").c_str(), dir.file("new.pdf").c_str());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(signer.m_error.rfind("Failed to write output: ", 0), 0u) << signer.m_error;
  EXPECT_EQ(readFile(dir.file("old.pdf")), "old");
  EXPECT_EQ(dir.entryCount(), 2u);  // in.pdf and old.pdf, no temporary file
}

// The copy is flushed while the token is awaited; the system reports a
// write lost on the way to the disk to one flush only, so that flush failing
// fails the stamp though the flush before the rename succeeds.
TEST(PdfSignerTest, AFlushFailingOnceFailsTheStampAndKeepsTheOldFile) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("in.pdf"), onePage());
  dtstest::writeFile(dir.file("old.pdf"), "old");
  std::atomic<int> fileFlushes{0};
  OutputFile::SetSyncFaultForTesting([&fileFlushes](const QString&, bool folder) {
    return !folder && fileFlushes++ == 0 ? EIO : 0;
  });
  FakeSigner signer(Fixed({0x30}));
  const int result = signer.SignFile(dir.file("in.pdf").c_str(), dir.file("old.pdf").c_str());
  OutputFile::SetSyncFaultForTesting({});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(signer.m_error.rfind("Failed to write output: ", 0), 0u) << signer.m_error;
  EXPECT_EQ(readFile(dir.file("old.pdf")), "old");
  EXPECT_EQ(dir.entryCount(), 2u);  // in.pdf and old.pdf, no temporary file
}

// Documents the round trips start from.
struct RoundTripInput {
  const char* name;
  std::string pdf;
  std::string oldField;  // quoted name of a field it already has
};

std::vector<RoundTripInput> RoundTripInputs() {
  const std::string withForm = onePage(
      " /AcroForm 5 0 R /Metadata 7 0 R /Outlines 8 0 R /PageMode /UseOutlines",
      " /Group << /S /Transparency /CS /DeviceRGB >> /Annots 9 0 R",
      {"<< /Fields [6 0 R] /DR << /Font << /Helv 10 0 R >> >> /DA (/Helv 0 Tf 0 g) >>",
       "<< /FT /Tx /T (name) /V (Kim) /Rect [100 100 200 120] /P 3 0 R /Type /Annot /Subtype "
       "/Widget /F 4 >>",
       "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream",
       "<< /Type /Outlines /Count 0 >>", "[6 0 R]",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const std::string inlineForm =
      onePage(" /AcroForm << /Fields [5 0 R] /NeedAppearances true >>", " /Annots [5 0 R]",
              {"<< /FT /Tx /T (inline) /Rect [10 10 50 30] /P 3 0 R /Type /Annot /Subtype "
               "/Widget >>"});
  return {
      {"plain", onePage(), ""},
      {"linearized", dtstest::qpdfRewrite(onePage(), "--linearize"), ""},
      {"object streams", dtstest::qpdfRewrite(withForm, "--object-streams=generate"), "\"name\""},
      {"AcroForm and indirect /Annots", withForm, "\"name\""},
      {"inline AcroForm", inlineForm, "\"inline\""},
  };
}

// " c:/Key p:/Key f:/Key ... t:/Info t:/ID f:/SigFlags=n " for the newest
// catalog, first page, AcroForm and trailer, as qpdf reads them.
std::string KeysOf(const std::string& path) {
  const std::string json = run("qpdf --json --json-key=qpdf " + q(path)).output;
  const QJsonObject d = QJsonDocument::fromJson(QByteArray::fromStdString(json))
                            .object()["qpdf"]
                            .toArray()[1]
                            .toObject();
  auto o = [&](const QJsonValue& v) {
    return v.isString() ? d["obj:" + v.toString()].toObject()["value"].toObject() : v.toObject();
  };
  const QJsonObject catalog = o(d["trailer"].toObject()["value"].toObject()["/Root"]);
  const QJsonObject form = o(catalog["/AcroForm"]);
  const QJsonObject page = o(o(catalog["/Pages"])["/Kids"].toArray()[0]);
  std::string keys = " ";
  for (const auto& [prefix, dict] : {std::pair{"c:", catalog}, {"p:", page}, {"f:", form}}) {
    for (const QString& key : dict.keys()) keys += prefix + key.toStdString() + " ";
  }
  for (const char* key : {"/Info", "/ID"}) {
    if (d["trailer"].toObject()["value"].toObject().contains(key))
      keys += std::string("t:") + key + " ";
  }
  if (form.contains("/SigFlags"))
    keys += "f:/SigFlags=" + std::to_string(form["/SigFlags"].toInt()) + " ";
  return keys;
}

// pdftotext's text without the seal's three lines and without empty lines.
std::string TextOf(const std::string& path) {
  const std::string text = run("pdftotext " + q(path) + " -").output;
  static const std::regex seal(R"(Doc Timestamp\n+\d{4}\.\d\d\.\d\d\n+\d\d:\d\d:\d\d\n)");
  return std::regex_replace(std::regex_replace(text, seal, ""), std::regex("\n+"), "\n");
}

TEST(PdfSignerTest, RoundTripsKeepTheDocument) {
  for (const auto& [name, pdf, oldField] : RoundTripInputs()) {
    SCOPED_TRACE(name);
    dtstest::TempDir dir;
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    dtstest::writeFile(in, pdf);
    FakeSigner signer(Fixed({0x30, 0x03, 0x02, 0x01, 0x00}));
    ASSERT_EQ(signer.SignFile(in.c_str(), out.c_str()), 0) << signer.m_error;
    const std::string written = readFile(out);
    EXPECT_EQ(written.substr(0, pdf.size()), pdf);
    const dtstest::ToolRun check = run("qpdf --check " + q(out));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(TextOf(out), TextOf(in));
    EXPECT_EQ(run("pdfinfo " + q(out) + " | grep -E '^(Pages|Page size)'").output,
              run("pdfinfo " + q(in) + " | grep -E '^(Pages|Page size)'").output);
    // The newest catalog, page and AcroForm keep every key they had.
    const std::string before = KeysOf(in), after = KeysOf(out);
    std::istringstream keys(before);
    for (std::string key; keys >> key;)
      EXPECT_NE(after.find(" " + key + " "), std::string::npos) << key << " missing in" << after;
    EXPECT_NE(after.find(" f:/SigFlags=3 "), std::string::npos) << after;
    // Earlier fields stay in /Fields beside the new one.
    const std::string fields = run("qpdf --json --json-key=acroform " + q(out)).output;
    EXPECT_NE(fields.find("\"DocTimestamp1\""), std::string::npos);
    EXPECT_NE(fields.find(oldField), std::string::npos);
  }
}

// The test TSA's token over the SHA-256 of the signed bytes.
std::vector<std::uint8_t> LocalTsaToken(const std::vector<std::uint8_t>& data) {
  const std::string token = loopbacktsa::MakeToken(std::string(data.begin(), data.end()), "sha256");
  return {token.begin(), token.end()};
}

// The length of the DER value at the start of der, header included (all of
// der when its header cannot be read).
std::size_t DerLength(const std::string& der) {
  if (der.size() < 2) return der.size();
  const auto first = static_cast<unsigned char>(der[1]);
  if (first < 0x80) return std::min(der.size(), 2 + std::size_t{first});
  const std::size_t octets = first & 0x7F;
  if (octets == 0 || octets > 4 || der.size() < 2 + octets) return der.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < octets; ++i)
    length = length << 8 | static_cast<unsigned char>(der[2 + i]);
  return std::min(der.size(), 2 + octets + length);
}

// The token in /Contents (without its unused space) and the signed ranges
// of a signed file, written beside it as "token" and "ranges".
struct TokenAndRanges {
  std::string contents;  // the decoded /Contents, unused space included
  std::string token;
  std::string ranges;
};

TokenAndRanges WriteTokenAndRanges(const dtstest::TempDir& dir, const std::string& signedFile) {
  const Signed s = Locate(readFile(signedFile));
  TokenAndRanges parts;
  parts.contents = testsupport::fromHex(HexOf(s.bytes.substr(s.gapStart, s.gapEnd - s.gapStart)));
  // The token is one DER value; what follows it is unused space. Its own
  // length says where it ends: a signature may well end in zero bytes.
  parts.token = parts.contents.substr(0, DerLength(parts.contents));
  parts.ranges = s.bytes.substr(0, s.gapStart) + s.bytes.substr(s.gapEnd);
  dtstest::writeFile(dir.file("token"), parts.token);
  dtstest::writeFile(dir.file("ranges"), parts.ranges);
  return parts;
}

// `openssl ts -verify` of the token file in dir over the data file in dir,
// with the test root trusted.
dtstest::ToolRun OpenSslVerify(const dtstest::TempDir& dir, const std::string& data) {
  const std::string pki = std::string(OVIDEX_FIXTURE_DIR) + "/pki/";
  return run("openssl ts -verify -data " + q(dir.file(data)) + " -in " + q(dir.file("token")) +
             " -token_in -CAfile " + q(pki + "root.crt") + " -untrusted " + q(pki + "chain.pem"));
}

TEST(PdfSignerTest, TokenOfALocalTsaVerifies) {
  dtstest::TempDir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  dtstest::writeFile(in, onePage());
  FakeSigner signer(LocalTsaToken);
  ASSERT_EQ(signer.SignFile(in.c_str(), out.c_str()), 0) << signer.m_error;

  const Signed s = Locate(readFile(out));
  std::string flipped = WriteTokenAndRanges(dir, out).ranges;
  flipped[flipped.size() / 2] ^= 0x01;
  dtstest::writeFile(dir.file("flipped"), flipped);
  const dtstest::ToolRun good = OpenSslVerify(dir, "ranges");
  EXPECT_EQ(good.exitCode, 0) << good.output;
  EXPECT_NE(OpenSslVerify(dir, "flipped").exitCode, 0);

  const dtstest::ToolRun pdfsig = run("pdfsig " + q(out));
  // Debian 12's poppler reads the token but names no type for /ETSI.RFC3161.
  EXPECT_NE(pdfsig.output.find("Signature Field Name: DocTimestamp1"), std::string::npos)
      << pdfsig.output;
  EXPECT_NE(pdfsig.output.find("Common Name: Ovidex Test TSA"), std::string::npos);
  EXPECT_NE(s.bytes.find("/SubFilter /ETSI.RFC3161\n"), std::string::npos);
  EXPECT_NE(pdfsig.output.find("Total document signed"), std::string::npos) << pdfsig.output;
  EXPECT_EQ(run("qpdf --check " + q(out)).exitCode, 0);
}

std::string ReasonOf(std::int32_t index) {
  char16_t reason[512] = {};
  Ovidex_VerifySignatureGetReason(index, reason, 512);
  std::string text;
  for (const char16_t* c = reason; *c != 0; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
  return text;
}

// The viewer's way to the loopback authority: the driver with the real
// provider and the time-stamp library, with settings of its own.
class LoopbackStamping {
 public:
  LoopbackStamping() { m_server.setHandler("/tsa", loopbacktsa::AnswerAsTsa); }
  // 0 when out was written; the signer's error is in error(). With opened,
  // the bytes a view opened from in are stamped.
  int Stamp(const std::string& in, const std::string& out,
            const platform::MappedFile* opened = nullptr) {
    CPdfSigner signer;
    signer.m_sigType = 0;
    signer.m_visible = true;
    signer.m_stampPos = 3;
    signer.m_tsaUrl = m_server.url("/tsa");
    const int result = opened != nullptr ? signer.SignOpened(*opened, in.c_str(), out.c_str())
                                         : signer.SignFile(in.c_str(), out.c_str());
    m_error = signer.m_error;
    m_info = signer.m_info;
    return result;
  }
  const std::string& error() const { return m_error; }
  const std::string& info() const { return m_info; }
  const dtstest::TempDir& dir() const { return m_dir; }
  int requests() const { return m_server.hits("/tsa"); }
  std::string url() const { return m_server.url("/tsa"); }

 private:
  dtstest::TempDir m_dir;
  const dtstest::ScopedEnv m_settings{"XDG_CONFIG_HOME", m_dir.file("config")};
  const dtstest::ScopedEnv m_roots{"SSL_CERT_FILE", loopbacktsa::kRootCa};
  const dtstest::ScopedEnv m_direct{"no_proxy", "127.0.0.1,localhost"};
  testsupport::LoopbackHttpServer m_server;
  std::string m_error, m_info;
};

// The whole path the viewer takes: the driver with the real provider, the
// time-stamp library and the loopback authority; the copy is then checked
// by qpdf, OpenSSL and our own verification library with the test root as
// the only trusted root.
TEST(PdfSignerTest, LoopbackAuthorityStampVerifiesWithOpenSslAndOurLibrary) {
  LoopbackStamping stamping;
  const dtstest::TempDir& dir = stamping.dir();
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  const std::string input = onePage();
  dtstest::writeFile(in, input);
  ASSERT_EQ(stamping.Stamp(in, out), 0) << stamping.error();
  EXPECT_NE(stamping.info().find("Ovidex Test TSA"), std::string::npos) << stamping.info();

  const std::string output = readFile(out);
  ASSERT_GT(output.size(), input.size());
  EXPECT_EQ(output.compare(0, input.size(), input), 0) << "the input is not kept as the prefix";
  const dtstest::ToolRun check = run("qpdf --check " + q(out));
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const TokenAndRanges parts = WriteTokenAndRanges(dir, out);
  const dtstest::ToolRun openssl = OpenSslVerify(dir, "ranges");
  EXPECT_NE(openssl.output.find("Verification: OK"), std::string::npos) << openssl.output;

  VerifyRequest request{};
  request.index = 0;
  request.signedData = reinterpret_cast<const std::uint8_t*>(parts.ranges.data());
  request.signedDataLength = static_cast<std::uint32_t>(parts.ranges.size());
  request.contents = reinterpret_cast<const std::uint8_t*>(parts.contents.data());
  request.contentsLength = static_cast<std::uint32_t>(parts.contents.size());
  request.subFilter = u"ETSI.RFC3161";
  EXPECT_EQ(Ovidex_VerifySignature(&request), 0) << ReasonOf(0);

  std::string flipped = parts.ranges;
  flipped[flipped.size() / 2] ^= 0x01;
  request.signedData = reinterpret_cast<const std::uint8_t*>(flipped.data());
  EXPECT_EQ(Ovidex_VerifySignature(&request), 1) << ReasonOf(0);
}

// A time-stamped copy stamped again: each stamp is a field of its own name,
// and both still verify over their own revisions.
TEST(PdfSignerTest, ReStampingGivesEachStampItsOwnField) {
  LoopbackStamping stamping;
  const dtstest::TempDir& dir = stamping.dir();
  const std::string in = dir.file("in.pdf"), once = dir.file("once.pdf"),
                    twice = dir.file("twice.pdf");
  dtstest::writeFile(in, onePage());
  ASSERT_EQ(stamping.Stamp(in, once), 0) << stamping.error();
  ASSERT_EQ(stamping.Stamp(once, twice), 0) << stamping.error();

  const std::string first = readFile(once), second = readFile(twice);
  ASSERT_EQ(second.compare(0, first.size(), first), 0);
  const dtstest::ToolRun check = run("qpdf --check " + q(twice));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const dtstest::ToolRun pdfsig = run("pdfsig " + q(twice));
  EXPECT_NE(pdfsig.output.find("Signature Field Name: DocTimestamp1\n"), std::string::npos)
      << pdfsig.output;
  EXPECT_NE(pdfsig.output.find("Signature Field Name: DocTimestamp2\n"), std::string::npos)
      << pdfsig.output;
  // Each token over its own revision's ranges: the first one's file is the
  // second's prefix.
  for (const std::string& revision : {once, twice}) {
    SCOPED_TRACE(revision);
    WriteTokenAndRanges(dir, revision);
    const dtstest::ToolRun openssl = OpenSslVerify(dir, "ranges");
    EXPECT_NE(openssl.output.find("Verification: OK"), std::string::npos) << openssl.output;
  }
}

}  // namespace

// --- the opened bytes, and the output before the authority ---------------

// Three labelled pages, as a view opened them, and the one page another
// program then put in their place.
std::string LabelledPages(const std::vector<std::string>& labels) {
  std::vector<std::string> contents;
  for (const std::string& label : labels)
    contents.push_back("BT /F1 14 Tf 20 100 Td (" + label + ") Tj ET");
  return testsupport::MiniPdf::pages(contents);
}

// Whatever another program does to the file after the view opened it
// (writes over it as cp does, cuts it, renames another file over it,
// deletes it), the stamped copy starts with the opened bytes and shows the
// opened pages.
TEST(PdfSignerTest, StampsTheOpenedBytesWhateverBecameOfTheFile) {
  LoopbackStamping stamping;
  const dtstest::TempDir& dir = stamping.dir();
  const std::string opened = LabelledPages({"Opened1", "Opened2", "Opened3"});
  const std::string other = LabelledPages({"Replaced"});
  const std::string in = dir.file("in.pdf");
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"unchanged", [] {}},
      {"written over", [&] { dtstest::writeFile(in, other); }},
      {"truncated", [&] { ASSERT_EQ(::truncate(in.c_str(), 0), 0); }},
      {"renamed over",
       [&] {
         dtstest::writeFile(dir.file("new.pdf"), other);
         ASSERT_EQ(::rename(dir.file("new.pdf").c_str(), in.c_str()), 0);
       }},
      {"deleted", [&] { ASSERT_EQ(::unlink(in.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dtstest::writeFile(in, opened);
    platform::MappedFile view;
    QString error;
    ASSERT_TRUE(view.Open(QString::fromStdString(in), std::uint64_t{1} << 31, error));
    c.change();
    const std::string out = dir.file(std::string("out-") + c.name + ".pdf");
    ASSERT_EQ(stamping.Stamp(in, out, &view), 0) << stamping.error();
    const std::string output = readFile(out);
    EXPECT_EQ(output.compare(0, opened.size(), opened), 0) << "the opened bytes are not the prefix";
    EXPECT_EQ(run("qpdf --check " + q(out)).exitCode, 0);
    EXPECT_TRUE(std::regex_search(run("pdfinfo " + q(out)).output, std::regex("Pages:\\s+3\\n")));
    EXPECT_EQ(run("pdftotext -f 3 -l 3 " + q(out) + " -").output.rfind("Opened3", 0), 0u);
  }
}

// A writer that comes while the stamp reads the file is held back until
// the bytes are copied, and the stamp goes on over the opened bytes. Where
// the system stops waiting first (45 s, less than the copy of a large file
// on FAT through FUSE takes; here the test gives the lease up for it), the
// bytes may be partly the writer's: the stamp is refused, naming the input,
// and writes nothing, whether it read the file or the view's bytes.
TEST(PdfSignerTest, AWriterTheSystemLetThroughMidStampRefusesIt) {
  dtstest::TempDir dir;
  // Pages enough that the file's own pages stay mapped beside the update.
  std::vector<std::string> labels;
  for (int page = 1; page <= 60; ++page) labels.push_back("Opened" + std::to_string(page));
  const std::string opened = LabelledPages(labels);
  ASSERT_GT(opened.size(), 3u * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  const std::string in = dir.file("in.pdf");
  const std::string out = dir.file("out.pdf");
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"written over", [&] { dtstest::writeFile(in, LabelledPages({"Replaced"})); }},
      {"truncated", [&] { ASSERT_EQ(::truncate(in.c_str(), 0), 0); }},
  };
  for (const bool systemGaveUp : {false, true}) {
    for (const bool fromView : {false, true}) {
      for (const auto& change : changes) {
        SCOPED_TRACE(std::string(change.name) + (fromView ? ", the view's bytes" : ", the file") +
                     (systemGaveUp ? ", the system gave up" : ", the writer held back"));
        dtstest::writeFile(in, opened);
        dtstest::writeFile(out, "old");
        platform::MappedFile view;
        QString error;
        ASSERT_TRUE(view.Open(QString::fromStdString(in), std::uint64_t{1} << 31, error));
        if (systemGaveUp)
          platform::MappedFile::SetLeaseBreakHookForTesting(
              [](int lease) { ::fcntl(lease, F_SETLEASE, F_UNLCK); });
        // The writer comes while the authority is asked, the copy under way
        // or done.
        FakeSigner signer([&](const std::vector<std::uint8_t>&) {
          change.change();
          return std::vector<std::uint8_t>{0x30};
        });
        const int result = fromView ? signer.SignOpened(view, in.c_str(), out.c_str())
                                    : signer.SignFile(in.c_str(), out.c_str());
        platform::MappedFile::SetLeaseBreakHookForTesting({});
        if (!systemGaveUp) {
          ASSERT_EQ(result, 0) << signer.m_error;
          EXPECT_EQ(readFile(out).compare(0, opened.size(), opened), 0);
          EXPECT_EQ(run("qpdf --check " + q(out)).exitCode, 0);
          continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(signer.m_error,
                  "Failed to load PDF: " + in + " (the file changed on disk while it was read)");
        EXPECT_EQ(readFile(out), "old");
        EXPECT_EQ(dir.entryCount(), 2u);
      }
    }
  }
}

// A folder that takes no file and a disk too full for the copy fail with
// the output's own reason before the authority is asked. Each runs in a
// mount namespace of its own (unshare), where this test runs again as its
// inner half on a read-only or a 64 KiB tmpfs.
TEST(PdfSignerTest, AnUnwritableOutputFailsBeforeTheAuthorityIsAsked) {
  if (const char* inner = std::getenv("OVIDEX_INNER_STAMP")) {
    // The inner half: IN OUT URL, separated by line feeds.
    std::istringstream lines(inner);
    std::string in, out, url;
    std::getline(lines, in);
    std::getline(lines, out);
    std::getline(lines, url);
    CPdfSigner signer;
    signer.m_tsaUrl = url;
    signer.m_visible = true;
    EXPECT_EQ(signer.SignFile(in.c_str(), out.c_str()), 1);
    std::printf("ERROR[%s]\n", signer.m_error.c_str());
    return;
  }
  if (run("unshare -rm true").exitCode != 0) GTEST_SKIP() << "no mount namespaces here";
  LoopbackStamping stamping;
  const dtstest::TempDir& dir = stamping.dir();
  // Larger than the small tmpfs: its content stream alone is 256 KiB.
  testsupport::MiniPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  pdf.addStream(std::string(256 * 1024, ' '));
  dtstest::writeFile(dir.file("in.pdf"), pdf.build(1));
  const struct {
    const char* options;
    const char* reason;
  } cases[] = {{"ro", "Read-only file system"}, {"size=64k", "No space left on device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string mount = dir.file(std::string("mnt-") + c.options);
    std::filesystem::create_directories(mount);
    const std::string inner = dir.file("in.pdf") + "\n" + mount + "/out.pdf\n" + stamping.url();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const dtstest::ToolRun r =
        run("OVIDEX_INNER_STAMP=" + q(inner) + " unshare -rm sh -c " +
            q("mount -t tmpfs -o " + std::string(c.options) + " tmpfs " + q(mount) + " && exec " +
              q(self) +
              " --gtest_filter=PdfSignerTest.AnUnwritableOutputFailsBeforeTheAuthorityIsAsked"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("ERROR[Failed to write output: ") + c.reason + "]"),
              std::string::npos)
        << r.output;
  }
  EXPECT_EQ(stamping.requests(), 0);
}

// On a file system that keeps no permission bits (FAT through FUSE, where
// chmod fails), the stamped copy still replaces an existing file, whole:
// through the view's opened bytes and from the file, with the token that
// verifies.
TEST(PdfSignerTest, ReplacesAFileOnAFileSystemWithoutPermissions) {
  const testsupport::FatMount fat;
  if (!fat.mounted()) GTEST_SKIP() << "no FAT volume through FUSE here: " << fat.whyNot();
  LoopbackStamping stamping;
  const dtstest::TempDir& dir = stamping.dir();
  const std::string in = dir.file("in.pdf");
  const std::string input = onePage();
  dtstest::writeFile(in, input);
  const std::string out = fat.file("stamped.pdf");
  dtstest::writeFile(out, "old");
  ASSERT_NE(::chmod(out.c_str(), 0600), 0) << "this FAT volume keeps modes after all";
  platform::MappedFile opened;
  QString openError;
  ASSERT_TRUE(opened.Open(QString::fromStdString(in), std::uint64_t{1} << 31, openError));
  for (const platform::MappedFile* view : {&opened, static_cast<platform::MappedFile*>(nullptr)}) {
    SCOPED_TRACE(view != nullptr ? "the view's bytes" : "the file");
    ASSERT_EQ(stamping.Stamp(in, out, view), 0) << stamping.error();
    const std::string output = readFile(out);
    ASSERT_GT(output.size(), input.size());
    EXPECT_EQ(output.compare(0, input.size(), input), 0);
    const dtstest::ToolRun check = run("qpdf --check " + q(out));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    WriteTokenAndRanges(dir, out);
    const dtstest::ToolRun openssl = OpenSslVerify(dir, "ranges");
    EXPECT_NE(openssl.output.find("Verification: OK"), std::string::npos) << openssl.output;
    EXPECT_EQ(run("ls -A " + q(fat.path())).output, "stamped.pdf\n");
  }
}
