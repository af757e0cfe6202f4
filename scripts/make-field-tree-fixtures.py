#!/usr/bin/env python3
"""Signed PDFs whose signature fields sit in form-field trees, and signed
files that only a repairing or decrypting reader opens.

    make-field-tree-fixtures.py PKI OUTDIR

Every signature is made by `openssl cms -sign` (detached, the test RSA
signer) over the bytes its /ByteRange names: the file with the /Contents
placeholder left out. Into OUTDIR:

  tree-<case>.pdf, tree-<case>-altered.pdf
      one signature field "sig1" on page 1 at kSigRect, in a tree:
        nested        /Fields [form]; form /Kids [sig1] (sig1 has its /FT)
        inherited     as nested, /FT /Sig only on form
        deep          form -> sub -> sig1 (form.sub.sig1), /Rect reversed
        kid-widget    form -> sig1, whose only kid is its widget (no /T)
        listed-twice  /Fields [form sig1], sig1 also form's kid
        cycle         form -> loop -> (form, sig1)
        deep40        40 fields nested under form, /FT /Sig only on form
        two-pages     sig1 with two widget kids, on page 1 and page 2
        annots-only   "listed" in /Fields, then an incremental update adds
                      "orphan", signed, whose widget only page 1's /Annots
                      holds (both signatures hold)
        many-pages    2100 pages in two levels, sig1 on page 2051
        many-pages-annots-only
                      the same, /Fields empty: sig1's widget only page
                      2051's /Annots holds
      the -altered copy has one byte of the page's text changed after
      signing, so its signature no longer holds.
  forged-topsig.pdf
      "TopSig" signed; then one incremental update, made without any key,
      adds a field "TopSig"+0x7F whose widget shows "APPROVED" and whose
      value reuses TopSig's CMS over the new file (Digest Mismatch).
  forged-names.pdf
      the same, with one such field per /T: "TopSig" and every byte
      0x00-0xFF, a UTF-8-marked name with an invalid byte, UTF-16BE of odd
      length, UTF-16BE that decodes to "TopSig", /T as a name object; each
      on its own widget of a grid below TopSig's, all sharing one value.
  forged-count-loop.pdf, forged-parent-kid.pdf, forged-second-page.pdf
      "TopSig" signed, then one incremental update made without any key:
        count-loop    the root /Pages lists itself and, before the genuine
                      page, a node with /Count 0 over a page "FORGED PAGE:
                      APPROVED" whose field-less widget sits at TopSig's
                      rectangle
        parent-kid    page 1's /Annots (only) gains two widgets with their
                      own /T "Kid" and an "APPROVED" look: one whose /Parent
                      is TopSig, one below a middle field "Mid" whose /Parent
                      is TopSig; no /Kids lists either
        second-page   a page 2 "PAGE 2: FORGED, PAY 1,000,000" whose /Annots
                      holds TopSig's widget too (its /P still names page 1)
  forged-*-pdfsig.pdf
      the same three updates over one.pdf, which pdfsig signed (made where
      OUTDIR holds one.pdf, as make-signed-pdf-fixtures.sh leaves it).
  base-two-widgets.pdf
      unsigned: "SigW" with two widget kids, on page 1 at kFirstRect and on
      page 2 at kSecondRect (make-signed-pdf-fixtures.sh signs it).
  base-nested.pdf
      unsigned: "sig1" below "form" (form.sig1), its own widget on page 1 at
      kSigRect (make-signed-pdf-fixtures.sh signs it).
  annots-only-pdfsig.pdf, annots-only-pdfsig-altered.pdf
      two-pages.pdf (pdfsig: SigA and SigB, top-level), then an update adds
      "orphan", signed, whose widget only page 1's /Annots holds; the
      altered copy has a byte only orphan's signature covers changed (made
      where OUTDIR holds two-pages.pdf).
  xref-stream-lost.pdf
      fields "top" and "form.sig1" (nested); the dictionaries in an object
      stream, a cross-reference stream, the final startxref number lost.
      sig1 is signed first, then top: top holds, sig1 does not.
  xref-stream-lost-large.pdf
      the same with an unreferenced stream of kLargePadding bytes before its
      values: a large file that only the PDF engine repairs.
  visible-signature.pdf
      "sig1" on page 1 at kSigRect, signed, its widget with a look of its
      own as signers draw one: a blue frame and "Signed: Ovidex Test".
  two-damaged.pdf
      fields "first" (at kFirstRect) and "second" (kSecondRect); every offset
      of the cross-reference table is 3 bytes off. "second" is signed
      first, then "first": first's signature covers second's final value,
      second's does not (Digest Mismatch).
  two-encrypted.pdf, two-encrypted-password.pdf
      the same two fields, the file encrypted by qpdf with AES-256 (user
      password empty, or "fixture-user"; owner password "owner") before the
      signatures went in.
"""
import os
import re
import subprocess
import sys
import tempfile

kSigRect = (100, 500, 300, 600)
kFirstRect = (50, 650, 250, 750)
kSecondRect = (300, 100, 500, 200)
kLargePadding = 64 << 20
kContentsHex = 8192 * 2  # room for the DER signature, as hex digits
kRangePlaceholder = b"[0 1000000000 1000000000 1000000000]"
kPageText = b"BT /F1 24 Tf 72 720 Td (Field tree fixture) Tj ET"


def rect(r, reversed_=False):
    if reversed_:
        r = (r[2], r[3], r[0], r[1])
    return "[%d %d %d %d]" % r


def sig_value(name):
    return ("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
            "/Reason (Fixture %s) /M (D:20261213000000Z) /ByteRange %s /Contents <%s> >>"
            % (name, kRangePlaceholder.decode(), "0" * kContentsHex))


def widget(r, parent=None, reversed_=False, page_object=3):
    return ("/Type /Annot /Subtype /Widget /F 4 /P %d 0 R /Rect %s%s"
            % (page_object, rect(r, reversed_), " /Parent %s" % parent if parent else ""))


kPageObjects = (3, 6)  # page 1, page 2
kManyPagesSigned = 2050


def refs(numbers):
    return " ".join("%d 0 R" % n for n in numbers)


def catalog(fields):
    return "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /SigFlags 3 >> >>" % refs(
        fields)


def page(annots):
    return ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> /Annots [%s] >>" % refs(annots))


def document_objects(objects, fields, annots, pages=1):
    """objects plus 1 catalog, 2 pages, the pages (3, 6), 4 content, 5 font.
    annots: page 1's, or with pages > 1 a list per page."""
    per_page = annots if pages > 1 else [annots]
    objs = dict(objects)
    objs[1] = catalog(fields)
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (refs(kPageObjects[:pages]), pages)
    for number, on_page in zip(kPageObjects, per_page):
        objs[number] = page(on_page)
    objs[4] = "<< /Length %d >>\nstream\n%s\nendstream" % (len(kPageText), kPageText.decode())
    objs[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    return objs


def build(objects, fields, annots, damage=0, pages=1):
    """objects: {number: body}; the document's own objects are added here
    (document_objects). Returns the file's bytes."""
    return write_file(document_objects(objects, fields, annots, pages), damage)


def write_file(objs, damage=0):
    """One revision of objs {number: body} with a cross-reference table
    whose offsets are damage bytes off."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objs):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objs[number].encode())
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            out += b"%010d 00000 n \n" % (offsets[number] + damage)
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


def value_spans(data, since=0):
    """(range start, range end, contents start, contents end) of every
    signature value placeholder from byte since on, in file order."""
    spans = []
    for m in re.compile(rb"/ByteRange\s*\[[^\]]*\]").finditer(data, since):
        c = re.compile(rb"/Contents\s*<").search(data, m.end())
        assert c is not None and c.start() - m.end() < 400, "no /Contents after /ByteRange"
        lt = c.end() - 1
        gt = data.index(b">", lt)
        spans.append((m.start(), m.end(), lt, gt + 1))
    return spans


def sign(data, which, pki, tmp, reuse=None, since=0):
    """Fills the value placeholder number which (file order, from byte
    since on); with reuse, the DER of another signature goes in, signed by
    nobody here."""
    data = bytearray(data)
    r0, r1, lt, gt = value_spans(bytes(data), since)[which]
    byte_range = b"/ByteRange [0 %d %d %d]" % (lt, gt, len(data) - gt)
    assert len(byte_range) <= r1 - r0, "range placeholder too short"
    data[r0:r1] = byte_range.ljust(r1 - r0)
    signed = os.path.join(tmp, "signed.bin")
    der = os.path.join(tmp, "sig.der")
    with open(signed, "wb") as f:
        f.write(bytes(data[:lt]) + bytes(data[gt:]))
    if reuse is None:
        subprocess.run(["openssl", "cms", "-sign", "-binary", "-in", signed, "-outform", "DER",
                        "-out", der, "-signer", os.path.join(pki, "signer-rsa.crt"),
                        "-inkey", os.path.join(pki, "signer-rsa.key"),
                        "-certfile", os.path.join(pki, "chain.pem")], check=True)
        with open(der, "rb") as f:
            reuse = f.read()
    hexed = reuse.hex().encode()
    assert len(hexed) <= gt - lt - 2, "signature larger than its placeholder"
    data[lt + 1:lt + 1 + len(hexed)] = hexed
    return bytes(data)


def tree_case(name):
    """(objects, fields, annots) of one field-tree case; objects from 10."""
    sig = "/T (sig1) /V 20 0 R"
    v = {20: sig_value("sig1")}
    if name == "nested":
        return {**v, **{
            10: "<< /T (form) /Kids [11 0 R] >>",
            11: "<< /FT /Sig %s %s >>" % (sig, widget(kSigRect, "10 0 R"))}}, [10], [11]
    if name == "inherited":
        return {**v, **{
            10: "<< /T (form) /FT /Sig /Kids [11 0 R] >>",
            11: "<< %s %s >>" % (sig, widget(kSigRect, "10 0 R"))}}, [10], [11]
    if name == "deep":
        return {**v, **{
            10: "<< /T (form) /Kids [12 0 R] >>",
            12: "<< /T (sub) /Parent 10 0 R /Kids [11 0 R] >>",
            11: "<< /FT /Sig %s %s >>" % (sig, widget(kSigRect, "12 0 R", True))}}, [10], [11]
    if name == "kid-widget":
        return {**v, **{
            10: "<< /T (form) /Kids [12 0 R] >>",
            12: "<< /FT /Sig %s /Parent 10 0 R /Kids [11 0 R] >>" % sig,
            11: "<< %s >>" % widget(kSigRect, "12 0 R")}}, [10], [11]
    if name == "listed-twice":
        return {**v, **{
            10: "<< /T (form) /Kids [11 0 R] >>",
            11: "<< /FT /Sig %s %s >>" % (sig, widget(kSigRect, "10 0 R"))}}, [10, 11], [11]
    if name == "cycle":
        return {**v, **{
            10: "<< /T (form) /Kids [12 0 R] >>",
            12: "<< /T (loop) /Parent 10 0 R /Kids [10 0 R 11 0 R] >>",
            11: "<< /FT /Sig %s %s >>" % (sig, widget(kSigRect, "12 0 R"))}}, [10], [11]
    if name == "deep40":
        chain = list(range(100, 140))  # 40 fields below form
        objs = {**v, 10: "<< /T (form) /FT /Sig /Kids [100 0 R] >>"}
        for depth, number in enumerate(chain):
            parent = chain[depth - 1] if depth > 0 else 10
            kid = chain[depth + 1] if depth + 1 < len(chain) else 11
            objs[number] = "<< /T (f%d) /Parent %d 0 R /Kids [%d 0 R] >>" % (depth, parent, kid)
        objs[11] = "<< %s %s >>" % (sig, widget(kSigRect, "%d 0 R" % chain[-1]))
        return objs, [10], [11]
    raise ValueError(name)


def visible_case():
    """sig1 whose widget shows a look of its own."""
    text = b"0 0 0.7 RG 3 w 2 2 196 96 re S BT /F1 18 Tf 0 0 0.7 rg 12 42 Td (Signed: Ovidex Test) Tj ET"
    return ({20: sig_value("sig1"),
             21: "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                 "/Resources << /Font << /F1 5 0 R >> >> /Length %d >>\nstream\n%s\nendstream"
                 % (len(text), text.decode()),
             10: "<< /FT /Sig /T (sig1) /V 20 0 R /AP << /N 21 0 R >> %s >>" % widget(kSigRect)},
            [10], [10])


def two_pages_case():
    """sig1 with one widget on each of two pages."""
    return ({20: sig_value("sig1"),
             10: "<< /FT /Sig /T (sig1) /V 20 0 R /Kids [11 0 R 12 0 R] >>",
             11: "<< %s >>" % widget(kSigRect, "10 0 R"),
             12: "<< %s >>" % widget(kSecondRect, "10 0 R", page_object=6)},
            [10], [[11], [12]])


def two_widgets_unsigned():
    """SigW, unsigned, with two widget kids (no /T): on page 1 at kFirstRect
    and on page 2 at kSecondRect. poppler's signer puts its value on the
    first kid."""
    return build({10: "<< /FT /Sig /T (SigW) /Kids [11 0 R 12 0 R] >>",
                  11: "<< %s >>" % widget(kFirstRect, "10 0 R"),
                  12: "<< %s >>" % widget(kSecondRect, "10 0 R", page_object=6)},
                 [10], [[11], [12]], pages=2)


def many_pages(pki, tmp, listed=True):
    """2100 pages under 21 /Pages nodes; sig1 (its own widget, /P set) on
    page index kManyPagesSigned, listed in /Fields or not."""
    objs = {20: sig_value("sig1"), 1: catalog([10] if listed else []),
            4: "<< /Length %d >>\nstream\n%s\nendstream" % (len(kPageText), kPageText.decode()),
            5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    nodes = list(range(30, 51))
    objs[2] = "<< /Type /Pages /Kids [%s] /Count 2100 >>" % refs(nodes)
    for n, node in enumerate(nodes):
        leaves = list(range(1000 + 100 * n, 1100 + 100 * n))
        objs[node] = "<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count 100 >>" % refs(leaves)
        for leaf in leaves:
            signed_here = leaf - 1000 == kManyPagesSigned
            objs[leaf] = ("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >>%s >>"
                          % (node, " /Annots [10 0 R]" if signed_here else ""))
    objs[10] = "<< /FT /Sig /T (sig1) /V 20 0 R %s >>" % widget(
        kSigRect, page_object=1000 + kManyPagesSigned)
    return sign(write_file(objs), 0, pki, tmp)


def last_startxref(data):
    return int(re.findall(rb"startxref\s+(\d+)", data)[-1])


def append_update(data, objects, size):
    """An incremental update with a cross-reference table: objects
    {number: body} replace or add; size is the new /Size."""
    out = bytearray(data)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number].encode("latin-1"))
    xref = len(out)
    out += b"xref\n"
    for number in sorted(objects):
        out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
    out += b"trailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, last_startxref(data), xref)
    return bytes(out)


def annots_only(pki, tmp):
    """"listed" signed; an update adds "orphan" on page 1's /Annots only."""
    base = build({10: "<< /FT /Sig /T (listed) /V 20 0 R %s >>" % widget(kFirstRect),
                  20: sig_value("listed")}, [10], [10])
    base = sign(base, 0, pki, tmp)
    update = {30: "<< /FT /Sig /T (orphan) /V 31 0 R %s >>" % widget(kSecondRect),
              31: sig_value("orphan"), 3: page([10, 30])}
    return sign(append_update(base, update, 32), 1, pki, tmp)


def nested_unsigned():
    """form.sig1 as tree-nested.pdf has it, without a value."""
    return build({10: "<< /T (form) /Kids [11 0 R] >>",
                  11: "<< /FT /Sig /T (sig1) %s >>" % widget(kSigRect, "10 0 R")}, [10], [11])


def annots_only_over(path, pki, tmp):
    """The signed file at path, then "orphan" on page 1's /Annots only."""
    base = pdfsig_base(path, tmp)
    page1 = show_object(base.data, base.page1, tmp).strip()
    first = last_size(base.data)
    field, value = first, first + 1
    annots = re.search(r"/Annots \[([^\]]*)\]", page1)
    update = {field: "<< /FT /Sig /T (orphan) /V %d 0 R %s >>" % (
                  value, widget(base.free[0], page_object=base.page1)),
              value: sig_value("orphan"),
              base.page1: page1[:annots.end() - 1] + " %d 0 R " % field + page1[annots.end() - 1:]}
    # pdfsig's own values come before the placeholder, written otherwise.
    return sign(append_update(base.data, update, first + 2), 0, pki, tmp, since=len(base.data))


def topsig_base(pki, tmp):
    return sign(build({10: "<< /FT /Sig /T (TopSig) /V 20 0 R %s >>" % widget(kFirstRect),
                       20: sig_value("TopSig")}, [10], [10]), 0, pki, tmp)


def genuine_cms(data):
    """The DER in the first value, without the placeholder's padding."""
    lt, gt = value_spans(data)[0][2:]
    der = bytes.fromhex(data[lt + 1:gt - 1].decode())
    assert der[0] == 0x30 and der[1] == 0x82, "a SEQUENCE with a two-byte length"
    return der[:4 + int.from_bytes(der[2:4], "big")]


def approved_look(number):
    text = b"BT /F1 12 Tf 4 4 Td (APPROVED) Tj ET"  # clear of the state picture's disc
    return {number: "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                    "/Resources << /Font << /F1 5 0 R >> >> /Length %d >>\nstream\n%s\nendstream"
                    % (len(text), text.decode())}


def forge(base, names_and_rects, tmp, look=False):
    """One update, no key: a field per (raw /T, rect) on page 1, all with
    one value that reuses TopSig's CMS over the new file."""
    first, value = 30, 29
    update = {value: sig_value("forged")}
    fields = []
    for i, (name, r) in enumerate(names_and_rects):
        number = first + i
        appearance = " /AP << /N 28 0 R >>" if look else ""
        update[number] = "<< /FT /Sig /T %s /V %d 0 R %s%s >>" % (name, value, widget(r),
                                                                   appearance)
        fields.append(number)
    if look:
        update.update(approved_look(28))
    update[1] = catalog([10] + fields)
    update[3] = page([10] + fields)
    data = append_update(base, update, first + len(fields))
    # The reused CMS is a little shorter than its own placeholder, so the
    # second placeholder in file order (the forged value) takes it as well.
    return sign(data, 1, None, tmp, reuse=genuine_cms(base))


class SignedBase:
    """A signed file and the objects of its genuine signature that the
    forgeries below build on: the root /Pages node, page 1, the field
    (its own widget), its rectangle, page 1's /MediaBox and two free
    rectangles on page 1."""

    def __init__(self, data, pages, page1, field, rect_, media, free):
        self.data, self.pages, self.page1, self.field = data, pages, page1, field
        self.rect, self.media, self.free = rect_, media, free


def show_object(data, which, tmp):
    """qpdf's rendering of one object (a number or "trailer") of data."""
    path = os.path.join(tmp, "show.pdf")
    with open(path, "wb") as f:
        f.write(data)
    return subprocess.run(["qpdf", "--show-object=%s" % which, path], check=True,
                          capture_output=True, text=True).stdout


def reference(text, key):
    return int(re.search(r"/%s (\d+) 0 R" % key, text).group(1))


def pdfsig_base(path, tmp):
    """one.pdf as pdfsig signed it: one page, SigA its own widget."""
    with open(path, "rb") as f:
        data = f.read()
    root = show_object(data, reference(show_object(data, "trailer", tmp), "Root"), tmp)
    pages = reference(root, "Pages")
    page1 = int(re.search(r"/Kids \[ (\d+) 0 R", show_object(data, pages, tmp)).group(1))
    field = int(re.search(r"/Fields \[ (\d+) 0 R", root).group(1))
    numbers = lambda text, key: tuple(
        int(float(v)) for v in re.search(r"/%s \[ ([^\]]*) \]" % key, text).group(1).split())
    sig_rect = numbers(show_object(data, field, tmp), "Rect")
    media = numbers(show_object(data, page1, tmp), "MediaBox")
    return SignedBase(data, pages, page1, field, sig_rect, media,
                      [(20, 20, 120, 80), (150, 20, 250, 80)])


def last_size(data):
    return int(re.findall(rb"/Size (\d+)", data)[-1])


def text_page(number, parent, media, words, font, content, annots):
    """A page of its own with one line of text, and its content stream."""
    text = b"BT /F1 18 Tf 20 %d Td (%s) Tj ET" % (media[3] - 40, words)
    return {number: ("<< /Type /Page /Parent %d 0 R /MediaBox [%s] /Contents %d 0 R "
                     "/Resources << /Font << /F1 %d 0 R >> >> /Annots [%s] >>"
                     % (parent, " ".join(map(str, media)), content, font, refs(annots))),
            content: "<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text.decode())}


def look(number, font):
    """An "APPROVED" appearance (clear of the state picture's disc)."""
    text = b"BT /F1 12 Tf 4 4 Td (APPROVED) Tj ET"
    return {number: "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                    "/Resources << /Font << /F1 %d 0 R >> >> /Length %d >>\nstream\n%s\nendstream"
                    % (font, len(text), text.decode())}


def forgeries(base, tmp):
    """The three keyless updates of base, by name (module docstring)."""
    first = last_size(base.data)
    font, lk = first, first + 1
    common = {font: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", **look(lk, font)}
    page1 = show_object(base.data, base.page1, tmp).strip()
    made = {}

    # The root lists itself; a node with a false /Count goes before page 1.
    node, forged_page, content, fake = first + 2, first + 3, first + 4, first + 5
    update = {**common, **text_page(forged_page, node, base.media, b"FORGED PAGE: APPROVED", font,
                                    content, [fake])}
    update[fake] = ("<< /Type /Annot /Subtype /Widget /F 4 /P %d 0 R /Rect %s /AP << /N %d 0 R >> >>"
                    % (forged_page, rect(base.rect), lk))
    update[node] = "<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 0 >>" % (
        base.pages, forged_page)
    update[base.pages] = "<< /Type /Pages /Kids [%s] /Count 2 >>" % refs(
        [node, base.page1, base.pages])
    made["count-loop"] = append_update(base.data, update, first + 6)

    # Widgets with their own /T below TopSig, directly and through "Mid",
    # that only page 1's /Annots holds.
    kid, mid, mid_kid = first + 2, first + 3, first + 4
    update = dict(common)
    update[kid] = ("<< /Type /Annot /Subtype /Widget /F 4 /T (Kid) /Parent %d 0 R /P %d 0 R "
                   "/Rect %s /AP << /N %d 0 R >> >>" % (base.field, base.page1,
                                                        rect(base.free[0]), lk))
    update[mid] = "<< /T (Mid) /Parent %d 0 R >>" % base.field
    update[mid_kid] = ("<< /Type /Annot /Subtype /Widget /F 4 /T (Kid) /Parent %d 0 R /P %d 0 R "
                       "/Rect %s /AP << /N %d 0 R >> >>" % (mid, base.page1,
                                                            rect(base.free[1]), lk))
    annots = re.search(r"/Annots \[([^\]]*)\]", page1)
    update[base.page1] = (page1[:annots.end() - 1] + " %d 0 R %d 0 R " % (kid, mid_kid) +
                          page1[annots.end() - 1:])
    made["parent-kid"] = append_update(base.data, update, first + 5)

    # A second page whose /Annots holds the genuine widget as well.
    second, content = first + 2, first + 3
    update = {**common, **text_page(second, base.pages, base.media,
                                    b"PAGE 2: FORGED, PAY 1,000,000", font, content, [base.field])}
    update[base.pages] = "<< /Type /Pages /Kids [%s] /Count 2 >>" % refs([base.page1, second])
    made["second-page"] = append_update(base.data, update, first + 4)
    return made


def hexname(raw):
    return "<%s>" % raw.hex()


def forged_names():
    names = [hexname(b"TopSig" + bytes([b])) for b in range(256)]
    names += [hexname(b"\xef\xbb\xbfTopSig\xff"),          # UTF-8 marked, invalid byte
              hexname(b"\xfe\xff" + "TopSig".encode("utf-16-be") + b"\x00"),  # odd length
              hexname(b"\xfe\xff" + "TopSig".encode("utf-16-be")),  # decodes to TopSig
              "/TopSig"]                                          # a name object
    cells = [(20 + 36 * (i % 16), 20 + 36 * (i // 16), 50 + 36 * (i % 16), 50 + 36 * (i // 16))
             for i in range(len(names))]
    assert cells[-1][3] < kFirstRect[1]
    return list(zip(names, cells))


def xref_stream_file(objects, in_stream, plain):
    """The dictionaries in_stream go into one (unfiltered) object stream,
    the objects plain stay objects of their own; a cross-reference stream
    closes the file and its startxref number is lost."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    stm, body, heads = 50, b"", []
    for number in in_stream:
        heads.append(b"%d %d" % (number, len(body)))
        body += objects[number].encode() + b"\n"
    head = b" ".join(heads) + b"\n"
    stream = head + body
    offsets[stm] = len(out)
    out += b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (
        stm, len(in_stream), len(head), len(stream)) + stream + b"\nendstream\nendobj\n"
    for number in plain:
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number].encode())
    xref_number = 51
    size = xref_number + 1
    offsets[xref_number] = len(out)
    rows = b""
    for number in range(size):
        if number in offsets:
            rows += bytes([1]) + offsets[number].to_bytes(4, "big") + b"\0\0"
        elif number in in_stream:
            rows += bytes([2]) + stm.to_bytes(4, "big") + in_stream.index(number).to_bytes(2, "big")
        else:
            rows += bytes([0]) + (0).to_bytes(4, "big") + b"\xff\xff"
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /Root 1 0 R /W [1 4 2] /Length %d >>\nstream\n"
            % (xref_number, size, len(rows)) + rows + b"\nendstream\nendobj\n")
    out += b"startxref\n\n%%EOF\n"  # the number lost
    return bytes(out)


def xref_stream_lost(pki, tmp, padding=0):
    objs = document_objects({
        10: "<< /FT /Sig /T (top) /V 21 0 R %s >>" % widget(kFirstRect),
        12: "<< /T (form) /Kids [11 0 R] >>",
        11: "<< /FT /Sig /T (sig1) /V 20 0 R %s >>" % widget(kSecondRect, "12 0 R"),
        20: sig_value("sig1"), 21: sig_value("top")}, [10, 12], [10, 11])
    plain = [4, 20, 21]
    if padding:
        # A stream nothing refers to, as large as a scanned document's pages.
        objs[30] = "<< /Length %d >>\nstream\n%s\nendstream" % (padding, "x" * padding)
        plain.append(30)
    data = xref_stream_file(objs, [1, 2, 3, 5, 10, 11, 12], plain)
    # sig1's value comes first in the file: signed first, then top.
    return sign(sign(data, 0, pki, tmp), 1, pki, tmp)


def two_fields():
    return ({10: "<< /FT /Sig /T (first) /V 20 0 R %s >>" % widget(kFirstRect),
             11: "<< /FT /Sig /T (second) /V 21 0 R %s >>" % widget(kSecondRect),
             20: sig_value("first"), 21: sig_value("second")}, [10, 11], [10, 11])


def main():
    pki, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        made = {case: sign(build(*tree_case(case)), 0, pki, tmp)
                for case in ("nested", "inherited", "deep", "kid-widget", "listed-twice", "cycle",
                             "deep40")}
        made["two-pages"] = sign(build(*two_pages_case(), pages=2), 0, pki, tmp)
        made["annots-only"] = annots_only(pki, tmp)
        made["many-pages"] = many_pages(pki, tmp)
        made["many-pages-annots-only"] = many_pages(pki, tmp, listed=False)
        for case, signed in made.items():
            with open(os.path.join(out, "tree-%s.pdf" % case), "wb") as f:
                f.write(signed)
            altered = signed.replace(b"(Field tree fixture)", b"(Field tree fixturE)")
            assert altered != signed
            with open(os.path.join(out, "tree-%s-altered.pdf" % case), "wb") as f:
                f.write(altered)

        base = topsig_base(pki, tmp)
        for name, forged in (
                ("forged-topsig.pdf", forge(base, [(hexname(b"TopSig\x7f"), kSecondRect)], tmp,
                                            look=True)),
                ("forged-names.pdf", forge(base, forged_names(), tmp))):
            with open(os.path.join(out, name), "wb") as f:
                f.write(forged)
        ours = SignedBase(base, 2, 3, 10, kFirstRect, (0, 0, 612, 792),
                          [kSecondRect, (300, 250, 500, 350)])
        bases = [("", ours)]
        if os.path.exists(os.path.join(out, "one.pdf")):
            bases.append(("-pdfsig", pdfsig_base(os.path.join(out, "one.pdf"), tmp)))
        for suffix, signed in bases:
            for case, forged in forgeries(signed, tmp).items():
                with open(os.path.join(out, "forged-%s%s.pdf" % (case, suffix)), "wb") as f:
                    f.write(forged)
        with open(os.path.join(out, "xref-stream-lost.pdf"), "wb") as f:
            f.write(xref_stream_lost(pki, tmp))
        with open(os.path.join(out, "xref-stream-lost-large.pdf"), "wb") as f:
            f.write(xref_stream_lost(pki, tmp, kLargePadding))

        # make-signed-pdf-fixtures.sh signs them with pdfsig.
        with open(os.path.join(out, "base-two-widgets.pdf"), "wb") as f:
            f.write(two_widgets_unsigned())
        with open(os.path.join(out, "base-nested.pdf"), "wb") as f:
            f.write(nested_unsigned())

        two_pages = os.path.join(out, "two-pages.pdf")
        if os.path.exists(two_pages):
            signed = annots_only_over(two_pages, pki, tmp)
            altered = signed.replace(b"(Fixture orphan)", b"(Fixture orphaN)")
            assert altered != signed
            for name, data in (("annots-only-pdfsig.pdf", signed),
                               ("annots-only-pdfsig-altered.pdf", altered)):
                with open(os.path.join(out, name), "wb") as f:
                    f.write(data)

        with open(os.path.join(out, "visible-signature.pdf"), "wb") as f:
            f.write(sign(build(*visible_case()), 0, pki, tmp))

        # The later placeholder in the file ("second") is signed first.
        damaged = build(*two_fields(), damage=3)
        damaged = sign(sign(damaged, 1, pki, tmp), 0, pki, tmp)
        with open(os.path.join(out, "two-damaged.pdf"), "wb") as f:
            f.write(damaged)

        plain = os.path.join(tmp, "plain.pdf")
        encrypted = os.path.join(tmp, "encrypted.pdf")
        with open(plain, "wb") as f:
            f.write(build(*two_fields()))
        for name, user in (("two-encrypted.pdf", ""), ("two-encrypted-password.pdf", "fixture-user")):
            subprocess.run(["qpdf", "--object-streams=disable", "--encrypt", user, "owner", "256",
                            "--", plain, encrypted], check=True)
            with open(encrypted, "rb") as f:
                data = f.read()
            count = len(value_spans(data))
            assert count == 2, "qpdf kept %d signature values" % count
            data = sign(sign(data, 1, pki, tmp), 0, pki, tmp)
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
