// Oracle inputs made by the openssl command-line tool while a test runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace testsupport {

struct CommandResult {
  int exitCode = -1;   // -1 when the command did not exit by itself
  std::string output;  // what it wrote to stdout (binary)
};

// Runs a shell command to its end, whatever its exit code.
inline CommandResult runUnchecked(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  CommandResult result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs a shell command and returns everything it wrote to stdout (binary).
// Throws when the command fails, so a broken oracle never passes silently.
inline std::string runCommand(const std::string& command) {
  CommandResult result = runUnchecked(command);
  if (result.exitCode != 0) throw std::runtime_error("command failed: " + command);
  return std::move(result.output);
}

// Quotes a text for the shell.
inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string readFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot read " + path);
  std::string content;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  std::fclose(file);
  return content;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

// A temporary file that removes itself.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/ovidex-test-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    m_path = name;
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + m_path);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// DER of one `openssl asn1parse -genstr` item, e.g. "INTEGER:-129".
inline std::string derFromGenstr(const std::string& genstr) {
  return runCommand("openssl asn1parse -genstr " + shellQuote(genstr) + " -noout -out /dev/stdout");
}

// DER of an `openssl asn1parse -genconf` configuration (its top item is "asn1").
inline std::string derFromGenconf(const std::string& config) {
  TempFile file(config);
  return runCommand("openssl asn1parse -genconf " + file.path() + " -noout -out /dev/stdout");
}

// Hex text (lower case, no separators) of bytes.
inline std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0x0F];
  }
  return hex;
}

// Bytes from hex text; blanks are ignored.
inline std::string fromHex(const std::string& hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    const int nibble = (c >= '0' && c <= '9')   ? c - '0'
                       : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                       : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : -1;
    if (nibble < 0) throw std::invalid_argument("not hex: " + hex);
    if (high < 0) {
      high = nibble;
    } else {
      bytes += static_cast<char>(high << 4 | nibble);
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex: " + hex);
  return bytes;
}

}  // namespace testsupport
