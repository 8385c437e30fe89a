#!/usr/bin/env python3
"""Gives a real PDF what the window benchmarks need, through qpdf's JSON update (qpdf writes
the result, so it stays a sound file):

  make-panels-files.py comments IN OUT [N]   N square comments (default 5,000) without
                                             appearances, spread over the pages in turn
  make-panels-files.py bookmarks IN OUT [N]  an outline of N bookmarks (default 10,000): 100
                                             top-level ones, each with the rest shared out as
                                             children, all closed, each going to a page
  make-panels-files.py attach IN OUT FILE    FILE embedded as a document attachment
"""
import json
import os
import subprocess
import sys
import tempfile


def objects_of(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path],
                         check=True, capture_output=True).stdout
    j = json.loads(out)
    header, objects = j["qpdf"][0], j["qpdf"][1]
    pages = [p["object"] for p in j["pages"]]
    return header["maxobjectid"], objects, pages


def update(src, dst, changed):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"qpdf": [{"jsonversion": 2, "pushedinheritedpageresources": False,
                             "calledgetallpages": False, "maxobjectid": 0}, changed]}, f)
        name = f.name
    try:
        subprocess.run(["qpdf", src, "--update-from-json=" + name, dst], check=True)
    finally:
        os.unlink(name)


def ref(n):
    return f"{n} 0 R"


def comments(src, dst, n):
    top, objects, pages = objects_of(src)
    changed = {}
    added = {p: [] for p in pages}
    for i in range(n):
        page = pages[i % len(pages)]
        k = i // len(pages)
        x, y = 40 + (k % 5) * 100, 700 - (k // 5) * 60
        top += 1
        changed["obj:" + ref(top)] = {"value": {
            "/Type": "/Annot", "/Subtype": "/Square", "/Rect": [x, y, x + 80, y + 40],
            "/C": [1, 0, 0], "/P": page, "/T": "u:Ana", "/Contents": f"u:Note {i}"}}
        added[page].append(ref(top))
    for page in pages:
        value = dict(objects["obj:" + page]["value"])
        annots = value.get("/Annots", [])
        if isinstance(annots, str):  # an indirect array
            annots = objects["obj:" + annots]["value"]
        value["/Annots"] = list(annots) + added[page]
        changed["obj:" + page] = {"value": value}
    update(src, dst, changed)


def bookmarks(src, dst, n):
    top, objects, pages = objects_of(src)
    root = objects["trailer"]["value"]["/Root"]
    catalog = dict(objects["obj:" + root]["value"])
    tops = min(100, n)
    outlines = top + 1
    numbers = list(range(outlines + 1, outlines + 1 + n))
    # The first `tops` numbers are the top level; the others are shared out among them.
    children = {t: [] for t in range(tops)}
    for i, num in enumerate(numbers[tops:]):
        children[i % tops].append(num)
    changed = {}

    def item(num, title, parent, prev, nxt, kids, page):
        v = {"/Title": "u:" + title, "/Parent": ref(parent), "/Dest": [page, "/Fit"]}
        if prev:
            v["/Prev"] = ref(prev)
        if nxt:
            v["/Next"] = ref(nxt)
        if kids:
            v["/First"], v["/Last"], v["/Count"] = ref(kids[0]), ref(kids[-1]), -len(kids)
        changed["obj:" + ref(num)] = {"value": v}

    level = numbers[:tops]
    for t, num in enumerate(level):
        kids = children[t]
        item(num, f"Chapter {t + 1}", outlines, level[t - 1] if t else None,
             level[t + 1] if t + 1 < tops else None, kids, pages[t % len(pages)])
        for c, kid in enumerate(kids):
            item(kid, f"Section {t + 1}.{c + 1}", num, kids[c - 1] if c else None,
                 kids[c + 1] if c + 1 < len(kids) else None, [], pages[(t + c) % len(pages)])
    changed["obj:" + ref(outlines)] = {"value": {
        "/Type": "/Outlines", "/First": ref(level[0]), "/Last": ref(level[-1]), "/Count": tops}}
    catalog["/Outlines"] = ref(outlines)
    catalog["/PageMode"] = "/UseOutlines"
    changed["obj:" + root] = {"value": catalog}
    update(src, dst, changed)


def attach(src, dst, path):
    subprocess.run(["qpdf", src, "--add-attachment", path, "--", dst], check=True)


def main():
    what, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
    if what == "comments":
        comments(src, dst, int(sys.argv[4]) if len(sys.argv) > 4 else 5000)
    elif what == "bookmarks":
        bookmarks(src, dst, int(sys.argv[4]) if len(sys.argv) > 4 else 10000)
    elif what == "attach":
        attach(src, dst, sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
