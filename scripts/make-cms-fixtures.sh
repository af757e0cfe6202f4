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
#                         with the test TSA and the TSAs made here (P-256 key;
#                         EKU not critical); ts-*.txt is `openssl ts -reply -text`
#   cms-*-*.der, ts-*-*.der  edited and tampered copies from cms-fixture-writer.py
#                         (counter-signatures, missing or doubled attributes,
#                         RSASSA-PSS, another certificate, flipped octets)
#   expected.txt          for each edited copy: NAME CODE, the code our
#                         parser gives (a token's step, a message's step)
#   tsa-*.crt             the TSA certificates made here (PEM)
#   rsa-pub.der           RSAPublicKey of the RSA signer
#   dsa-params.der, dsa-pub.der    DSA parameters and key info (1024-bit)
#   dhx-params.der, dhx-pub.der    X9.42 domain parameters (RFC 5114) and key info
#   ec-named.der, ec-explicit.der  P-256 parameters, named and explicit
# Re-running remakes everything.
set -euo pipefail

pki=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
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

cms md-sha1 "${rsa[@]}" -md sha1
cms md-sha512 "${rsa[@]}" -md sha512

# More TSA certificates under the intermediate: a P-256 key, an EKU that is
# not critical, and one with the test TSA's serial number but another key.
cat > tsa-ext.cnf <<'CNF'
[critical]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[noncritical]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = timeStamping
CNF
# tsa_cert NAME KEY SERIAL CN EXT: a certificate for KEY (made when missing).
tsa_cert() {
  local name=$1 key=$2 serial=$3 cn=$4 ext=$5
  if [ ! -f "$key.key" ]; then
    case $key in
      *p256*) quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$key.key" ;;
      *) quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key.key" ;;
    esac
  fi
  quiet openssl req -new -key "$key.key" -subj "/C=KR/O=Ovidex Test/CN=$cn" -out "$name.csr"
  quiet openssl x509 -req -in "$name.csr" -CA "$pki/inter.crt" -CAkey "$pki/inter.key" \
    -set_serial "$serial" -days 3650 -sha256 -extfile tsa-ext.cnf -extensions "$ext" -out "$name.crt"
  rm -f "$name.csr"
}
tsa_cert tsa-p256 tsa-p256 0x7001 "Ovidex Test TSA P-256" critical
# OpenSSL signs only with a critical EKU: the loose TSA's token is signed
# under a twin certificate (same key and serial) and then given the loose one.
tsa_cert tsa-loose-twin tsa-loose 0x7002 "Ovidex Test TSA Loose" critical
tsa_cert tsa-loose tsa-loose 0x7002 "Ovidex Test TSA Loose" noncritical
tsa_serial=0x$(openssl x509 -in "$pki/tsa.crt" -noout -serial | cut -d= -f2)
tsa_cert tsa-swapped tsa-swapped "$tsa_serial" "Ovidex Test TSA" critical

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
CNF
# tsa_section NAME CERT KEY ESS_ALG [LINE...]: a TSA of one certificate.
tsa_section() {
  local name=$1 cert=$2 key=$3 ess=$4
  shift 4
  printf '[%s]\nserial = tsaserial\nsigner_cert = %s\nsigner_key = %s\n' "$name" "$cert" "$key"
  printf 'default_policy = 1.2.3.4.1\ndigests = sha256\nsigner_digest = sha256\n'
  printf 'ess_cert_id_alg = %s\n' "$ess"
  printf '%s\n' "$@"
}
{
  tsa_section plain "$pki/tsa.crt" "$pki/tsa.key" sha256
  tsa_section p256 tsa-p256.crt tsa-p256.key sha256 "tsa_name = yes"
  tsa_section p256_sha1 tsa-p256.crt tsa-p256.key sha1
  tsa_section loose tsa-loose-twin.crt tsa-loose.key sha256
} >> ts.cnf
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
token p256 p256 -sha256
token p256-sha1 p256_sha1 -sha256 -no_nonce
token loose-twin loose -sha256

# Edited and tampered copies, each with the code our parser gives it:
# tokens the step of parseTimeStampToken, messages that of parseSignedData.
writer() { quiet python3 "$scripts/cms-fixture-writer.py" "$@"; }
: > expected.txt
edit() {  # edit NAME CODE COMMAND SOURCE ARGS...
  local name=$1 code=$2 command=$3 source=$4
  shift 4
  writer "$command" "$source" "$name.der" "$@"
  echo "$name $code" >> expected.txt
}
rsa_key=$pki/signer-rsa.key
rsa_crt=$pki/signer-rsa.crt
edit cms-countersigned 0 countersign cms-rsa.der "$rsa_key" "$rsa_crt"
edit cms-countersigned-wrong-digest 13 countersign cms-rsa.der "$rsa_key" "$rsa_crt" wrong-digest
edit cms-countersigned-no-attrs 0 countersign cms-rsa.der "$rsa_key" "$rsa_crt" no-attrs
edit cms-countersigned-nested-bad 13 countersign cms-rsa.der "$rsa_key" "$rsa_crt" nested-bad
edit cms-countersigned-no-digest 16 countersign cms-rsa.der "$rsa_key" "$rsa_crt" no-digest
edit cms-countersigned-unknown 4113 countersign cms-rsa.der "$pki/tsa.key" "$pki/tsa.crt"
edit cms-no-digest-attr 28 drop-attr cms-rsa.der "$rsa_key" 1.2.840.113549.1.9.4
edit cms-no-ctype-attr 28 drop-attr cms-rsa.der "$rsa_key" 1.2.840.113549.1.9.3
edit cms-double-digest 29 double-value cms-rsa.der "$rsa_key" 1.2.840.113549.1.9.4
edit cms-rsa-signature 4112 flip-signature cms-rsa.der
edit cms-rsa-signing-time 4112 flip-signing-time cms-rsa.der
edit ts-full-imprint 3 flip-imprint ts-full.der message.txt
edit ts-full-signature 3 flip-signature ts-full.der
edit ts-full-signing-time 3 flip-signing-time ts-full.der
edit ts-full-ess-other 3 ess-other-cert ts-full.der "$pki/tsa.key" "$pki/inter.crt"
edit ts-plain-ess-other 3 ess-other-cert ts-plain.der "$pki/tsa.key" "$pki/inter.crt"
edit ts-plain-swapped 3 swap-cert ts-plain.der "$pki/tsa.crt" tsa-swapped.crt
edit ts-plain-no-ess 17 drop-attr ts-plain.der "$pki/tsa.key" 1.2.840.113549.1.9.16.2.47
edit ts-plain-no-digest 3 drop-attr ts-plain.der "$pki/tsa.key" 1.2.840.113549.1.9.4
edit ts-pss 0 pss ts-plain.der "$pki/tsa.key"
edit ts-plain-tsa-uri 12 tsa-name ts-plain.der "$pki/tsa.key" uri
edit ts-plain-tsa-other 14 tsa-name ts-plain.der "$pki/tsa.key" other-dn
writer ess-other-cert ts-loose-twin.der ts-loose-ess.der tsa-loose.key tsa-loose.crt
edit ts-eku-noncritical 16 swap-cert ts-loose-ess.der tsa-loose-twin.crt tsa-loose.crt
rm -f ts-loose-*
# A TSTInfo signed by two signers.
quiet openssl cms -verify -noverify -inform DER -in ts-plain.der -out tstinfo.der
quiet openssl cms -sign -binary -nodetach -outform DER -econtent_type 1.2.840.113549.1.9.16.1.4 \
  -in tstinfo.der -signer "$pki/tsa.crt" -inkey "$pki/tsa.key" "${rsa[@]}" -out ts-tsa-and-signer.der
echo "ts-tsa-and-signer 8" >> expected.txt
rm -f tstinfo.der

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
rm -f ./*.pem ./*.key tsa-ext.cnf
