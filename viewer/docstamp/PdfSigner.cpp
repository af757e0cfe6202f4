#include "viewer/docstamp/PdfSigner.h"

#include <cstdio>

#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSigProviderCAdES.h"
#include "viewer/docstamp/PdfSigProviderDocTS.h"
#include "viewer/docstamp/PdfSigProviderPKCS7.h"
#include "viewer/doctools/OutputFile.h"

namespace pdfsigner {

namespace {

constexpr std::size_t kByteRangeLength = 44;

}  // namespace

bool PatchByteRange(std::vector<std::uint8_t>& out, std::uint32_t contentsOffset,
                    std::uint32_t byteRangeOffset, std::uint32_t reserved, std::string& error) {
  const std::uint64_t total = out.size();
  const std::uint64_t after = std::uint64_t{contentsOffset} + 2 * std::uint64_t{reserved} + 1;
  if (contentsOffset == 0 || after >= total || total > 0xFFFFFFFFu) {
    error = "File size calculation error";
    return false;
  }
  if (std::uint64_t{byteRangeOffset} + kByteRangeLength > total ||
      std::uint64_t{byteRangeOffset} + kByteRangeLength > contentsOffset) {
    error = "PatchByteRange failed";
    return false;
  }
  char text[kByteRangeLength + 1];
  std::snprintf(text, sizeof text, "%-10u %-10u %-10u %-10u]", 0u, contentsOffset - 1,
                static_cast<unsigned>(after), static_cast<unsigned>(total - after));
  std::copy(text, text + kByteRangeLength, out.begin() + byteRangeOffset);
  return true;
}

}  // namespace pdfsigner

namespace {

struct SigTypeTraits {
  const char* subFilter;
  const char* fieldName;
  const char* stampText;
};

const SigTypeTraits* TraitsOf(std::int32_t sigType) {
  static const SigTypeTraits kTraits[] = {
      {"/ETSI.RFC3161", "DocTimestamp1", "Doc Timestamp"},
      {"/adbe.pkcs7.detached", "Signature1", "Digitally Signed"},
      {"/ETSI.CAdES.detached", "Signature1", "Digitally Signed"},
  };
  if (sigType < 0 || sigType > 2) return nullptr;
  return &kTraits[sigType];
}

bool SameFile(const char* inPath, const char* outPath) {
  return std::string_view(inPath) == outPath ||
         IsSameFile(QString::fromUtf8(inPath), QString::fromUtf8(outPath));
}

// The whole output through a temporary file: the target is replaced only
// when every byte was written and the file closed.
bool WriteOutput(const char* outPath, const std::vector<std::uint8_t>& bytes, std::string& error) {
  OutputFile file;
  if (file.Open(QString::fromUtf8(outPath)) && file.Write(bytes.data(), bytes.size()) &&
      file.Commit())
    return true;
  error = file.ErrorText().toStdString();
  return false;
}

// The output without the hex string of /Contents and its two brackets.
std::vector<std::uint8_t> SignedBytes(const std::vector<std::uint8_t>& out,
                                      std::uint32_t contentsOffset, std::uint32_t reserved) {
  const std::size_t gapStart = contentsOffset - 1;
  const std::size_t gapEnd = contentsOffset + 2 * std::size_t{reserved} + 1;
  std::vector<std::uint8_t> data(out.begin(), out.begin() + static_cast<long>(gapStart));
  data.insert(data.end(), out.begin() + static_cast<long>(gapEnd), out.end());
  return data;
}

void WriteHex(std::vector<std::uint8_t>& out, std::uint32_t at,
              const std::vector<std::uint8_t>& value) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (std::uint8_t byte : value) {
    out[at++] = static_cast<std::uint8_t>(kDigits[byte >> 4]);
    out[at++] = static_cast<std::uint8_t>(kDigits[byte & 0x0F]);
  }
}

}  // namespace

CPdfSigner::~CPdfSigner() { docts::WipeSecret(m_tsaPassword); }

std::unique_ptr<CPdfSigProvider> CPdfSigner::CreateProvider() {
  switch (m_sigType) {
    case 0:
      return std::make_unique<CPdfSigProviderDocTS>(LibraryChronet(), m_tsaUrl, m_tsaUserId,
                                                    m_tsaPassword);
    case 1:
      return std::make_unique<CPdfSigProviderPKCS7>();
    case 2:
      return std::make_unique<CPdfSigProviderCAdES>();
    default:
      m_error = "Unknown sig type";
      return nullptr;
  }
}

int CPdfSigner::SignFile(const char* inPath, const char* outPath) {
  m_error.clear();
  m_info.clear();
  if (inPath == nullptr || outPath == nullptr) {
    m_error = "inPath or outPath is null";
    return 1;
  }
  // Writing over the input would destroy the bytes the update points into.
  if (SameFile(inPath, outPath)) {
    m_error = "The output file must not be the input file";
    return 1;
  }
  const SigTypeTraits* traits = TraitsOf(m_sigType);
  if (traits == nullptr) {
    m_error = "Unknown sig type";
    return 1;
  }
  if (m_sigType == 0 && m_tsaUrl.empty()) {
    m_error = "TSA URL is not set";
    return 1;
  }
  std::unique_ptr<CPdfSigProvider> provider = CreateProvider();
  if (!provider) return 1;

  std::vector<std::uint8_t> out;
  std::uint32_t contentsOffset = 0;
  std::uint32_t byteRangeOffset = 0;
  std::string error;
  {
    // The reader holds a copy of the whole input: it goes once the update
    // is built, before the signed bytes are copied out for the provider.
    CPdfFileReader reader;
    reader.m_subFilter = traits->subFilter;
    reader.m_fieldName = traits->fieldName;
    reader.m_stampText = m_stampText.empty() ? traits->stampText : m_stampText;
    reader.m_visible = m_visible;
    reader.m_stampPage = m_stampPage == 1 ? 1 : 0;
    reader.m_stampPos = m_stampPos >= 1 && m_stampPos <= 3 ? m_stampPos : 0;
    reader.m_reservedSize = pdfsigner::kReservedSize;
    reader.m_signTime = m_signTime;
    if (!reader.Load(inPath)) {
      m_error = std::string("Failed to load PDF: ") + inPath + " (" + reader.m_loadError + ")";
      return 1;
    }
    if (!reader.BuildIncrementalUpdate(out, contentsOffset, byteRangeOffset, error)) {
      m_error = "BuildIncrementalUpdate failed: " + error;
      return 1;
    }
  }
  const std::uint32_t reserved = pdfsigner::kReservedSize;
  if (!pdfsigner::PatchByteRange(out, contentsOffset, byteRangeOffset, reserved, m_error)) return 1;

  std::string info;
  const std::vector<std::uint8_t> value =
      provider->Sign(SignedBytes(out, contentsOffset, reserved), error, info);
  provider.reset();
  if (value.empty()) {
    m_error = error;
    return 1;
  }
  if (value.size() > reserved) {
    char text[96];
    std::snprintf(text, sizeof text, "SignedData size (%zu) exceeds reserved space (%u)",
                  value.size(), reserved);
    m_error = text;
    return 1;
  }
  WriteHex(out, contentsOffset, value);
  if (!WriteOutput(outPath, out, error)) {
    m_error = "Failed to write output: " + error.substr(0, 255);
    return 1;
  }
  m_info = info;
  return 0;
}
