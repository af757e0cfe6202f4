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

# The engine fixtures: certificates, and verification inputs (a selector
# octet, key info and signature behind 2-octet lengths, then the data).
engine=$1/engine
if [ -d "$engine" ]; then
  for f in "$engine"/*.der; do cp "$f" "$out/engine-$(basename "$f")"; done
  seed() {  # seed NAME CERT SIGNATURE SELECTOR
    openssl x509 -inform DER -in "$engine/$2" -noout -pubkey | openssl pkey -pubin -outform DER \
      > "$out/.spki"
    python3 - "$out/.spki" "$engine/$3" "$engine/data.bin" "$4" "$out/engine-verify-$1" <<'PY'
import sys
spki, sig, data = (open(p, "rb").read() for p in sys.argv[1:4])
piece = lambda b: len(b).to_bytes(2, "big") + b
open(sys.argv[5], "wb").write(bytes([int(sys.argv[4])]) + piece(spki) + piece(sig) + data)
PY
  }
  seed rsa-sha256 rsa2048.der rsa2048-sha256.sig 3
  seed rsa-pss-sha1 rsa1024.der rsa1024-sha1-pss.sig 148  # PSS, SHA-1, salt 20
  seed p256 p256.der p256-sha256.sig 3
  rm -f "$out/.spki"
fi
