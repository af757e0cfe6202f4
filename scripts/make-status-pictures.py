#!/usr/bin/env python3
"""Draws the three status pictures of the signature properties dialog
(1024 x 1024 RGBA PNG): a green check mark, a red cross and an amber question
mark, each white on a disc. Standard library only, so anyone can remake them:
  scripts/make-status-pictures.py verifier/pictures
"""
import math
import struct
import sys
import zlib

SIZE = 1024
CENTRE = SIZE / 2
RADIUS = 470


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def arc_distance(px, py, cx, cy, r, start, end):
    # Distance to the arc of the circle from angle start to end (radians,
    # counter-clockwise with y pointing down as on screen).
    angle = math.atan2(py - cy, px - cx) % (2 * math.pi)
    span = (end - start) % (2 * math.pi)
    if (angle - start) % (2 * math.pi) <= span:
        return abs(math.hypot(px - cx, py - cy) - r)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (start, end)]
    return min(math.hypot(px - x, py - y) for x, y in ends)


def check_mark(x, y):
    return min(segment_distance(x, y, 290, 530, 450, 690), segment_distance(x, y, 450, 690, 740, 360)) - 55


def cross(x, y):
    return min(segment_distance(x, y, 330, 330, 694, 694), segment_distance(x, y, 694, 330, 330, 694)) - 55


def question_mark(x, y):
    hook = arc_distance(x, y, 512, 390, 150, math.radians(180), math.radians(90)) - 50
    stem = segment_distance(x, y, 512, 540, 512, 620) - 50
    dot = math.hypot(x - 512, y - 760) - 62
    return min(hook, stem, dot)


def coverage(distance):
    # One pixel of soft edge.
    return max(0.0, min(1.0, 0.5 - distance))


def draw(colour, glyph):
    rows = []
    for j in range(SIZE):
        row = bytearray([0])
        y = j + 0.5
        for i in range(SIZE):
            x = i + 0.5
            disc = coverage(math.hypot(x - CENTRE, y - CENTRE) - RADIUS)
            if disc == 0.0:
                row += b"\0\0\0\0"
                continue
            mark = coverage(glyph(x, y))
            rgb = [round(c + (255 - c) * mark) for c in colour]
            row += bytes(rgb + [round(255 * disc)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "verifier/pictures"
    for name, colour, glyph in (("300.png", (46, 158, 79), check_mark), ("301.png", (204, 43, 43), cross),
                                ("302.png", (230, 160, 20), question_mark)):
        with open(f"{folder}/{name}", "wb") as out:
            out.write(png(draw(colour, glyph)))


if __name__ == "__main__":
    main()
