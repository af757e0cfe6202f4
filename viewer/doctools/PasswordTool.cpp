#include "viewer/doctools/PasswordTool.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "pdfium_api.h"
#include "viewer/doctools/FileWrite.h"
#include "viewer/doctools/OutputFile.h"
#include "viewer/doctools/QpdfWriter.h"
#include "viewer/document/PdfHandles.h"

namespace {

using EncryptEntry = decltype(&ovidex_qpdf_encrypt);

struct QpdfModule {
  std::mutex lock;
  QString pathForTesting;
  EncryptEntry encrypt = nullptr;
};

QpdfModule& Module() {
  static QpdfModule module;
  return module;
}

// The module sits beside the program. The kernel's link names the program
// itself, whatever the current folder, argv[0] or the library search path say.
QString DefaultModulePath() {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (program.isEmpty()) return {};
  return QFileInfo(program).absolutePath() + QStringLiteral("/" OVIDEX_QPDFWRITER_FILE);
}

QString ModuleFailedText() {
  return QStringLiteral("암호 모듈을 불러오지 못했습니다: ") + QString::fromLocal8Bit(::dlerror());
}

// The module's entry, loaded on first use and kept for the process; null with
// error when the module or qpdf cannot be loaded.
EncryptEntry LoadEncryptEntry(QString& error) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  if (module.encrypt != nullptr) return module.encrypt;
  const QString path =
      module.pathForTesting.isEmpty() ? DefaultModulePath() : module.pathForTesting;
  if (path.isEmpty()) {
    error = QStringLiteral("암호 모듈을 찾지 못했습니다: 프로그램 폴더를 알 수 없습니다.");
    return nullptr;
  }
  void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = ModuleFailedText();
    return nullptr;
  }
  void* symbol = ::dlsym(handle, OVIDEX_QPDF_ENCRYPT_SYMBOL);
  if (symbol == nullptr) {
    error = ModuleFailedText();
    ::dlclose(handle);
    return nullptr;
  }
  module.encrypt = reinterpret_cast<EncryptEntry>(symbol);
  return module.encrypt;
}

struct EncryptRun {
  OutputFile* file;
  QString* error;
};

// A failed write stays in the file and is read at Commit.
void WriteToFile(void* context, const unsigned char* data, size_t size) {
  static_cast<EncryptRun*>(context)->file->Write(data, size);
}

void KeepQpdfError(void* context, const char* text) {
  *static_cast<EncryptRun*>(context)->error = QString::fromUtf8(text);
}

}  // namespace

void SetQpdfWriterPathForTesting(const QString& path) {
  QpdfModule& module = Module();
  const std::lock_guard<std::mutex> guard(module.lock);
  module.pathForTesting = path;
  module.encrypt = nullptr;
}

bool EncryptWithQpdf(const QString& inputPath, const QByteArray* inputPassword,
                     const QString& outputPath, const QByteArray& newPassword, QString& error) {
  error.clear();
  if (newPassword.isEmpty()) {
    error = QStringLiteral("새 암호를 입력하세요.");
    return false;
  }
  if (IsSameFile(inputPath, outputPath)) {
    error = SameFileText();
    return false;
  }
  const EncryptEntry encrypt = LoadEncryptEntry(error);
  if (encrypt == nullptr) return false;
  OutputFile file;
  if (!file.Open(outputPath)) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  EncryptRun run{&file, &error};
  if (encrypt(QFile::encodeName(inputPath).constData(),
              inputPassword != nullptr ? inputPassword->constData() : "", newPassword.constData(),
              WriteToFile, KeepQpdfError, &run) == 0)
    return false;
  if (!file.Commit()) {
    error = SaveFailedText(file.ErrorText());
    return false;
  }
  return true;
}

bool RemovePasswordFromFile(const QString& inputPath, const QByteArray& password,
                            const QString& outputPath, QString& error) {
  error.clear();
  if (IsSameFile(inputPath, outputPath)) {
    error = SameFileText();
    return false;
  }
  const pdfhandle::Document doc(
      FPDF_LoadDocument(inputPath.toUtf8().constData(), password.constData()));
  if (!doc) {
    error = QStringLiteral("PDF를 열지 못했습니다. 암호를 확인하세요.");
    return false;
  }
  return SaveDocumentAs(doc.get(), FPDF_REMOVE_SECURITY, outputPath, error, UnlockFailedText);
}
