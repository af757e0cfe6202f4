/*
 * Turns a stream's raw bytes into its decoded data, using the /Filter and /DecodeParms entries of
 * the stream dictionary as parsed by pdfsyntax. DecodeStream returns the bytes unchanged when no
 * filter is named. Otherwise it requires a single Flate filter, reads the predictor parameters,
 * inflates through zlib under the size cap, and then undoes a PNG predictor when one is named. A
 * refusing step fills reason and returns nullopt, and the steps stop at the first refusal.
 */
#include "viewer/docstamp/PdfStreamDecoder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace pdfstream {

namespace {

using pdfsyntax::DictEntry;

// Defaults are what applies when /DecodeParms or one of its keys is absent; predictor 1 means no
// predictor.
struct PredictorParams {
  int predictor = 1;
  int colors = 1;
  int bitsPerComponent = 8;
  int columns = 1;
};

// The single element of a one-element array, or the value itself.
std::string SoleElement(const std::string& value) {
  // Any value that is not exactly one array is returned as it stands, so a bare name or dictionary
  // passes through.
  const auto contents = pdfsyntax::ArrayContents(value);
  if (!contents) return value;
  std::vector<std::string> elements = pdfsyntax::ArrayElements(*contents);
  // An array of zero or several elements yields this marker, which matches no filter name and
  // parses as no dictionary, so the caller refuses it.
  if (elements.size() != 1) return "<many>";
  return std::move(elements.front());
}

// A missing key leaves out at its default and succeeds; a present key must be a plain non-negative
// integer of at most nine digits, else false.
bool ReadParam(const std::vector<DictEntry>& parms, std::string_view key, int& out) {
  const auto value = pdfsyntax::EntryValue(parms, key);
  if (!value) return true;
  const auto number = pdfsyntax::ParseNonNegativeInt(*value);
  if (!number) return false;
  out = *number;
  return true;
}

bool ReadPredictorParams(const std::vector<DictEntry>& dict, PredictorParams& params,
                         std::string& reason) {
  auto value = pdfsyntax::EntryValue(dict, "/DecodeParms");
  // No /DecodeParms, null, or a one-element array holding null keeps all defaults.
  if (!value || *value == "null") return true;
  const std::string sole = SoleElement(*value);
  if (sole == "null") return true;
  const auto parms = pdfsyntax::ParseDict(sole);
  if (!parms) {
    reason = "unreadable /DecodeParms";
    return false;
  }
  if (!ReadParam(*parms, "/Predictor", params.predictor) ||
      !ReadParam(*parms, "/Colors", params.colors) ||
      !ReadParam(*parms, "/BitsPerComponent", params.bitsPerComponent) ||
      !ReadParam(*parms, "/Columns", params.columns)) {
    reason = "unreadable /DecodeParms";
    return false;
  }
  // These bounds keep the row-length arithmetic in UndoPngPredictor small: at most 32 colours of
  // 16 bits per pixel and about a million columns per row.
  const bool sane = params.colors >= 1 && params.colors <= 32 && params.columns >= 1 &&
                    params.columns <= (1 << 20) &&
                    (params.bitsPerComponent == 1 || params.bitsPerComponent == 2 ||
                     params.bitsPerComponent == 4 || params.bitsPerComponent == 8 ||
                     params.bitsPerComponent == 16);
  if (!sane) {
    reason = "unsupported /DecodeParms";
    return false;
  }
  return true;
}

// inflateInit expects zlib-wrapped data, header included, as Flate streams carry it.
std::optional<std::string> Inflate(std::string_view raw, std::string& reason) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    reason = "zlib could not start";
    return std::nullopt;
  }
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  zs.avail_in = static_cast<uInt>(raw.size());
  int rc = Z_OK;
  unsigned char chunk[16384];
  // Each pass fills at most one 16 KiB chunk; the loop ends on the stream's end or on any error
  // code, which the check after it sorts out.
  while (rc == Z_OK) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - zs.avail_out);
    // Checked after each chunk, so refused output may pass the cap by up to one chunk before it is
    // dropped.
    if (out.size() > kMaxDecodedSize) {
      inflateEnd(&zs);
      reason = "stream too large when decoded";
      return std::nullopt;
    }
  }
  inflateEnd(&zs);
  // A stream cut short still yields what it holds; corrupt data does not.
  if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && zs.avail_in == 0)) {
    reason = "corrupt Flate data";
    return std::nullopt;
  }
  return out;
}

// Ties go to left, then to up. Example: left 10, up 20, upLeft 15 give p 15 and pa, pb, pc of 5,
// 5, 0, so upLeft wins.
std::uint8_t Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upLeft);
}

// Undoes the PNG filters row by row; each row starts with its filter type.
std::optional<std::string> UndoPngPredictor(const std::string& data, const PredictorParams& params,
                                            std::string& reason) {
  // Example: 3 colours at 8 bits over 100 columns give 24 bits per pixel, a row of 300 bytes plus
  // its filter byte, and bpp 3. Below 8 bits per pixel, bpp counts as one byte.
  const std::size_t bitsPerPixel =
      static_cast<std::size_t>(params.colors) * params.bitsPerComponent;
  const std::size_t rowLength = (static_cast<std::size_t>(params.columns) * bitsPerPixel + 7) / 8;
  const std::size_t bpp = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
  std::string out;
  std::string previous(rowLength, '\0');
  // Only whole rows are decoded: trailing bytes too few for a filter byte and a full row are left
  // out of the result. The first row's up values come from the all-zero previous row.
  for (std::size_t at = 0; at + 1 + rowLength <= data.size(); at += 1 + rowLength) {
    const int filter = static_cast<std::uint8_t>(data[at]);
    std::string row = data.substr(at + 1, rowLength);
    for (std::size_t i = 0; i < rowLength; ++i) {
      const int left = i >= bpp ? static_cast<std::uint8_t>(row[i - bpp]) : 0;
      const int up = static_cast<std::uint8_t>(previous[i]);
      const int upLeft = i >= bpp ? static_cast<std::uint8_t>(previous[i - bpp]) : 0;
      int add = 0;
      // The filter byte of each row decides, whichever predictor from 10 to 15 the dictionary
      // named.
      switch (filter) {
        case 0:
          break;
        case 1:
          add = left;
          break;
        case 2:
          add = up;
          break;
        case 3:
          // The sum is halved in integers, rounding down.
          add = (left + up) / 2;
          break;
        case 4:
          add = Paeth(left, up, upLeft);
          break;
        default:
          reason = "unknown PNG predictor row filter";
          return std::nullopt;
      }
      // The sum wraps modulo 256 through the byte cast, as the PNG filters require.
      row[i] = static_cast<char>(static_cast<std::uint8_t>(row[i]) + add);
    }
    out += row;
    // The decoded row becomes the up line of the next row.
    previous.swap(row);
  }
  return out;
}

}  // namespace

std::optional<std::string> DecodeStream(std::string_view raw, const std::vector<DictEntry>& dict,
                                        std::string& reason) {
  const auto filterValue = pdfsyntax::EntryValue(dict, "/Filter");
  // An empty filter array also means no filter, and the raw bytes come back unchanged.
  if (!filterValue || *filterValue == "null" || pdfsyntax::ArrayContents(*filterValue) == "")
    return std::string(raw);
  const std::string filter = SoleElement(*filterValue);
  // Only a single Flate filter, under its full or abbreviated name, is decoded; several filters
  // arrive here as the marker and are refused.
  if (filter != "/FlateDecode" && filter != "/Fl") {
    reason = "unsupported stream filter " + filter.substr(0, 64);
    return std::nullopt;
  }
  PredictorParams params;
  // Parameters are read before inflating, so a bad /DecodeParms fails without the cost of
  // decompression.
  if (!ReadPredictorParams(dict, params, reason)) return std::nullopt;
  auto inflated = Inflate(raw, reason);
  // A failed inflate passes its nullopt and reason straight on.
  if (!inflated || params.predictor == 1) return inflated;
  if (params.predictor >= 10 && params.predictor <= 15)
    return UndoPngPredictor(*inflated, params, reason);
  // Any other predictor, 2 included, is refused with its number.
  reason = "unsupported predictor " + std::to_string(params.predictor);
  return std::nullopt;
}

}  // namespace pdfstream
