// Ovidex: a PDF viewer built around digital signatures.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "viewer/app/OvidexApp.h"
#include "viewer/document/SignatureList.h"

int main(int argc, char** argv) {
  int code = 0;
  {
    COvidexApp app(argc, argv);
    code = app.InitInstance() ? app.ExitInstance(app.exec()) : app.ExitInstance(1);
  }
  // A verification let go when the window closed may still wait on the
  // network: the process ends without unloading the libraries it is in.
  if (!CSignatureList::WaitForAllWorkers(std::chrono::milliseconds(0))) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
