// Signature values found in a file's bytes alone, without reading its
// objects: every dictionary holding a /ByteRange array and a /Contents hex
// string that is a signature of this file (its range starts at 0, ends
// within the file and leaves out exactly that hex string, where it stands);
// never text inside stream data (an attached PDF, a content or metadata
// stream) or a comment. Where the form's field tree could not be read, this finds the
// signatures that the engine's own list leaves out (fields below others,
// widgets that only a page holds); each one found stands as a signature
// field without a name or a widget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/document/SignatureFields.h"

// Every signature value in data (size bytes), in file order; one for each
// /ByteRange (values that share it, a dictionary written again, count
// once). A few linear passes over the bytes: each dictionary is looked for only
// between the /ByteRange keys before and after its own, and every length is
// checked; stream data is stepped over as the cross-reference rebuild steps
// over it (XrefRebuild.h). A value is the hex string as written (in clear in
// an encrypted file too); valueOnKid is set where a widget kid holds it as
// its /V, so that the field above it has no value of its own. With
// textsEncrypted (an encrypted document, whose strings other
// than /Contents are encrypted) /Reason and /M are left empty.
std::vector<SignatureField> ScanSignatureValues(const std::uint8_t* data, std::size_t size,
                                                bool textsEncrypted);
