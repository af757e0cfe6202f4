#!/usr/bin/env bash
# Makes the signed-PDF fixtures into OUTDIR/signed from the test PKI in
# OUTDIR/pki (scripts/make-fixtures.sh makes it):
#
#   nss/                  NSS database: the RSA signer with its key, the test
#                         root trusted; `pdfsig -nssdir sql:nss` judges with it
#   one.pdf               pdfsig: one signature, visible widget
#   two-pages.pdf         pdfsig: two signatures, one widget on each page
#   three.pdf             pdfsig: three signatures on one page
#   added-two.pdf         pdfsig -add-signature twice: new, invisible fields
#   text-first.pdf        a text-field widget before the signature's widget
#   invisible-first.pdf   an invisible signature, then a visible one
#   unsigned-first.pdf    an unsigned signature field, then a signed one
#   no-widget.pdf         a signed field without widget, then a signed one
#   fields-page-2-first.pdf
#                         pdfsig: /Fields lists page 2's field (SigB) before
#                         page 1's (SigA), signed in that order; then SigA's
#                         own revision is altered (its /Reason), so page 1's
#                         signature is invalid and page 2's valid
#   page-shapes.pdf       unsigned fields "Shape0".."Shape5", one a page, on
#                         pages upright, /Rotate 90, 180 and 270, with a
#                         /MediaBox away from (0, 0) and with a /CropBox,
#                         each with a grid of words
#   cades.pdf, p256.pdf, tampered.pdf, range-*.pdf
#                         signed by sig-fixture-writer (CMS_sign) in one
#                         revision: ETSI.CAdES.detached, ECDSA P-256, a
#                         changed byte, byte ranges that misdescribe the file
#   timestamped.pdf       a document time-stamp (ETSI.RFC3161) by the test TSA,
#                         made by sig-fixture-writer with OpenSSL's TS responder
#   timestamped-nocert.pdf, timestamped-as-ecdsa.pdf
#                         the same without the authority's certificate, and
#                         with its RSA SignerInfo labelled ecdsa-with-SHA256
#   tree-*.pdf, two-damaged.pdf, two-encrypted.pdf
#                         signature fields in form-field trees, a damaged
#                         cross-reference table, an AES-256 encrypted file;
#                         signed by `openssl cms -sign` (make-field-tree-fixtures.py)
#   two-widgets-pdfsig.pdf, two-widgets-pdfsig-altered.pdf
#                         pdfsig: "SigW" with two widget kids (pages 1 and 2),
#                         its value on the first kid; the altered copy has a
#                         byte of the page's text changed after signing
#   nested-pdfsig.pdf, nested-pdfsig-altered.pdf
#                         pdfsig: "form.sig1", a signature field below
#                         another; the altered copy has a byte of the page's
#                         text changed after signing
#   annots-only-pdfsig.pdf, annots-only-pdfsig-altered.pdf
#                         two-pages.pdf and a signature whose widget only
#                         page 1's /Annots holds, altered in the second copy
#                         (make-field-tree-fixtures.py)
#   pdfbox-aes256.pdf, pdfbox-rc4.pdf, and -altered.pdf of each
#                         base-plain.pdf encrypted by qpdf (AES-256 user
#                         "user" owner "owner"; RC4-128 "u"/"o"), signed by
#                         PDFBox and then given a PDFBox document time-stamp
#                         (PdfboxSigner.java, OpenSSL making the values); the
#                         altered copy has one byte of the file's binary
#                         comment (signed by both) changed
#   phantom-*.pdf         LibreOffice's form with text shaped like a signature
#                         value that is none of the file's: two-pages.pdf
#                         attached, in a content stream, a comment, metadata,
#                         an orphan object, ranges that miss (make-phantom-fixtures.py)
#   forged-*.pdf          keyless updates of a signed file (ours, and one.pdf
#                         for forged-*-pdfsig.pdf) that forge pages, fields
#                         and names around the genuine signature (the same script)
#
#   make-signed-pdf-fixtures.sh OUTDIR WRITER
# poppler's pdfsig writes only adbe.pkcs7.detached (its -etsi does not apply
# to -add-signature or -sign), hence the writer's CAdES fixture.
set -euo pipefail

out=$1
writer=$2
pki="$out/pki"
dir="$out/signed"
rm -rf "$dir"
mkdir -p "$dir/nss" "$dir/base"

quiet() { "$@" >/dev/null 2>&1 || { echo "make-signed-pdf-fixtures: failed: $*" >&2; "$@"; exit 1; }; }

nss="sql:$dir/nss"
quiet certutil -N -d "$nss" --empty-password
p12pass=fixture
quiet openssl pkcs12 -export -inkey "$pki/signer-rsa.key" -in "$pki/signer-rsa.crt" \
  -certfile "$pki/chain.pem" -name signer-rsa -passout "pass:$p12pass" -out "$dir/signer.p12"
quiet pk12util -i "$dir/signer.p12" -d "$nss" -W "$p12pass"
quiet certutil -M -d "$nss" -n "Ovidex Test Root CA - Ovidex Test" -t "CT,C,C"
rm -f "$dir/signer.p12"

"$writer" "$pki" "$dir"

# sign IN OUT FIELD...: pdfsig signs the named fields one after another, each
# as an incremental update.
sign() {
  local in=$1 result=$2
  shift 2
  local current=$in step=0
  for field in "$@"; do
    step=$((step + 1))
    quiet pdfsig -nssdir "$nss" -nick signer-rsa -reason "Fixture $field" -sign "$field" \
      "$current" "$dir/base/step-$step.pdf"
    current="$dir/base/step-$step.pdf"
  done
  mv "$current" "$result"
  rm -f "$dir"/base/step-*.pdf
}

sign "$dir/base-one.pdf" "$dir/one.pdf" SigA
sign "$dir/base-two-pages.pdf" "$dir/two-pages.pdf" SigA SigB
sign "$dir/base-three.pdf" "$dir/three.pdf" SigA SigB SigC
sign "$dir/base-text-first.pdf" "$dir/text-first.pdf" SigB
sign "$dir/base-invisible-first.pdf" "$dir/invisible-first.pdf" SigA SigB
sign "$dir/base-unsigned-first.pdf" "$dir/unsigned-first.pdf" SigB
sign "$dir/base-no-widget.pdf" "$dir/no-widget.pdf" SigB
sign "$dir/base-fields-page-2-first.pdf" "$dir/fields-page-2-first.pdf" SigB SigA
# SigA's /Reason "Fixture SigA" (UTF-16BE hex) becomes "Fixture SigX": a
# byte only the last signature covers.
perl -0777 -pi -e 's/0053006900670041>/0053006900670058>/ or die "no SigA reason\n"' \
  "$dir/fields-page-2-first.pdf"

quiet pdfsig -nssdir "$nss" -nick signer-rsa -add-signature -new-signature-field-name Added1 \
  "$dir/base-plain.pdf" "$dir/base/added-one.pdf"
quiet pdfsig -nssdir "$nss" -nick signer-rsa -add-signature -new-signature-field-name Added2 \
  "$dir/base/added-one.pdf" "$dir/added-two.pdf"

python3 "$(dirname "${BASH_SOURCE[0]}")/make-field-tree-fixtures.py" "$pki" "$dir"

# pdfsig writes the value of a field with widget kids on its first kid.
sign "$dir/base-two-widgets.pdf" "$dir/two-widgets-pdfsig.pdf" SigW
perl -0777 -pe 's/\(Field tree fixture\)/(Field tree fixturE)/ or die "no page text\n"' \
  "$dir/two-widgets-pdfsig.pdf" >"$dir/two-widgets-pdfsig-altered.pdf"

# A field below another, signed by its qualified name.
sign "$dir/base-nested.pdf" "$dir/nested-pdfsig.pdf" form.sig1
perl -0777 -pe 's/\(Field tree fixture\)/(Field tree fixturE)/ or die "no page text\n"' \
  "$dir/nested-pdfsig.pdf" >"$dir/nested-pdfsig-altered.pdf"

python3 "$(dirname "${BASH_SOURCE[0]}")/make-phantom-fixtures.py" \
  "$(dirname "${BASH_SOURCE[0]}")/../tests/viewer/doctools/data/libreoffice-choices-form.pdf" \
  "$dir/two-pages.pdf" "$dir"

# PDFBox lays out, hashes and writes the signature and the time-stamp of an
# encrypted file itself: /Contents in clear after hashing, for /Sig and
# /DocTimeStamp alike.
pdfbox_cp=/usr/share/java/pdfbox2.jar:/usr/share/java/fontbox2.jar:/usr/share/java/commons-logging.jar
pdfbox() {
  quiet java -cp "$pdfbox_cp" "$(dirname "${BASH_SOURCE[0]}")/../tests/viewer/fixtures/PdfboxSigner.java" \
    "$@" "$pki" "$dir/base/pdfbox"
}
for case in "aes256 user owner 256" "rc4 u o 128 --use-aes=n"; do
  set -- $case
  name=$1 owner=$3
  quiet qpdf --allow-weak-crypto --object-streams=disable --encrypt "$2" "$3" "${@:4}" -- \
    "$dir/base-plain.pdf" "$dir/base/$name.pdf"
  pdfbox sig "$dir/base/$name.pdf" "$dir/base/$name-signed.pdf" "$owner"
  pdfbox ts "$dir/base/$name-signed.pdf" "$dir/pdfbox-$name.pdf" "$owner"
  # The second line is the binary comment qpdf writes: a byte every range covers.
  perl -0777 -pe 's/\A(%PDF-[^\n]*\n%)(.)/$1 . chr(ord($2) ^ 1)/e or die "no comment\n"' \
    "$dir/pdfbox-$name.pdf" >"$dir/pdfbox-$name-altered.pdf"
done

rm -rf "$dir/base" "$dir"/base-*.pdf
