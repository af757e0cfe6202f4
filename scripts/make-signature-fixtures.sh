#!/usr/bin/env bash
# Makes detached CMS signatures and odd signer certificates with the openssl
# CLI, into OUTDIR/signatures, from the test PKI that make-fixtures.sh left in
# OUTDIR/pki.
#
#   data.bin                    the signed bytes
#   rsa, pss, p256, keyid,      signatures of data.bin by signer-rsa (PKCS#1,
#   noattr, nocerts, nochain    RSA-PSS, subject key id, no signed attributes,
#                               no certificates, without the intermediate) and
#                               by signer-p256
#   revoked                     by the signer the intermediate's CRL revokes
#   ed25519, ed448, sm2         by signers with keys of these algorithms, whose
#                               signatures the openssl CLI cannot make in CMS
#   rsa-as-ecdsa, rsa-as-dsa,   rsa and p256 with signer 0's signature algorithm
#   p256-as-rsa                 renamed to one of another key family
#                               (ecdsa-with-SHA256, dsa-with-SHA256,
#                               sha256WithRSAEncryption), the signature intact
#   rsa-as-key, p256-as-key     the same renamed to the bare key algorithm, as
#                               some signers write it (rsaEncryption,
#                               id-ecPublicKey)
#   pss-null                    rsa renamed RSASSA-PSS with NULL parameters,
#                               which no check can set up
#   expired, notyet, badku,     by signers that are expired, not yet valid,
#   serverauth, selfsigned      without a signing key usage, with a server-only
#                               extended key usage, self-signed
# Each signature is NAME.p7s (DER); signers are NAME.{key,crt}.
set -euo pipefail

scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-build/fixtures}
pki="$out/pki"
sigs="$out/signatures"
rm -rf "$sigs"
mkdir -p "$sigs"
cd "$pki"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-signature-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

cat > signer-odd.cnf <<'CNF'
[badku_ext]
basicConstraints = CA:false
keyUsage = critical, keyEncipherment
[serverauth_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
[self_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
CNF

# odd NAME CN EXT [openssl ca options...]: a signer from the intermediate.
odd() {
  local name=$1 cn=$2 ext=$3
  shift 3
  quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$sigs/$name.key"
  quiet openssl req -new -key "$sigs/$name.key" -subj "/C=KR/O=Ovidex Test/CN=$cn" -out "$sigs/$name.csr"
  quiet openssl ca -batch -config ca.cnf -extfile "$1" -extensions "$ext" \
    -in "$sigs/$name.csr" -out "$sigs/$name.crt" -notext "${@:2}"
  rm -f "$sigs/$name.csr"
}

odd expired "Ovidex Test Expired Signer" signer_ext ext.cnf -startdate 20010101000000Z -enddate 20020101000000Z
odd notyet "Ovidex Test Future Signer" signer_ext ext.cnf -startdate 20900101000000Z -enddate 20910101000000Z
odd badku "Ovidex Test Encipherment Only" badku_ext signer-odd.cnf
odd serverauth "Ovidex Test Server Auth Only" serverauth_ext signer-odd.cnf

quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$sigs/selfsigned.key"
quiet openssl req -x509 -new -key "$sigs/selfsigned.key" -subj "/C=KR/O=Ovidex Test/CN=Ovidex Test Self-Signed" \
  -days 3650 -sha256 -extensions self_ext \
  -config <(cat signer-odd.cnf; printf '[req]\ndistinguished_name=dn\n[dn]\n') -out "$sigs/selfsigned.crt"

head -c 3000 /dev/urandom > "$sigs/data.bin"

# sign NAME CERT KEY [openssl cms options...]
sign() {
  local name=$1 cert=$2 key=$3
  shift 3
  quiet openssl cms -sign -binary -outform DER -in "$sigs/data.bin" -signer "$cert" -inkey "$key" \
    -out "$sigs/$name.p7s" "$@"
}

sign rsa signer-rsa.crt signer-rsa.key -certfile inter.crt
sign pss signer-rsa.crt signer-rsa.key -certfile inter.crt -keyopt rsa_padding_mode:pss
sign p256 signer-p256.crt signer-p256.key -certfile inter.crt
sign keyid signer-rsa.crt signer-rsa.key -certfile inter.crt -keyid
sign noattr signer-rsa.crt signer-rsa.key -certfile inter.crt -noattr
sign nocerts signer-rsa.crt signer-rsa.key -nocerts
sign nochain signer-rsa.crt signer-rsa.key
sign revoked revoked.crt revoked.key -certfile inter.crt
for name in expired notyet badku serverauth; do
  sign "$name" "$sigs/$name.crt" "$sigs/$name.key" -certfile inter.crt
done
sign selfsigned "$sigs/selfsigned.crt" "$sigs/selfsigned.key"

# The intermediate certifies keys of other algorithms (through a P-256 request
# whose key it replaces); the P-256 signature's signer is then replaced.
for alg in ed25519 ed448 sm2; do
  case $alg in
    sm2) quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2 -out "$sigs/$alg.key" ;;
    *) quiet openssl genpkey -algorithm "$alg" -out "$sigs/$alg.key" ;;
  esac
  quiet openssl pkey -in "$sigs/$alg.key" -pubout -out "$sigs/$alg.pub"
  quiet openssl req -new -key signer-p256.key -subj "/C=KR/O=Ovidex Test/CN=Ovidex Test $alg Signer" \
    -out "$sigs/$alg.csr"
  quiet openssl x509 -req -in "$sigs/$alg.csr" -CA inter.crt -CAkey inter.key -sha256 -days 3650 \
    -set_serial "0x$(openssl rand -hex 8)" -force_pubkey "$sigs/$alg.pub" \
    -extfile ext.cnf -extensions signer_ext -out "$sigs/$alg.crt"
  quiet python3 "$scripts/cms-fixture-writer.py" resign "$sigs/p256.p7s" "$sigs/$alg.p7s" \
    "$sigs/$alg.key" "$sigs/$alg.crt" signer-p256.crt "$sigs/data.bin" "$alg"
  rm -f "$sigs/$alg.csr" "$sigs/$alg.pub"
done

# Signers whose signature algorithm names another key family than their key.
relabel() {
  quiet python3 "$scripts/cms-fixture-writer.py" relabel "$sigs/$1.p7s" "$sigs/$2.p7s" "$3"
}
relabel rsa rsa-as-ecdsa 1.2.840.10045.4.3.2
relabel rsa rsa-as-dsa 2.16.840.1.101.3.4.3.2
relabel p256 p256-as-rsa 1.2.840.113549.1.1.11
relabel rsa rsa-as-key 1.2.840.113549.1.1.1
relabel p256 p256-as-key 1.2.840.10045.2.1
relabel rsa pss-null 1.2.840.113549.1.1.10
