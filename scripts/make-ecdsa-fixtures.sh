#!/usr/bin/env bash
# Makes P-256 keys and ECDSA signatures with the openssl CLI, into OUTDIR/ecdsa
# (default: build/fixtures/ecdsa).
#
#   keyN.pem            private key (openssl ecparam -genkey), N = 1..3
#   keyN.spki.der       its public key, DER SubjectPublicKeyInfo (91 bytes)
#   keyN.compressed.der the same key with a compressed point (59 bytes)
#   msgM.bin            signed messages, M = 1..4 (the first is empty)
#   sigN-M.der          openssl dgst -sha256 -sign keyN.pem msgM.bin
# Re-running remakes everything.
set -euo pipefail

out="${1:-build/fixtures}/ecdsa"
rm -rf "$out"
mkdir -p "$out"
cd "$out"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-ecdsa-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

: > msg1.bin
printf 'abc' > msg2.bin
printf 'Ovidex ECDSA fixture: a message of a few more words than the others.' > msg3.bin
head -c 4096 /dev/urandom > msg4.bin

for n in 1 2 3; do
  quiet openssl ecparam -name prime256v1 -genkey -noout -out "key$n.pem"
  quiet openssl ec -in "key$n.pem" -pubout -outform DER -out "key$n.spki.der"
  quiet openssl ec -in "key$n.pem" -pubout -outform DER -conv_form compressed -out "key$n.compressed.der"
  for m in 1 2 3 4; do
    quiet openssl dgst -sha256 -sign "key$n.pem" -out "sig$n-$m.der" "msg$m.bin"
  done
done
