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
