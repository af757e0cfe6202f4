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
"""
import os
import sys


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


def empty_pdf():
    return build([b"<< /Type /Catalog /Pages 2 0 R >>",
                  b"<< /Type /Pages /Kids [] /Count 0 >>"])


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build/fixtures", "doctools")
    os.makedirs(out, exist_ok=True)
    for name, data in (("form.pdf", form_pdf()), ("rotated.pdf", rotated_pdf()),
                       ("a0.pdf", a0_pdf()), ("empty.pdf", empty_pdf()),
                       ("needs-appearances-form.pdf", needs_appearances_form_pdf()),
                       ("text-layout.pdf", text_layout_pdf()),
                       ("count-short.pdf", count_short_pdf()),
                       ("vertical-page.pdf", vertical_page_pdf())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
