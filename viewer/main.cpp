// Ovidex: a PDF viewer built around digital signatures.
#include "viewer/app/OvidexApp.h"

int main(int argc, char** argv) {
  COvidexApp app(argc, argv);
  if (!app.InitInstance()) return app.ExitInstance(1);
  return app.ExitInstance(app.exec());
}
