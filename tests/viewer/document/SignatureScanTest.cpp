// The scan of a file's bytes for signature values: the shapes writers use,
// cut-off files and hostile numbers and nesting. Each file is handed over
// in a buffer of exactly its size, so the sanitizers see any read past it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "viewer/document/SignatureScan.h"

namespace {

std::vector<SignatureField> Scan(const std::string& text, bool encrypted = false) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return ScanSignatureValues(bytes.data(), bytes.size(), encrypted);
}

const std::string kValue =
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7#2Edetached /M (D:20261214) "
    "/Reason (Fixture \\(one\\)) /ByteRange [0 10 20 30] /Contents <3082ab> >>";

struct Shape {
  const char* name;
  std::string text;
  std::vector<std::vector<int>> ranges;  // of the values found, in order
};

TEST(SignatureScan, FindsEveryValueWhateverItsShapeAndNothingElse) {
  const std::string body = "1 0 obj\n" + kValue + "\nendobj\n";
  const Shape shapes[] = {
      {"an object of its own", "%PDF-1.7\n" + body + "%%EOF\n", {{0, 10, 20, 30}}},
      {"/Contents first, nested dictionaries around the range (PDFBox's order)",
       "5 0 obj << /Type /Sig /Contents <00ff> /Prop_Build << /Filter << /Name /PPK >> >> "
       "/ByteRange [0 1 2 3] /Reference [<< /TransformMethod /DocMDP >>] >> endobj",
       {{0, 1, 2, 3}}},
      {"a direct value in its field",
       "7 0 obj << /FT /Sig /T (a) /V << /ByteRange [0 4 5 6] /Contents <01> >> >> endobj",
       {{0, 4, 5, 6}}},
      {"\"<<\" inside a string before the range",
       "<< /Reason (a << b) /ByteRange [0 7 8 9] /Contents <02> >>",
       {{0, 7, 8, 9}}},
      {"two values, and the first written again by a later update",
       body + "2 0 obj << /ByteRange [0 40 50 60] /Contents <03> >> endobj\n" + body,
       {{0, 10, 20, 30}, {0, 40, 50, 60}}},
      {"numbers beyond an int and negative ones saturate",
       "<< /ByteRange [0 99999999999999999999999 -5 4294967296 -99999999999] /Contents <04> >>",
       {{0, INT_MAX, -5, INT_MAX, INT_MIN}}},
      {"cut off in /Contents", "<< /ByteRange [0 1 2 3] /Contents <3082", {}},
      {"cut off in /ByteRange", "<< /Contents <00> /ByteRange [0 1 2", {}},
      {"cut off after the key", "<< /Contents <00> /ByteRange", {}},
      {"a range that is a reference", "<< /ByteRange 5 0 R /Contents <00> >>", {}},
      {"a range holding no number", "<< /ByteRange [0 a 2 3] /Contents <00> >>", {}},
      {"no /Contents", "<< /ByteRange [0 1 2 3] >>", {}},
      {"/Contents as a literal string", "<< /ByteRange [0 1 2 3] /Contents (00) >>", {}},
      {"/Contents not hex", "<< /ByteRange [0 1 2 3] /Contents <0g> >>", {}},
      {"a longer key", "<< /ByteRanges [0 1 2 3] /Contents <00> >>", {}},
      {"the key outside any dictionary", "/ByteRange [0 1 2 3] /Contents <00>", {}},
      {"dictionaries opened without end", std::string(100000, '<') + "/ByteRange [0 1 2 3]", {}},
      {"arrays nested past any depth",
       "<< /ByteRange " + std::string(5000, '[') + " /Contents <00> >>",
       {}},
      {"no bytes", "", {}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<std::vector<int>> ranges;
    for (const SignatureField& value : Scan(shape.text)) ranges.push_back(value.byteRange);
    EXPECT_EQ(ranges, shape.ranges);
  }
}

TEST(SignatureScan, ReadsTheValuesPartsAndLeavesEncryptedTextsOut) {
  const auto found = Scan("1 0 obj\n" + kValue + "\nendobj\n");
  ASSERT_EQ(found.size(), 1u);
  const SignatureField& value = found[0];
  EXPECT_TRUE(value.isSignature);
  EXPECT_TRUE(value.name.empty());
  EXPECT_TRUE(value.widgets.empty());
  EXPECT_EQ(value.contents, (std::vector<std::uint8_t>{0x30, 0x82, 0xAB}));
  EXPECT_EQ(value.subFilter, u"adbe.pkcs7.detached");
  EXPECT_EQ(value.reason, u"Fixture (one)");
  EXPECT_EQ(value.signingTime, u"D:20261214");

  const auto utf16 = Scan("<< /Reason <FEFFC11CBA85> /ByteRange [0 1 2 3] /Contents <00> >>");
  ASSERT_EQ(utf16.size(), 1u);
  EXPECT_EQ(utf16[0].reason, u"서명");

  const auto encrypted = Scan(kValue, true);
  ASSERT_EQ(encrypted.size(), 1u);
  EXPECT_EQ(encrypted[0].contents.size(), 3u);
  EXPECT_EQ(encrypted[0].subFilter, u"adbe.pkcs7.detached");
  EXPECT_TRUE(encrypted[0].reason.empty());
  EXPECT_TRUE(encrypted[0].signingTime.empty());
}

}  // namespace
