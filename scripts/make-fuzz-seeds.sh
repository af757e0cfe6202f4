#!/usr/bin/env bash
# make-fuzz-seeds.sh FIXTURE_DIR OUT_DIR: seed inputs for the fuzz targets,
# made from the test fixtures: every DER certificate and CRL, a CMS
# SignedData written with `openssl cms -stream` (indefinite lengths,
# segmented content), and the CMS, time-stamp and key fixtures.
set -euo pipefail
pki=$1/pki
certs=$1/certs
out=$2
rm -rf "$out"
mkdir -p "$out"
cp "$pki"/*.der "$out"/
for f in "$certs"/*.der; do cp "$f" "$out/cert-$(basename "$f")"; done
for f in "$1"/cms/*.der; do cp "$f" "$out/cms-$(basename "$f")"; done
seq 1 1500 > "$out/.message"
openssl cms -sign -stream -binary -nodetach -outform DER -in "$out/.message" \
  -signer "$pki/signer-rsa.crt" -inkey "$pki/signer-rsa.key" -out "$out/cms-stream.der"
openssl cms -sign -binary -outform DER -in "$out/.message" \
  -signer "$pki/signer-p256.crt" -inkey "$pki/signer-p256.key" -out "$out/cms-detached.der"
rm -f "$out/.message"
