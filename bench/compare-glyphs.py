#!/usr/bin/env python3
"""Compares `qv-bench glyphs` output with the characters of `mutool draw -F stext`.

Usage: compare-glyphs.py OURS.tsv MUTOOL.xml
Prints one line: glyphs, the share with Unicode text, the share of glyphs matched to a mutool
character by origin (within 0.05 pt), the share of matched glyphs whose text agrees, and the
share of matched glyphs whose advance agrees within 0.01 pt.
"""
import math
import re
import sys
import xml.etree.ElementTree as ET

TOL = 0.05


def ours(path):
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            text = parts[4].replace("\\t", "\t").replace("\\n", "\n").replace("\\r", "\r").replace("\\\\", "\\")
            out.append((int(parts[0]), float(parts[1]), float(parts[2]), float(parts[3]), text))
    return out


def xml_char(m):
    # mutool writes references to characters XML does not allow (controls, surrogates).
    v = int(m.group(1), 16) if m.group(1) else int(m.group(2))
    ok = v in (9, 10, 13) or 0x20 <= v <= 0xD7FF or 0xE000 <= v <= 0xFFFD or 0x10000 <= v <= 0x10FFFF
    return m.group(0) if ok else "&#xFFFD;"


def theirs(path):
    chars = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        text = re.sub(r"&#x([0-9a-fA-F]+);|&#([0-9]+);", xml_char, f.read())
    root = ET.fromstring(text)
    for n, page in enumerate(root.iter("page"), start=1):
        for ch in page.iter("char"):
            q = [float(v) for v in ch.get("quad").split()]
            adv = math.hypot(q[2] - q[0], q[3] - q[1])
            x, y = float(ch.get("x")), float(ch.get("y"))
            chars.setdefault((n, round(x), round(y)), []).append([x, y, adv, ch.get("c"), False])
    return chars


def main():
    mine = ours(sys.argv[1])
    try:
        peer = theirs(sys.argv[2])
    except Exception as e:  # a damaged XML from the peer counts as no characters
        print(f"peer output unreadable: {e}", file=sys.stderr)
        peer = {}
    glyphs = len(mine)
    with_text = sum(1 for g in mine if g[4] != "")
    matched = same_text = same_adv = 0
    bad = []
    for page, x, y, adv, text in mine:
        best = None
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for c in peer.get((page, round(x) + dx, round(y) + dy), []):
                    d = math.hypot(c[0] - x, c[1] - y)
                    # Several characters may share an origin: the same text first, then the
                    # nearest.
                    rank = (c[3] != text, d)
                    if d <= TOL and not c[4] and (best is None or rank < best[0]):
                        best = (rank, c)
        if best is None:
            continue
        c = best[1]
        c[4] = True
        matched += 1
        if c[3] == text or (text == "" and c[3] == "\ufffd"):
            same_text += 1
        if abs(c[2] - adv) <= 0.01:
            same_adv += 1
        elif len(bad) < 3:
            bad.append(f"p{page} ({x:.1f},{y:.1f}) {text!r} ours {adv:.3f} mutool {c[2]:.3f}")
    pct = lambda a, b: 100.0 * a / b if b else 100.0
    print(f"glyphs={glyphs} unicode={pct(with_text, glyphs):.2f}% matched={pct(matched, glyphs):.2f}% "
          f"text_agrees={pct(same_text, matched):.2f}% advance_agrees={pct(same_adv, matched):.2f}%"
          + (" first_differences=" + "; ".join(bad) if bad else ""))


if __name__ == "__main__":
    main()
