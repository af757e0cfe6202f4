// How long a test waits for a state that comes once work is done: a window
// shown, a page drawn, a verification's result, a server's hit.
#pragma once

namespace testsupport {

// Long enough for the sanitizers' build on a machine whose every core is
// busy with other work: there the field reader alone took over a minute on
// a form of 100,000 fields (its own bound allows it more). It bounds only
// how long a failing test waits, never how fast the work must be: a test
// that needs a pace uses AnswerBound.
constexpr int kStateWaitMs = 180000;

}  // namespace testsupport
