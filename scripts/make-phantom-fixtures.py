#!/usr/bin/env python3
"""Makes unsigned forms whose bytes hold text shaped like a signature value
that is no signature of the file, into OUT (the signed fixtures' folder):

  phantom-attachment.pdf   LibreOffice's form with one.pdf (signed by pdfsig)
                           attached, written uncompressed by qpdf
  phantom-content.pdf      the value's text in the page's content stream
  phantom-comment.pdf      ... in a % comment between objects
  phantom-metadata.pdf     ... in the catalog's /Metadata stream
  phantom-orphan.pdf       ... as an object nothing refers to
  phantom-gap.pdf          an object nothing refers to whose /ByteRange starts
                           at 0 and ends at the file's end, its gap one byte
                           off its own /Contents
  phantom-past-end.pdf     ... whose gap is its /Contents but whose end lies
                           one byte past the file's

pdfsig finds no signature in any of them.

  make-phantom-fixtures.py LIBREOFFICE_FORM SIGNED_PDF OUT
"""
import os
import re
import subprocess
import sys
import tempfile

VALUE = (b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
         b"/ByteRange [0 10 20 30] /Contents <308203A0> >>")
# A range written at a fixed width, filled in once the file's layout is known.
PLACEHOLDER = b"[0 0000000000 0000000000 0000000000]"


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def qdf(form, tmp):
    path = os.path.join(tmp, "form.qdf")
    run("qpdf", "--qdf", "--object-streams=disable", form, path)
    with open(path, "rb") as f:
        return f.read()


def fixed(data, tmp, name):
    """data (a QDF file edited by hand) with its lengths and xref made right."""
    edited = os.path.join(tmp, name + ".edited")
    with open(edited, "wb") as f:
        f.write(data)
    result = subprocess.run(["fix-qdf", edited], check=True, stdout=subprocess.PIPE).stdout
    return result


def with_objects(data, bodies, catalog_extra=b""):
    """data with new objects appended before its xref (numbered on from its
    last), and catalog_extra added to its catalog."""
    last = max(int(n) for n in re.findall(rb"\n(\d+) 0 obj", data))
    added = b""
    for i, body in enumerate(bodies):
        added += b"%d 0 obj\n" % (last + 1 + i) + body + b"\nendobj\n\n"
    at = data.rindex(b"\nxref\n") + 1
    data = data[:at] + added + data[at:]
    if catalog_extra:
        data = data.replace(b"/Type /Catalog", b"/Type /Catalog " + catalog_extra % (last + 1), 1)
    return data


def filled(data, gap_shift, tail_extra):
    """data with its placeholder range made [0 a b c] around the /Contents
    after it: the gap shifted by gap_shift bytes, the end tail_extra bytes
    past the file's."""
    at = data.index(PLACEHOLDER)
    start = data.index(b"/Contents <", at) + len(b"/Contents ")
    end = data.index(b">", start) + 1
    a, b = start + gap_shift, end + gap_shift
    c = len(data) - b + tail_extra
    text = b"[0 %010d %010d %010d]" % (a, b, c)
    assert len(text) == len(PLACEHOLDER)
    return data[:at] + text + data[at + len(PLACEHOLDER):]


def main():
    form, signed, out = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        run("qpdf", "--compress-streams=n", "--decode-level=none", form, "--add-attachment",
            signed, "--", os.path.join(out, "phantom-attachment.pdf"))

        base = qdf(form, tmp)
        shapes = {}
        # A marked-content operand: content streams may hold dictionaries.
        page = base.index(b"%% Contents for page 1")
        stream = base.index(b"stream\n", page) + len(b"stream\n")
        shapes["content"] = fixed(
            base[:stream] + b"/Phantom " + VALUE + b" BDC EMC\n" + base[stream:], tmp, "content")
        first = base.index(b"%% Original object ID")
        shapes["comment"] = fixed(base[:first] + b"% " + VALUE + b"\n" + base[first:], tmp,
                                  "comment")
        xmp = b"<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + VALUE + b"</x:xmpmeta>"
        # As QDF writes a stream: its /Length an object of its own, next.
        last = max(int(n) for n in re.findall(rb"\n(\d+) 0 obj", base))
        shapes["metadata"] = fixed(
            with_objects(base, [b"<< /Type /Metadata /Subtype /XML /Length %d 0 R >>\nstream\n" %
                                (last + 2) + xmp + b"\nendstream", b"%d" % len(xmp)],
                         b"/Metadata %d 0 R"),
            tmp, "metadata")
        shapes["orphan"] = fixed(with_objects(base, [VALUE]), tmp, "orphan")
        placed = VALUE.replace(b"[0 10 20 30]", PLACEHOLDER)
        shapes["gap"] = filled(fixed(with_objects(base, [placed]), tmp, "gap"), 1, 0)
        shapes["past-end"] = filled(fixed(with_objects(base, [placed]), tmp, "past-end"), 0, 1)
        for name, data in shapes.items():
            with open(os.path.join(out, "phantom-%s.pdf" % name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
