// Files installed beside the program (its modules).
#pragma once

#include <QString>

namespace platform {

// The path of fileName in the program's own folder, which the kernel's link
// names whatever the current folder, argv[0] or the library search path say;
// empty when the program's path cannot be read.
QString PathBesideProgram(const QString& fileName);

}  // namespace platform
