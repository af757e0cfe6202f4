// The time-stamp writer's PDF reader against qpdf's reading of the same
// files: classic tables, incremental updates, linearized files and
// compressed cross-reference and object streams.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "support/DocTimestampSupport.h"
#include "viewer/docstamp/PdfFileReader.h"

namespace {

using dtstest::appendUpdate;
using dtstest::buildPdf;
using dtstest::onePage;
using dtstest::qpdfRewrite;

// LoadData takes bytes, so each fixture's text is copied into a byte vector.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// qpdf's view of the cross-reference data, held in maps so it compares directly with the reader's
// maps: object number to byte offset, and object number to its object stream and index there.
struct QpdfXref {
  std::map<std::int32_t, std::uint32_t> uncompressed;
  std::map<std::int32_t, std::pair<std::int32_t, std::uint32_t>> compressed;
};

// Writes the file out, runs qpdf --show-xref, and keeps the lines that fully match one of two
// patterns; free entries match neither and are dropped. For example "5/0: uncompressed; offset =
// 412" gives uncompressed[5] = 412, and "3/0: compressed; stream = 4, index = 0" gives
// compressed[3] = {4, 0}. Generation numbers are matched but not kept.
QpdfXref ShowXref(const std::string& pdf) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("f.pdf"), pdf);
  const dtstest::ToolRun r = dtstest::run("qpdf --show-xref " + dtstest::q(dir.file("f.pdf")));
  // A failing qpdf run is reported but still parsed, so the empty maps it yields then differ from
  // the reader's.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  QpdfXref xref;
  const std::regex plain(R"((\d+)/\d+: uncompressed; offset = (\d+))");
  const std::regex packed(R"((\d+)/\d+: compressed; stream = (\d+), index = (\d+))");
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, plain))
      xref.uncompressed[std::stoi(m[1])] = static_cast<std::uint32_t>(std::stoul(m[2]));
    else if (std::regex_match(line, m, packed))
      xref.compressed[std::stoi(m[1])] = {std::stoi(m[2]),
                                          static_cast<std::uint32_t>(std::stoul(m[3]))};
  }
  return xref;
}

// Object numbers of the first and last page as qpdf counts them.
std::pair<int, int> QpdfFirstLastPage(const std::string& pdf) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("f.pdf"), pdf);
  const dtstest::ToolRun r = dtstest::run("qpdf --show-pages " + dtstest::q(dir.file("f.pdf")));
  // A line such as "page 1: 4 0 R" yields 4; pages come out in qpdf's page order.
  const std::regex page(R"(page \d+: (\d+) \d+ R)");
  std::vector<int> pages;
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), page), end; it != end; ++it)
    pages.push_back(std::stoi((*it)[1]));
  // With no pages both numbers are 0.
  if (pages.empty()) return {0, 0};
  return {pages.front(), pages.back()};
}

// Three pages under an intermediate node, then a fourth beside it.
std::string NestedKids() {
  // The references assume the bodies become objects 1 to 7 in order. qpdf's first and last pages
  // are then 4 and 7, while the root's first kid, 3, is a /Pages node, so the reader must descend
  // the tree.
  return buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 4 >>",
                   "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
                   "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// A hybrid file: the table marks object 3 free, the stream its /XRefStm
// names puts it in an (unfiltered) object stream.
std::string Hybrid() {
  std::string pdf = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  // The offset is pushed before the header is written, so the new object's number is
  // offsets.size() and offsets[i] holds object i + 1.
  auto add = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // This placeholder takes number 3, so the next add becomes object 4.
  offsets.push_back(0);  // object 3 lives in object stream 4
  // "3 0 " is four bytes, which is why /First is 4: the dictionary starts right after the header.
  const std::string packed = "3 0 << /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] >>";
  add("<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
      packed + "\nendstream");
  const std::string entries("\x02\x00\x04\x00", 4);
  // Object 5: /Index [3 1] limits the stream to one entry, for object 3, and /W [1 2 1] makes that
  // entry 4 bytes, matching /Length 4.
  add("<< /Type /XRef /Size 6 /Index [3 1] /W [1 2 1] /Length 4 >>\nstream\n" + entries +
      "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  char line[32];
  // Each entry is 10 + 1 + 5 + 3 + 1 = 20 bytes. Index 2 is object 3: it is marked free in the
  // table, so only a reader that follows /XRefStm finds the page.
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::snprintf(line, sizeof line, i == 2 ? "%010zu 00000 f \n" : "%010zu 00000 n \n",
                  offsets[i]);
    pdf += line;
  }
  // offsets[4] is object 5, the cross-reference stream.
  pdf += "trailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(offsets[4]) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The catalog and the page tree root each in an object stream of their own
// (unfiltered), the page and a cross-reference stream outside them.
// streamBytes: the decoded size of the two streams together.
std::string TwoObjectStreams(std::size_t& streamBytes) {
  std::string pdf = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  auto add = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // The streams are unfiltered, so the decoded size that streamBytes totals equals the packed
  // text's size.
  auto objStm = [&](const std::string& packed) {
    streamBytes += packed.size();
    add("<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(packed.size()) +
        " >>\nstream\n" + packed + "\nendstream");
  };
  streamBytes = 0;
  // Object 1 holds the catalog, object 3; object 2 holds the page tree root, object 4.
  objStm("3 0 << /Type /Catalog /Pages 4 0 R >>");
  objStm("4 0 << /Type /Pages /Kids [5 0 R] /Count 1 >>");
  // These two placeholders make the page object 5.
  offsets.push_back(0);  // 3 and 4 are compressed
  offsets.push_back(0);
  add("<< /Type /Page /Parent 4 0 R /MediaBox [0 0 99 99] >>");
  // Object 6 is written by hand, not through add, because its body needs the entries built from
  // the offsets.
  offsets.push_back(pdf.size());  // 6, the cross-reference stream itself
  // Entries of /W [1 4 2] for objects 0 to 6.
  std::string entries;
  // Writes one entry in the widths /W [1 4 2] gives: the type in one byte, field2 in four
  // big-endian bytes (shifts 24, 16, 8, 0) and field3 in two; 65535 becomes two bytes of 0xFF.
  auto entry = [&](int type, std::size_t field2, int field3) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>(field2 >> shift);
    entries += static_cast<char>(field3 >> 8);
    entries += static_cast<char>(field3);
  };
  entry(0, 0, 65535);
  entry(1, offsets[0], 0);
  entry(1, offsets[1], 0);
  // Type 2 entries: object 3 at index 0 of stream 1, object 4 at index 0 of stream 2.
  entry(2, 1, 0);
  entry(2, 2, 0);
  entry(1, offsets[4], 0);
  entry(1, offsets[5], 0);
  // There is no classic table or trailer: the stream's dictionary supplies /Root, and startxref
  // points at object 6.
  pdf += "6 0 obj\n<< /Type /XRef /Size 7 /Root 3 0 R /W [1 4 2] /Length " +
         std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
  pdf += "startxref\n" + std::to_string(offsets[5]) + "\n%%EOF\n";
  return pdf;
}

struct Fixture {
  const char* name;
  std::string pdf;
};

// The same one-page file is read plainly, with object 5 redefined in a second section, and after
// qpdf rewrites that linearize or pack objects into streams, alongside a nested page tree and the
// hybrid file.
std::vector<Fixture> ReadableFixtures() {
  const std::string plain = onePage("", "", {"<< /A 1 >>"});
  const std::string updated = appendUpdate(plain, {{5, "<< /A 2 >>"}}, 6);
  return {
      {"plain", plain},
      {"object 5 in two sections", updated},
      {"linearized", qpdfRewrite(plain, "--linearize")},
      {"object streams", qpdfRewrite(plain, "--object-streams=generate")},
      {"object streams, linearized", qpdfRewrite(updated, "--object-streams=generate --linearize")},
      {"nested kids", NestedKids()},
      {"nested kids in object streams", qpdfRewrite(NestedKids(), "--object-streams=generate")},
      {"hybrid with /XRefStm", Hybrid()},
  };
}

// For each fixture the reader's offsets and compressed places must equal qpdf's exactly; the
// reader's place records are reduced to (stream, index) pairs for the comparison.
TEST(PdfFileReaderTest, ObjectsRootAndPagesMatchQpdf) {
  for (const Fixture& fixture : ReadableFixtures()) {
    SCOPED_TRACE(fixture.name);
    CPdfFileReader reader;
    ASSERT_TRUE(reader.LoadData(Bytes(fixture.pdf))) << reader.m_loadError;
    const QpdfXref xref = ShowXref(fixture.pdf);
    EXPECT_EQ(reader.m_objects, xref.uncompressed);
    std::map<std::int32_t, std::pair<std::int32_t, std::uint32_t>> compressed;
    for (const auto& [number, place] : reader.m_compressed)
      compressed[number] = {place.stream, place.index};
    EXPECT_EQ(compressed, xref.compressed);
    const auto [first, last] = QpdfFirstLastPage(fixture.pdf);
    EXPECT_EQ(reader.m_firstPageObj, first);
    EXPECT_EQ(reader.m_lastPageObj, last);
    // The root and first page may sit inside object streams, so these lookups also test that
    // GetObjectText can read compressed objects.
    EXPECT_NE(reader.GetObjectText(reader.m_rootObj).find("/Catalog"), std::string::npos);
    EXPECT_NE(reader.GetObjectText(reader.m_firstPageObj).find("/Page"), std::string::npos);
    // New numbers start above every number the file has used.
    EXPECT_GE(reader.m_maxObjNum, xref.uncompressed.rbegin()->first);
  }
}

// The appended section's object 5 (/A 2) must win over the first section's (/A 1). After qpdf
// packs the file into object streams, /A 1 must still not come back.
TEST(PdfFileReaderTest, NewerSectionWins) {
  const std::string pdf = appendUpdate(onePage("", "", {"<< /A 1 >>"}), {{5, "<< /A 2 >>"}}, 6);
  CPdfFileReader reader;
  ASSERT_TRUE(reader.LoadData(Bytes(pdf)));
  EXPECT_NE(reader.GetObjectText(5).find("/A 2"), std::string::npos);
  // Through object streams too.
  const std::string packed = qpdfRewrite(pdf, "--object-streams=generate");
  CPdfFileReader packedReader;
  ASSERT_TRUE(packedReader.LoadData(Bytes(packed)));
  EXPECT_EQ(packedReader.GetObjectText(5).find("/A 1"), std::string::npos);
}

// Following /Prev would revisit the same table forever, so the reader must stop. /Size 40 covers
// numbers 0 to 39, so the highest number is 39 even though the file defines far fewer objects.
TEST(PdfFileReaderTest, StopsAtPrevLoopAndUsesLargestSize) {
  // The update's /Prev names itself; its /Size is above every object.
  std::string pdf = onePage();
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 40 /Root 1 0 R /Prev " +
         std::to_string(xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  CPdfFileReader reader;
  ASSERT_TRUE(reader.LoadData(Bytes(pdf))) << reader.m_loadError;
  EXPECT_EQ(reader.m_maxObjNum, 39);
}

// m_acroFormObj is the number of an indirect /AcroForm and 0 when the form is inline or absent.
TEST(PdfFileReaderTest, CatalogEntries) {
  struct Case {
    const char* name;
    std::string pdf;
    int acroForm;
  } cases[] = {
      {"indirect AcroForm", onePage(" /AcroForm 5 0 R", "", {"<< /Fields [] >>"}), 5},
      {"inline AcroForm", onePage(" /AcroForm << /Fields [] >>"), 0},
      {"no AcroForm", onePage(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPdfFileReader reader;
    ASSERT_TRUE(reader.LoadData(Bytes(c.pdf)));
    // Every file built by onePage has its catalog in object 1 and its page tree root in object 2.
    EXPECT_EQ(reader.m_rootObj, 1);
    EXPECT_EQ(reader.m_pagesObj, 2);
    EXPECT_EQ(reader.m_acroFormObj, c.acroForm);
  }
}

TEST(PdfFileReaderTest, ObjectWithoutEndobjIsRead) {
  std::string pdf = onePage();
  const std::size_t at = pdf.find("endobj", pdf.find("3 0 obj"));
  // Six spaces keep the length, so every offset in the table stays valid; the reader has to end
  // object 3 without its endobj.
  pdf.replace(at, 6, "      ");
  CPdfFileReader reader;
  ASSERT_TRUE(reader.LoadData(Bytes(pdf))) << reader.m_loadError;
  EXPECT_EQ(reader.m_firstPageObj, 3);
  EXPECT_NE(reader.GetObjectText(3).find("/MediaBox [0 0 595 842]"), std::string::npos);
}

TEST(PdfFileReaderTest, ObjectScanTakesWholeNumbers) {
  // A cross-reference stream without entries: the objects are found by
  // scanning, and "12 0 obj" is object 12, not 2.
  std::string pdf =
      "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 12 0 R >>\nendobj\n"
      "12 0 obj\n<< /Type /Pages /Kids [13 0 R] /Count 1 >>\nendobj\n"
      "13 0 obj\n<< /Type /Page /Parent 12 0 R /MediaBox [0 0 99 99] >>\nendobj\n";
  const std::size_t xref = pdf.size();
  // /Index [] and /Length 0 give a stream with no entries, so the reader must find objects by
  // scanning their headers. Object 14 is the stream itself, and /Size 15 also gives a highest
  // number of 14.
  pdf +=
      "14 0 obj\n<< /Type /XRef /Size 15 /Root 1 0 R /Index [] /W [1 4 2] /Length 0 >>\n"
      "stream\n\nendstream\nendobj\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n";
  CPdfFileReader reader;
  ASSERT_TRUE(reader.LoadData(Bytes(pdf))) << reader.m_loadError;
  // A scan that took only the digits next to "0 obj" would record "12 0 obj" as object 2.
  EXPECT_EQ(reader.m_objects.count(2), 0u);
  EXPECT_EQ(reader.m_objects.count(12), 1u);
  EXPECT_EQ(reader.m_firstPageObj, 13);
  EXPECT_EQ(reader.m_maxObjNum, 14);
}

// Every case must fail to load, and m_loadError must contain the expected reason.
TEST(PdfFileReaderTest, UnreadableFilesFailWithAReason) {
  const std::string good = onePage();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string pdf = good;
    pdf.replace(pdf.find(from), from.size(), to);
    return pdf;
  };
  // The text up to the last startxref, so the file has no startxref.
  const std::string tail = good.substr(0, good.rfind("startxref"));
  // The table's entry for the catalog holds the offset of object 2.
  std::string misplaced = good;
  // Adding 9 skips "65535 f \n" and lands on object 1's entry. Its 20 bytes are replaced with the
  // next 20, object 2's entry, so the table puts the catalog where object 2 is; the reader must
  // compare the header's number.
  const std::size_t entries = misplaced.find("65535 f \n") + 9;
  misplaced.replace(entries, 20, misplaced.substr(entries + 20, 20));
  // Two leaf pages under a root with the count given.
  const auto twoLeaves = [](const std::string& count) {
    const std::string leaf = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    return buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count " + count + " >>", leaf, leaf});
  };
  // The object-stream rewrite produces Flate streams. The last /FlateDecode is swapped for
  // "/LZWDecode  ", also 12 bytes, so no offset moves.
  std::string unknownFilter = qpdfRewrite(good, "--object-streams=generate");
  unknownFilter.replace(unknownFilter.rfind("/FlateDecode"), 12, "/LZWDecode  ");
  struct Case {
    const char* name;
    std::string pdf;
    const char* reason;
  } cases[] = {
      {"no header", replaced("%PDF-", "%XYZ-"), "%PDF-"},
      {"too short", "%PDF", "%PDF-"},
      {"no startxref", tail, "startxref"},
      {"startxref outside", tail + "startxref\n999999\n%%EOF\n", "outside"},
      {"root null", replaced("/Root 1 0 R", "/Root null  "), "/Root"},
      {"offset of another object", misplaced, "catalog"},
      {"no page", replaced("/Kids [3 0 R]", "/Kids [     ]"), "page"},
      {"unsupported filter", unknownFilter, "filter"},
      // A viewer shows the /Count's pages: the last page for the stamp is
      // not known.
      {"/Count above the pages", replaced("/Count 1", "/Count 2"),
       "/Count (2) disagrees with the pages below it (1)"},
      {"/Count below the pages", twoLeaves("1"),
       "/Count (1) disagrees with the pages below it (more than 1)"},
      {"/Count beyond any file", twoLeaves("9223372036854775807"),
       "/Count (9223372036854775807) disagrees with the pages below it (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPdfFileReader reader;
    EXPECT_FALSE(reader.LoadData(Bytes(c.pdf)));
    EXPECT_NE(reader.m_loadError.find(c.reason), std::string::npos) << reader.m_loadError;
  }
}

// Decoded object streams are kept within one budget for the whole file:
// each of the two fits alone, both together need the sum.
TEST(PdfFileReaderTest, ObjectStreamsKeptStayWithinTheBudget) {
  // streamBytes becomes the decoded size of both object streams together.
  std::size_t streamBytes = 0;
  const std::string pdf = TwoObjectStreams(streamBytes);
  CPdfFileReader enough;
  // A budget of exactly the sum is enough: the catalog (object 3) comes from the first stream,
  // while page 5 sits outside both streams.
  enough.m_objectStreamBudget = streamBytes;
  ASSERT_TRUE(enough.LoadData(Bytes(pdf))) << enough.m_loadError;
  EXPECT_EQ(enough.m_rootObj, 3);
  EXPECT_EQ(enough.m_firstPageObj, QpdfFirstLastPage(pdf).first);
  EXPECT_EQ(enough.m_firstPageObj, 5);

  CPdfFileReader tooLittle;
  // One byte less fails even though each stream alone is smaller than this budget, which shows the
  // budget covers the whole file, not each stream.
  tooLittle.m_objectStreamBudget = streamBytes - 1;
  EXPECT_FALSE(tooLittle.LoadData(Bytes(pdf)));
  EXPECT_FALSE(tooLittle.m_loadError.empty());
}

// Load reads from a path. A missing file fails with a reason, and a FIFO fails with a message that
// mentions "regular".
TEST(PdfFileReaderTest, LoadsFromAFile) {
  dtstest::TempDir dir;
  dtstest::writeFile(dir.file("a.pdf"), onePage());
  CPdfFileReader reader;
  EXPECT_TRUE(reader.Load(dir.file("a.pdf")));
  CPdfFileReader missing;
  EXPECT_FALSE(missing.Load(dir.file("none.pdf")));
  EXPECT_FALSE(missing.m_loadError.empty());
  // A FIFO is refused at once: opening it to read would wait for a writer.
  ASSERT_EQ(mkfifo(dir.file("fifo.pdf").c_str(), 0600), 0);
  CPdfFileReader fifo;
  EXPECT_FALSE(fifo.Load(dir.file("fifo.pdf")));
  EXPECT_NE(fifo.m_loadError.find("regular"), std::string::npos) << fifo.m_loadError;
}

// FindDictToken returns the first token after a key only at the top level of the dictionary: ""
// when the name appears only as a value, and a nested dictionary's /Pages is skipped. ParsePdfInt
// gives 0 for null and for 99999999999. FindDictValue returns an array's contents, trimmed and
// without the outer brackets but keeping inner ones, and "" when the value is not an array.
TEST(PdfDictTest, TokensValuesAndNumbers) {
  EXPECT_EQ(FindDictToken("<< /Root 12 0 R >>", "/Root"), "12");
  EXPECT_EQ(FindDictToken("<</Type/Pages>>", "/Pages"), "");  // a value, not a key
  EXPECT_EQ(FindDictToken("<< /Type /Catalog\n/Pages 2 0 R >>", "/Pages"), "2");
  EXPECT_EQ(FindDictToken("<</Pages 2 0 R>>", "/Pages"), "2");
  EXPECT_EQ(FindDictToken("<< /X << /Pages 9 0 R >> /Pages 2 0 R >>", "/Pages"), "2");
  EXPECT_EQ(ParsePdfInt("<< /Root null >>", "/Root"), 0);
  EXPECT_EQ(ParsePdfInt("<< /N -12 >>", "/N"), -12);
  EXPECT_EQ(ParsePdfInt("<< /N 99999999999 >>", "/N"), 0);
  EXPECT_EQ(FindDictValue("<< /Kids [ 3 0 R 7 0 R\n] >>", "/Kids"), "3 0 R 7 0 R");
  EXPECT_EQ(FindDictValue("<< /Kids [[1] [2]] >>", "/Kids"), "[1] [2]");
  EXPECT_EQ(FindDictValue("<< /Kids 5 0 R >>", "/Kids"), "");
}

}  // namespace
