#include "viewer/document/SignatureFields.h"

#include <dlfcn.h>
#include <malloc.h>

#include <QFile>
#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/ProgramFolder.h"
#include "viewer/document/FieldTreeModule.h"

namespace {

using ReadEntry = int (*)(const unsigned char*, size_t, const char*, OvidexSigFieldSink, void*);

struct FieldReaderModule {
  std::mutex lock;
  ReadEntry read = nullptr;
  bool failed = false;  // tried once and could not load: not tried again
};

FieldReaderModule& Module() {
  static FieldReaderModule module;
  return module;
}

ReadEntry LoadReadEntry() {
  FieldReaderModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  if (module.read != nullptr || module.failed) return module.read;
  const QString path = platform::PathBesideProgram(QStringLiteral(OVIDEX_FIELDREADER_FILE));
  void* handle = path.isEmpty()
                     ? nullptr
                     : ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  void* symbol = handle != nullptr ? ::dlsym(handle, OVIDEX_READ_SIGNATURE_FIELDS_SYMBOL) : nullptr;
  if (symbol == nullptr) {
    // Without it signatures keep no names and draw no pictures; say why once.
    const char* why = ::dlerror();
    qWarning("Ovidex: form-field reader not loaded: %s", why != nullptr ? why : "no program path");
    if (handle != nullptr) ::dlclose(handle);
    module.failed = true;
    return nullptr;
  }
  module.read = reinterpret_cast<ReadEntry>(symbol);
  return module.read;
}

std::u16string FromUtf8(const char* text) {
  return text != nullptr ? QString::fromUtf8(text).toStdU16String() : std::u16string();
}

int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Corners as stored may come the other way round.
SignatureRect Normalised(const double (&rect)[4]) {
  return {std::min(rect[0], rect[2]), std::max(rect[1], rect[3]), std::max(rect[0], rect[2]),
          std::min(rect[1], rect[3])};
}

void KeepField(void* context, const OvidexSigField* field) {
  SignatureField kept;
  kept.isSignature = field->isSignature != 0;
  kept.name = FromUtf8(field->name);
  kept.listedAt = field->listedAt;
  kept.contents.assign(field->contents, field->contents + field->contentsLength);
  for (std::size_t i = 0; i < field->byteRangeCount; ++i)
    kept.byteRange.push_back(ClampToInt(field->byteRange[i]));
  kept.subFilter = FromUtf8(field->subFilter);
  kept.reason = FromUtf8(field->reason);
  kept.signingTime = FromUtf8(field->signingTime);
  for (std::size_t i = 0; i < field->widgetCount; ++i) {
    const OvidexWidgetPlace& place = field->widgets[i];
    kept.widgets.push_back({place.page, place.annot, Normalised(place.rect)});
  }
  static_cast<std::vector<SignatureField>*>(context)->push_back(std::move(kept));
}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  std::vector<std::uint8_t>* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  static_cast<BufferWrite*>(record)->buffer->insert(
      static_cast<BufferWrite*>(record)->buffer->end(), bytes, bytes + size);
  return 1;
}

}  // namespace

std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size,
                                                               const QByteArray& password) {
  const ReadEntry read = LoadReadEntry();
  if (read == nullptr || data == nullptr || size == 0) return std::nullopt;
  std::vector<SignatureField> fields;
  const int readAll = read(data, size, password.constData(), &KeepField, &fields);
  // qpdf frees its many small objects when it returns; handing the freed
  // pages back keeps a large document's reading from staying resident.
  malloc_trim(0);
  if (readAll == 0) return std::nullopt;
  return fields;
}

std::optional<std::vector<SignatureField>> ReadSignatureFieldsOfEngineCopy(FPDF_DOCUMENT doc) {
  if (doc == nullptr || LoadReadEntry() == nullptr) return std::nullopt;
  std::vector<std::uint8_t> copy;
  BufferWrite write;
  write.version = 1;
  write.WriteBlock = AppendToBuffer;
  write.buffer = &copy;
  if (!FPDF_SaveAsCopy(doc, &write, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY))
    return std::nullopt;
  return ReadSignatureFields(copy.data(), copy.size(), QByteArray());
}
