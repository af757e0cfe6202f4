#!/usr/bin/env bash
# Seeds of the time-stamp writer's fuzz target, into OUTDIR: small documents
# written as qpdf writes them (classic, linearized, object streams), with and
# without an AcroForm, with a nested page tree.
set -euo pipefail

out=${1:?usage: make-pdf-update-seeds.sh OUTDIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Objects without a cross-reference table: qpdf rebuilds one when it rewrites.
cat > "$work/form.pdf" <<'PDF'
%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [6 0 R] >> endobj
4 0 obj << /Length 8 >> stream
0 0 m S
endstream endobj
5 0 obj << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) >> endobj
6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [1 1 9 9] /P 3 0 R >> endobj
trailer << /Root 1 0 R /Size 7 >>
%%EOF
PDF
cat > "$work/nested.pdf" <<'PDF'
%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] >> endobj
3 0 obj << /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >> endobj
4 0 obj << /Type /Page /Parent 3 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /Annots 7 0 R >> endobj
6 0 obj << /Type /Page /Parent 3 0 R >> endobj
7 0 obj [] endobj
trailer << /Root 1 0 R /Size 8 >>
%%EOF
PDF

for doc in form nested; do
  qpdf "$work/$doc.pdf" "$out/$doc.pdf" 2>/dev/null || [ $? -eq 3 ]
  qpdf --linearize "$out/$doc.pdf" "$out/$doc-linearized.pdf"
  qpdf --object-streams=generate "$out/$doc.pdf" "$out/$doc-objstm.pdf"
done
