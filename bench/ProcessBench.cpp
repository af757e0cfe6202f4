// Whole processes, ours and the peer alternated in pairs so that a disturbed
// moment of the machine falls on both alike:
//
//   VerifyPerProcess/<file>: one process verifying every signature of one
//     signed PDF of the test corpus: verify_pdf_probe (PDFium and
//     libOvidexCommon.so) beside `pdfsig` trusting the same test root.
//     Counters ours_ms and pdfsig_ms are the medians of the pairs,
//     *_spread_ms their median absolute deviations.
//   VerifyPerProcessDefaultTrust/<file>: the same with each side's default
//     trust, as a user runs them: our system roots (OpenSSL's default hashed
//     folder and bundle, SSL_CERT_FILE and SSL_CERT_DIR unset) and pdfsig's
//     own NSS database; neither trusts the test root, so both stop at the
//     untrusted chain.
//   VerifyPerProcessSystemVariables/<file>: the same with SSL_CERT_FILE and
//     SSL_CERT_DIR naming the system's own bundle and folder, as many
//     desktop, CI and corporate environments set them.
//   Dlopen: dlopen(RTLD_NOW) of libOvidexCommon.so and of libcrypto.so.3,
//     each in a fresh process, with everything each brings in; counters
//     common_ms and libcrypto_ms (medians) and their spreads.
#include <benchmark/benchmark.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchProcess.h"

namespace {

using benchprocess::Median;
using benchprocess::MedianDeviation;
using benchprocess::Run;
using benchprocess::RunResult;

constexpr int kPairs = 20;

// Both verifiers trust the test root and nothing else, with settings and
// caches of their own.
std::vector<std::string> VerifierEnvironment() {
  const std::string& scratch = benchprocess::ScratchFolder();
  return {"XDG_CONFIG_HOME=" + scratch + "/config", "XDG_CACHE_HOME=" + scratch + "/cache",
          "SSL_CERT_FILE=" OVIDEX_FIXTURE_DIR "/pki/root.crt"};
}

// No trust option on either side: what each reads by default.
std::vector<std::string> DefaultTrustEnvironment() {
  const std::string& scratch = benchprocess::ScratchFolder();
  return {"XDG_CONFIG_HOME=" + scratch + "/config", "XDG_CACHE_HOME=" + scratch + "/cache",
          "SSL_CERT_FILE=", "SSL_CERT_DIR="};
}

// The variables set to OpenSSL's default places, which they then name twice.
std::vector<std::string> SystemVariablesEnvironment() {
  std::vector<std::string> env = DefaultTrustEnvironment();
  env.resize(2);
  env.push_back(std::string("SSL_CERT_FILE=") + X509_get_default_cert_file());
  env.push_back(std::string("SSL_CERT_DIR=") + X509_get_default_cert_dir());
  return env;
}

struct PairTimes {
  std::vector<double> first, second;
};

// Runs the two commands kPairs times, alternating; the failing command's
// name and status when one fails, else empty.
std::string RunPairs(const std::vector<std::string>& first, const std::vector<std::string>& second,
                     const std::vector<std::string>& env, PairTimes& times,
                     double (*timeOf)(const RunResult&)) {
  for (int i = 0; i < kPairs; ++i) {
    for (auto [command, out] :
         {std::pair{&first, &times.first}, std::pair{&second, &times.second}}) {
      const RunResult r = Run(*command, env);
      if (r.exitCode != 0) return command->front() + " exited with " + std::to_string(r.exitCode);
      out->push_back(timeOf(r));
    }
  }
  return {};
}

double WallMs(const RunResult& r) { return r.seconds * 1e3; }
double ReportedMs(const RunResult& r) { return std::atof(r.out.c_str()) / 1e6; }

void Report(benchmark::State& state, const PairTimes& times, const char* first,
            const char* second) {
  state.counters[std::string(first) + "_ms"] = Median(times.first);
  state.counters[std::string(first) + "_spread_ms"] = MedianDeviation(times.first);
  state.counters[std::string(second) + "_ms"] = Median(times.second);
  state.counters[std::string(second) + "_spread_ms"] = MedianDeviation(times.second);
  state.SetIterationTime(Median(times.first) / 1e3);
}

void VerifyPairs(benchmark::State& state, const std::vector<std::string>& pdfsig,
                 const std::vector<std::string>& env) {
  const std::string& pdf = pdfsig.back();
  for (auto _ : state) {
    PairTimes times;
    const std::string failure =
        RunPairs({OVIDEX_VERIFY_PDF_PROBE, pdf}, pdfsig, env, times, WallMs);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    Report(state, times, "ours", "pdfsig");
  }
}

void BM_VerifyPerProcess(benchmark::State& state, const std::string& pdf) {
  VerifyPairs(state, {"pdfsig", "-nssdir", "sql:" OVIDEX_FIXTURE_DIR "/signed/nss", pdf},
              VerifierEnvironment());
}

void BM_VerifyPerProcessDefaultTrust(benchmark::State& state, const std::string& pdf) {
  VerifyPairs(state, {"pdfsig", pdf}, DefaultTrustEnvironment());
}

void BM_VerifyPerProcessSystemVariables(benchmark::State& state, const std::string& pdf) {
  VerifyPairs(state, {"pdfsig", pdf}, SystemVariablesEnvironment());
}

void BM_Dlopen(benchmark::State& state) {
  for (auto _ : state) {
    PairTimes times;
    const std::string failure =
        RunPairs({OVIDEX_DLOPEN_PROBE, OVIDEX_COMMON_FILE}, {OVIDEX_DLOPEN_PROBE, "libcrypto.so.3"},
                 {}, times, ReportedMs);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    Report(state, times, "common", "libcrypto");
  }
}

// Whether a fixture opens only with its user password ("...-password.pdf"),
// which neither the probe nor pdfsig is given here.
bool NeedsPassword(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  const std::string suffix = "-password";
  return stem.size() > suffix.size() &&
         stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One benchmark per signed PDF of the corpus the tests use.
const bool g_registered = [] {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(OVIDEX_FIXTURE_DIR "/signed", error))
    if (entry.path().extension() == ".pdf" && !NeedsPassword(entry.path()))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    benchmark::RegisterBenchmark(("VerifyPerProcess/" + file.stem().string()).c_str(),
                                 BM_VerifyPerProcess, file.string())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("VerifyPerProcessDefaultTrust/" + file.stem().string()).c_str(),
                                 BM_VerifyPerProcessDefaultTrust, file.string())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(
        ("VerifyPerProcessSystemVariables/" + file.stem().string()).c_str(),
        BM_VerifyPerProcessSystemVariables, file.string())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("Dlopen", BM_Dlopen)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  return true;
}();

}  // namespace
