#include "viewer/docstamp/PdfSigner.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/MappedFile.h"
#include "platform/OutputFile.h"
#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSigProviderCAdES.h"
#include "viewer/docstamp/PdfSigProviderDocTS.h"
#include "viewer/docstamp/PdfSigProviderPKCS7.h"

namespace pdfsigner {

namespace {

constexpr std::size_t kByteRangeLength = 44;

}  // namespace

bool PatchByteRange(std::vector<std::uint8_t>& out, std::uint32_t contentsOffset,
                    std::uint32_t byteRangeOffset, std::uint32_t reserved, std::string& error,
                    std::uint64_t outStart) {
  const std::uint64_t total = outStart + out.size();
  const std::uint64_t after = std::uint64_t{contentsOffset} + 2 * std::uint64_t{reserved} + 1;
  if (contentsOffset <= outStart || after >= total || total > 0xFFFFFFFFu) {
    error = "File size calculation error";
    return false;
  }
  if (byteRangeOffset < outStart || std::uint64_t{byteRangeOffset} + kByteRangeLength > total ||
      std::uint64_t{byteRangeOffset} + kByteRangeLength > contentsOffset) {
    error = "PatchByteRange failed";
    return false;
  }
  char text[kByteRangeLength + 1];
  std::snprintf(text, sizeof text, "%-10u %-10u %-10u %-10u]", 0u, contentsOffset - 1,
                static_cast<unsigned>(after), static_cast<unsigned>(total - after));
  std::copy(text, text + kByteRangeLength,
            out.begin() + static_cast<long>(byteRangeOffset - outStart));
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

// Opens the output with room for the input and the update, flushing
// behind what is written from then on: a folder that takes no file, or a
// disk too full for the copy, fails here, before the authority is asked.
bool PrepareOutput(OutputFile& file, const char* outPath, const CPdfFileReader& reader,
                   const std::vector<std::uint8_t>& update) {
  if (!file.Open(QString::fromUtf8(outPath))) return false;
  if (!file.Reserve(static_cast<long long>(reader.m_data.size() + update.size()))) return false;
  file.StartFlush();
  return true;
}

// Everything but the signature value, which only fills the placeholder
// later. The input's unchanged bytes are copied by the system where they
// are a file's; the room set aside first lets them go on to the disk as they
// are copied without holding up the copy.
bool WriteAllButValue(OutputFile& file, const CPdfFileReader& reader,
                      const std::vector<std::uint8_t>& update) {
  const platform::MappedFile* mapped = reader.MappedInput();
  return (mapped != nullptr ? file.Copy(*mapped)
                            : file.Write(reader.m_data.data(), reader.m_data.size())) &&
         file.Write(update.data(), update.size());
}

// Writes the copy on a thread of its own while the caller hashes the same
// bytes and waits for the authority, so that the two read the file's pages
// side by side instead of one after the other, and flushes it to the disk
// there too: the disk's own cache then empties while the caller works, and
// the flush before the rename has only the signature value left. Only where
// the room for the copy is set aside: elsewhere a disk too full shows only
// while the copy is written, which must then be before the authority is
// asked; and where no thread can be had. Otherwise the copy is written here
// first.
class CopyBeside {
 public:
  CopyBeside(OutputFile& file, const CPdfFileReader& reader,
             const std::vector<std::uint8_t>& update) {
    if (file.RoomSetAside()) {
      try {
        m_thread = std::thread([this, &file, &reader, &update] {
          m_written = WriteAllButValue(file, reader, update) && file.FlushWritten();
        });
        return;
      } catch (const std::system_error&) {
      }
    }
    m_written = WriteAllButValue(file, reader, update);
  }
  ~CopyBeside() { Join(); }
  CopyBeside(const CopyBeside&) = delete;
  CopyBeside& operator=(const CopyBeside&) = delete;

  // Waits for the copy; true when all of it was written.
  bool Join() {
    if (m_thread.joinable()) m_thread.join();
    return m_written;
  }
  // Whether the copy failed already (written before the caller goes on).
  bool FailedEarly() const { return !m_thread.joinable() && !m_written; }

 private:
  bool m_written = false;
  std::thread m_thread;
};

// The update's part of the signed bytes: all of it but the hex string of
// /Contents and its two brackets. The update starts at updateStart.
std::vector<std::uint8_t> SignedPartOfUpdate(const std::vector<std::uint8_t>& update,
                                             std::size_t updateStart, std::uint32_t contentsOffset,
                                             std::uint32_t reserved) {
  const std::size_t gapStart = contentsOffset - 1 - updateStart;
  const std::size_t gapEnd = gapStart + 2 * std::size_t{reserved} + 2;
  const std::size_t after = update.size() - gapEnd;  // PatchByteRange checked gapEnd
  std::vector<std::uint8_t> part(gapStart + after);
  std::copy_n(update.data(), gapStart, part.data());
  std::copy_n(update.data() + gapEnd, after, part.data() + gapStart);
  return part;
}

// The value as upper-case hex digits, high nibble first.
std::string HexOf(const std::vector<std::uint8_t>& value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * value.size());
  for (std::uint8_t byte : value) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::string WriteFailedText(const OutputFile& file) {
  return "Failed to write output: " + file.ErrorText().toStdString().substr(0, 255);
}

// Whether the bytes read for the copy (the reader's mapping, or the
// viewer's it fell back on) may hold some of a writer's: checked after
// they were read, so that a writer the system let through meanwhile is seen.
bool InputChanged(const CPdfFileReader& reader, const platform::MappedFile* opened) {
  const platform::MappedFile* mapped = reader.MappedInput();
  return (mapped != nullptr && mapped->ChangedWhileRead()) ||
         (opened != nullptr && opened->ChangedWhileRead());
}

std::string InputChangedText(const char* inPath) {
  return std::string("Failed to load PDF: ") + inPath +
         " (the file changed on disk while it was read)";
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
  return Sign(inPath, outPath, [inPath](CPdfFileReader& reader) { return reader.Load(inPath); });
}

int CPdfSigner::SignOpened(const platform::MappedFile& opened, const char* docPath,
                           const char* outPath) {
  return Sign(
      docPath, outPath, [&opened](CPdfFileReader& reader) { return reader.LoadOpened(opened); },
      &opened);
}

int CPdfSigner::Sign(const char* inPath, const char* outPath,
                     const std::function<bool(CPdfFileReader&)>& load,
                     const platform::MappedFile* opened) {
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

  // The input is mapped, never copied: it is hashed from the file's pages
  // and written out from them.
  CPdfFileReader reader;
  reader.m_subFilter = traits->subFilter;
  reader.m_fieldName = traits->fieldName;
  reader.m_stampText = m_stampText.empty() ? traits->stampText : m_stampText;
  reader.m_visible = m_visible;
  reader.m_stampPage = m_stampPage == 1 ? 1 : 0;
  reader.m_stampPos = m_stampPos >= 1 && m_stampPos <= 3 ? m_stampPos : 0;
  reader.m_reservedSize = pdfsigner::kReservedSize;
  reader.m_signTime = m_signTime;
  if (!load(reader)) {
    m_error = std::string("Failed to load PDF: ") + inPath + " (" + reader.m_loadError + ")";
    return 1;
  }
  std::vector<std::uint8_t> update;
  std::uint32_t contentsOffset = 0;
  std::uint32_t byteRangeOffset = 0;
  std::string error;
  if (!reader.BuildUpdate(update, contentsOffset, byteRangeOffset, error)) {
    m_error = "BuildIncrementalUpdate failed: " + error;
    return 1;
  }
  const std::uint32_t reserved = pdfsigner::kReservedSize;
  const std::size_t updateStart = reader.m_data.size();
  if (!pdfsigner::PatchByteRange(update, contentsOffset, byteRangeOffset, reserved, m_error,
                                 updateStart))
    return 1;

  // The signed bytes, the input and the update without the hex string of
  // /Contents, as one range in memory.
  const auto signedBytes =
      reader.JoinAfterInput(SignedPartOfUpdate(update, updateStart, contentsOffset, reserved));
  if (!signedBytes) {
    m_error = "Not enough memory for the signed bytes";
    return 1;
  }
  // The provider hashes the bytes from their start, once; the time-stamp
  // library has the kernel read them for its digest (no thread loads their
  // pages ahead of it: each first load of a page from user space is the
  // costly step, on a busy machine most of all).
  OutputFile file;
  if (!PrepareOutput(file, outPath, reader, update)) {
    m_error = WriteFailedText(file);
    return 1;
  }
  // The copy is written and on its way to the disk while the bytes are
  // hashed and the authority answers.
  std::string info;
  std::vector<std::uint8_t> value;
  {
    CopyBeside copy(file, reader, update);
    if (!copy.FailedEarly()) value = provider->Sign(*signedBytes, error, info);
    const bool written = copy.Join();
    // A file cut or rewritten under the copy is the input's failure, not
    // the output's.
    if (InputChanged(reader, opened)) {
      m_error = InputChangedText(inPath);
      return 1;
    }
    if (!written) {
      m_error = WriteFailedText(file);
      return 1;
    }
  }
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
  const std::string hex = HexOf(value);
  if (!file.WriteAt(contentsOffset, hex.data(), hex.size()) || !file.Commit()) {
    m_error = WriteFailedText(file);
    return 1;
  }
  m_info = info;
  return 0;
}
