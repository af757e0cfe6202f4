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
      the -altered copy has one byte of the page's text changed after
      signing, so its signature no longer holds.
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


def widget(r, parent=None, reversed_=False):
    return ("/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect %s%s"
            % (rect(r, reversed_), " /Parent %s" % parent if parent else ""))


def build(objects, fields, annots, damage=0):
    """objects: {number: body}; 1 catalog, 2 pages, 3 page, 4 content,
    5 font are added here. Returns the file's bytes."""
    objs = dict(objects)
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /SigFlags 3 >> >>" % (
        " ".join("%d 0 R" % f for f in fields))
    objs[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >> /Annots [%s] >>"
               % " ".join("%d 0 R" % a for a in annots))
    objs[4] = "<< /Length %d >>\nstream\n%s\nendstream" % (len(kPageText), kPageText.decode())
    objs[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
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


def value_spans(data):
    """(range start, range end, contents start, contents end) of every
    signature value placeholder, in file order."""
    spans = []
    for m in re.finditer(rb"/ByteRange\s*\[[^\]]*\]", data):
        c = re.compile(rb"/Contents\s*<").search(data, m.end())
        assert c is not None and c.start() - m.end() < 400, "no /Contents after /ByteRange"
        lt = c.end() - 1
        gt = data.index(b">", lt)
        spans.append((m.start(), m.end(), lt, gt + 1))
    return spans


def sign(data, which, pki, tmp):
    """Fills the value placeholder number which (file order)."""
    data = bytearray(data)
    r0, r1, lt, gt = value_spans(bytes(data))[which]
    byte_range = b"/ByteRange [0 %d %d %d]" % (lt, gt, len(data) - gt)
    assert len(byte_range) <= r1 - r0, "range placeholder too short"
    data[r0:r1] = byte_range.ljust(r1 - r0)
    signed = os.path.join(tmp, "signed.bin")
    der = os.path.join(tmp, "sig.der")
    with open(signed, "wb") as f:
        f.write(bytes(data[:lt]) + bytes(data[gt:]))
    subprocess.run(["openssl", "cms", "-sign", "-binary", "-in", signed, "-outform", "DER",
                    "-out", der, "-signer", os.path.join(pki, "signer-rsa.crt"),
                    "-inkey", os.path.join(pki, "signer-rsa.key"),
                    "-certfile", os.path.join(pki, "chain.pem")], check=True)
    with open(der, "rb") as f:
        hexed = f.read().hex().encode()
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
    raise ValueError(name)


def two_fields():
    return ({10: "<< /FT /Sig /T (first) /V 20 0 R %s >>" % widget(kFirstRect),
             11: "<< /FT /Sig /T (second) /V 21 0 R %s >>" % widget(kSecondRect),
             20: sig_value("first"), 21: sig_value("second")}, [10, 11], [10, 11])


def main():
    pki, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for case in ("nested", "inherited", "deep", "kid-widget", "listed-twice", "cycle"):
            signed = sign(build(*tree_case(case)), 0, pki, tmp)
            with open(os.path.join(out, "tree-%s.pdf" % case), "wb") as f:
                f.write(signed)
            altered = signed.replace(b"(Field tree fixture)", b"(Field tree fixturE)")
            assert altered != signed
            with open(os.path.join(out, "tree-%s-altered.pdf" % case), "wb") as f:
                f.write(altered)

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
