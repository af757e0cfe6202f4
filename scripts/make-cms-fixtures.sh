#!/usr/bin/env bash
# make-cms-fixtures.sh PKI_DIR OUTDIR: CMS messages, time-stamp tokens, keys
# and domain parameters for the CMS and key structure decoders, made with the
# openssl CLI from the test PKI (scripts/make-fixtures.sh):
#
#   message.txt           the signed content
#   cms-*.der             `openssl cms -sign` variants, DER (OpenSSL 3.0 has no
#                         -crlfile: the tests put a CRL into a copy of cms-rsa)
#   smime.der             `openssl smime -sign -outform DER` (PKCS #7)
#   crl2pkcs7.der         `openssl crl2pkcs7`: certificates and CRL, no signer
#   ts-*.der              time-stamp tokens (ContentInfo) from `openssl ts -reply`
#                         with the test TSA; ts-*.txt is `openssl ts -reply -text`
#   rsa-pub.der           RSAPublicKey of the RSA signer
#   dsa-params.der, dsa-pub.der    DSA parameters and key info (1024-bit)
#   dhx-params.der, dhx-pub.der    X9.42 domain parameters (RFC 5114) and key info
#   ec-named.der, ec-explicit.der  P-256 parameters, named and explicit
# Re-running remakes everything.
set -euo pipefail

pki=$(cd "$1" && pwd)
out=${2:-build/fixtures/cms}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# The DER inside a PEM file, whatever its type.
pem2der() { sed '/^-----/d' "$1" | base64 -d > "$2"; }
quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-cms-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

seq 1 300 > message.txt
rsa=(-signer "$pki/signer-rsa.crt" -inkey "$pki/signer-rsa.key")
p256=(-signer "$pki/signer-p256.crt" -inkey "$pki/signer-p256.key")

# cms NAME OPTIONS...: an attached SignedData of message.txt.
cms() {
  local name=$1
  shift
  quiet openssl cms -sign -binary -nodetach -outform DER -in message.txt -out "cms-$name.der" "$@"
}
cms rsa "${rsa[@]}" -certfile "$pki/chain.pem"
cms nocerts "${rsa[@]}" -nocerts
cms keyid "${p256[@]}" -keyid
cms noattr "${rsa[@]}" -noattr
cms pss "${rsa[@]}" -keyopt rsa_padding_mode:pss
cms two-signers "${rsa[@]}" "${p256[@]}"
cms stream "${rsa[@]}" -stream
quiet openssl smime -sign -binary -nodetach -outform DER -in message.txt -out smime.der "${rsa[@]}"
quiet openssl crl2pkcs7 -in "$pki/inter.crl" -certfile "$pki/chain.pem" -outform DER -out crl2pkcs7.der

# Time-stamp tokens. The TSA's serial file and configuration live here.
echo 01 > tsaserial
cat > ts.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = tsaserial
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
certs = $pki/chain.pem
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha1
signer_digest = sha256
ess_cert_id_alg = sha1
ess_cert_id_chain = yes
accuracy = secs:1, millisecs:500, microsecs:100
ordering = yes
tsa_name = yes
[plain]
serial = tsaserial
signer_cert = $pki/tsa.crt
signer_key = $pki/tsa.key
default_policy = 1.2.3.4.1
digests = sha256
signer_digest = sha256
ess_cert_id_alg = sha256
CNF
# token NAME SECTION QUERY_OPTIONS...: a token over message.txt.
token() {
  local name=$1 section=$2
  shift 2
  quiet openssl ts -query -data message.txt -cert "$@" -out "$name.tsq"
  quiet openssl ts -reply -config ts.cnf -section "$section" -queryfile "$name.tsq" \
    -token_out -out "ts-$name.der"
  openssl ts -reply -token_in -in "ts-$name.der" -text -out "ts-$name.txt" 2>/dev/null
  rm -f "$name.tsq"
}
token full tsa_config -sha256
token sha1-imprint tsa_config -sha1 -no_nonce
token plain plain -sha256 -no_nonce

openssl pkey -in "$pki/signer-rsa.key" -pubout 2>/dev/null |
  openssl rsa -pubin -RSAPublicKey_out -outform DER -out rsa-pub.der 2>/dev/null
quiet openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsa-params.pem
pem2der dsa-params.pem dsa-params.der
quiet openssl genpkey -paramfile dsa-params.pem -out dsa.key
quiet openssl pkey -in dsa.key -pubout -outform DER -out dsa-pub.der
quiet openssl genpkey -genparam -algorithm DHX -pkeyopt dh_rfc5114:2 -out dhx-params.pem
pem2der dhx-params.pem dhx-params.der
quiet openssl genpkey -paramfile dhx-params.pem -out dhx.key
quiet openssl pkey -in dhx.key -pubout -outform DER -out dhx-pub.der
quiet openssl ecparam -name prime256v1 -outform DER -out ec-named.der
quiet openssl ecparam -name prime256v1 -param_enc explicit -outform DER -out ec-explicit.der
rm -f ./*.pem ./*.key
