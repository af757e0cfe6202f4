#!/usr/bin/env bash
# Makes time-stamp tokens with BouncyCastle and a document time-stamp with
# PDFBox (tests/verifier/fixtures/BcTimeStamper.java), into
# OUTDIR/bc-timestamps, from the test PKI and time-stamp fixtures in OUTDIR
# (make-fixtures.sh, make-signature-fixtures.sh, make-timestamp-fixtures.sh):
#
#   pdfbox-doc-ts.pdf        a one-page PDF with a PDFBox document time-stamp
#                            whose token BouncyCastle wrote (BER, indefinite
#                            lengths), by pki/tsa
#   ku-NAME-tsa.{crt,key}    P-256 authorities of the intermediate, their
#                            extended key usage critical timeStamping, their
#                            key usage: sign (digitalSignature), nonrep
#                            (nonRepudiation), encipher (keyEncipherment),
#                            agree (keyAgreement, dataEncipherment)
#   ku-NAME.tst              that authority's token over timestamps/doc.bin
#   ku-NAME-stamped.p7s      signatures/rsa.p7s with that authority's token
#                            over its signature value as time-stamp attribute
#
#   make-bc-timestamp-fixtures.sh OUTDIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-build/fixtures}")
pki="$out/pki"
bc="$out/bc-timestamps"
rm -rf "$bc"
mkdir -p "$bc"

quiet() { "$@" 2>/dev/null >/dev/null || { echo "make-bc-timestamp-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

cp=/usr/share/java/pdfbox2.jar:/usr/share/java/fontbox2.jar:/usr/share/java/commons-logging.jar
cp=$cp:/usr/share/java/bcprov.jar:/usr/share/java/bcpkix.jar:/usr/share/java/bcutil.jar
stamper() { quiet java -cp "$cp" "$here/tests/verifier/fixtures/BcTimeStamper.java" "$@"; }
writer() { quiet python3 "$here/scripts/cms-fixture-writer.py" "$@"; }

# Each authority's key usage; every one's extended key usage is critical timeStamping.
declare -A key_usage=(
  [sign]="critical, digitalSignature"
  [nonrep]="critical, nonRepudiation"
  [encipher]="critical, keyEncipherment"
  [agree]="keyAgreement, dataEncipherment"
)
for usage in "${!key_usage[@]}"; do
  printf '[ku_%s]\nkeyUsage = %s\nextendedKeyUsage = critical, timeStamping\n' \
    "$usage" "${key_usage[$usage]}"
done > "$bc/ku.cnf"

writer signature-value "$out/signatures/rsa.p7s" "$bc/rsa-value.bin"
jobs=()
for usage in "${!key_usage[@]}"; do
  quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$bc/ku-$usage-tsa.key"
  quiet openssl req -new -key "$bc/ku-$usage-tsa.key" \
    -subj "/C=KR/O=Ovidex Test/CN=Ovidex Test TSA ku-$usage" -out "$bc/ku-$usage-tsa.csr"
  quiet openssl x509 -req -in "$bc/ku-$usage-tsa.csr" -CA "$pki/inter.crt" -CAkey "$pki/inter.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 3650 -sha256 \
    -extfile "$bc/ku.cnf" -extensions "ku_$usage" -out "$bc/ku-$usage-tsa.crt"
  rm -f "$bc/ku-$usage-tsa.csr"
  jobs+=("$bc/ku-$usage-tsa.crt" "$bc/ku-$usage-tsa.key" "$out/timestamps/doc.bin" "$bc/ku-$usage.tst"
    "$bc/ku-$usage-tsa.crt" "$bc/ku-$usage-tsa.key" "$bc/rsa-value.bin" "$bc/ku-$usage-value.tst")
done
stamper token "$pki/inter.crt" "${jobs[@]}"
for usage in "${!key_usage[@]}"; do
  writer add-timestamp "$out/signatures/rsa.p7s" "$bc/ku-$usage-stamped.p7s" "$bc/ku-$usage-value.tst"
  rm -f "$bc/ku-$usage-value.tst"
done
rm -f "$bc/rsa-value.bin" "$bc/ku.cnf"

stamper pdf "$pki/inter.crt" "$pki/tsa.crt" "$pki/tsa.key" "$bc/pdfbox-doc-ts.pdf"
