#!/usr/bin/env python3
"""Makes the document-tool fixtures, into OUTDIR/doctools (default: build/fixtures).

  form.pdf      one 300 x 200 pt page with a filled text field (value
                "Ovidex form value", blue) and a checked box (green), both
                with appearance streams, as a form filler leaves them
  rotated.pdf   pages with /Rotate 0, 90, 180 and 270, each with the two lines
                "PAGE-<rotation> first line" and "second line": first with one
                text object a line, then with one a word; a ninth page has
                /Rotate 180 over content drawn upside down, so that it reads
                upright on screen ("UPRIGHT-180 first line", "second line")
  a0.pdf        one A0 page (2384 x 3370 pt): a red box at the top left, a
                black bar across the bottom, and a line of text
  needs-appearances-form.pdf
                two 300 x 200 pt pages with a form as pdfTeX's hyperref writes
                one: no appearance streams, /NeedAppearances true; page 1 a
                text field "name" (value "Ovidex"), a ticked check box
                "agree" and a combo box "choice" (value "Beta"), page 2 a
                text field "city" (value "Seoul")
  text-layout.pdf
                page 1 a paragraph in Helvetica whose lines end in hyphens
                that split words ("dom-" / "inated"), page 2 three columns of
                vertical Japanese (a font the file does not embed, Unicode
                through the UniJIS-UCS2-V CMap) to be read right to left
  vertical-page.pdf
                one 300 x 240 pt page as a vertical Japanese book sets it:
                a horizontal running head at the top ("縦書きの本"), three
                vertical columns to be read right to left, and the page number
                "- 12 -" centred at the foot
  empty.pdf     a document with no pages
  count-short.pdf
                four pages "Tree1" to "Tree4" under one page tree whose /Count
                says 2: the engine shows two pages, a walk of the tree finds four
  libreoffice-form.pdf
                a 300 x 200 pt page with a form as LibreOffice writes one:
                /NeedAppearances true and looks of its own: "ko" (한국어 서명)
                and "ja" (日本語の署名) drawn in dark red through CJK fonts,
                and "blank" (서명란) whose look is an empty "/Tx BMC EMC" (as
                LibreOffice leaves a form it read from HTML); the frames are
                in the page content
  hyperref-form.pdf, hyperref-unicode-form.pdf
                a 300 x 200 pt page with a form as pdfTeX's hyperref writes
                one, /NeedAppearances true: a text field "name" (Ovidex)
                without a look, a ticked and an unticked check box whose looks
                are empty dictionaries, a radio group "size" of three fields
                (S, M, L; M chosen) whose looks have no area, a combo box
                "fruit" (Banana) and a list box "colour" (Red, Green, Blue;
                Green chosen); red frames from /MK. The unicode variant
                writes its strings in UTF-16 and its choice values as
                hyperref's `unicode` option does (a second byte-order mark,
                every zero byte after it doubled)
  acrobat-cjk-form.pdf
                a 300 x 200 pt page with a form as Acrobat leaves one without
                looks: /NeedAppearances true, "ko" (한국어 서명) in an
                unembedded HYGoThic-Medium over UniKS-UCS2-H and "ja"
                (日本語の署名) in KozGoPr6N-Medium over UniJIS-UCS2-H, and
                "mixed" (서명 署名) and "zh" (简体中文签名测试) in the Japanese
                font, which has no Hangul and no simplified forms; blue
                frames from /MK
  print-flags-form.pdf
                a 300 x 200 pt page with two filled text fields with looks of
                their own: "printed" (green box, the Print flag set) and
                "screen" (red box, no Print flag: shown, never printed)
  shared-look-form.pdf
                a 300 x 200 pt page, /NeedAppearances true: text fields
                "first" (Alpha) and "second" (Omega) share one look, drawn for
                "Omega", with black frames from /MK
  stale-look-form.pdf
                a 300 x 200 pt page, /NeedAppearances true: a text field
                "stale" whose value is "NEW VALUE" and whose look still draws
                "OLD VALUE" (as a filler that set the flag instead of
                redrawing leaves it), a text field "kept" ("Kept value") whose
                look shows its value in dark red through a font read back by
                its ToUnicode CMap, and a radio group "pick" (value /B) of
                three kids with neither /AP nor /AS; black frames from /MK
  pdfbox-filled-form.pdf
                a 300 x 200 pt page with a LibreOffice form (/NeedAppearances
                true) as PDFBox 2.0 fills one for a server, the flag kept: a
                password field "pin" whose look shows "Secret42pw" in clear,
                "status" ("Server filled") whose look still shows "Value C 0",
                "arabic" (مرحبا) and "mixed" (Hello Мир שלום) drawn in dark
                red through an embedded DejaVu Sans (Identity-H with a
                ToUnicode CMap, glyphs in the value's order), and a list box
                "fruit" (Apple, Banana, Cherry, Damson) whose /V and /I say
                Damson while its look highlights Apple. PDFBox itself is not
                run: the bytes it writes are written here
  pdftk-filled-form.pdf
                a 300 x 200 pt page with a form whose /DA names an embedded
                Identity-H DejaVu Sans subset, filled by pdftk-java with
                need_appearances: "note" (Filled by pdftk), and combo boxes
                "size" (Large) and "fruit" (Banana), each look showing .notdef
                codes (glyph 0), which no ToUnicode entry reads back
  pdfbox-pin-form.pdf
                a 300 x 200 pt page with a LibreOffice form as PDFBox 2.0 fills
                one with /NeedAppearances false: password fields "pin"
                (FalsePin456) whose normal, down and rollover looks are
                streams and "code" (DictPin789) whose normal and down looks
                are dictionaries of states (/AS /On), every look showing the
                secret in clear, and a text field "name" (Visible name)
  pdfbox-pin-other.pdf
                the same with other secrets of the same lengths (TrueCode123,
                KeyWord012): a copy without the secret, for pixels
  libreoffice-pin-form.pdf
                the same fields as LibreOffice writes them: no values, every
                look an empty text block, /NeedAppearances true
  pdfbox-real-pin.pdf, pdfbox-real-other.pdf
                libreoffice-pin-form.pdf filled by PDFBox 2.0 itself
                (scripts/PdfboxFill.java) with NeedAppearances false: "pin"
                FalsePin456 (TrueCode123), "code" DictPin789 (KeyWord012),
                "name" Visible name; PDFBox draws the secrets in clear
  mixed-script-form.pdf
                a 300 x 200 pt page, /NeedAppearances true, two text fields
                without looks whose values no one CJK collection holds:
                "ko-zh" (한국 简体说) and "ja-zh" (ひらがな 简体说); black frames
                from /MK
  libreoffice-choices-form.pdf, libreoffice-repeated-form.pdf
                copied from tests/viewer/doctools/data, where
                scripts/make-libreoffice-form.py has LibreOffice make them
  widget-grid.pdf
                widget cases on a grid of 100 x 40 pt cells, every look a
                coloured box with a word: page 1 (300 x 300 pt) row by row
                from the top, 3 a row: text fields with /F 4 (Print), 36
                (NoView, Print), 32 (NoView), 0, 6 (Hidden, Print); a check
                box /V /Off without /AS (states /A ticked, /Off empty); a
                check box /V /A, /AS /A; a radio group /V /B whose kids are
                /AS /Off, /AS /B and one without /AS (states /C, /Off);
                Square annotations with /F 36 and /F 4; a text field whose
                look turns by its /Matrix. Page 2 (300 x 200 pt, /Rotate 90):
                a text field /F 4 and a check box without /AS. The form says
                /NeedAppearances false (the page view copies a page through
                qpdf only for a form that names the flag)
  hyperref-large-form.pdf
                a form compiled by pdflatex with hyperref (A4, 11 pages): a
                ticked check box "agree" and an unticked "decline", then
                2,600 text fields "f1" to "f2600" valued "Value 1" to
                "Value 2600", four a row in red frames; no looks for the
                values, /NeedAppearances true in an object stream, as
                pdfTeX writes it
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def build(objects, root=1):
    """A PDF file of the given object bodies (object i + 1 is objects[i])."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 page content, 5 Helvetica, 6 text widget,
    # 7 its appearance, 8 check box, 9 its "on" appearance, 10 its "off" one
    text_ap = b"/Tx BMC q BT /Helv 14 Tf 0 0 1 rg 4 12 Td (Ovidex form value) Tj ET Q EMC"
    on_ap = b"q 0 0.6 0 rg 3 3 24 24 re f Q"
    off_ap = b""
    form_resources = b" /Type /XObject /Subtype /Form /Resources << /Font << /Helv 5 0 R >> >>"
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 8 0 R]"
        b" /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R /Annots [6 0 R 8 0 R] >>",
        stream(b"BT /F1 12 Tf 20 170 Td (Form) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ovidex form value)"
        b" /Rect [20 110 280 150] /F 4 /P 3 0 R /DA (/Helv 14 Tf 0 0 1 rg)"
        b" /AP << /N 7 0 R >> >>",
        stream(text_ap, b" /BBox [0 0 260 40]" + form_resources),
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes"
        b" /Rect [20 40 50 70] /F 4 /P 3 0 R /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >>"
        b" /AP << /N << /Yes 9 0 R /Off 10 0 R >> >> >>",
        stream(on_ap, b" /BBox [0 0 30 30] /Type /XObject /Subtype /Form"),
        stream(off_ap, b" /BBox [0 0 30 30] /Type /XObject /Subtype /Form"),
    ])


def lines(first, second, prefix=b""):
    return prefix + (b"BT /F1 14 Tf 30 150 Td (%s) Tj 0 -30 Td (%s) Tj ET" % (first, second))


def words(first, second):
    """Each word its own text object, as many producers write them."""
    out = b""
    for y, line in ((150, first), (120, second)):
        x = 30
        for word in line.split():
            out += b"BT /F1 14 Tf %d %d Td (%s) Tj ET " % (x, y, word)
            x += 9 * len(word) + 6
    return out


def rotated_pdf():
    width, height = 300, 200
    pages = [(r, draw(b"PAGE-%d first line" % r, b"second line"))
             for draw in (lines, words) for r in (0, 90, 180, 270)]
    # Drawn upside down in user space; the page's rotation turns it upright.
    pages.append((180, lines(b"UPRIGHT-180 first line", b"second line",
                             b"-1 0 0 -1 %d %d cm " % (width, height))))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for rotation, content in pages:
        objects.append(stream(content))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Rotate %d"
                       b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % (width, height, rotation, len(objects)))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    return build(objects)


def a0_pdf():
    content = (b"1 0 0 rg 100 3070 200 200 re f "
               b"0 g 0 0 2384 100 re f "
               b"BT /F1 72 Tf 200 1700 Td (A0 at 300 dpi) Tj ET")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 3370]"
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])


def needs_appearances_form_pdf():
    # 1 catalog, 2 pages, 3 and 4 pages, 5 and 6 their contents, 7 Helvetica,
    # 8 ZapfDingbats, 9 text field, 10 check box, 11 combo box, 12 text field
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
            b" /Resources << /Font << /F1 7 0 R >> >> /Contents %d 0 R /Annots [%s] >>")
    widget = b"<< /Type /Annot /Subtype /Widget /F 4 /P %d 0 R /Rect [%s] %s >>"
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 10 0 R 11 0 R 12 0 R]"
        b" /NeedAppearances true /DA (/Helv 0 Tf 0 g)"
        b" /DR << /Font << /Helv 7 0 R /ZaDb 8 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page % (5, b"9 0 R 10 0 R 11 0 R"),
        page % (6, b"12 0 R"),
        stream(b"BT /F1 12 Tf 20 170 Td (Form page one) Tj ET"),
        stream(b"BT /F1 12 Tf 20 170 Td (Form page two) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        widget % (3, b"20 110 280 150",
                  b"/FT /Tx /T (name) /V (Ovidex) /DA (/Helv 14 Tf 0 0 1 rg) /MK << /BC [0 0 0] >>"),
        widget % (3, b"20 40 50 70",
                  b"/FT /Btn /T (agree) /V /Yes /AS /Yes /DA (/ZaDb 0 Tf 0 0.6 0 rg)"
                  b" /MK << /CA (4) /BC [0 0 0] >>"),
        widget % (3, b"100 40 280 70",
                  b"/FT /Ch /Ff 131072 /T (choice) /Opt [(Alpha) (Beta)] /V (Beta)"
                  b" /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >>"),
        widget % (4, b"20 110 280 150",
                  b"/FT /Tx /T (city) /V (Seoul) /DA (/Helv 14 Tf 0 0 1 rg) /MK << /BC [0 0 0] >>"),
    ])


HYPHENATED_LINES = [b"The early protocol was dom-", b"inated by a single vendor and",
                    b"later opened to every imple-", b"mentation that followed."]
VERTICAL_COLUMNS = ["縦書きの", "文章を右", "から読む"]


def text_layout_pdf():
    # 1 catalog, 2 pages, 3 and 4 pages, 5 and 6 their contents, 7 Helvetica,
    # 8 the Japanese font, 9 its CID font, 10 its descriptor
    paragraph = b"BT /F1 12 Tf 14 TL 20 170 Td " + b" ".join(
        b"(%s) '" % line for line in HYPHENATED_LINES) + b" ET"
    columns = b"".join(
        b"BT /F2 24 Tf %d 180 Td <%s> Tj ET\n" % (250 - 40 * i, text.encode("utf-16-be").hex().encode())
        for i, text in enumerate(VERTICAL_COLUMNS))
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
            b" /Resources << /Font << /F1 7 0 R /F2 8 0 R >> >> /Contents %d 0 R >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page % 5,
        page % 6,
        stream(paragraph),
        stream(columns),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-V"
        b" /DescendantFonts [9 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular"
        b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"
        b" /FontDescriptor 10 0 R /DW 1000 >>",
        b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6"
        b" /FontBBox [-437 -340 1147 1317] /ItalicAngle 0 /Ascent 1317 /Descent -349"
        b" /CapHeight 742 /StemV 80 >>",
    ])


def count_short_pdf():
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n in range(1, 5):
        objects.append(stream(b"BT /F1 14 Tf 20 100 Td (Tree%d) Tj ET" % n))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
                       b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % len(objects))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count 2 >>" % b" ".join(kids)
    return build(objects)


RUNNING_HEAD = "縦書きの本"


def vertical_page_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 and 7 the
    # Japanese font written vertically and horizontally, 8 its CID font, 9
    # its descriptor
    def utf16(text):
        return text.encode("utf-16-be").hex().encode()
    content = b"BT /F3 12 Tf 20 220 Td <%s> Tj ET\n" % utf16(RUNNING_HEAD)
    content += b"".join(
        b"BT /F2 24 Tf %d 190 Td <%s> Tj ET\n" % (250 - 40 * i, utf16(text))
        for i, text in enumerate(VERTICAL_COLUMNS))
    content += b"BT /F1 10 Tf 136 12 Td (- 12 -) Tj ET"
    return build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 240]"
        b" /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> /Contents 4 0 R >>",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-V"
        b" /DescendantFonts [8 0 R] >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-H"
        b" /DescendantFonts [8 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular"
        b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"
        b" /FontDescriptor 9 0 R /DW 1000 >>",
        b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6"
        b" /FontBBox [-437 -340 1147 1317] /ItalicAngle 0 /Ascent 1317 /Descent -349"
        b" /CapHeight 742 /StemV 80 >>",
    ])


def utf16(text):
    return text.encode("utf-16-be").hex().encode()


def cjk_font(name, ordering, cmap, descriptor):
    """An unembedded CJK font over a Unicode CMap, then its CID font, then
    the CID font's descriptor (object number descriptor)."""
    return [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /%s /DescendantFonts [%d 0 R] >>"
        % (name, cmap, descriptor - 1),
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe)"
        b" /Ordering (%s) /Supplement 2 >> /FontDescriptor %d 0 R /DW 1000 >>"
        % (name, ordering, descriptor),
        b"<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [-200 -300 1100 1000]"
        b" /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 720 /StemV 80 >>" % name,
    ]


FORM_PAGE = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
             b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R /Annots [%s] >>")


def libreoffice_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6-8 Korean font,
    # 9-11 Japanese font, 12-14 widgets, 15-17 their looks
    def drawn(font, text):
        return stream(b"/Tx BMC\nq BT 0.6 0 0 rg /%s 12 Tf 3 6 Td <%s> Tj ET Q\nEMC"
                      % (font, utf16(text)),
                      b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
                      b" /Resources << /Font << /KO 6 0 R /JA 9 0 R >> >>")
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T (%s) /V <feff%s>"
              b" /DV <feff%s> /Rect [%d %d %d %d] /DA (0 0 0 rg /He 10 Tf)"
              b" /DR << /Font << /He 5 0 R >> >> /AP << /N %d 0 R >> >>")
    fields = [(b"ko", "한국어 서명", 150, 15), (b"ja", "日本語の署名", 110, 16),
              (b"blank", "서명란", 70, 17)]
    content = b"BT /F1 10 Tf 20 158 Td (Korean) Tj 0 -40 Td (Japanese) Tj 0 -40 Td (Blank) Tj ET"
    content += b" 0 G 1 w" + b"".join(b" 100 %d 180 24 re S" % y for _, _, y, _ in fields)
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [12 0 R 13 0 R 14 0 R]"
        b" /NeedAppearances true /DR << /Font << /He 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"12 0 R 13 0 R 14 0 R",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        *cjk_font(b"HYGoThic-Medium", b"Korea1", b"UniKS-UCS2-H", 8),
        *cjk_font(b"KozGoPr6N-Medium", b"Japan1", b"UniJIS-UCS2-H", 11),
        *[widget % (name, utf16(value), utf16(value), 100, y, 280, y + 24, look)
          for name, value, y, look in fields],
        drawn(b"KO", "한국어 서명"),
        drawn(b"JA", "日本語の署名"),
        stream(b"/Tx BMC\nEMC", b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
               b" /Resources << /Font << /He 5 0 R >> >>"),
    ])


def hyperref_form_pdf(unicode):
    """hyperref's form; with unicode, its strings as its `unicode` option
    writes them."""
    def text(value):
        return b"<feff%s>" % utf16(value) if unicode else b"(%s)" % value.encode()

    def choice_value(value):
        if not unicode:
            return b"(%s)" % value.encode()
        doubled = value.encode("utf-16-be").replace(b"\0", b"\0\0")
        return b"<fefffeff%s>" % doubled.hex().encode()

    def state(name):
        # hyperref writes the mark's bytes as octal escapes, which a name
        # keeps as they stand
        return (b"/\\376\\377\\000" if unicode else b"/") + name
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 its encoding,
    # 7 ZapfDingbats, 8 an empty look without area, 9-17 widgets
    frame = b"/BS << /W 1 /S /S >> /MK << /BC [1 0 0] /BG [1 1 1]%s >>"
    widgets = [
        b"/FT /Tx /T %s /V %s /DA (/Helv 10 Tf 0 0 0 rg) %s /Rect [60 160 200 174]"
        % (text("name"), text("Ovidex"), frame % b""),
        b"/FT /Btn /T %s /V /Yes /AS /Yes /AP << /N << /Yes << >> >> >>"
        b" /DA (/ZaDb 10 Tf 0 0 0 rg) %s /Rect [60 140 74 154]" % (text("ticked"), frame % b" /CA (4)"),
        b"/FT /Btn /T %s /V /Off /AS /Off /AP << /N << /Yes << >> >> >>"
        b" /DA (/ZaDb 10 Tf 0 0 0 rg) %s /Rect [60 120 74 134]"
        % (text("unticked"), frame % b" /CA (4)"),
    ]
    for name, x in ((b"S", 60), (b"M", 90), (b"L", 120)):
        widgets.append(
            b"/FT /Btn /Ff 49152 /T %s /V %s /DV %s /AP << /N << %s 8 0 R >> >>"
            b" /DA (/ZaDb 10 Tf 0 0 0 rg) %s /Rect [%d 100 %d 114]"
            % (text("size"), state(b"M"), state(b"M"), state(name), frame % b" /CA (H)", x, x + 14))
    widgets += [
        b"/FT /Ch /Ff 917504 /T %s /Opt [%s %s %s] /V %s /DV %s /DA (/Helv 10 Tf 0 0 0 rg) %s"
        b" /Rect [60 78 140 92]" % (text("fruit"), text("Apple"), text("Banana"), text("Cherry"),
                                    choice_value("Banana"), choice_value("Banana"), frame % b""),
        b"/FT /Ch /T %s /Opt [%s %s %s] /V %s /DV %s /DA (/Helv 10 Tf 0 0 0 rg) %s"
        b" /Rect [60 20 160 64]" % (text("colour"), text("Red"), text("Green"), text("Blue"),
                                    choice_value("Green"), choice_value("Green"), frame % b""),
    ]
    refs = b" ".join(b"%d 0 R" % (9 + i) for i in range(len(widgets)))
    labels = (b"BT /F1 9 Tf 10 164 Td (Name) Tj 0 -20 Td (Ticked) Tj 0 -20 Td (Unticked) Tj"
              b" 0 -20 Td (Size) Tj 0 -22 Td (Fruit) Tj 0 -40 Td (Colour) Tj ET")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /NeedAppearances true"
        b" /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 5 0 R /ZaDb 7 0 R >> >> >> >>" % refs,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % refs,
        stream(labels),
        b"<< /Type /Font /Subtype /Type1 /Name /Helv /BaseFont /Helvetica /Encoding 6 0 R >>",
        b"<< /Type /Encoding /Differences [39 /quotesingle 96 /grave 128 /bullet /dagger] >>",
        b"<< /Type /Font /Subtype /Type1 /Name /ZaDb /BaseFont /ZapfDingbats >>",
        stream(b"", b" /Type /XObject /Subtype /Form /BBox [0 0 0 0]"),
        *[b"<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R %s >>" % w for w in widgets],
    ])


def acrobat_cjk_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6-8 Korean font,
    # 9-11 Japanese font, 12-15 widgets
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T (%s) /V <feff%s>"
              b" /Rect [%s] /DA (/%s 12 Tf 0 g) /MK << /BC [0 0 1] >> >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [12 0 R 13 0 R 14 0 R 15 0 R]"
        b" /NeedAppearances true /DA (/Helv 0 Tf 0 g)"
        b" /DR << /Font << /Helv 5 0 R /HYGo 6 0 R /KozGo 9 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"12 0 R 13 0 R 14 0 R 15 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (Korean) Tj 0 -40 Td (Japanese) Tj 0 -40 Td (Mixed) Tj"
               b" 0 -40 Td (Chinese) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        *cjk_font(b"HYGoThic-Medium", b"Korea1", b"UniKS-UCS2-H", 8),
        *cjk_font(b"KozGoPr6N-Medium", b"Japan1", b"UniJIS-UCS2-H", 11),
        widget % (b"ko", utf16("한국어 서명"), b"100 150 280 174", b"HYGo"),
        widget % (b"ja", utf16("日本語の署名"), b"100 110 280 134", b"KozGo"),
        widget % (b"mixed", utf16("서명 署名"), b"100 70 280 94", b"KozGo"),
        widget % (b"zh", utf16("简体中文签名测试"), b"100 30 280 54", b"KozGo"),
    ])


def shared_look_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 and 7 widgets,
    # 8 the look they share
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T (%s) /V (%s)"
              b" /Rect [%s] /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /AP << /N 8 0 R >> >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] /NeedAppearances true"
        b" /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (First) Tj 0 -40 Td (Second) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        widget % (b"first", b"Alpha", b"100 150 280 174"),
        widget % (b"second", b"Omega", b"100 110 280 134"),
        stream(b"/Tx BMC\nBT /Helv 12 Tf 0 g 3 7 Td (Omega) Tj ET\nEMC",
               b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
               b" /Resources << /Font << /Helv 5 0 R >> >>"),
    ])


def print_flags_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 and 7 widgets,
    # 8 and 9 their looks
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F %d /P 3 0 R /T (%s) /V (%s)"
              b" /Rect [%s] /DA (/Helv 12 Tf 0 g) /AP << /N %d 0 R >> >>")

    def look(colour, text):
        return stream(b"/Tx BMC q %s rg 0 0 180 24 re f BT /Helv 12 Tf 0 g 4 7 Td (%s) Tj ET Q EMC"
                      % (colour, text), b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
                      b" /Resources << /Font << /Helv 5 0 R >> >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R]"
        b" /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (Printed) Tj 0 -40 Td (Screen) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        widget % (4, b"printed", b"On paper", b"100 150 280 174", 8),
        widget % (0, b"screen", b"On screen", b"100 110 280 134", 9),
        look(b"0.6 1 0.6", b"On paper"),
        look(b"1 0.6 0.6", b"On screen"),
    ])


def widget_grid_pdf():
    objects = [None, None]  # 1 catalog, 2 pages
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects.append(font)  # 3

    def add(body):
        objects.append(body)
        return len(objects)

    def look(colour, text, matrix=b""):
        return add(stream(b"q %s rg 0 0 90 30 re f BT /Helv 11 Tf 0 g 6 10 Td (%s) Tj ET Q"
                          % (colour, text), b" /Type /XObject /Subtype /Form /BBox [0 0 90 30]"
                          b"%s /Resources << /Font << /Helv 3 0 R >> >>" % matrix))

    def cell(page_height, row, col):
        left = 5 + 100 * col
        top = page_height - 5 - 40 * row
        return b"%d %d %d %d" % (left, top - 30, left + 90, top)

    fields, page1, page2 = [], [], []

    def text(annots, name, flags, rect, colour, word, matrix=b""):
        n = add(b"<< /Type /Annot /Subtype /Widget /FT /Tx /F %d /T (%s) /V (%s) /Rect [%s]"
                b" /DA (/Helv 11 Tf 0 g) /AP << /N %d 0 R >> >>"
                % (flags, name, word, rect, look(colour, word, matrix)))
        fields.append(n)
        annots.append(n)

    def states(on):
        tick = add(stream(b"q 0 0 1 rg 0 0 90 30 re f 1 g 30 5 30 20 re f Q",
                          b" /Type /XObject /Subtype /Form /BBox [0 0 90 30]"))
        empty = add(stream(b"q 0 0 0 RG 2 w 1 1 88 28 re S Q",
                           b" /Type /XObject /Subtype /Form /BBox [0 0 90 30]"))
        return b"/AP << /N << /%s %d 0 R /Off %d 0 R >> >>" % (on, tick, empty)

    def check(annots, name, value, state, rect):
        n = add(b"<< /Type /Annot /Subtype /Widget /FT /Btn /F 4 /T (%s) /V /%s %s /Rect [%s] %s >>"
                % (name, value, state, rect, states(b"A")))
        fields.append(n)
        annots.append(n)

    h = 300
    text(page1, b"print", 4, cell(h, 0, 0), b"0.6 1 0.6", b"Print")
    text(page1, b"noviewprint", 36, cell(h, 0, 1), b"0.6 0.8 1", b"NoViewPrint")
    text(page1, b"noview", 32, cell(h, 0, 2), b"1 0.6 0.6", b"NoView")
    text(page1, b"screen", 0, cell(h, 1, 0), b"1 1 0.5", b"Screen")
    text(page1, b"hidden", 6, cell(h, 1, 1), b"1 0.5 1", b"Hidden")
    check(page1, b"unset", b"Off", b"", cell(h, 1, 2))
    check(page1, b"ticked", b"A", b"/AS /A", cell(h, 2, 0))
    radio = len(objects) + 1
    objects.append(None)
    kids = []
    for col, (on, state) in enumerate(((b"A", b"/AS /Off"), (b"B", b"/AS /B"), (b"C", b""))):
        kids.append(add(b"<< /Type /Annot /Subtype /Widget /F 4 /Parent %d 0 R %s /Rect [%s] %s >>"
                        % (radio, state, cell(h, 3, col), states(on))))
    objects[radio - 1] = (b"<< /FT /Btn /Ff 49152 /T (pick) /V /B /Kids [%s] >>"
                          % b" ".join(b"%d 0 R" % k for k in kids))
    fields.append(radio)
    page1 += kids
    for col, flags in ((1, 36), (2, 4)):
        rect = cell(h, 2, col)
        square = add(stream(b"q 0.2 0.2 0.8 rg 0 0 90 30 re f Q",
                            b" /Type /XObject /Subtype /Form /BBox [0 0 90 30]"))
        page1.append(add(b"<< /Type /Annot /Subtype /Square /F %d /Rect [%s] /C [0 0 1]"
                         b" /AP << /N %d 0 R >> >>" % (flags, rect, square)))
    text(page1, b"turned", 4, cell(h, 4, 0), b"0.8 0.8 0.8", b"Turned",
         b" /Matrix [-1 0 0 -1 90 30]")
    h2 = 200
    text(page2, b"rotated", 4, cell(h2, 0, 0), b"0.6 1 0.6", b"Rotated")
    check(page2, b"unset2", b"Off", b"", cell(h2, 1, 1))
    content = add(stream(b"BT /F1 8 Tf 5 2 Td (widget grid) Tj ET"))
    pages = []
    for size, rotate, annots in ((b"300 300", b"", page1), (b"300 200", b" /Rotate 90", page2)):
        pages.append(add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s]%s"
                         b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R /Annots [%s] >>"
                         % (size, rotate, content, b" ".join(b"%d 0 R" % a for a in annots))))
    for annot in page1:
        objects[annot - 1] = objects[annot - 1][:-2] + b" /P %d 0 R >>" % pages[0]
    for annot in page2:
        objects[annot - 1] = objects[annot - 1][:-2] + b" /P %d 0 R >>" % pages[1]
    objects[0] = (b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /NeedAppearances false"
                  b" /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>"
                  % b" ".join(b"%d 0 R" % f for f in fields))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count 2 >>" % b" ".join(b"%d 0 R" % p for p in pages)
    return build(objects)


def stale_look_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 text field,
    # 7 its stale look, 8 radio group, 9-11 its kids, 12 text field, 13 its
    # look, 14 Helvetica with a ToUnicode CMap, 15 the CMap
    kid = (b"<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Parent 8 0 R /Rect [%d 60 %d 80]"
           b" /MK << /BC [0 0 0] /CA (l) >> >>")
    text_field = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T (%s) /V (%s)"
                  b" /Rect [%s] /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> /AP << /N %d 0 R >> >>")
    look = (b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
            b" /Resources << /Font << /Helv 5 0 R /HT 14 0 R >> >>")
    to_unicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  b"/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                  b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                  b"1 beginbfrange <20> <7E> <0020> endbfrange\n"
                  b"endcmap CMapName currentdict /CMap defineresource pop end end")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 12 0 R 8 0 R]"
        b" /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 12 0 R 9 0 R 10 0 R 11 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (Stale) Tj 0 -40 Td (Kept) Tj 0 -50 Td (Pick) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        text_field % (b"stale", b"NEW VALUE", b"100 150 280 174", 7),
        stream(b"/Tx BMC\nBT /Helv 12 Tf 0 g 3 7 Td (OLD VALUE) Tj ET\nEMC", look),
        b"<< /FT /Btn /Ff 49152 /T (pick) /V /B /DA (/ZaDb 0 Tf 0 g) /Kids [9 0 R 10 0 R 11 0 R] >>",
        kid % (100, 120), kid % (140, 160), kid % (180, 200),
        text_field % (b"kept", b"Kept value", b"100 110 280 134", 13),
        stream(b"/Tx BMC\nBT /HT 12 Tf 0.6 0 0 rg 3 7 Td (Kept value) Tj ET\nEMC", look),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 15 0 R >>",
        stream(to_unicode),
    ])


DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def truetype_tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = data[offset:offset + length]
    return tables


def truetype_glyphs(data):
    """The glyph of each BMP character (the font's format 4 cmap) and each
    glyph's advance in thousandths of an em."""
    tables = truetype_tables(data)
    cmap = tables[b"cmap"]
    glyphs = {}
    for i in range(struct.unpack(">H", cmap[2:4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (platform, encoding) != (3, 1):
            continue
        sub = cmap[offset:]
        segments = struct.unpack(">H", sub[6:8])[0] // 2
        ends = struct.unpack(">%dH" % segments, sub[14:14 + 2 * segments])
        starts_at = 16 + 2 * segments
        starts = struct.unpack(">%dH" % segments, sub[starts_at:starts_at + 2 * segments])
        deltas = struct.unpack(">%dh" % segments,
                               sub[starts_at + 2 * segments:starts_at + 4 * segments])
        range_at = starts_at + 4 * segments
        offsets = struct.unpack(">%dH" % segments, sub[range_at:range_at + 2 * segments])
        for s in range(segments):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if offsets[s] == 0:
                    glyph = (c + deltas[s]) & 0xFFFF
                else:
                    at = range_at + 2 * s + offsets[s] + 2 * (c - starts[s])
                    glyph = struct.unpack(">H", sub[at:at + 2])[0]
                    glyph = (glyph + deltas[s]) & 0xFFFF if glyph else 0
                glyphs[c] = glyph
    units = struct.unpack(">H", tables[b"head"][18:20])[0]
    metrics = struct.unpack(">H", tables[b"hhea"][34:36])[0]
    hmtx = tables[b"hmtx"]
    advances = [struct.unpack(">H", hmtx[4 * g:4 * g + 2])[0] * 1000 // units
                for g in range(metrics)]
    return glyphs, advances


def embedded_dejavu(first, texts, subset):
    """An embedded DejaVu Sans over Identity-H as PDFBox writes one: the
    Type0 font (object first), its CID font, descriptor, font file and a
    ToUnicode CMap for the glyphs of texts; returns (objects, encode)."""
    data = open(DEJAVU, "rb").read()
    glyphs, advances = truetype_glyphs(data)
    used = sorted({glyphs[ord(c)] for text in texts for c in text})
    unicode_of = {glyphs[ord(c)]: c for text in texts for c in text}
    widths = b" ".join(b"%d [%d]" % (g, advances[min(g, len(advances) - 1)]) for g in used)
    entries = b"".join(b"<%04X> <%s>\n" % (g, utf16(unicode_of[g])) for g in used)
    to_unicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  b"/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                  b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                  b"%d beginbfchar\n%sendbfchar\n"
                  b"endcmap CMapName currentdict /CMap defineresource pop end end"
                  % (len(used), entries))
    packed = zlib.compress(data)
    name = subset + b"+DejaVuSans"
    objects = [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H"
        b" /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (name, first + 1, first + 4),
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry"
        b" (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R /DW 1000"
        b" /W [%s] /CIDToGIDMap /Identity >>" % (name, first + 2, widths),
        b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-1021 -463 1793 1232]"
        b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80"
        b" /FontFile2 %d 0 R >>" % (name, first + 3),
        stream(packed, b" /Filter /FlateDecode /Length1 %d" % len(data)),
        stream(to_unicode),
    ]

    def encode(text):
        return b"".join(b"%04X" % glyphs[ord(c)] for c in text)
    return objects, encode


def pdfbox_filled_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6-10 the widgets,
    # 11-15 their looks, 16-20 DejaVu Sans
    arabic = "مرحبا"
    mixed = "Hello Мир שלום"
    font, encode = embedded_dejavu(16, [arabic, mixed], b"AAAAAA")
    resources = b" /Resources << /Font << /Helv 5 0 R /F1 16 0 R >> >>"

    def look(body, height=24):
        return stream(b"/Tx BMC\nq\n" + body + b"\nQ\nEMC",
                      b" /Type /XObject /Subtype /Form /BBox [0 0 180 %d]" % height + resources)

    def text_field(name, value, y, look_object, flags=0):
        return (b"<< /Type /Annot /Subtype /Widget /FT /Tx /Ff %d /F 4 /P 3 0 R /T (%s) /V %s"
                b" /Rect [100 %d 280 %d] /DA (/Helv 12 Tf 0 g) /AP << /N %d 0 R >> >>"
                % (flags, name, value, y, y + 24, look_object))
    content = (b"BT /F1 9 Tf 10 180 Td (PIN) Tj 0 -28 Td (Status) Tj 0 -28 Td (Arabic) Tj"
               b" 0 -28 Td (Mixed) Tj 0 -28 Td (Fruit) Tj ET")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R]"
        b" /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R 8 0 R 9 0 R 10 0 R",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        text_field(b"pin", b"(Secret42pw)", 170, 11, 8192),
        text_field(b"status", b"(Server filled)", 142, 12),
        text_field(b"arabic", b"<feff%s>" % utf16(arabic), 114, 13),
        text_field(b"mixed", b"<feff%s>" % utf16(mixed), 86, 14),
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /F 4 /P 3 0 R /T (fruit)"
        b" /Opt [(Apple) (Banana) (Cherry) (Damson)] /V (Damson) /I [3]"
        b" /Rect [100 20 280 80] /DA (/Helv 12 Tf 0 g) /AP << /N 15 0 R >> >>",
        look(b"BT /Helv 12 Tf 0 g 2 7 Td (Secret42pw) Tj ET"),
        look(b"BT /Helv 12 Tf 0 g 2 7 Td (Value C 0) Tj ET"),
        look(b"BT /F1 12 Tf 0.6 0 0 rg 2 7 Td <%s> Tj ET" % encode(arabic)),
        look(b"BT /F1 12 Tf 0.6 0 0 rg 2 7 Td <%s> Tj ET" % encode(mixed)),
        look(b"1 1 178 58 re W n\n0.6 0.75686 0.85882 rg 1 45.2 178 13.8 re f\n"
             b"BT /Helv 12 Tf 0 g 2 48.9 Td (Apple) Tj 0 -13.8 Td (Banana) Tj"
             b" 0 -13.8 Td (Cherry) Tj 0 -13.8 Td (Damson) Tj ET", 60),
        *font,
    ])


def pdfbox_pin_form_pdf(pin, code, libreoffice=False):
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6-8 the widgets,
    # 9-14 their looks. As LibreOffice writes it (libreoffice): no values,
    # every look an empty text block, NeedAppearances true.
    resources = b" /Resources << /Font << /Helv 5 0 R >> >>"

    def look(text):
        body = b"" if libreoffice else b"BT /Helv 12 Tf 0 g 2 7 Td (%s) Tj ET\n" % text
        return stream(b"/Tx BMC\nq\n" + body + b"Q\nEMC",
                      b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]" + resources)
    if libreoffice:
        pin = code = b""

    def widget(name, value, y, flags, ap):
        return (b"<< /Type /Annot /Subtype /Widget /FT /Tx /Ff %d /F 4 /P 3 0 R /T (%s)"
                b" /V (%s) /Rect [100 %d 280 %d] /DA (/Helv 12 Tf 0 g)"
                b" /MK << /BC [0 0 0] >> /AP %s >>" % (flags, name, value, y, y + 24, ap))
    content = b"BT /F1 9 Tf 10 150 Td (PIN) Tj 0 -50 Td (Code) Tj 0 -50 Td (Name) Tj ET"
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R]"
        b" /NeedAppearances %s /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>"
        % (b"true" if libreoffice else b"false"),
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R 8 0 R",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        widget(b"pin", pin, 140, 8192, b"<< /N 9 0 R /D 10 0 R /R 11 0 R >>"),
        widget(b"code", code, 90, 8192, b"<< /N << /On 12 0 R >> /D << /On 13 0 R >> >> /AS /On"),
        widget(b"name", b"" if libreoffice else b"Visible name", 40, 0, b"<< /N 14 0 R >>"),
        look(pin), look(pin), look(pin),
        look(code), look(code),
        look(b"Visible name"),
    ])


def pdftk_filled_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6-8 the widgets,
    # 9-11 their looks, 12-16 the DejaVu Sans subset the form was made with
    font, _ = embedded_dejavu(12, ["Name:"], b"BCDEFG")
    fields = [(b"note", b"/Tx", b"", b"Filled by pdftk", 150, 9),
              (b"size", b"/Ch", b" /Ff 131072 /Opt [(Small) (Medium) (Large)]", b"Large", 110, 10),
              (b"fruit", b"/Ch", b" /Ff 131072 /Opt [(Apple) (Banana)]", b"Banana", 70, 11)]
    widget = (b"<< /Type /Annot /Subtype /Widget /FT %s%s /F 4 /P 3 0 R /T (%s) /V (%s)"
              b" /Rect [100 %d 280 %d] /DA (/F0 12 Tf 0 g) /MK << /BC [0 0 0] >>"
              b" /AP << /N %d 0 R >> >>")

    def notdef_look(value):
        return stream(b"/Tx BMC\nq BT /F0 12 Tf 0 g 2 7 Td <%s> Tj ET Q\nEMC" % (b"0000" * len(value)),
                      b" /Type /XObject /Subtype /Form /BBox [0 0 180 24]"
                      b" /Resources << /Font << /F0 12 0 R >> >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R 8 0 R]"
        b" /NeedAppearances true /DA (/F0 12 Tf 0 g) /DR << /Font << /F0 12 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R 8 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (Note) Tj 0 -40 Td (Size) Tj 0 -40 Td (Fruit) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        *[widget % (kind, extra, name, value, y, y + 24, look)
          for name, kind, extra, value, y, look in fields],
        *[notdef_look(value) for _, _, _, value, _, _ in fields],
        *font,
    ])


def mixed_script_form_pdf():
    # 1 catalog, 2 pages, 3 page, 4 content, 5 Helvetica, 6 and 7 widgets
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /T (%s) /V <feff%s>"
              b" /Rect [100 %d 280 %d] /DA (/Helv 12 Tf 0 g) /MK << /BC [0 0 0] >> >>")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] /NeedAppearances true"
        b" /DR << /Font << /Helv 5 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        FORM_PAGE % b"6 0 R 7 0 R",
        stream(b"BT /F1 10 Tf 20 158 Td (Korean) Tj 0 -40 Td (Japanese) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        widget % (b"ko-zh", utf16("한국 简体说"), 150, 174),
        widget % (b"ja-zh", utf16("ひらがな 简体说"), 110, 134),
    ])


def empty_pdf():
    return build([b"<< /Type /Catalog /Pages 2 0 R >>",
                  b"<< /Type /Pages /Kids [] /Count 0 >>"])


def pdfbox_filled(out, form, filled, values):
    """PDFBox itself fills form (a LibreOffice one) into filled."""
    jars = ":".join("/usr/share/java/%s.jar" % j
                    for j in ("pdfbox2", "fontbox2", "commons-logging"))
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "PdfboxFill.java")
    subprocess.run(["java", "-cp", jars, source, os.path.join(out, form),
                    os.path.join(out, filled)] + values,
                   check=True, stderr=subprocess.DEVNULL)


HYPERREF_LARGE_FORM = rb"""\documentclass{article}
\usepackage[a4paper,margin=15mm]{geometry}
\usepackage{hyperref}
\pdftrailerid{}
\pagestyle{empty}
\setlength{\parindent}{0pt}
\newcount\field
\begin{document}
\begin{Form}
\CheckBox[name=agree,checked=true,width=10pt,height=10pt]{Agree}\quad
\CheckBox[name=decline,width=10pt,height=10pt]{Decline}\par
\loop
  \advance\field by 1
  \TextField[name=f\the\field,value=Value \the\field,width=38mm,height=9pt,charsize=8pt]{}\hfill
  \ifnum\numexpr\field-(\field/4)*4\relax=0 \par\fi
\ifnum\field<2600 \repeat
\end{Form}
\end{document}
"""


def hyperref_large_form(out):
    """pdflatex compiles HYPERREF_LARGE_FORM into out/hyperref-large-form.pdf;
    a fixed date and no trailer ID keep the bytes the same on every run."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "form.tex"), "wb") as f:
            f.write(HYPERREF_LARGE_FORM)
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
        subprocess.run(["pdflatex", "-interaction=batchmode", "-halt-on-error", "form.tex"],
                       cwd=work, env=env, check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "form.pdf"), os.path.join(out, "hyperref-large-form.pdf"))


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build/fixtures", "doctools")
    os.makedirs(out, exist_ok=True)
    for name, data in (("form.pdf", form_pdf()), ("rotated.pdf", rotated_pdf()),
                       ("a0.pdf", a0_pdf()), ("empty.pdf", empty_pdf()),
                       ("needs-appearances-form.pdf", needs_appearances_form_pdf()),
                       ("text-layout.pdf", text_layout_pdf()),
                       ("count-short.pdf", count_short_pdf()),
                       ("vertical-page.pdf", vertical_page_pdf()),
                       ("libreoffice-form.pdf", libreoffice_form_pdf()),
                       ("hyperref-form.pdf", hyperref_form_pdf(False)),
                       ("hyperref-unicode-form.pdf", hyperref_form_pdf(True)),
                       ("acrobat-cjk-form.pdf", acrobat_cjk_form_pdf()),
                       ("shared-look-form.pdf", shared_look_form_pdf()),
                       ("print-flags-form.pdf", print_flags_form_pdf()),
                       ("stale-look-form.pdf", stale_look_form_pdf()),
                       ("pdfbox-filled-form.pdf", pdfbox_filled_form_pdf()),
                       ("pdftk-filled-form.pdf", pdftk_filled_form_pdf()),
                       ("pdfbox-pin-form.pdf", pdfbox_pin_form_pdf(b"FalsePin456", b"DictPin789")),
                       ("pdfbox-pin-other.pdf",
                        pdfbox_pin_form_pdf(b"TrueCode123", b"KeyWord012")),
                       ("libreoffice-pin-form.pdf", pdfbox_pin_form_pdf(b"", b"", True)),
                       ("mixed-script-form.pdf", mixed_script_form_pdf()),
                       ("widget-grid.pdf", widget_grid_pdf())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    for filled, secrets in (("pdfbox-real-pin.pdf", ["FalsePin456", "DictPin789"]),
                            ("pdfbox-real-other.pdf", ["TrueCode123", "KeyWord012"])):
        pdfbox_filled(out, "libreoffice-pin-form.pdf", filled,
                      ["pin=" + secrets[0], "code=" + secrets[1], "name=Visible name"])
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "viewer",
                        "doctools", "data")
    for made in ("libreoffice-choices-form.pdf", "libreoffice-repeated-form.pdf"):
        shutil.copy(os.path.join(data, made), out)
    hyperref_large_form(out)


if __name__ == "__main__":
    main()
