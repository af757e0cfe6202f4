#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration
# and runs every test in both.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/bootstrap.sh
jobs=$(nproc)

for config in release asan; do
  echo "== $config: build"
  bash scripts/build.sh "$config"
done

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for config in asan release; do
  echo "== $config: tests"
  ctest --test-dir "build/$config" --output-on-failure --timeout 600 -j"$jobs"
done
