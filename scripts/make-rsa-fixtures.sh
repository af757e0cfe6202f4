#!/usr/bin/env bash
# Makes the RSA keys of the verifier tests with the openssl CLI, into
# OUTDIR/rsa (default: build/fixtures/rsa).
#
#   rsa-BITS.key   private key (PEM) for BITS in 512 1020 1024 2048 3072 4096
#   rsa-BITS.der   its RSAPublicKey (DER)
# 1020 bits keeps s + n within the octets of n and takes the exponentiation
# by division; 512 bits leaves a short block for the padding cases.
set -euo pipefail

out="${1:-build/fixtures}/rsa"
rm -rf "$out"
mkdir -p "$out"
for bits in 512 1020 1024 2048 3072 4096; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out "$out/rsa-$bits.key" 2>/dev/null
  openssl rsa -in "$out/rsa-$bits.key" -RSAPublicKey_out -outform DER -out "$out/rsa-$bits.der" 2>/dev/null
done
