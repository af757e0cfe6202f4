// The scan of a file's bytes for signature values: the shapes writers use,
// cut-off files and hostile numbers and nesting. Each file is handed over
// in a buffer of exactly its size, so the sanitizers see any read past it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/document/SignatureScan.h"

namespace {

std::vector<SignatureField> Scan(const std::string& text, bool encrypted = false) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return ScanSignatureValues(bytes.data(), bytes.size(), encrypted);
}

// text with each "[R]" made the /ByteRange of the hex string that the
// "{C}" of the same count marks: [0 a b c], a and b the string's place, c
// the rest of the file, written at a fixed width as signers write it. gap
// shifts a and b; tail is added to c.
std::string Placed(std::string text, int gap = 0, int tail = 0) {
  const std::string placeholder = "[0 0000000000 0000000000 0000000000]";
  for (std::size_t at = text.find("[R]"); at != std::string::npos; at = text.find("[R]", at))
    text.replace(at, 3, placeholder);
  std::vector<std::size_t> marks;
  for (std::size_t at = text.find("{C}"); at != std::string::npos; at = text.find("{C}", at)) {
    text.erase(at, 3);
    marks.push_back(at);
  }
  std::size_t at = 0;
  for (std::size_t mark : marks) {
    at = text.find(placeholder, at);
    if (at == std::string::npos) break;
    const std::size_t end = text.find('>', mark) + 1;
    char range[64];
    std::snprintf(range, sizeof range, "[0 %010zu %010zu %010zu]", mark + gap, end + gap,
                  text.size() - end - gap + tail);
    text.replace(at, placeholder.size(), range);
  }
  return text;
}

// The ranges of the values found, in order.
std::vector<std::vector<int>> RangesIn(const std::string& text) {
  std::vector<std::vector<int>> ranges;
  for (const SignatureField& value : Scan(text)) ranges.push_back(value.byteRange);
  return ranges;
}

const std::string kValue =
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7#2Edetached /M (D:20261214) "
    "/Reason (Fixture \\(one\\)) /ByteRange [R] /Contents {C}<3082ab> >>";

TEST(SignatureScan, FindsEveryValueOfTheFileWhateverItsShape) {
  const std::string body = "1 0 obj\n" + kValue + "\nendobj\n";
  const std::string shapes[] = {
      "%PDF-1.7\n" + body + "%%EOF\n",
      // /Contents first, nested dictionaries around the range (PDFBox's order).
      "5 0 obj << /Type /Sig /Contents {C}<00ff> /Prop_Build << /Filter << /Name /PPK >> >> "
      "/ByteRange [R] /Reference [<< /TransformMethod /DocMDP >>] >> endobj",
      // A direct value in its field.
      "7 0 obj << /FT /Sig /T (a) /V << /ByteRange [R] /Contents {C}<01> >> >> endobj",
      // "<<" inside a string before the range.
      "<< /Reason (a << b) /ByteRange [R] /Contents {C}<02> >>",
      // A hex string written over lines, as some signers pad it.
      "<< /ByteRange [R] /Contents {C}<30 82\n0a> >>",
      // Streams before it whose data holds "/ByteRange": stepped over.
      "1 0 obj << /Length 20 >>\nstream\n/ByteRange [0 1 2 3]\nendstream\nendobj\n2 0 obj\n" +
          kValue + "\nendobj\n",
  };
  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape);
    const std::string text = Placed(shape);
    const auto found = Scan(text);
    ASSERT_EQ(found.size(), 1u);
    const std::vector<int>& range = found[0].byteRange;
    ASSERT_EQ(range.size(), 4u);
    EXPECT_EQ(text[static_cast<std::size_t>(range[1])], '<');
    EXPECT_EQ(static_cast<std::size_t>(range[2] + range[3]), text.size());
  }
  // Two values, and the first written again by a later update, pointing at
  // the first one's place: one each.
  const std::string two = Placed(body + "2 0 obj << /ByteRange [R] /Contents {C}<03> >> endobj\n");
  EXPECT_EQ(RangesIn(two + two.substr(0, body.size())).size(), 2u);
}

// Text shaped like a signature value that is none of this file's: no value.
TEST(SignatureScan, FindsNothingThatIsNoSignatureOfTheFile) {
  const std::string value = "<< /ByteRange [R] /Contents {C}<3082> >>";
  const std::string length = std::to_string(Placed(value).size());
  const struct {
    const char* name;
    std::string text;
  } shapes[] = {
      {"the gap one byte off /Contents", Placed(value, 1)},
      {"the gap one byte before /Contents", Placed("  " + value, -1)},
      {"the end one byte past the file", Placed(value, 0, 1)},
      {"the gap another dictionary's /Contents",
       Placed("<< /Contents {C}<3082> >> << /ByteRange [R] /Contents <3082> >>")},
      {"a range not from 0", "<< /ByteRange [1 2 9 1] /Contents <00> >>"},
      {"the issue's text", "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <308203A0> >>"},
      {"in stream data",
       Placed("1 0 obj << /Length " + length + " >>\nstream\n" + value + "\nendstream\nendobj\n")},
      {"in stream data whose /Length is a reference",
       Placed("1 0 obj << /Length 2 0 R >>\nstream\n" + value + "\nendstream\nendobj\n")},
      {"in a comment", Placed("%PDF-1.7\n% " + value + "\n")},
      {"in a comment after another key on its line", Placed("% /ByteRange " + value + "\n")},
      {"cut off in /Contents", "<< /ByteRange [0 1 2 3] /Contents <3082"},
      {"cut off in /ByteRange", "<< /Contents <00> /ByteRange [0 1 2"},
      {"cut off after the key", "<< /Contents <00> /ByteRange"},
      {"a range that is a reference", "<< /ByteRange 5 0 R /Contents <00> >>"},
      {"a range holding no number", Placed("<< /ByteRange [0 a 2 3] /Contents {C}<00> >>")},
      {"no /Contents", "<< /ByteRange [0 1 2 3] >>"},
      {"/Contents as a literal string", Placed("<< /ByteRange [R] /Contents {C}(00) >>")},
      {"/Contents not hex", Placed("<< /ByteRange [R] /Contents {C}<0g> >>")},
      {"a longer key", Placed("<< /ByteRanges [R] /Contents {C}<00> >>")},
      {"the key outside any dictionary", Placed("/ByteRange [R] /Contents {C}<00>")},
      {"numbers beyond an int and negative ones",
       "<< /ByteRange [0 99999999999999999999999 -5 4294967296 -99999999999] /Contents <04> >>"},
      {"dictionaries opened without end", std::string(100000, '<') + "/ByteRange [0 1 2 3]"},
      {"arrays nested past any depth",
       "<< /ByteRange " + std::string(5000, '[') + " /Contents <00> >>"},
      {"no bytes", ""},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    EXPECT_TRUE(RangesIn(shape.text).empty());
  }
}

// poppler's signer writes the value of a field with widget kids on its
// first kid (a widget with a /Parent and no /T): the value says so, so that
// the field the engine lists without a value is not listed beside it.
TEST(SignatureScan, TellsAValueThatAWidgetKidHolds) {
  const std::string value = "9 0 obj\n<< /ByteRange [R] /Contents {C}<3082> >>\nendobj\n";
  const std::string onKid = Placed(
      "3 0 obj << /FT /Sig /T (SigW) /Kids [4 0 R] >> endobj\n"
      "4 0 obj << /Type /Annot /Subtype /Widget /Parent 3 0 R /V 9 0 R >> endobj\n" +
      value);
  const std::string onField =
      Placed("3 0 obj << /FT /Sig /T (SigW) /V 9 0 R /Subtype /Widget >> endobj\n" + value);
  const std::string onNamedKid = Placed(
      "3 0 obj << /Kids [4 0 R] /T (form) >> endobj\n"
      "4 0 obj << /FT /Sig /Parent 3 0 R /T (sig1) /V 9 0 R >> endobj\n" +
      value);
  for (const auto& [text, expected] :
       {std::pair{onKid, true}, std::pair{onField, false}, std::pair{onNamedKid, false}}) {
    const auto found = Scan(text);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(found[0].valueOnKid, expected) << text;
  }
}

TEST(SignatureScan, ReadsTheValuesPartsAndLeavesEncryptedTextsOut) {
  const auto found = Scan(Placed("1 0 obj\n" + kValue + "\nendobj\n"));
  ASSERT_EQ(found.size(), 1u);
  const SignatureField& value = found[0];
  EXPECT_TRUE(value.isSignature);
  EXPECT_TRUE(value.name.empty());
  EXPECT_TRUE(value.widgets.empty());
  EXPECT_EQ(value.contents, (std::vector<std::uint8_t>{0x30, 0x82, 0xAB}));
  EXPECT_EQ(value.subFilter, u"adbe.pkcs7.detached");
  EXPECT_EQ(value.reason, u"Fixture (one)");
  EXPECT_EQ(value.signingTime, u"D:20261214");

  const auto utf16 = Scan(Placed("<< /Reason <FEFFC11CBA85> /ByteRange [R] /Contents {C}<00> >>"));
  ASSERT_EQ(utf16.size(), 1u);
  EXPECT_EQ(utf16[0].reason, u"서명");

  const auto encrypted = Scan(Placed(kValue), true);
  ASSERT_EQ(encrypted.size(), 1u);
  EXPECT_EQ(encrypted[0].contents.size(), 3u);
  EXPECT_EQ(encrypted[0].subFilter, u"adbe.pkcs7.detached");
  EXPECT_TRUE(encrypted[0].reason.empty());
  EXPECT_TRUE(encrypted[0].signingTime.empty());
}

}  // namespace
