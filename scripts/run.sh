#!/usr/bin/env bash
# Installs what is missing, builds the viewer and starts it, with the PDF
# file given as the optional argument.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/bootstrap.sh
bash scripts/build.sh release
program=build/release/bin/Ovidex
if [ ! -x "$program" ]; then
  echo "run: the viewer program is not built yet in this version" >&2
  exit 1
fi
exec "$program" "$@"
