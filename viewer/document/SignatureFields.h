// The document's signature fields as its form's field tree states them.
// The engine numbers its signatures by the top-level fields of /AcroForm
// /Fields with their own /FT /Sig, and tells neither their widgets nor the
// fields deeper in the tree or reachable only from the pages. Reading the
// whole tree gives each signature the places of its own widgets (page and
// position in /Annots, which name one annotation for the engine too), and
// the signatures the engine does not count.
//
// The tree is read by the form-field reader (FieldTreeModule.h), a process
// of its own started from beside the program for each read.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/document/SignatureRecord.h"

namespace platform {
class MappedFile;
}

// A signature field, or (isSignature false) an entry of /Fields that the
// engine counts as a signature but is none of its own: a parent of fields,
// or a field listed again.
struct SignatureField {
  bool isSignature = true;
  // Its value is that of a widget kid (where poppler's signer puts it):
  // the engine sees no value on the field.
  bool valueOnKid = false;
  // No signature (isSignature false, listedAt -1): a password field whose
  // widgets (widgets) show anything but masks in a look state, which the
  // drawings of the document's own looks mask.
  bool showsPassword = false;
  std::u16string name;  // fully qualified name
  int listedAt = -1;    // its position in /AcroForm /Fields (own /FT), else -1
  std::vector<std::uint8_t> contents;
  std::vector<int> byteRange;  // values beyond an int become INT_MIN or INT_MAX
  std::u16string subFilter;
  std::u16string reason;
  std::u16string signingTime;
  std::vector<WidgetPlace> widgets;  // rectangles normalised (left < right, bottom < top)
};

// What the reader's own PDF engine reads of the document's signatures, so
// that the program's engine need not walk the whole form: how many it
// counts (the entries of /Fields with their own /FT /Sig), and, where it
// counts as many as the reader lists, for each listed entry that holds a
// value (by its position among them) the value the engine reads there.
struct EngineSignatureValue {
  int index = 0;
  bool present = false;  // the engine has a signature at index
  std::vector<std::uint8_t> contents;
  std::vector<int> byteRange;
  // Read only where the list is whole.
  std::u16string subFilter;
  std::u16string reason;
  std::u16string signingTime;
};
struct EngineSignatureList {
  int count = 0;
  std::vector<EngineSignatureValue> values;  // in the order of their index
  // Every index of the count is there, with its texts: the engine's whole
  // list (read by a page copier where the reader gave none), which serves
  // for the engine's records.
  bool whole = false;
};

// The engine's signatures of the document at file, opened with password,
// as a page copier of their own reads them (CopierSignatureAnswer): the
// whole list, so that the program's engine walks nothing that grows with
// the form; nullopt where no copier could give it. Blocks until then.
std::optional<EngineSignatureList> ReadEngineSignaturesByCopier(const platform::MappedFile* file,
                                                                const QByteArray& password,
                                                                const std::atomic<bool>* stop);
// A copier's answer (PageCopyWire.h) as the engine's whole list; nullopt
// unless it is whole and sound.
std::optional<EngineSignatureList> DecodeCopierSignatures(const std::string& answer);

// Why the form-field reader gave no answer.
enum class FieldReaderFault {
  None,        // it answered
  NotRun,      // missing, or could not be started
  Crashed,     // ended by a signal or an exit of its own without an answer
  TimedOut,    // ended past its bound
  Unreadable,  // it could not read the document
  Garbled,     // its answer could not be read
  Stopped,     // ended because the document closed
};

// Every signature field of the document at data (size bytes), opened with
// password (empty for none): those of a depth-first walk of the tree, then
// those whose widgets only the pages hold, in page order; where qpdf cannot
// read the file, those read through a cross-reference the reader rebuilds
// (as the last resort, through the engine's own copy of it; the values'
// /ByteRange still point into the file as opened). The reader
// maps the document itself: from file (whose bytes data and size are) while
// they are still the file's own, else from a sealed memory file holding
// them. nullopt when the reader cannot be run or the file cannot be read,
// and when the reader was ended: past its bound, or once stop (null:
// none) was set by another thread. Blocks until then. *fieldCount (when
// given) gets the size of the whole form, every field and kid of any type
// (FieldTreeModule.h); *fault (when given) why there is no answer, None
// where there is one; *engine (when given) what the reader's engine read of
// the signatures, nullopt where it could not open the document.
std::optional<std::vector<SignatureField>> ReadSignatureFields(
    const std::uint8_t* data, std::size_t size, const QByteArray& password,
    const platform::MappedFile* file = nullptr, const std::atomic<bool>* stop = nullptr,
    std::uint64_t* fieldCount = nullptr, FieldReaderFault* fault = nullptr,
    std::optional<EngineSignatureList>* engine = nullptr);

// What the reader may take on a document of size bytes whose
// cross-reference names objects objects (0 until the reader has said):
// processor time of its own (cpu), 10 s and 4 s more for each MiB and 1 s
// more for each 5,000 objects, at most 3 minutes, so that a busy machine
// that gives it little processor does not end it early; and twice that from
// its start (time), for a reader that waits on nothing or gets no processor
// at all; four times all of it in a sanitizer build. Past either it is
// ended, and the signatures the engine lists and
// those the file's bytes hold serve in its place (CSignatureList::AddFields).
struct FieldReaderBound {
  std::chrono::milliseconds cpu;
  std::chrono::milliseconds time;
};
FieldReaderBound FieldReaderBoundFor(std::size_t size, std::uint64_t objects);

// How the reader is run. Tests put a reader of their own or a fixed limit
// here; the default runs the reader beside the program within
// FieldReaderBoundFor.
struct FieldReaderSetup {
  QString program;                     // empty: the reader beside the program
  std::chrono::milliseconds limit{0};  // from its start; zero: FieldReaderBoundFor
};
void SetFieldReaderSetup(const FieldReaderSetup& setup);

// The form-field reader's answer (FieldReaderWire.h) as fields, and the
// form's size into *fieldCount (when given); nullopt unless it is whole:
// its fields, the size, then its end mark.
std::optional<std::vector<SignatureField>> DecodeSignatureFields(
    const std::string& answer, std::uint64_t* fieldCount = nullptr,
    std::optional<EngineSignatureList>* engine = nullptr);
