#!/usr/bin/env python3
"""A second reading of XFA forms for the tests, with qpdf and xml.etree only.

  xfa_oracle.py packets FILE [PASSWORD]   the packet streams of the AcroForm's XFA entry, in
                                          array order, each followed by a line feed
  xfa_oracle.py counts XFA_FILE           subforms, fields, draws, exclusion groups and page
                                          area names reachable in the template packet
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def qpdf(args, password):
    pw = [f"--password={password}"] if password is not None else []
    return subprocess.run(["qpdf", *pw, *args], capture_output=True, check=False).stdout


def packets(path, password):
    doc = json.loads(qpdf(["--json=2", "--json-key=qpdf", path], password))
    objects = doc["qpdf"][1]
    trailer = objects["trailer"]["value"]

    def get(ref):
        entry = objects.get("obj:" + ref)
        if entry is None:
            return None
        return entry.get("value", entry.get("stream", {}).get("dict"))

    def resolve(v):
        return get(v) if isinstance(v, str) and v.endswith(" R") else v

    catalog = resolve(trailer["/Root"])
    acroform = resolve(catalog["/AcroForm"])
    xfa = acroform["/XFA"]
    refs = []
    if isinstance(xfa, str) and xfa.endswith(" R") and isinstance(resolve(xfa), list):
        xfa = resolve(xfa)
    if isinstance(xfa, list):
        i = 0
        while i < len(xfa):
            if isinstance(xfa[i], str) and xfa[i].startswith("u:"):
                if i + 1 < len(xfa):
                    refs.append(xfa[i + 1])
                i += 2
            else:
                refs.append(xfa[i])
                i += 1
    else:
        refs.append(xfa)
    out = b""
    seen = set()
    for r in refs:
        if r in seen or not isinstance(r, str) or not r.endswith(" R"):
            continue
        seen.add(r)
        num = r.split()[0]
        out += qpdf(["--show-object=" + num, "--filtered-stream-data", path], password) + b"\n"
    sys.stdout.buffer.write(out)


def local(tag):
    return tag.rsplit("}", 1)[-1]


def counts(path):
    # The template packet alone: the other packets of a form may not be well-formed.
    text = open(path, "rb").read()
    m = re.search(rb"<(\w+:)?template\b[^>]*xfa-template[^>]*>", text)
    if m:
        prefix = m.group(1) or b""
        end = re.compile(rb"</" + re.escape(prefix) + rb"template\s*>").search(text, m.start())
        text = text[m.start():end.end()]
    root = ET.fromstring(text)
    c = {"subforms": 0, "fields": 0, "draws": 0, "groups": 0}
    areas = []

    def first(e, name):
        for k in e:
            if isinstance(k.tag, str) and local(k.tag) == name:
                return k
        return None

    def node(e, depth):
        if depth > 64:
            return
        n = local(e.tag)
        if n in ("subform", "subformSet"):
            subform(e, depth)
        elif n == "field":
            c["fields"] += 1
        elif n == "draw":
            c["draws"] += 1
        elif n == "area":
            for k in e:
                if isinstance(k.tag, str):
                    node(k, depth + 1)
        elif n == "exclGroup":
            c["groups"] += 1
            c["fields"] += sum(1 for k in e if isinstance(k.tag, str) and local(k.tag) == "field")

    def page_set(e, depth):
        for k in e:
            if isinstance(k.tag, str) and local(k.tag) == "pageArea":
                areas.append(k.get("name", ""))
                for x in k:
                    if isinstance(x.tag, str) and local(x.tag) != "contentArea":
                        node(x, depth + 1)
        if depth < 64:
            for k in e:
                if isinstance(k.tag, str) and local(k.tag) == "pageSet":
                    page_set(k, depth + 1)

    def subform(e, depth):
        c["subforms"] += 1
        for k in e:
            if not isinstance(k.tag, str):
                continue
            if local(k.tag) == "pageSet":
                page_set(k, depth + 1)
            else:
                node(k, depth + 1)

    tmpl = root if local(root.tag) == "template" else root.find(".//{*}template")
    top = first(tmpl, "subform")
    subform(top, 0)
    own = any(isinstance(k.tag, str) and local(k.tag) == "pageSet" for k in top)
    if not own and first(tmpl, "pageSet") is not None:
        page_set(first(tmpl, "pageSet"), 0)
    print(c["subforms"], c["fields"], c["draws"], c["groups"], ",".join(areas))


if __name__ == "__main__":
    if sys.argv[1] == "packets":
        packets(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        counts(sys.argv[2])
