#!/usr/bin/env python3
"""Writes a PDF of N objects (default 400,000) with no cross-reference data and no startxref,
as a truncated download leaves it: odd numbers are top-level objects, even ones members of
deflated object streams of 100 members each, written after them. Opening it must rebuild the
index from the object headers and the object streams.

    bench/make-no-xref.py OUT.pdf [N]
"""
import sys
import zlib


def main():
    out_path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400_000
    parts = [b"%PDF-1.7\n"]
    size = len(parts[0])

    def top(num, body):
        nonlocal size
        chunk = b"%d 0 obj\n%s\nendobj\n" % (num, body)
        parts.append(chunk)
        size += len(chunk)

    top(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    top(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    top(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    next_stream = 4 + count
    pending = []

    def flush():
        nonlocal next_stream
        head, objects = b"", b""
        for n in pending:
            head += b"%d %d " % (n, len(objects))
            objects += b"<< /M %d >> " % n
        data = zlib.compress(head + objects)
        top(next_stream, b"<< /Type /ObjStm /N %d /First %d /Length %d /Filter /FlateDecode >>\n"
            b"stream\n%s\nendstream" % (len(pending), len(head), len(data), data))
        next_stream += 1
        pending.clear()

    for n in range(4, 4 + count):
        if n % 2:
            top(n, b"<< /T %d >>" % n)
        else:
            pending.append(n)
            if len(pending) == 100:
                flush()
    if pending:
        flush()
    parts.append(b"trailer << /Root 1 0 R >>\n%%EOF\n")
    with open(out_path, "wb") as f:
        f.write(b"".join(parts))


if __name__ == "__main__":
    main()
