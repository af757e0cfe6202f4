#include "viewer/document/SignatureFields.h"

#include <dlfcn.h>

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
  if (field->pageCount != static_cast<size_t>(-1))
    kept.pages.emplace(field->pages, field->pages + field->pageCount);
  static_cast<std::vector<SignatureField>*>(context)->push_back(std::move(kept));
}

}  // namespace

std::optional<std::vector<SignatureField>> ReadSignatureFields(const std::uint8_t* data,
                                                               std::size_t size,
                                                               const QByteArray& password) {
  const ReadEntry read = LoadReadEntry();
  if (read == nullptr || data == nullptr || size == 0) return std::nullopt;
  std::vector<SignatureField> fields;
  if (read(data, size, password.constData(), &KeepField, &fields) == 0) return std::nullopt;
  return fields;
}

std::optional<std::set<int>> SignatureWidgetPages(const std::vector<SignatureField>& fields) {
  std::set<int> pages;
  for (const SignatureField& field : fields) {
    if (!field.isSignature) continue;
    if (!field.pages) return std::nullopt;
    pages.insert(field.pages->begin(), field.pages->end());
  }
  return pages;
}
