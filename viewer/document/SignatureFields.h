// The document's signature fields as the file states them. The engine
// numbers its signatures by the top-level fields of /AcroForm /Fields whose
// own /FT is /Sig, but tells neither their names nor their objects; the
// widgets it finds carry the fully qualified name of their field. Reading
// the same fields' names from the file pairs each signature with its own
// widget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SignatureField {
  std::u16string name;    // /T as text; a top-level field's full name
  bool hasValue = false;  // /V is present
};

// The signature fields in the engine's order, read from the file's bytes
// (kept in place, not copied); nullopt when the form cannot be read, or its
// names are encrypted.
std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size);

// The bytes a PDF string value (literal or hexadecimal, as written) holds;
// nullopt when value is no whole string.
std::optional<std::string> StringBytes(std::string_view value);

// A PDF text string's bytes as UTF-16: UTF-16BE or UTF-8 after their byte
// order marks, PDFDocEncoding otherwise.
std::u16string DecodeTextString(std::string_view bytes);
