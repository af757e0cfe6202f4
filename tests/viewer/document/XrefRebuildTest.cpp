// Files written with object streams that lost their cross-reference, which
// qpdf cannot read: the form-field reader rebuilds their cross-reference
// itself, and finds the very signature fields pdfsig lists on the intact
// file, with the same values, however the cross-reference was lost.
#include "viewer/document/FieldTreeModule.h"
#include "viewer/document/XrefRebuild.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/OpenSslCli.h"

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
      {field->name, {field->byteRange, field->byteRange + field->byteRangeCount},
       {reinterpret_cast<const char*>(field->contents), field->contentsLength},
       field->widgetCount});
}

// The reader's signature fields of bytes, read in this process (no engine
// copy behind it); nullopt when it could not read them.
std::optional<std::vector<Field>> ReaderFields(const std::string& bytes) {
  std::vector<Field> fields;
  if (ovidex_read_signature_fields(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), "", -1, &Collect, &fields, nullptr,
                                   nullptr) == 0)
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
  return runUnchecked("qpdf --check " + shellQuote(file.path()) + " >/dev/null 2>&1").exitCode !=
         2;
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
  s += "9002 0 obj\n<< /Type /ObjStm /N 99 /First 3 /Length 99999999999999 >>\nstream\n" +
       header + "\nendstream\nendobj\n";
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
    {"startxref past the end", [](const std::string& b) { return WithStartxref(b, "99999999999"); }},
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
  runCommand("pdfsig -nssdir sql:" OVIDEX_FIXTURE_DIR "/signed/nss -nick signer-rsa "
             "-add-signature -new-signature-field-name Added " +
             shellQuote(packed) + " " + shellQuote(signedPath) + " >/dev/null 2>&1");
  return signedPath;
}

}  // namespace

TEST(XrefRebuild, FieldsOfFilesThatLostTheirCrossReferenceAreThoseOfTheIntactFile) {
  const std::string folder = std::filesystem::temp_directory_path() / "ovidex-xref-rebuild";
  std::filesystem::create_directories(folder);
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
  std::filesystem::remove_all(folder);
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
    EXPECT_FALSE(RebuiltXrefTail(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        << bytes;
  }
}
