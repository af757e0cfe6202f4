/*
 * Decides from /F flags whether an annotation is drawn on screen or on paper.
 */
#include "viewer/document/WidgetShowing.h"

namespace widgetshowing {

bool IsShown(int flags, DrawnFor purpose) {
  if ((flags & kHidden) != 0) return false;
  if (purpose == DrawnFor::Paper) return (flags & kPrint) != 0;
  return (flags & kNoView) == 0;
}

int FlagsToDraw(int flags, DrawnFor purpose) {
  // E.g. flags 0 on Paper: not printable, so Hidden is added, giving 2.
  return IsShown(flags, purpose) ? flags & ~kNoView : flags | kHidden;
}

std::string StateShown(const std::string& asState) {
  return asState.empty() ? std::string("Off") : asState;
}

}  // namespace widgetshowing
