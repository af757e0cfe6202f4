#!/usr/bin/env bash
# make-cert-fixtures.sh OUTDIR: certificates whose form matters to the
# certificate and name decoders, made with the openssl CLI (EC P-256 keys):
#
#   v1.der          version 1 (no version field, no extensions)
#   strings.der     string_mask=default: Latin-1 organisation as T61String,
#                   Hangul common name as BMPString
#   utf8.der        the same names as UTF8String, plus an accented common name
#   multi.der       v3 with many attribute types, a multi-valued RDN and a
#                   critical extension of a type nobody knows
# Re-running remakes everything.
set -euo pipefail

out=${1:-build/fixtures/certs}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-cert-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

quiet openssl ecparam -name prime256v1 -genkey -noout -out key.pem

quiet openssl req -new -key key.pem -subj "/C=KR/O=Ovidex Test/CN=Version One" -out v1.csr
quiet openssl x509 -req -in v1.csr -signkey key.pem -days 3650 -set_serial 0x7f01 \
  -outform DER -out v1.der

for mask in default utf8only; do
  printf '[req]\ndistinguished_name=dn\nstring_mask=%s\n[dn]\n[ext]\nbasicConstraints=CA:false\n' \
    "$mask" > "$mask.cnf"
done
quiet openssl req -x509 -new -key key.pem -utf8 -config default.cnf -extensions ext \
  -subj "/C=KR/O=Café Ovidex/CN=한글 인증서" -days 3650 -set_serial 0x00ff -outform DER -out strings.der
quiet openssl req -x509 -new -key key.pem -utf8 -config utf8only.cnf -extensions ext \
  -subj "/C=KR/O=Café Ovidex/OU=Über/CN=한글 인증서" -days 3650 -set_serial 3 -outform DER -out utf8.der

cat > multi.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ext]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
1.2.3.4.5.6.7 = critical, DER:0500
subjectAltName = DNS:tsa.ovidex.test, email:qa@ovidex.test
CNF
quiet openssl req -x509 -new -key key.pem -config multi.cnf -extensions ext -multivalue-rdn \
  -subj "/DC=test/DC=ovidex/C=KR/ST=Seoul/L=Gangnam/street=Teheran-ro 1/O=Ovidex Test/OU=QA/CN=Multi+OU=Unit/emailAddress=qa@ovidex.test/serialNumber=1234/title=Tester/SN=Kim/GN=Minsu/initials=MK/dnQualifier=q1/generationQualifier=Jr/businessCategory=Testing" \
  -days 3650 -set_serial 0x0123456789abcdef01 -outform DER -out multi.der
rm -f ./*.csr ./*.cnf
