/*
 * Loads the qpdf writer module once per process and hands it the open document's bytes.
 * LoadQpdfEntries binds the module's three entries under a lock and keeps them in a function-local
 * record. SetQpdfWriterPathForTesting clears that record, so the next load opens the module from
 * the new path. OpenDocumentSource passes the opened bytes straight through for an unencrypted
 * document; otherwise it has the engine write a copy without security into the caller's storage.
 */
#include "viewer/document/QpdfAccess.h"

#include <dlfcn.h>

#include <QFile>
#include <mutex>

#include "platform/MappedFile.h"
#include "platform/ProgramFolder.h"

namespace {

struct QpdfModule {
  std::mutex lock;
  QString pathForTesting;
  QpdfEntries entries;
};

QpdfModule& Module() {
  static QpdfModule module;
  return module;
}

// The module sits beside the program.
QString DefaultModulePath() {
  return platform::PathBesideProgram(QStringLiteral(OVIDEX_QPDFWRITER_FILE));
}

QString ModuleFailedText() {
  return QStringLiteral("qpdf 모듈을 불러오지 못했습니다: ") + QString::fromLocal8Bit(::dlerror());
}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  QByteArray* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  // The cast holds because the engine passes back the record it was given, and OpenDocumentSource
  // always gives it a BufferWrite. Blocks are appended in the order they arrive.
  static_cast<BufferWrite*>(record)->buffer->append(static_cast<const char*>(data),
                                                    static_cast<qsizetype>(size));
  // Returning 1 tells the engine the block was written; nothing here can fail.
  return 1;
}

template <typename Entry>
bool Bind(void* handle, const char* symbol, Entry& entry) {
  entry = reinterpret_cast<Entry>(::dlsym(handle, symbol));
  return entry != nullptr;
}

}  // namespace

const QpdfEntries* LoadQpdfEntries(QString& error) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  // A non-null encrypt marks a finished load. Entries are stored only after all three bind, so a
  // partial set is never kept.
  if (module.entries.encrypt != nullptr) return &module.entries;
  const QString path =
      module.pathForTesting.isEmpty() ? DefaultModulePath() : module.pathForTesting;
  if (path.isEmpty()) {
    error = QStringLiteral("qpdf 모듈을 찾지 못했습니다: 프로그램 폴더를 알 수 없습니다.");
    return nullptr;
  }
  void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = ModuleFailedText();
    return nullptr;
  }
  // Binding into a local leaves the stored entries empty after a failure, so the next call tries
  // the load again.
  QpdfEntries entries;
  if (!Bind(handle, OVIDEX_QPDF_ENCRYPT_SYMBOL, entries.encrypt) ||
      !Bind(handle, OVIDEX_QPDF_COPY_PAGES_SYMBOL, entries.copyPages) ||
      !Bind(handle, OVIDEX_QPDF_SPLIT_PAGES_SYMBOL, entries.splitPages)) {
    error = ModuleFailedText();
    ::dlclose(handle);
    return nullptr;
  }
  module.entries = entries;
  return &module.entries;
}

void SetQpdfWriterPathForTesting(const QString& path) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  module.pathForTesting = path;
  module.entries = {};
}

OpenedBytes OpenedBytesOf(const platform::MappedFile* file, const QString& path) {
  if (file == nullptr) return {nullptr, 0, path};
  return {file->data(), file->fileSize(), path, file};
}

bool OpenDocumentSource(FPDF_DOCUMENT doc, const OpenedBytes& opened, QByteArray& storage,
                        OvidexQpdfSource& source, QString& error) {
  source = {};
  source.description = "open document";
  source.password = "";
  // A negative revision means no security handler, so qpdf can read the opened bytes as they are,
  // with the empty password.
  if (opened.data != nullptr && FPDF_GetSecurityHandlerRevision(doc) < 0) {
    source.data = opened.data;
    source.size = opened.size;
    return true;
  }
  storage.clear();
  BufferWrite write;
  write.version = 1;
  write.WriteBlock = AppendToBuffer;
  write.buffer = &storage;
  if (!FPDF_SaveAsCopy(doc, &write, FPDF_NO_INCREMENTAL | FPDF_REMOVE_SECURITY)) {
    error = QStringLiteral("PDF 문서 생성에 실패했습니다.");
    return false;
  }
  // The source points into storage, which must stay unchanged while qpdf reads it.
  source.data = reinterpret_cast<const unsigned char*>(storage.constData());
  source.size = static_cast<std::size_t>(storage.size());
  return true;
}
