#!/usr/bin/env bash
# Installs what is missing, builds the viewer (the program and the libraries
# it loads, no tests or benchmarks) and starts it, with the PDF file given as
# the optional argument.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/bootstrap.sh
bash scripts/build.sh release Ovidex
program=build/release/bin/Ovidex
exec "$program" "$@"
