// RandAES replayed against the model of scripts/randaes-model.py, with the
// operating-system source replaced by a test hook.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "crypto/RandAES.h"
#include "crypto/RandMD5.h"

using cryptotest::Bytes;
using cryptotest::toHex;

namespace {

// The model's input bytes: start, start + 7, start + 14, ... (mod 256).
Bytes pattern(size_t n, int start) {
  // Matches the model's byte stream: start 250 gives 250, 1, 8, 15, since each uint8_t value wraps
  // mod 256.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(start + 7 * int(i));
  return b;
}

// What the replaced operating-system source gives next; empty means failure.
Bytes g_systemBytes;
// Succeeds only when the staged bytes are exactly the requested length, so an empty g_systemBytes
// fails any non-empty request.
bool testSystemSource(uint8_t* out, size_t len) {
  if (g_systemBytes.size() != len) return false;
  std::memcpy(out, g_systemBytes.data(), len);
  return true;
}

class SystemSourceHook {
 public:
  // Installs the test source and keeps the one it replaced; the destructor puts that back, so
  // tests without a hook reach the real source.
  SystemSourceHook() : m_previous(RandAES::setSystemSource(testSystemSource)) {}
  ~SystemSourceHook() { RandAES::setSystemSource(m_previous); }

 private:
  RandAES::SystemSource m_previous;
};

// Runs one event of the model's language; returns the result and the output.
int runEvent(RandAES& state, const std::string& event, Bytes& output) {
  std::istringstream in(event);
  std::string op;
  in >> op;
  std::vector<long> a;
  // Every token after the event name is read as an integer argument.
  for (long v; in >> v;) a.push_back(v);
  output.clear();
  if (op == "seed") {
    // a[0] is the seed length and a[1] the pattern start.
    const Bytes seed = pattern(size_t(a[0]), int(a[1]));
    return RandAES::seed(state, seed.data(), seed.size());
  }
  if (op == "entropy") {
    // a[1] and a[2] are the data length and pattern start; a[0] and a[3] are passed to addEntropy
    // as they stand.
    const Bytes data = pattern(size_t(a[1]), int(a[2]));
    return RandAES::addEntropy(state, int(a[0]), data.data(), data.size(), size_t(a[3]));
  }
  if (op == "generate") {
    // Filled with EE first so that any write made by a failing generate shows up in the check
    // below.
    output.assign(size_t(a[0]), 0xEE);
    const int rc = RandAES::generate(state, output.data(), output.size());
    if (rc != 0) {
      EXPECT_EQ(output, Bytes(size_t(a[0]), 0xEE)) << "nothing may be written on failure";
      output.clear();
    }
    return rc;
  }
  if (op == "reseed" || op == "reseed-fail") {
    // "reseed" stages 32 pattern bytes for the hook and "reseed-fail" stages none. reseed returns
    // nothing, so its effect shows only in the state that describe prints.
    g_systemBytes = op == "reseed" ? pattern(32, int(a[0])) : Bytes();
    RandAES::reseed(state);
    return 0;
  }
  ADD_FAILURE() << "unknown event " << event;
  return -1;
}

std::string describe(int rc, const Bytes& output, const RandAES& s) {
  std::ostringstream out;
  // Builds one line that must match the model's text exactly: rc, output hex or "-", seeded,
  // blocks, every estimate and pool counter, then key and counter in hex.
  out << rc << ' ' << (output.empty() ? "-" : toHex(output)) << ' ' << s.seeded << ' ' << s.blocks;
  for (uint64_t e : s.fastEstimates) out << ' ' << e;
  for (uint64_t e : s.slowEstimates) out << ' ' << e;
  for (uint32_t n : s.nextPool) out << ' ' << n;
  out << ' ' << toHex(s.key, sizeof(s.key)) << ' ' << toHex(s.counter, sizeof(s.counter));
  return out.str();
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  // An all-space or empty field becomes empty; otherwise both ends are cut.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

TEST(RandAES, ReplaysTheModelEventScripts) {
  SystemSourceHook hook;
  std::ifstream file(OVIDEX_SOURCE_DIR "/tests/pkicore/crypto/data/randaes_model.txt");
  ASSERT_TRUE(file) << "model output missing";
  RandAES state;
  std::string script, line;
  int events = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Lines read "script | event | expected"; without a second bar the line is malformed and the
    // test stops.
    const size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
    ASSERT_NE(bar2, std::string::npos) << line;
    const std::string name = trim(line.substr(0, bar1));
    const std::string event = trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
    const std::string expected = trim(line.substr(bar2 + 1));
    // Consecutive lines with the same script name share one state; a new name reinitialises it.
    if (name != script) {
      script = name;
      RandAES::init(state);
    }
    Bytes output;
    const int rc = runEvent(state, event, output);
    ASSERT_EQ(describe(rc, output, state), expected) << script << ": " << event;
    ++events;
  }
  // More than 30 replayed events guards against a truncated or near-empty model file passing.
  EXPECT_GT(events, 30);
}

TEST(RandAES, ReseedCompletesOnAnAllZeroStateOnlyWithSystemBytes) {
  SystemSourceHook hook;
  RandAES state;
  // A zeroed state is unseeded, and generate refuses it with 537.
  std::memset(&state, 0, sizeof(state));
  uint8_t out[20];
  EXPECT_EQ(RandAES::generate(state, out, sizeof(out)), 537);

  // No staged bytes, so the hooked source fails and reseed must leave seeded at 0.
  g_systemBytes.clear();
  RandAES::reseed(state);
  EXPECT_EQ(state.seeded, 0) << "no system bytes: the state stays unseeded";
  EXPECT_EQ(RandAES::generate(state, out, sizeof(out)), 537);

  g_systemBytes = pattern(32, 3);
  RandAES::reseed(state);
  EXPECT_EQ(state.seeded, 1);
  EXPECT_EQ(RandAES::generate(state, out, sizeof(out)), 0);
  EXPECT_EQ(state.blocks, 2u);
}

TEST(RandAES, ReseedDrawsFromTheOperatingSystem) {
  // Two states reseeded from getrandom end with different keys.
  RandAES a, b;
  // No hook is installed here, so reseed draws from the real operating-system source.
  RandAES::init(a);
  RandAES::init(b);
  RandAES::reseed(a);
  RandAES::reseed(b);
  ASSERT_EQ(a.seeded, 1);
  ASSERT_EQ(b.seeded, 1);
  EXPECT_NE(toHex(a.key, sizeof(a.key)), toHex(b.key, sizeof(b.key)));
}

TEST(RandAES, ClearWipesEveryByte) {
  RandAES state;
  RandAES::init(state);
  const Bytes seed = pattern(32, 1);
  ASSERT_EQ(RandAES::seed(state, seed.data(), seed.size()), 0);
  RandAES::clear(state);
  // Compares every byte of the object, padding included, against zero.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&state);
  EXPECT_EQ(Bytes(bytes, bytes + sizeof(state)), Bytes(sizeof(state), 0));
}

TEST(RandMD5, IsAGeneratorClassThroughItsBase) {
  std::unique_ptr<VemCryptoBase> generator = std::make_unique<RandMD5>();
  // The object is created as RandMD5 and reached through a VemCryptoBase pointer; the dynamic_cast
  // succeeding shows the type relation.
  EXPECT_NE(dynamic_cast<RandMD5*>(generator.get()), nullptr);
}

}  // namespace
