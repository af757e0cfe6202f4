// How long a test waits for a state that comes once work is done: a window
// shown, a page drawn, a verification's result, a server's hit.
#pragma once

namespace testsupport {

// Long enough for the sanitizers' build on a machine whose every core is
// busy with other work. It bounds only how long a failing test waits, never
// how fast the work must be: a test that needs a pace uses AnswerBound.
constexpr int kStateWaitMs = 60000;

}  // namespace testsupport
