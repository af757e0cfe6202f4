// Running one of the program's own helper processes to its end: a request
// goes in on its standard input, the answer comes back on its standard
// output. The helper is started straight from its path (no shell, no
// arguments), so nothing of the request can change what runs; a secret in
// the request never shows on its command line or in its environment.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct HelperAnswer {
  int exitCode = 0;
  std::string output;
};

// Starts the program at path with the request's parts, one after the other,
// on its standard input (then its end), and collects all it writes to its
// standard output until it exits. The helper must read its whole request
// before it answers (the two would otherwise wait on each other once a
// pipe is full). Blocks the calling thread meanwhile; its
// standard error is the caller's. nullopt when it could not be started or
// did not exit by itself (a signal, a crash). A helper that stops reading
// early is no fault of the caller's: the rest of the request is dropped.
std::optional<HelperAnswer> RunHelper(const QString& path,
                                      const std::vector<std::span<const std::uint8_t>>& request);

}  // namespace platform
