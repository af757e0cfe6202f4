#!/usr/bin/env bash
# Makes KCDSA keys and signatures of every engine identifier with the
# independent signer scripts/kcdsa_sign.py, into OUTDIR/kcdsa/cases.txt
# (default: build/fixtures/kcdsa).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-build/fixtures}/kcdsa"
rm -rf "$out"
mkdir -p "$out"
python3 "$here/kcdsa_sign.py" "$out/cases.txt"
