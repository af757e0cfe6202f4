#!/usr/bin/env bash
# build.sh release|asan [TARGET...]: configures (once) and builds one
# configuration into build/<name>, all of it or only the targets named (with
# what they need). The sanitizer leg uses clang, so it also builds the fuzz
# targets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

config=${1:-release}
targets=()
if [ $# -gt 1 ]; then targets=(--target "${@:2}"); fi
case "$config" in
  release)
    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)
    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DOVIDEX_SANITIZE=ON -DOVIDEX_GUI=ON -DOVIDEX_FUZZ=ON -DOVIDEX_BENCH=OFF) ;;
  *) echo "usage: $0 release|asan" >&2; exit 2 ;;
esac

cmake -S . -B "build/$config" -G Ninja "${args[@]}" >/dev/null
cmake --build "build/$config" "${targets[@]}" -- -j"$(nproc)"
