// The page view's user-interface texts by string id.
#pragma once

#include <QString>

QString ViewerText(unsigned id);
