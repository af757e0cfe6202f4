#include "platform/WindowChrome.h"

namespace platform {

void SetDarkTitleBar(QWidget* /*window*/, bool /*dark*/) {}

void ExcludeFromCapture(QWidget* /*window*/) {}

}  // namespace platform
