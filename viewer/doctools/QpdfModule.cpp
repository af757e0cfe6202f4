#include "viewer/doctools/QpdfModule.h"

#include <dlfcn.h>

#include <QFile>
#include <future>
#include <mutex>

#include "platform/MappedFile.h"
#include "platform/OutputFile.h"
#include "platform/ProgramFolder.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/ToolProgress.h"
#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"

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

// The module's entries, loaded on first use and kept for the process; null
// with error when the module or qpdf cannot be loaded.
const QpdfEntries* LoadEntries(QString& error) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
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
  void* encrypt = ::dlsym(handle, OVIDEX_QPDF_ENCRYPT_SYMBOL);
  void* copyPages = ::dlsym(handle, OVIDEX_QPDF_COPY_PAGES_SYMBOL);
  if (encrypt == nullptr || copyPages == nullptr) {
    error = ModuleFailedText();
    ::dlclose(handle);
    return nullptr;
  }
  module.entries.encrypt = reinterpret_cast<decltype(QpdfEntries::encrypt)>(encrypt);
  module.entries.copyPages = reinterpret_cast<decltype(QpdfEntries::copyPages)>(copyPages);
  return &module.entries;
}

struct QpdfRunState {
  OutputFile* file;
  QString* error;
  ToolProgress* progress;
  // The commit, started once the whole file was written.
  std::future<bool> committed;
};

// A failed write stays in the file and is read at Commit. Once the whole
// file is written, its flush to disk runs while qpdf frees its documents.
void WriteToFile(void* context, const unsigned char* data, size_t size) {
  auto* state = static_cast<QpdfRunState*>(context);
  if (data != nullptr)
    state->file->Write(data, size);
  else if (!state->committed.valid())
    state->committed =
        std::async(std::launch::async, [file = state->file] { return file->Commit(); });
}

void KeepQpdfError(void* context, const char* text) {
  *static_cast<QpdfRunState*>(context)->error = QString::fromUtf8(text);
}

int ReportProgress(void* context, int percent) {
  ToolProgress* progress = static_cast<QpdfRunState*>(context)->progress;
  return progress == nullptr || progress->Report(percent) ? 1 : 0;
}

// The engine's write record followed by the buffer it fills.
struct BufferWrite : FPDF_FILEWRITE {
  QByteArray* buffer = nullptr;
};

int AppendToBuffer(FPDF_FILEWRITE* record, const void* data, unsigned long size) {
  static_cast<BufferWrite*>(record)->buffer->append(static_cast<const char*>(data),
                                                    static_cast<qsizetype>(size));
  return 1;
}

// Why a file whose page tree holds treePages pages, where pageCount were
// counted in it (on screen, for the open document), was refused.
QString DisagreeingTreeText(const QString& name, bool onScreen, int pageCount, int treePages) {
  const QString what =
      QStringLiteral(
          "페이지 트리의 페이지 수가 실제 페이지와 맞지 않는 문서라 작업하지 않았습니다: %1\n")
          .arg(name);
  // Only the open document is on screen; another file is known by the
  // count the file list showed for it.
  const QString why =
      onScreen ? QStringLiteral(
                     "화면에 보이는 페이지는 %1쪽이지만 페이지 트리에는 %2쪽이 들어 있어, "
                     "화면과 다른 페이지가 저장될 수 있습니다.")
               : QStringLiteral(
                     "이 파일은 %1쪽으로 열리지만 페이지 트리에는 %2쪽이 들어 있어, "
                     "어느 페이지가 저장될지 알 수 없습니다.");
  return what + why.arg(pageCount).arg(treePages);
}

}  // namespace

void SetQpdfWriterPathForTesting(const QString& path) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  module.pathForTesting = path;
  module.entries = {};
}

OpenedBytes OpenedBytesOf(const platform::MappedFile* file, const QString& path) {
  if (file == nullptr) return {nullptr, 0, path};
  return {file->data(), file->fileSize(), path};
}

bool OpenDocumentSource(FPDF_DOCUMENT doc, const OpenedBytes& opened, QByteArray& storage,
                        OvidexQpdfSource& source, QString& error) {
  source = {};
  source.description = "open document";
  source.password = "";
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
  source.data = reinterpret_cast<const unsigned char*>(storage.constData());
  source.size = static_cast<std::size_t>(storage.size());
  return true;
}

QString CancelledText() { return LangText(1189); }

QString FieldsTooDeepText(const QString& name) {
  return FormatLangTextArgs(LangText(1188), {name, QString::number(OVIDEX_QPDF_MAX_FIELD_DEPTH)});
}

bool WriteWithQpdf(const QString& target, const QpdfRun& run, QString& error,
                   QString (*failedText)(const QString& reason), ToolProgress* progress) {
  const QpdfEntries* entries = LoadEntries(error);
  if (entries == nullptr) return false;
  OutputFile file;
  if (!file.Open(target)) {
    error = failedText(file.ErrorText());
    return false;
  }
  QpdfRunState state{&file, &error, progress, {}};
  const bool ran = run(*entries, WriteToFile, KeepQpdfError, ReportProgress, &state) != 0;

  // A run reports success only after the whole file went out.
  const bool committed = state.committed.valid() ? state.committed.get() : ran && file.Commit();
  if (!ran) {
    // A stopped run ends before its last bytes: the temporary goes with file.
    if (progress != nullptr && progress->Stopped()) error = CancelledText();
    return false;
  }
  if (!committed) {
    error = failedText(file.ErrorText());
    return false;
  }
  return true;
}

bool CopyPagesWithQpdf(const std::vector<OvidexQpdfSource>& sources, const QStringList& names,
                       const std::vector<OvidexQpdfPages>& pages, const QString& target,
                       OvidexQpdfCopyReport& report, QString& error, ToolProgress* progress) {
  report = {0, -1, 0, -1, 0};
  const bool written = WriteWithQpdf(
      target,
      [&](const QpdfEntries& entries, OvidexQpdfSink sink, OvidexQpdfFailure failure,
          OvidexQpdfProgress heard, void* context) {
        return entries.copyPages(sources.data(), static_cast<int>(sources.size()), pages.data(),
                                 static_cast<int>(pages.size()), sink, failure, heard, context,
                                 &report);
      },
      error, SaveFailedText, progress);
  const int deep = report.tooDeepSource;
  if (!written && deep >= 0 && deep < names.size()) error = FieldsTooDeepText(names[deep]);
  const int refused = report.disagreeingSource;
  if (!written && refused >= 0 && refused < static_cast<int>(sources.size()))
    error =
        DisagreeingTreeText(refused < names.size() ? names[refused] : QString(), refused == 0,
                            sources[static_cast<std::size_t>(refused)].pageCount, report.treePages);
  return written;
}
