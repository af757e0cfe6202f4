/*
 * Returns the application's text for id, or the built-in text when there is no application object;
 * the result is empty when neither has it.
 */
#include "viewer/ViewerText.h"

#include "viewer/OvidexApp.h"
#include "viewer/StringTable.h"

QString ViewerText(UINT id) {
  if (const COvidexApp* app = AfxGetApp()) return app->GetLangString(id);
  return LoadBuiltInString(id).value_or(QString());
}
