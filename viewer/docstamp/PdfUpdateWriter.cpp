// The writing half of CPdfFileReader: the incremental update that adds the
// time-stamp field, its widget and seal, the signature dictionary with its
// placeholders, and the rewritten AcroForm, page and catalog.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/StringFormat.h"
#include "platform/Utf16Text.h"
#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSyntax.h"

using pdfsyntax::DictEntry;
using pdfsyntax::EntryValue;
using platform::Format;

namespace {

constexpr float kStampSide = 80.0f;
constexpr float kStampMargin = 10.0f;
// 2 x 8 MiB of hex digits is far beyond any token; more is a caller's slip.
constexpr std::uint32_t kMaxReservedSize = 8u << 20;
// Field trees are followed this deep and this far when their names are read.
constexpr int kMaxFieldDepth = 32;
constexpr std::size_t kMaxFieldNames = 100000;

struct UpdateObjects {
  std::vector<std::uint8_t>& out;  // the update alone
  std::size_t base;                // where the update starts in the output
  std::vector<std::pair<std::int32_t, std::uint32_t>> offsets;  // number, offset
  std::uint32_t end() const { return static_cast<std::uint32_t>(base + out.size()); }
};

void Append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Adds (number, current output length) to the list, then the text.
void AppendUpdateObject(UpdateObjects& update, std::int32_t number, std::string_view text) {
  update.offsets.emplace_back(number, update.end());
  Append(update.out, text);
}

std::string Curve(float x1, float y1, float x2, float y2, float x3, float y3) {
  auto d = [](float value) { return static_cast<double>(value); };
  return Format("%.2f %.2f %.2f %.2f %.2f %.2f c\n", d(x1), d(y1), d(x2), d(y2), d(x3), d(y3));
}

// One entry carried over from the dictionary being replaced.
void CopyDictEntry(std::string& text, const DictEntry& entry) {
  text += "   " + entry.key + " " + entry.value + "\n";
}

void CopyOtherEntries(std::string& text, const std::vector<DictEntry>& entries,
                      std::initializer_list<std::string_view> replaced) {
  for (const DictEntry& entry : entries) {
    if (std::find(replaced.begin(), replaced.end(), entry.key) == replaced.end())
      CopyDictEntry(text, entry);
  }
}

// Old list, one space, the new reference; or the reference alone.
std::string ListWith(const std::string& old, const std::string& reference) {
  return old.empty() ? reference : old + " " + reference;
}

struct Box {
  float x0 = 0, y0 = 0, x1 = 595, y1 = 842;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// The four numbers of a box array's contents; a number that cannot be read
// keeps the default, and the corners are put in order.
Box ReadBox(const std::string& contents) {
  Box box;
  float* fields[] = {&box.x0, &box.y0, &box.x1, &box.y1};
  const char* at = contents.c_str();
  for (float* field : fields) {
    char* end = nullptr;
    const float value = std::strtof(at, &end);
    if (end == at) break;
    if (std::isfinite(value)) *field = value;
    at = end;
  }
  if (box.x1 < box.x0) std::swap(box.x0, box.x1);
  if (box.y1 < box.y0) std::swap(box.y0, box.y1);
  return box;
}

// What a viewer shows of the page: the crop box within the media box, or the
// media box when there is no crop box or the two do not overlap.
Box VisibleBox(const std::string& mediaBox, const std::string& cropBox) {
  const Box media = ReadBox(pdfsyntax::ArrayContents(mediaBox).value_or(""));
  const auto crop = pdfsyntax::ArrayContents(cropBox);
  if (!crop) return media;
  Box box = ReadBox(*crop);
  box.x0 = std::max(box.x0, media.x0);
  box.y0 = std::max(box.y0, media.y0);
  box.x1 = std::min(box.x1, media.x1);
  box.y1 = std::min(box.y1, media.y1);
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return media;
  return box;
}

// /Rotate in quarter turns clockwise, 0 to 3, read as the viewer's engine
// reads it (whole quarters, negative ones counted back).
int QuarterTurns(const std::string& rotate) {
  const long degrees = std::strtol(rotate.c_str(), nullptr, 10);
  return static_cast<int>(((degrees / 90) % 4 + 4) % 4);
}

// Where the seal goes, and the turn that shows it upright.
struct SealPlace {
  float x = 0, y = 0, side = kStampSide;
  int quarterTurns = 0;
};

// The seal in the corner of the visible box as the page is shown, that is
// after its clockwise /Rotate: corners 0 top-left, 1 top-right, 2
// bottom-left, 3 (or any other value) bottom-right. The margin is kept from
// the visible box's edges; a box too small for the seal gets a smaller one.
SealPlace PlaceSeal(const Box& box, int quarterTurns, std::int32_t corner) {
  // Shown corners clockwise from the top-left one, and the box's own corners
  // (left?, top?) in the same order; a quarter turn shifts one onto the other.
  const int shown = corner == 0 ? 0 : corner == 1 ? 1 : corner == 2 ? 3 : 2;
  static constexpr bool kLeft[] = {true, false, false, true};
  static constexpr bool kTop[] = {true, true, false, false};
  const int own = (shown - quarterTurns + 4) % 4;
  const float shortSide = std::min(box.width(), box.height());
  const float margin = std::min(kStampMargin, shortSide / 10);
  SealPlace place;
  place.side = std::max(0.0f, std::min(kStampSide, shortSide - 2 * margin));
  place.x = kLeft[own] ? box.x0 + margin : box.x1 - margin - place.side;
  place.y = kTop[own] ? box.y1 - margin - place.side : box.y0 + margin;
  place.quarterTurns = quarterTurns;
  return place;
}

// The form's /Matrix that turns the seal against the page's /Rotate, mapping
// its box onto itself, so that it reads upright as the page is shown.
std::string SealMatrix(int quarterTurns) {
  static const char* const kMatrices[] = {"", "   /Matrix [0 1 -1 0 80 0]\n",
                                          "   /Matrix [-1 0 0 -1 80 80]\n",
                                          "   /Matrix [0 -1 1 0 0 80]\n"};
  return kMatrices[quarterTurns & 3];
}

// "D:YYYYMMDDHHmmSS+HH'mm'" in local time with its offset from UTC.
std::string PdfDate(const std::tm& local) {
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = std::labs(offsetMinutes);
  return Format("D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                offsetMinutes >= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
}

std::string StampTextLine(std::string_view text, float size, float x, float y) {
  return Format("BT\n/Helv %.2f Tf\n%.2f %.2f Td\n", static_cast<double>(size),
                static_cast<double>(x), static_cast<double>(y)) +
         pdfsyntax::LiteralString(text) + " Tj\nET\n";
}

}  // namespace

std::string BuildStampAppearance(std::string_view text, std::string_view date,
                                 std::string_view time, float width, float height) {
  const float cx = width * 0.5f;
  const float cy = height * 0.5f;
  const float r = std::min(cx, cy) - 2.0f;
  const float k = r * 0.5523f;
  auto d = [](float value) { return static_cast<double>(value); };
  std::string s = "q\n/GsBg gs\n0.88 0.93 1.0 rg\n0.1 0.3 0.7 RG\n1.5 w\n";
  s += Format("%.2f %.2f m\n", d(cx + r), d(cy));
  s += Curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  s += Curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  s += Curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  s += Curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  s += "B\n/GsFg gs\n0.05 0.2 0.55 rg\n";
  // Centred by an estimated character width.
  const float s1 = width * 0.09f;
  const float s2 = width * 0.12f;
  auto n = [](std::string_view line) { return static_cast<float>(line.size()); };
  s += StampTextLine(text, s1, cx - n(text) * (s1 * 0.6f) * 0.5f, r * 0.36f + cy);
  s += StampTextLine(date, s2, cx - n(date) * (s2 * 0.58f) * 0.5f, cy - r * 0.11f);
  s += StampTextLine(time, s2, cx - n(time) * (s2 * 0.58f) * 0.5f, cy - r * 0.54f);
  s += "Q\n";
  return s;
}

bool CPdfFileReader::BuildIncrementalUpdate(std::vector<std::uint8_t>& out,
                                            std::uint32_t& contentsOffset,
                                            std::uint32_t& byteRangeOffset, std::string& error) {
  std::vector<std::uint8_t> update;
  if (!BuildUpdate(update, contentsOffset, byteRangeOffset, error)) return false;
  out.assign(m_data.begin(), m_data.end());
  out.insert(out.end(), update.begin(), update.end());
  return true;
}

void CPdfFileReader::CollectFieldNames(const std::string& array, const std::string& parent,
                                       std::set<std::string>& names, std::set<std::int32_t>& seen,
                                       int depth) const {
  if (depth > kMaxFieldDepth) return;
  const auto contents = pdfsyntax::ArrayContents(ResolvedValue(array, 0));
  if (!contents) return;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    if (names.size() >= kMaxFieldNames) return;
    const auto ref = pdfsyntax::ParseReference(element);
    if (ref && !seen.insert(ref->number).second) continue;
    const auto field = pdfsyntax::ParseDict(ref ? GetObjectText(ref->number) : element);
    if (!field) continue;
    std::string name = parent;
    if (const auto t = EntryValue(*field, "/T")) {
      const std::string partial = platform::Utf16ToUtf8(
          pdfsyntax::DecodeTextString(pdfsyntax::StringBytes(*t).value_or("")));
      name = parent.empty() ? partial : parent + "." + partial;
    }
    if (!name.empty()) names.insert(name);
    if (const auto kids = EntryValue(*field, "/Kids"))
      CollectFieldNames(*kids, name, names, seen, depth + 1);
  }
}

std::set<std::string> CPdfFileReader::FieldNames(const std::string& fields) const {
  std::set<std::string> names;
  std::set<std::int32_t> seen;
  CollectFieldNames(fields, "", names, seen, 0);
  return names;
}

std::string CPdfFileReader::FreeFieldName(const std::string& fields) const {
  const std::set<std::string> taken = FieldNames(fields);
  if (taken.count(m_fieldName) == 0) return m_fieldName;
  // "DocTimestamp1" is taken: "DocTimestamp2", "DocTimestamp3", ...
  const std::size_t digits = m_fieldName.find_last_not_of("0123456789") + 1;
  const std::string stem = m_fieldName.substr(0, digits);
  for (std::size_t n = 2;; ++n) {
    std::string name = stem + std::to_string(n);
    if (taken.count(name) == 0) return name;
  }
}

bool CPdfFileReader::BuildUpdate(std::vector<std::uint8_t>& out, std::uint32_t& contentsOffset,
                                 std::uint32_t& byteRangeOffset, std::string& error) {
  if (m_rootObj < 1 || m_firstPageObj < 1) {
    error = "no document is loaded";
    return false;
  }
  if (m_reservedSize == 0 || m_reservedSize > kMaxReservedSize) {
    error = "reserved signature size out of range";
    return false;
  }
  const auto catalog = pdfsyntax::ParseDict(GetObjectText(m_rootObj));
  if (!catalog) {
    error = "the catalog cannot be read";
    return false;
  }
  const std::int32_t page = m_stampPage == 1 && m_lastPageObj > 0 ? m_lastPageObj : m_firstPageObj;
  const auto pageDict = pdfsyntax::ParseDict(GetObjectText(page));
  if (!pageDict) {
    error = "the page for the stamp cannot be read";
    return false;
  }
  // An AcroForm that exists but cannot be read is refused: replacing it
  // would drop its fields. One the catalog names but nobody wrote is empty.
  std::vector<DictEntry> acroForm;
  if (m_acroFormObj > 0) {
    const std::string text = GetObjectText(m_acroFormObj);
    const auto entries = pdfsyntax::ParseDict(text);
    if (!entries && text.find_first_not_of(" \t\r\n") != std::string::npos) {
      error = "the AcroForm cannot be read";
      return false;
    }
    if (entries) acroForm = *entries;
  } else if (const auto inlineForm = EntryValue(*catalog, "/AcroForm")) {
    if (const auto entries = pdfsyntax::ParseDict(*inlineForm)) acroForm = *entries;
  }

  // The clock is read once: the seal and /M show the same moment.
  const std::time_t now = m_signTime != 0 ? m_signTime : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string date =
      Format("%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::string clock = Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);

  // The reader refuses object numbers past the largest PDF allows: a copy
  // numbered beyond it could never be read, nor time-stamped, again.
  const std::int32_t newNumbers = (m_visible ? 3 : 2) + (m_acroFormObj > 0 ? 0 : 1);
  if (m_maxObjNum > kMaxObjectNumber - newNumbers) {
    error = "the document has too many objects: the time-stamp's objects would be numbered past " +
            std::to_string(kMaxObjectNumber);
    return false;
  }

  out.clear();
  if (!m_data.empty() && m_data.back() != '\n') out.push_back('\n');
  UpdateObjects update{out, m_data.size(), {}};

  std::int32_t next = m_maxObjNum + 1;
  const std::int32_t appearance = m_visible ? next++ : 0;
  const std::int32_t widget = next++;
  const std::int32_t signature = next++;
  const std::int32_t acroFormNumber = m_acroFormObj > 0 ? m_acroFormObj : next++;
  const std::string widgetRef = std::to_string(widget) + " 0 R";

  auto arrayOf = [this](const std::vector<DictEntry>& entries, std::string_view key) {
    const auto value = EntryValue(entries, key);
    if (!value) return std::string();
    return pdfsyntax::ArrayContents(ResolvedValue(*value, 0)).value_or("");
  };
  const std::string annots = ListWith(arrayOf(*pageDict, "/Annots"), widgetRef);
  const std::string fields = ListWith(arrayOf(acroForm, "/Fields"), widgetRef);
  // Two fields of one name would be one field to every reader.
  const std::string fieldName = FreeFieldName(EntryValue(acroForm, "/Fields").value_or(""));

  const Box box =
      VisibleBox(InheritedPageEntry(page, "/MediaBox"), InheritedPageEntry(page, "/CropBox"));
  const SealPlace seal =
      PlaceSeal(box, QuarterTurns(InheritedPageEntry(page, "/Rotate")), m_stampPos);

  if (m_visible) {
    const std::string stream =
        BuildStampAppearance(m_stampText, date, clock, kStampSide, kStampSide);
    AppendUpdateObject(
        update, appearance,
        std::to_string(appearance) + " 0 obj\n" + "<< /Type /XObject /Subtype /Form\n" +
            "   /BBox [0 0 80 80]\n" + SealMatrix(seal.quarterTurns) +
            "   /Resources << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
            ">> >> /ExtGState << /GsBg << /Type /ExtGState /ca 0.35 /CA 0.70 >>" +
            "              /GsFg << /Type /ExtGState /ca 1.0  /CA 1.0  >> >> >>\n" + "   /Length " +
            std::to_string(stream.size()) + "\n>>\nstream\n" + stream + "endstream\nendobj\n");
  }

  std::string widgetText = std::to_string(widget) + " 0 obj\n" +
                           "<< /Type /Annot /Subtype /Widget /FT /Sig\n" + "   /T " +
                           pdfsyntax::LiteralString(fieldName) + "\n" + "   /V " +
                           std::to_string(signature) + " 0 R\n" + "   /F 4\n";
  if (m_visible) {
    auto d = [](float value) { return static_cast<double>(value); };
    widgetText += Format("   /Rect [%.2f %.2f %.2f %.2f]\n", d(seal.x), d(seal.y),
                         d(seal.x + seal.side), d(seal.y + seal.side));
    widgetText += "   /P " + Ref(page) + "\n";
    widgetText += "   /AP << /N " + std::to_string(appearance) + " 0 R >>\n";
  } else {
    widgetText += "   /Rect [0 0 0 0]\n   /P " + Ref(page) + "\n";
  }
  widgetText += ">>\nendobj\n";
  AppendUpdateObject(update, widget, widgetText);

  const std::size_t signatureStart = out.size();
  const std::uint32_t signatureOffset = update.end();
  Append(out, std::to_string(signature) + " 0 obj\n<< /Type /Sig\n   /Filter /Adobe.PPKLite\n" +
                  "   /SubFilter " + m_subFilter + "\n" +
                  "   /ByteRange [0000000000 0000000000 0000000000 0000000000]\n" +
                  "   /Contents <");
  contentsOffset = update.end();
  const std::string_view marker = "/ByteRange [";
  const auto found = std::find_end(out.begin() + static_cast<long>(signatureStart), out.end(),
                                   marker.begin(), marker.end());
  if (found == out.end()) {
    error = "ByteRange 위치를 찾을 수 없습니다.";
    return false;
  }
  byteRangeOffset = static_cast<std::uint32_t>(
      update.base + static_cast<std::size_t>(found - out.begin()) + marker.size());
  out.insert(out.end(), 2 * static_cast<std::size_t>(m_reservedSize), '0');
  Append(out, ">\n   /M " + pdfsyntax::LiteralString(PdfDate(local)) +
                  "\n   /Prop_Build << /App << /Name /Norvale_Ovidex >> >>\n>>\nendobj\n");
  update.offsets.emplace_back(signature, signatureOffset);

  std::string form = std::to_string(acroFormNumber) + " 0 obj\n";
  if (m_acroFormObj > 0) form = ObjHeader(acroFormNumber);
  form += "<< /Fields [" + fields + "]\n   /SigFlags 3\n";
  CopyOtherEntries(form, acroForm, {"/Fields", "/SigFlags"});
  form += ">>\nendobj\n";
  AppendUpdateObject(update, acroFormNumber, form);

  std::string pageText = ObjHeader(page) + "<< /Type /Page\n   /Parent " +
                         EntryValue(*pageDict, "/Parent").value_or(Ref(m_pagesObj)) + "\n" +
                         "   /Annots [" + annots + "]\n";
  CopyOtherEntries(pageText, *pageDict, {"/Type", "/Parent", "/Annots"});
  pageText += ">>\nendobj\n";
  AppendUpdateObject(update, page, pageText);

  if (m_acroFormObj <= 0) {
    std::string catalogText = ObjHeader(m_rootObj) + "<< /Type /Catalog\n   /Pages " +
                              EntryValue(*catalog, "/Pages").value_or(Ref(m_pagesObj)) + "\n" +
                              "   /AcroForm " + std::to_string(acroFormNumber) + " 0 R\n";
    CopyOtherEntries(catalogText, *catalog, {"/Type", "/Pages", "/AcroForm"});
    catalogText += ">>\nendobj\n";
    AppendUpdateObject(update, m_rootObj, catalogText);
  }

  // One single-entry subsection per object, in number order.
  std::sort(update.offsets.begin(), update.offsets.end());
  const std::uint32_t xref = update.end();
  std::string section = "xref\n";
  std::int32_t largest = m_maxObjNum;
  for (const auto& [number, offset] : update.offsets) {
    const auto generation = m_generations.find(number);
    section += Format("%d 1\n%010u %05u n\r\n", number, offset,
                      generation == m_generations.end() ? 0u : unsigned{generation->second});
    largest = std::max(largest, number);
  }
  section += "trailer\n<< /Size " + std::to_string(largest + 1) + "\n   /Prev " +
             std::to_string(m_startXref) + "\n   /Root " + Ref(m_rootObj) + "\n";
  if (!m_trailerInfo.empty()) section += "   /Info " + m_trailerInfo + "\n";
  if (!m_trailerId.empty()) section += "   /ID " + m_trailerId + "\n";
  section += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  Append(out, section);
  return true;
}
