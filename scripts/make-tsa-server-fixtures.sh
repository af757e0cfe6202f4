#!/usr/bin/env bash
# Makes what the loopback time-stamp authority needs, into OUTDIR/tsaserver
# (OUTDIR as for make-fixtures.sh, whose test PKI must exist already):
#
#   ts.cnf                     `openssl ts -reply` configuration of the test TSA
#                              (pki/tsa), SHA-256, SHA-512, SHA-1 and MD5 imprints
#   localhost.{key,crt}        TLS server for localhost and 127.0.0.1, issued by
#                              the test intermediate; localhost-chain.pem adds it
#   wrongname.{key,crt}        the same for the name wrong.example only;
#                              wrongname-chain.pem adds the intermediate
#   untrusted.{key,crt}        self-signed TLS server for 127.0.0.1
set -euo pipefail

out=$(cd "${1:-build/fixtures}" && pwd)
pki="$out/pki"
dir="$out/tsaserver"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-tsa-server-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

echo 01 > tsaserial
cat > ts.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $dir/tsaserial
crypto_device = builtin
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
certs = $pki/chain.pem
signer_digest = sha256
default_policy = 1.2.410.200004.5.4.1.1
other_policies = 1.2.3.4.1
digests = sha256, sha512, sha1, md5
accuracy = secs:1, millisecs:500
clock_precision_digits = 3
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF

cat > server.cnf <<'CNF'
[localhost_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[wrongname_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
CNF

# server NAME CN: a TLS server certificate from the test intermediate.
server() {
  local name=$1 cn=$2
  quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$name.key"
  quiet openssl req -new -key "$name.key" -subj "/C=KR/O=Ovidex Test/CN=$cn" -out "$name.csr"
  quiet openssl x509 -req -in "$name.csr" -CA "$pki/inter.crt" -CAkey "$pki/inter.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 3650 -sha256 \
    -extfile server.cnf -extensions "${name}_ext" -out "$name.crt"
  cat "$name.crt" "$pki/inter.crt" > "$name-chain.pem"
  rm -f "$name.csr"
}

server localhost localhost
server wrongname wrong.example

quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -keyout untrusted.key -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -days 3650 -out untrusted.crt
