// The document's signature fields as its form's field tree states them.
// The engine numbers its signatures by the top-level fields of /AcroForm
// /Fields with their own /FT /Sig, and tells neither their names nor the
// fields deeper in the tree; the widgets it finds carry the fully qualified
// name of their field. Reading the whole tree gives each signature its name,
// to pair it with its own widget, and the signatures below other fields.
//
// The tree is read by the form-field reader module (FieldTreeModule.h),
// loaded on first use from beside the program.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A signature field, or (isSignature false) an entry of /Fields that the
// engine counts as a signature but is none of its own: a parent of fields,
// or a field listed again.
struct SignatureField {
  bool isSignature = true;
  std::u16string name;  // fully qualified name
  int listedAt = -1;    // its position in /AcroForm /Fields (own /FT), else -1
  std::vector<std::uint8_t> contents;
  std::vector<int> byteRange;  // values beyond an int become INT_MIN or INT_MAX
  std::u16string subFilter;
  std::u16string reason;
  std::u16string signingTime;
  // The pages that hold its widgets; nullopt when the pages could not be
  // read.
  std::optional<std::vector<int>> pages;
};

// The pages that may hold a signature field's widget, nullopt when the
// field tree could not tell them all.
std::optional<std::set<int>> SignatureWidgetPages(const std::vector<SignatureField>& fields);

// Every signature field of the file's bytes (read in place), opened with
// password (empty for none), in the order of a depth-first walk of the tree;
// nullopt when the module cannot be loaded or the file cannot be read.
std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size,
                                                               const QByteArray& password);
