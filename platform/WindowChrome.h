// Window-manager features of Windows that X11 desktops do not offer. Each is
// one function so that the callers keep their intent; on Linux both do
// nothing (the README says so).
#pragma once

class QWidget;

namespace platform {

// Windows: the immersive dark title bar of the Desktop Window Manager.
void SetDarkTitleBar(QWidget* window, bool dark);

// Windows: display affinity that keeps the window out of screen captures.
void ExcludeFromCapture(QWidget* window);

}  // namespace platform
