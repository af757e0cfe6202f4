#!/usr/bin/env bash
# make-chain-pki.sh OUTDIR BASEURL LEVELS: a PKI of LEVELS CA levels (2 or 3)
# made with `openssl ca`, every certificate but the root naming its issuer's
# CRL at BASEURL/<issuer>.crl (EC P-256 keys):
#
#   root.{key,crt}      self-signed root CA
#   policy.{key,crt}    policy CA under the root (LEVELS 3 only)
#   issuing.{key,crt}   issuing CA under the policy CA, else under the root
#   signer.{key,crt}    document signer under the issuing CA
#   tsa.{key,crt}       time-stamp authority under the issuing CA (critical
#                       extended key usage timeStamping)
#   stranger.{key,crt}  a self-signed time-stamp authority nobody trusts
#   <ca>.crl, .crl.der  each CA's CRL, listing nothing
#   untrusted.pem       the CAs between the root and the leaves
#   tsa.cnf, tsaserial  what `openssl ts -reply` needs
#   <ca>/               each CA's `openssl ca` state, for tests that revoke
# Re-running remakes everything.
set -euo pipefail

out=${1:?usage: make-chain-pki.sh OUTDIR BASEURL LEVELS}
base=${2:?base URL}
levels=${3:-2}
case "$levels" in 2 | 3) ;; *) echo "make-chain-pki: LEVELS is 2 or 3" >&2; exit 2 ;; esac
rm -rf "$out"
mkdir -p "$out"
cd "$out"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-chain-pki: failed: $*" >&2; "$@"; exit 1; }; }
key() { quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }

# extensions ISSUER: one section per role, each naming the issuer's CRL.
extensions() {
  local issuer=$1 role section basic usage extended
  for role in "ca_ext|critical, CA:true|critical, keyCertSign, cRLSign|" \
    "signer_ext|CA:false|critical, digitalSignature, nonRepudiation|" \
    "tsa_ext|CA:false|critical, digitalSignature, nonRepudiation|critical, timeStamping"; do
    IFS='|' read -r section basic usage extended <<< "$role"
    printf '[%s]\nbasicConstraints = %s\nkeyUsage = %s\n' "$section" "$basic" "$usage"
    if [ -n "$extended" ]; then printf 'extendedKeyUsage = %s\n' "$extended"; fi
    printf 'subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n'
    printf 'crlDistributionPoints = URI:%s/%s.crl\n\n' "$base" "$issuer"
  done
}

# database NAME: the `openssl ca` state and configuration of CA NAME.
database() {
  local name=$1
  mkdir -p "$name/newcerts"
  touch "$name/index.txt"
  echo 1000 > "$name/serial"
  echo 01 > "$name/crlnumber"
  cat > "$name.cnf" <<CNF
[ca]
default_ca = db
[db]
dir = $name
database = \$dir/index.txt
new_certs_dir = \$dir/newcerts
serial = \$dir/serial
crlnumber = \$dir/crlnumber
certificate = $name.crt
private_key = $name.key
default_md = sha256
default_days = 3650
default_crl_days = 30
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
CNF
}

# issue NAME CN ISSUER SECTION: a certificate from ISSUER through `openssl ca`.
issue() {
  local name=$1 cn=$2 issuer=$3 section=$4
  key "$name.key"
  quiet openssl req -new -key "$name.key" -subj "/CN=$cn" -out "$name.csr"
  extensions "$issuer" > "$name.ext"
  quiet openssl ca -batch -config "$issuer.cnf" -extfile "$name.ext" -extensions "$section" \
    -in "$name.csr" -out "$name.crt" -notext
  rm -f "$name.csr" "$name.ext"
}

req_config='[req]\ndistinguished_name=dn\n[dn]\n[root]\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n[stranger]\nbasicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n'
key root.key
quiet openssl req -x509 -new -key root.key -subj "/CN=Chain Test Root CA $levels" -days 3650 \
  -sha256 -set_serial 1 -extensions root -config <(printf "$req_config") -out root.crt
database root

cas=(root)
if [ "$levels" = 3 ]; then
  issue policy "Chain Test Policy CA" root ca_ext
  database policy
  cas+=(policy)
fi
issue issuing "Chain Test Issuing CA" "${cas[-1]}" ca_ext
database issuing
cas+=(issuing)
issue signer "Chain Test Signer" issuing signer_ext
issue tsa "Chain Test TSA" issuing tsa_ext

key stranger.key
quiet openssl req -x509 -new -key stranger.key -subj "/CN=Stranger TSA" -days 3650 -sha256 \
  -set_serial 7 -extensions stranger -config <(printf "$req_config") -out stranger.crt

for ca in "${cas[@]}"; do
  quiet openssl ca -config "$ca.cnf" -gencrl -out "$ca.crl"
  quiet openssl crl -in "$ca.crl" -outform DER -out "$ca.crl.der"
done
: > untrusted.pem
for ca in "${cas[@]:1}"; do cat "$ca.crt" >> untrusted.pem; done

cat > tsa.cnf <<'CNF'
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsaserial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
echo 01 > tsaserial
