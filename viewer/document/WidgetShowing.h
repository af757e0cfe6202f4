// What an annotation shows, and where, wherever a page is drawn without the
// engine's interactive form deciding it: the page view's flat copy of a
// page, printing, page images, and the looks the merge gives widgets. The
// engine's form is held to the same rule (DecidedAnnotations).
//
// Nothing here knows the engine or qpdf: the callers read the flags and
// states and apply the answer in their own terms.
#pragma once

#include <string>

// What a page is drawn for: the screen (the page view and page images) or
// paper.
enum class DrawnFor { Screen, Paper };

namespace widgetshowing {

// Annotation flags (/F).
constexpr int kInvisible = 1 << 0;
constexpr int kHidden = 1 << 1;
constexpr int kPrint = 1 << 2;
constexpr int kNoView = 1 << 5;

// Whether an annotation with flags is drawn for purpose: a hidden one
// never; on screen every other one but those not to be viewed; on paper
// only those to be printed, whether or not they are to be viewed.
bool IsShown(int flags, DrawnFor purpose);

// The flags that make a drawing which honours only Hidden (the engine's
// form and its flattening) draw the annotation as IsShown decides.
int FlagsToDraw(int flags, DrawnFor purpose);

// The state an annotation with one look per state shows: the one /AS names
// (asState, empty when it names none), else "Off", as viewers honouring the
// form draw a box whose state was never set. The flattening would take the
// first state by name, often the ticked one.
std::string StateShown(const std::string& asState);

}  // namespace widgetshowing
