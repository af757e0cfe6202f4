// Files written with object streams that lost their cross-reference, which
// qpdf cannot read: the form-field reader rebuilds their cross-reference
// itself, and finds the very signature fields pdfsig lists on the intact
// file, with the same values, however the cross-reference was lost.
#include "viewer/document/SignatureFields.h"
#include "viewer/document/XrefRebuild.h"
#include "viewer/qpdfside/FieldTreeModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/OpenSslCli.h"
#include "support/TempDir.h"

namespace {

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::runUnchecked;
using testsupport::shellQuote;
using testsupport::TempFile;

struct Field {
  std::string name;
  std::vector<long long> byteRange;
  std::string contents;
  std::size_t widgets;
  bool operator==(const Field& o) const {
    return name == o.name && byteRange == o.byteRange && contents == o.contents &&
           widgets == o.widgets;
  }
};

void Collect(void* context, const OvidexSigField* field) {
  if (field == nullptr || field->isSignature == 0) return;
  static_cast<std::vector<Field>*>(context)->push_back(
      {field->name,
       {field->byteRange, field->byteRange + field->byteRangeCount},
       {reinterpret_cast<const char*>(field->contents), field->contentsLength},
       field->widgetCount});
}

// The reader's signature fields of bytes, read in this process (no engine
// copy behind it); nullopt when it could not read them.
std::optional<std::vector<Field>> ReaderFields(const std::string& bytes) {
  std::vector<Field> fields;
  if (ovidex_read_signature_fields(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), "", -1, &Collect, &fields, nullptr, nullptr) == 0)
    return std::nullopt;
  return fields;
}

std::set<std::string> Names(const std::vector<Field>& fields) {
  std::set<std::string> names;
  for (const Field& field : fields) names.insert(field.name);
  return names;
}

// The fields pdfsig lists on a file.
std::set<std::string> PdfsigFields(const std::string& path) {
  std::istringstream lines(runUnchecked("pdfsig " + shellQuote(path) + " 2>/dev/null").output);
  std::set<std::string> names;
  const std::string label = "- Signature Field Name: ";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(label);
    if (at != std::string::npos) names.insert(line.substr(at + label.size()));
  }
  return names;
}

bool QpdfReads(const std::string& bytes) {
  const TempFile file(bytes);
  return runUnchecked("qpdf --check " + shellQuote(file.path()) + " >/dev/null 2>&1").exitCode != 2;
}

// Where the last startxref's number lies.
std::size_t StartxrefNumber(const std::string& bytes, std::size_t& length) {
  const std::size_t keyword = bytes.rfind("startxref");
  std::size_t at = keyword + 9;
  while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == ' ')) ++at;
  length = 0;
  while (at + length < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at + length])))
    ++length;
  return at;
}

std::string WithStartxref(std::string bytes, const std::string& number) {
  std::size_t length = 0;
  const std::size_t at = StartxrefNumber(bytes, length);
  return bytes.replace(at, length, number);
}

std::size_t LastXrefOffset(const std::string& bytes) {
  std::size_t length = 0;
  const std::size_t at = StartxrefNumber(bytes, length);
  return std::stoull(bytes.substr(at, length));
}

// Object streams whose headers lie about their sizes and offsets, each
// naming objects the document does not have, ahead of a lost startxref.
std::string HostileObjectStreams() {
  const std::string header = "5001 0 5002 99999999999 5003 4 99999999999 0 ";
  std::string s;
  s += "\n9001 0 obj\n<< /Type /ObjStm /N 4294967295 /First 4294967295 /Length " +
       std::to_string(header.size()) + " >>\nstream\n" + header + "\nendstream\nendobj\n";
  s += "9002 0 obj\n<< /Type /ObjStm /N 99 /First 3 /Length 99999999999999 >>\nstream\n" + header +
       "\nendstream\nendobj\n";
  s += "9003 0 obj\n<< /Type /ObjStm /N 2 /First 8 /Filter /FlateDecode /Length 12 >>\nstream\n"
       "not deflated\nendstream\nendobj\n";
  s += "9004 0 obj\n<< /Type /ObjStm /N 1 /First 40 /Length 6 >>\nstream\n5009 0\nendstream\n";
  s += "9005 0 obj\n<< /Type /ObjStm /N (unbalanced /First 1 /Length 3 >>\nstream\n1 0\n";
  return s + "endobj\nstartxref\n\n%%EOF\n";
}

using Damage = std::function<std::string(const std::string&)>;

struct Shape {
  const char* name;
  Damage damage;
};

const Shape kShapes[] = {
    {"startxref lost", [](const std::string& b) { return WithStartxref(b, ""); }},
    {"startxref at garbage", [](const std::string& b) { return WithStartxref(b, "17"); }},
    {"startxref past the end",
     [](const std::string& b) { return WithStartxref(b, "99999999999"); }},
    {"cut before the last cross-reference stream",
     [](const std::string& b) { return b.substr(0, LastXrefOffset(b)); }},
    {"cut inside the last cross-reference stream",
     [](const std::string& b) { return b.substr(0, LastXrefOffset(b) + 40); }},
    {"hostile object streams, startxref lost",
     [](const std::string& b) { return b.substr(0, LastXrefOffset(b)) + HostileObjectStreams(); }},
};

// A signed fixture written again with object streams by qpdf, then signed
// once more by pdfsig in an update of its own: the intact file.
std::string Intact(const std::string& fixture, const std::string& folder) {
  const std::string source = std::string(OVIDEX_FIXTURE_DIR) + "/signed/" + fixture;
  const std::string packed = folder + "/packed-" + fixture;
  const std::string signedPath = folder + "/intact-" + fixture;
  runUnchecked("qpdf --object-streams=generate " + shellQuote(source) + " " + shellQuote(packed));
  runCommand("pdfsig -nssdir sql:" OVIDEX_FIXTURE_DIR
             "/signed/nss -nick signer-rsa "
             "-add-signature -new-signature-field-name Added " +
             shellQuote(packed) + " " + shellQuote(signedPath) + " >/dev/null 2>&1");
  return signedPath;
}

}  // namespace

TEST(XrefRebuild, FieldsOfFilesThatLostTheirCrossReferenceAreThoseOfTheIntactFile) {
  // A folder of its own: two runs of the suite on one machine must not
  // share the files.
  const testsupport::TempDir temp;
  const std::string& folder = temp.path();
  for (const char* fixture : {"tree-nested.pdf", "tree-annots-only.pdf", "two-widgets-pdfsig.pdf",
                              "tree-many-pages.pdf", "tree-cycle.pdf"}) {
    const std::string path = Intact(fixture, folder);
    const std::string intact = readFile(path);
    ASSERT_EQ(runUnchecked("qpdf --check " + shellQuote(path) + " >/dev/null 2>&1").exitCode, 0)
        << fixture;
    const auto expected = ReaderFields(intact);
    ASSERT_TRUE(expected) << fixture;
    const std::set<std::string> peer = PdfsigFields(path);
    ASSERT_TRUE(peer.count("Added")) << fixture;
    EXPECT_EQ(Names(*expected), peer) << fixture;
    for (const Shape& shape : kShapes) {
      const std::string damaged = shape.damage(intact);
      EXPECT_FALSE(QpdfReads(damaged)) << fixture << ", " << shape.name;
      const auto found = ReaderFields(damaged);
      ASSERT_TRUE(found) << fixture << ", " << shape.name;
      EXPECT_EQ(*found, *expected) << fixture << ", " << shape.name;
    }
  }
}

// Without a catalog, or encrypted, there is nothing the rebuild can read:
// it says so (the reader process then falls back on the engine's repaired
// copy), whatever the bytes hold.
TEST(XrefRebuild, BytesWithoutACatalogOrEncryptedGiveNoCrossReference) {
  const std::string cases[] = {
      "",
      "%PDF-1.7\n1 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n",
      "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nendobj\n",  // never closed
      "1 0 obj",
      "99999999999 0 obj << /Type /Catalog >> endobj",
      "%PDF-1.7\n1 0 obj\n<< /Type /ObjStm /N 1 /First 400 /Length 24 >>\nstream\n"
      "2 0 << /Type /Catalog >>\nendstream\nendobj\n",  // /First past the stream's end
      // Encrypted: its object streams cannot be read without its key.
      "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /Filter /Standard /V 4 "
      "/O <00> /U <00> >>\nendobj\n",
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(
        RebuiltXrefTail(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        << bytes;
  }
}

// A file the rebuild cannot read that the PDF engine repairs: its catalog
// and fields lie in an object stream of a filter the rebuild does not
// decode (hexadecimal), its startxref is lost. The reader process falls
// back on the engine's repaired copy and finds both fields there.
TEST(XrefRebuild, WhereTheRebuildFindsNoCatalogTheEnginesCopyIsTheFallback) {
  const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R";
  const std::string value =
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
      "/ByteRange [0 10 20 10] /Contents <0102> >>";
  const std::vector<std::pair<int, std::string>> held = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R] >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] >>"},
      {10, "<< /FT /Sig /T (top) /V 20 0 R " + widget + " /Rect [50 650 250 750] >>"},
      {11,
       "<< /FT /Sig /T (sig1) /V 21 0 R /Parent 12 0 R " + widget + " /Rect [300 100 500 200] >>"},
      {12, "<< /T (form) /Kids [11 0 R] >>"}};
  std::string heads, bodies;
  for (const auto& [number, body] : held) {
    heads += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
    bodies += body + "\n";
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : heads + bodies) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  hex += ">";
  std::string file = "%PDF-1.7\n";
  std::vector<std::pair<int, std::size_t>> offsets;
  const auto object = [&](int number, const std::string& text) {
    offsets.emplace_back(number, file.size());
    file += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
  };
  object(50, "<< /Type /ObjStm /N " + std::to_string(held.size()) + " /First " +
                 std::to_string(heads.size()) + " /Filter /ASCIIHexDecode /Length " +
                 std::to_string(hex.size()) + " >>\nstream\n" + hex + "\nendstream");
  object(20, value);
  object(21, value);
  std::string rows;
  const auto row = [&rows](int type, std::size_t field2, int field3) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8)
      rows += static_cast<char>((field2 >> shift) & 0xFF);
    rows += static_cast<char>(field3);
  };
  for (int number = 0; number <= 60; ++number) {
    const auto top = std::find_if(offsets.begin(), offsets.end(),
                                  [number](const auto& o) { return o.first == number; });
    const auto in = std::find_if(held.begin(), held.end(),
                                 [number](const auto& o) { return o.first == number; });
    if (top != offsets.end()) {
      row(1, top->second, 0);
    } else if (in != held.end()) {
      row(2, 50, static_cast<int>(in - held.begin()));
    } else {
      row(0, 0, 0);
    }
  }
  file += "60 0 obj\n<< /Type /XRef /Size 61 /Root 1 0 R /W [1 4 1] /Length " +
          std::to_string(rows.size()) + " >>\nstream\n" + rows +
          "\nendstream\nendobj\nstartxref\n\n%%EOF\n";

  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  ASSERT_FALSE(QpdfReads(file));
  ASSERT_FALSE(RebuiltXrefTail(bytes, file.size()));
  const auto fields = ReadSignatureFields(bytes, file.size(), {});
  ASSERT_TRUE(fields);
  std::set<std::u16string> names;
  for (const SignatureField& field : *fields) {
    names.insert(field.name);
    EXPECT_EQ(field.contents, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(field.widgets.size(), 1u);
  }
  EXPECT_EQ(names, (std::set<std::u16string>{u"top", u"form.sig1"}));
}
