#!/usr/bin/env bash
# Makes the test PKI with the openssl CLI, into OUTDIR (default: build/fixtures).
#
#   pki/root.{key,crt}          self-signed root CA (RSA-2048)
#   pki/inter.{key,crt}         intermediate CA under the root (RSA-2048)
#   pki/signer-rsa.{key,crt}    document signer, RSA-2048, under the intermediate
#   pki/signer-p256.{key,crt}   document signer, ECDSA P-256, under the intermediate
#   pki/revoked.{key,crt}       signer that the intermediate's CRL revokes
#   pki/tsa.{key,crt}           time-stamp authority, critical EKU timeStamping
#   pki/inter.crl, root.crl     CRLs (PEM; .der beside each)
#   pki/chain.pem               intermediate + root
#   pki/ca/                     the intermediate's `openssl ca` state, for
#                               tests that revoke or sign more
# Every .crt also exists as .der. Re-running remakes everything.
set -euo pipefail

out=${1:-build/fixtures}
pki="$out/pki"
rm -rf "$pki"
mkdir -p "$pki/ca/newcerts"
cd "$pki"

days=3650
subj_base="/C=KR/O=Ovidex Test"

cat > ext.cnf <<'CNF'
[root_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[inter_ext]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[signer_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[tsa_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

cat > ca.cnf <<'CNF'
[ca]
default_ca = inter

[inter]
dir = ca
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
crlnumber = $dir/crlnumber
certificate = inter.crt
private_key = inter.key
default_md = sha256
default_days = 3650
default_crl_days = 3650
policy = any
copy_extensions = none
unique_subject = no

[any]
countryName = optional
organizationName = optional
commonName = supplied
CNF
touch ca/index.txt
echo 1000 > ca/serial
echo 01 > ca/crlnumber

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

rsa_key() { quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"; }
p256_key() { quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }

rsa_key root.key
quiet openssl req -x509 -new -key root.key -subj "$subj_base/CN=Ovidex Test Root CA" \
  -days $days -sha256 -set_serial 1 -extensions root_ext -config <(cat ext.cnf; printf '[req]\ndistinguished_name=dn\n[dn]\n') \
  -out root.crt

rsa_key inter.key
quiet openssl req -new -key inter.key -subj "$subj_base/CN=Ovidex Test Intermediate CA" -out inter.csr
quiet openssl x509 -req -in inter.csr -CA root.crt -CAkey root.key -set_serial 2 -days $days \
  -sha256 -extfile ext.cnf -extensions inter_ext -out inter.crt

# issue NAME KEYGEN CN EXT: a certificate from the intermediate through `openssl ca`.
issue() {
  local name=$1 keygen=$2 cn=$3 ext=$4
  $keygen "$name.key"
  quiet openssl req -new -key "$name.key" -subj "$subj_base/CN=$cn" -out "$name.csr"
  quiet openssl ca -batch -config ca.cnf -extfile ext.cnf -extensions "$ext" \
    -in "$name.csr" -out "$name.crt" -notext
}

issue signer-rsa rsa_key "Ovidex Test Signer RSA" signer_ext
issue signer-p256 p256_key "Ovidex Test Signer P-256" signer_ext
issue revoked rsa_key "Ovidex Test Revoked Signer" signer_ext
issue tsa rsa_key "Ovidex Test TSA" tsa_ext

quiet openssl ca -config ca.cnf -revoke revoked.crt -crl_reason keyCompromise
quiet openssl ca -config ca.cnf -gencrl -out inter.crl

# The root's CRL lists nothing; it is signed without a CA database.
mkdir -p rootca/newcerts
touch rootca/index.txt
echo 01 > rootca/crlnumber
sed -e 's/^dir = ca/dir = rootca/' -e 's/^certificate = inter.crt/certificate = root.crt/' \
  -e 's/^private_key = inter.key/private_key = root.key/' ca.cnf > rootca.cnf
quiet openssl ca -config rootca.cnf -gencrl -out root.crl

cat inter.crt root.crt > chain.pem
for crt in *.crt; do quiet openssl x509 -in "$crt" -outform DER -out "${crt%.crt}.der"; done
for crl in *.crl; do quiet openssl crl -in "$crl" -outform DER -out "${crl%.crl}.crl.der"; done
rm -f ./*.csr
