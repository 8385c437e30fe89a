#!/usr/bin/env python3
"""Writes a one-page PDF drawing one 4000 x 3000 8-bit DeviceRGB FlateDecode image over the top
two thirds of a letter page, so that the middle third of the page (the mark qv-bench redact and
compare-redact.sh use) covers half of it.

    bench/make-redact-image.py OUT.pdf
"""
import sys
import zlib

W, H = 4000, 3000
row = bytes((x * 255 // W) for x in range(W) for _ in range(3))
rows = bytearray()
for y in range(H):
    shade = y * 255 // H
    r = bytearray(row)
    r[1::3] = bytes([shade]) * W
    rows += r
image = zlib.compress(bytes(rows), 6)
content = b"q 612 0 0 528 0 264 cm /Im0 Do Q"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
    b"/Resources << /XObject << /Im0 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
    b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (W, H, len(image))
    + image + b"\nendstream",
]
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, o in enumerate(objects):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
with open(sys.argv[1], "wb") as f:
    f.write(out)
