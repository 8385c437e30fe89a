#!/usr/bin/env python3
"""Scores a text read from an export of a PDF against three readings of the same PDF.

    office_words.py PDF TEXT

prints one line: words=N ptt=S mutool=S columns=S, each S the share of that reading's words
that TEXT holds in the same order (the longest common subsequence over the reading's word
count). The readings are pdftotext's, `mutool draw -F txt`'s and pdftotext's read region by
region: a page whose lines part at a gutter near its middle is cut into bands across the
page (a title block, a figure over both columns) and two-column stretches between them, each
stretch read left column first; every region is read by pdftotext on its crop. Words are
split at white space, lower-cased, with ASCII punctuation dropped, as the office tests do.
"""
import re
import subprocess
import sys


def words(text):
    out = []
    for raw in text.encode("utf-8", "surrogateescape").split():
        w = bytes(c for c in raw if c >= 0x80 or chr(c).isalnum()).lower()
        if w:
            out.append(w)
    return out


def common_in_order(a, b):
    """The LCS length of two word lists, bit-parallel over the positions of `a`."""
    masks = {}
    for i, w in enumerate(a):
        masks[w] = masks.get(w, 0) | (1 << i)
    full = (1 << len(a)) - 1
    v = full
    for w in b:
        m = masks.get(w)
        if m is None:
            continue
        u = v & m
        v = ((v + u) | (v - u)) & full
    return len(a) - bin(v).count("1")


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8", "replace")


NUM = r'="([-0-9.]+)"'
PAGE = re.compile(r'<page width' + NUM + r' height' + NUM)
LINE = re.compile(r'<line xMin' + NUM + r' yMin' + NUM + r' xMax' + NUM + r' yMax' + NUM)


def regions(lines, width, height):
    """Crops (x, y, w, h) of one page in reading order."""
    whole = [(0, 0, width, height)]
    if len(lines) < 10:
        return whole
    crossing = lambda g: [l for l in lines if l[0] < g < l[2]]
    gutter = min(range(int(width * 0.35), int(width * 0.65)),
                 key=lambda g: (len(crossing(g)), abs(g - width / 2)))
    span = crossing(gutter)
    left = sum(1 for l in lines if l[2] <= gutter)
    right = sum(1 for l in lines if l[0] >= gutter)
    n = len(lines)
    if left < 0.2 * n or right < 0.2 * n or len(span) > 0.3 * n:
        return whole
    # Bands across the page: the spanning lines' vertical extents, merged.
    bands = []
    for y0, y1 in sorted((l[1], l[3]) for l in span):
        if bands and y0 <= bands[-1][1] + 2:
            bands[-1][1] = max(bands[-1][1], y1)
        else:
            bands.append([y0, y1])
    out, top = [], 0.0
    for y0, y1 in bands + [[height, height]]:
        cut = max(top, y0 - 1)
        if cut - top > 2:
            out.append((0, top, gutter, cut - top))
            out.append((gutter, top, width - gutter, cut - top))
        if y1 > y0:
            out.append((0, cut, width, y1 + 1 - cut))
        top = y1 + 1
    return out


def column_text(pdf):
    layout = run(["pdftotext", "-bbox-layout", pdf, "-"])
    pages = []
    for chunk in layout.split("<page ")[1:]:
        m = PAGE.search("<page " + chunk)
        lines = [tuple(float(v) for v in l.groups()) for l in LINE.finditer(chunk)]
        pages.append((float(m.group(1)), float(m.group(2)), lines))
    text = []
    for number, (width, height, lines) in enumerate(pages, start=1):
        for x, y, w, h in regions(lines, width, height):
            text.append(run(["pdftotext", "-f", str(number), "-l", str(number),
                             "-x", str(int(x)), "-y", str(int(y)),
                             "-W", str(int(w + 1)), "-H", str(int(h + 1)),
                             "-enc", "UTF-8", pdf, "-"]))
    return "\n".join(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: office_words.py PDF TEXT")
    pdf, path = sys.argv[1:]
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        ours = words(f.read())
    readings = {
        "ptt": run(["pdftotext", "-enc", "UTF-8", pdf, "-"]),
        "mutool": run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf]),
        "columns": column_text(pdf),
    }
    fields = []
    for name, reading in readings.items():
        theirs = words(reading)
        if name == "ptt":
            fields.append(f"words={len(theirs)}")
        held = common_in_order(theirs, ours)
        fields.append(f"{name}={held / max(len(theirs), 1):.4f} ({held}/{len(theirs)})")
    print(" ".join(fields))


if __name__ == "__main__":
    main()
