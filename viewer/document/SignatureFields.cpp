#include "viewer/document/SignatureFields.h"

#include "viewer/docstamp/PdfFileReader.h"
#include "viewer/docstamp/PdfSyntax.h"

namespace {

// A value as written, or the object it refers to.
std::string Resolved(const CPdfFileReader& reader, const std::string& value) {
  const auto ref = pdfsyntax::ParseReference(value);
  return ref ? reader.GetObjectText(ref->number) : value;
}

std::optional<std::string> ResolvedEntry(const CPdfFileReader& reader, const std::string& dict,
                                         std::string_view key) {
  const auto entries = pdfsyntax::ParseDict(dict);
  if (!entries) return std::nullopt;
  const auto value = pdfsyntax::EntryValue(*entries, key);
  if (!value) return std::nullopt;
  std::string resolved = Resolved(reader, *value);
  const std::size_t first = pdfsyntax::SkipWhitespace(resolved, 0);
  std::size_t last = resolved.size();
  while (last > first && pdfsyntax::IsWhitespace(resolved[last - 1])) --last;
  return resolved.substr(first, last - first);
}

}  // namespace

std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size) {
  CPdfFileReader reader;
  // Encrypted names cannot be compared with the engine's decrypted ones.
  if (!reader.LoadView(data, size) || reader.m_encrypted) return std::nullopt;
  const std::string catalog = reader.GetObjectText(reader.m_rootObj);
  const auto form = ResolvedEntry(reader, catalog, "/AcroForm");
  if (!form) return std::vector<SignatureField>{};
  const auto fields = ResolvedEntry(reader, *form, "/Fields");
  const auto contents = fields ? pdfsyntax::ArrayContents(*fields) : std::nullopt;
  if (!contents) return std::vector<SignatureField>{};
  std::vector<SignatureField> found;
  for (const std::string& element : pdfsyntax::ArrayElements(*contents)) {
    const std::string field = Resolved(reader, element);
    if (ResolvedEntry(reader, field, "/FT") != "/Sig") continue;
    SignatureField entry;
    if (const auto name = ResolvedEntry(reader, field, "/T")) {
      if (const auto bytes = pdfsyntax::StringBytes(*name))
        entry.name = pdfsyntax::DecodeTextString(*bytes);
    }
    const auto value = ResolvedEntry(reader, field, "/V");
    entry.hasValue = value && *value != "null";
    found.push_back(std::move(entry));
  }
  return found;
}
