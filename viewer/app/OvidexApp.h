// The program's application object: the settings read at start-up, the texts
// of the current language and the path named on the command line.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <map>

using UINT = unsigned int;

class CMainFrame;

class COvidexApp : public QApplication {
  Q_OBJECT

 public:
  COvidexApp(int& argc, char** argv);
  ~COvidexApp() override;

  // Start-up: settings, language, theme, command-line file, and the main
  // frame, shown maximised; a command-line file opens over the shown frame.
  bool InitInstance();
  // Closes the main frame if it is still open; returns exitCode.
  int ExitInstance(int exitCode);

  // The language file to use for code (full path, file name included).
  QString FindLangDir(const QString& code) const;
  // Makes code the current language and loads its texts; true when its file
  // supplied at least one text. A code that is not a plain language code is
  // taken as "ko". Qt's own texts (standard dialogs and buttons) follow:
  // in that language when its file loaded, else untranslated, as the
  // built-in texts are.
  bool LoadLanguage(const QString& code);
  // The text of id: the language file's (even when empty), else the
  // built-in table's, else an empty string.
  QString GetLangString(UINT id) const;

  // Per-user settings under "Software\<registry key>\<program name>".
  void SetRegistryKey(const QString& company);
  QString GetProfileString(const QString& section, const QString& entry,
                           const QString& defaultValue) const;
  bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

  QString m_langCode = QStringLiteral("ko");
  std::map<UINT, QString> m_langStrings;
  QString m_strTheme;
  QString m_strCmdLineFile;
  QPointer<CMainFrame> m_pMainWnd;

 private:
  QString profileKey(const QString& section) const;
  // Replaces Qt's translation of its own texts by that of code, if any.
  void LoadQtTranslations(const QString& code);

  QString m_registryKey;
  QTranslator* m_qtTranslator = nullptr;
};

// The application object, or null when the running application is not one.
COvidexApp* AfxGetApp();
