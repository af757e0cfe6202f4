#!/usr/bin/env bash
# make-tsa-fuzz-seeds.sh PKI_DIR OUT_DIR: seed inputs for the time-stamp
# client's fuzz target, made by `openssl ts -reply` with the test TSA
# (scripts/make-fixtures.sh): granted responses with and without tsa name,
# nonce and fraction of a second, SHA-1/SHA-512 imprints, a rejection, and
# the tokens of the granted ones.
set -euo pipefail
pki=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
echo 01 > .serial
cat > .ts.cnf <<CNF
[full]
serial = .serial
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
certs = $pki/chain.pem
default_policy = 1.2.410.200004.5.2.1.1
digests = sha256, sha512, sha1
signer_digest = sha256
ess_cert_id_alg = sha256
accuracy = secs:1, millisecs:500
clock_precision_digits = 3
tsa_name = yes
[plain]
serial = .serial
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
default_policy = 1.2.3.4.1
digests = sha256, sha512, sha1
signer_digest = sha256
[nodigest]
serial = .serial
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
default_policy = 1.2.3.4.1
digests = sha384
signer_digest = sha256
CNF
seq 1 100 > .data
# reply NAME SECTION QUERY_OPTIONS...: a response and, when granted, its token.
reply() {
  local name=$1 section=$2
  shift 2
  openssl ts -query -data .data -cert "$@" -out .query 2>/dev/null
  openssl ts -reply -config .ts.cnf -section "$section" -queryfile .query -out "resp-$name.der" 2>/dev/null
  openssl ts -reply -in "resp-$name.der" -token_out -out "token-$name.der" 2>/dev/null || rm -f "token-$name.der"
}
reply full full -sha256
reply sha512 full -sha512
reply sha1-nononce plain -sha1 -no_nonce
reply plain plain -sha256
reply rejected nodigest -sha256
rm -f .query .data .serial .serial.* .ts.cnf
