/*
 * Starts the program: it reads the settings, loads the language texts, records the theme and the
 * command-line path, and builds the main frame. Each text comes from the language file first and
 * the built-in table second. CurrentLangText exposes that lookup to code without widgets for as
 * long as the application object lives. Settings go through platform::SettingsStore under a key
 * built from the registry key, the program name and the section, so SetRegistryKey must run before
 * any profile call.
 */
#include "viewer/app/OvidexApp.h"

#include <QIcon>
#include <QLibraryInfo>
#include <memory>

#include "platform/SettingsStore.h"
#include "viewer/app/MainFrame.h"
#include "viewer/document/PdfDocument.h"
#include "viewer/lang/LangFile.h"
#include "viewer/lang/LangText.h"
#include "viewer/lang/StringTable.h"

// The icon lives in the static viewer library, so its resource is
// registered by hand.
static void initResources() { Q_INIT_RESOURCE(AppIcon); }

namespace {

// The widget-free tools fetch their texts through this while the
// application runs.
QString CurrentLangText(UINT id) {
  // AfxGetApp is null when the running application is not a COvidexApp, and every text is then
  // empty.
  const COvidexApp* app = AfxGetApp();
  return app != nullptr ? app->GetLangString(id) : QString();
}

}  // namespace

COvidexApp::COvidexApp(int& argc, char** argv) : QApplication(argc, argv) {
  initResources();
  // The destructor clears this again, so the lookup never calls into a destroyed application.
  SetLangTextLookup(&CurrentLangText);
}

COvidexApp::~COvidexApp() {
  SetLangTextLookup(nullptr);
  // m_pMainWnd is a QPointer, so a frame that was already deleted reads as null, and deleting null
  // does nothing.
  delete m_pMainWnd.data();
}

bool COvidexApp::InitInstance() {
  setStyle(QStringLiteral("Fusion"));
  SetRegistryKey(QStringLiteral("Norvale"));
  // Without stored settings, the language defaults to "ko" and the theme to "dark".
  LoadLanguage(GetProfileString(QStringLiteral("Settings"), QStringLiteral("Language"),
                                QStringLiteral("ko")));
  m_strTheme =
      GetProfileString(QStringLiteral("Settings"), QStringLiteral("Theme"), QStringLiteral("dark"));
  // Only the first argument counts; it is used as given.
  const QStringList args = arguments();
  if (args.size() > 1) m_strCmdLineFile = args[1];
  // The named document is read, and its pages' copier started, while the
  // window is built.
  if (const QString path = CMainFrame::DocumentPath(m_strCmdLineFile); CMainFrame::OpensAsPdf(path))
    CPdfDocument::OpenAhead(path);

  // A frame left over from an earlier call is deleted before the new one is built.
  delete m_pMainWnd.data();
  m_pMainWnd = new CMainFrame;
  m_pMainWnd->Create(GetLangString(1001));
  m_pMainWnd->setWindowIcon(QIcon(QStringLiteral(":/icons/ovidex.svg")));
  m_pMainWnd->showMaximized();
  if (!m_strCmdLineFile.isEmpty()) m_pMainWnd->OpenDocument(m_strCmdLineFile);
  return true;
}

int COvidexApp::ExitInstance(int exitCode) {
  delete m_pMainWnd.data();
  return exitCode;
}

QString COvidexApp::FindLangDir(const QString& code) const {
  return FindLangFile(applicationDirPath(), code);
}

bool COvidexApp::LoadLanguage(const QString& code) {
  // The code becomes part of a file path: anything but a plain code is "ko".
  m_langCode = IsPlainLangCode(code) ? code : QStringLiteral("ko");
  // Texts of the previous language are dropped first, so a missing or empty file leaves only the
  // built-in table.
  m_langStrings.clear();
  std::optional<LangStrings> strings = ReadLangFile(FindLangDir(m_langCode));
  if (strings) {
    DropMismatchedFormats(*strings);
    m_langStrings = std::move(*strings);
  }
  const bool loaded = !m_langStrings.empty();
  // An empty code removes Qt's translation, so Qt's texts stay untranslated to match the built-in
  // texts.
  LoadQtTranslations(loaded ? m_langCode : QString());
  return loaded;
}

void COvidexApp::LoadQtTranslations(const QString& code) {
  if (m_qtTranslator != nullptr) {
    removeTranslator(m_qtTranslator);
    delete m_qtTranslator;
    m_qtTranslator = nullptr;
  }
  if (code.isEmpty()) return;
  auto translator = std::make_unique<QTranslator>(this);
  // If the load fails, no Qt translator is installed, because the old one was already removed; the
  // unique_ptr then deletes the new one.
  if (!translator->load(QStringLiteral("qtbase_") + code,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  installTranslator(translator.get());
  // m_qtTranslator takes ownership and deletes it at the next change; this application is also its
  // QObject parent.
  m_qtTranslator = translator.release();
}

QString COvidexApp::GetLangString(UINT id) const {
  auto it = m_langStrings.find(id);
  // An entry that is present wins even when its text is empty.
  if (it != m_langStrings.end()) return it->second;
  return LoadBuiltInString(id).value_or(QString());
}

void COvidexApp::SetRegistryKey(const QString& company) { m_registryKey = company; }

QString COvidexApp::profileKey(const QString& section) const {
  // For the section "Settings", this gives "Software\<registry key>\<program name>\Settings".
  return QStringLiteral("Software\\%1\\%2\\%3").arg(m_registryKey, applicationName(), section);
}

QString COvidexApp::GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue) const {
  const platform::SettingsStore store(profileKey(section).toStdString());
  const std::optional<std::string> value = store.readString(entry.toStdString());
  // A missing entry gives defaultValue; the text passes through std::string as UTF-8.
  return value ? QString::fromStdString(*value) : defaultValue;
}

bool COvidexApp::WriteProfileString(const QString& section, const QString& entry,
                                    const QString& value) {
  platform::SettingsStore store(profileKey(section).toStdString());
  return store.writeString(entry.toStdString(), value.toStdString());
}

COvidexApp* AfxGetApp() { return qobject_cast<COvidexApp*>(QCoreApplication::instance()); }
