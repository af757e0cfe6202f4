#include "viewer/ViewerText.h"

// Stand-in until the application's language lookup is available.
QString ViewerText(unsigned id) {
  switch (id) {
    case 1050:
      return QStringLiteral("PDF Password");
    case 1051:
      return QStringLiteral("This PDF file is password-protected.\\nPlease enter the password.");
    case 1052:
      return QStringLiteral("Incorrect password. Please try again.");
    default:
      return {};
  }
}
