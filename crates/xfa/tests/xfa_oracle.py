#!/usr/bin/env python3
"""A second reading of XFA forms for the tests, with qpdf and xml.etree only.

  xfa_oracle.py packets FILE [PASSWORD]   the packet streams of the AcroForm's XFA entry, in
                                          array order, each followed by a line feed
  xfa_oracle.py counts XFA_FILE           subforms, fields, draws, exclusion groups and page
                                          area names reachable in the template packet
  xfa_oracle.py fields FILE [PASSWORD]    every AcroForm field as qpdf's acroform key shows it: its
                                          full name, field type and value (a list joined by line
                                          feeds, absent as empty), tab-separated with \\ \\n \\r
                                          \\t escaped
  xfa_oracle.py scripts XFA_FILE          the scripts with text below the root subform (each
                                          template node once, page sets left out), then those in
                                          the page areas
  xfa_oracle.py shape FILE [PASSWORD]     NeedsRendering (the catalog's, else the AcroForm's),
                                          whether Fields lists any field, and whether the
                                          AcroForm carries QVXfaLayout: three words, 1 or 0
  xfa_oracle.py values XFA_FILE SOM_FILE  for each SOM name of SOM_FILE (one a line) the data
                                          path matched against the template and the value at
                                          that path in the datasets, as JSON lines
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
    tmpl = template_root(path)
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

    top = first(tmpl, "subform")
    subform(top, 0)
    own = any(isinstance(k.tag, str) and local(k.tag) == "pageSet" for k in top)
    if not own and first(tmpl, "pageSet") is not None:
        page_set(first(tmpl, "pageSet"), 0)
    print(c["subforms"], c["fields"], c["draws"], c["groups"], ",".join(areas))


def template_root(path):
    # The template packet alone: the other packets of a form may not be well-formed.
    text = open(path, "rb").read()
    m = re.search(rb"<(\w+:)?template\b[^>]*xfa-template[^>]*>", text)
    if m:
        prefix = m.group(1) or b""
        end = re.compile(rb"</" + re.escape(prefix) + rb"template\s*>").search(text, m.start())
        text = text[m.start():end.end()]
    root = ET.fromstring(text)
    return root if local(root.tag) == "template" else root.find(".//{*}template")


def scripts(path):
    tmpl = template_root(path)

    def elements(e, name=None):
        return [k for k in e if isinstance(k.tag, str) and (name is None or local(k.tag) == name)]

    def has_text(script):
        return script is not None and "".join(script.itertext()).strip() != ""

    def events(e):
        n = 0
        for ev in elements(e, "event")[:64]:
            found = elements(ev, "script")
            n += 1 if found and has_text(found[0]) else 0
        return n

    def own(e, name):
        found = elements(e, name)
        if not found:
            return 0
        script = elements(found[0], "script")
        return 1 if script and has_text(script[0]) else 0

    def field(e):
        return events(e) + own(e, "calculate") + own(e, "validate")

    def node(e, depth):
        if depth > 64:
            return 0
        n = local(e.tag)
        if n in ("subform", "subformSet"):
            return events(e) + sum(node(k, depth + 1) for k in elements(e) if local(k.tag) != "pageSet")
        if n == "field":
            return field(e)
        if n == "area":
            return sum(node(k, depth + 1) for k in elements(e))
        if n == "exclGroup":
            return events(e) + sum(field(k) for k in elements(e, "field"))
        return 0

    top = elements(tmpl, "subform")[0]
    in_pages = 0
    for ps in top.iter():
        if isinstance(ps.tag, str) and local(ps.tag) == "pageArea":
            in_pages += sum(node(k, 1) for k in elements(ps) if local(k.tag) != "contentArea")
    print(node(top, 0), in_pages)


def shape(path, password):
    doc = json.loads(qpdf(["--json=2", "--json-key=qpdf", path], password))
    objects = doc["qpdf"][1]

    def resolve(v):
        if isinstance(v, str) and v.endswith(" R"):
            entry = objects.get("obj:" + v, {})
            return entry.get("value", entry.get("stream", {}).get("dict"))
        return v

    catalog = resolve(objects["trailer"]["value"]["/Root"])
    acroform = resolve(catalog.get("/AcroForm")) or {}
    needs = resolve(catalog.get("/NeedsRendering")) is True or \
        resolve(acroform.get("/NeedsRendering")) is True
    fields = resolve(acroform.get("/Fields"))
    listed = isinstance(fields, list) and len(fields) > 0
    print(int(needs), int(listed), int("/QVXfaLayout" in acroform))


def packet(text, name, marker=b""):
    m = re.search(rb"<(\w+:)?" + name + rb"\b[^>]*" + marker, text)
    if not m:
        return None
    prefix = m.group(1) or b""
    end = re.compile(rb"</" + re.escape(prefix) + name + rb"\s*>").search(text, m.start())
    return text[m.start():end.end()]


def steps_of(som):
    out = []
    for piece in som.split("."):
        piece = piece.strip()
        if not piece or piece[0] in "#$":
            continue
        if "[" not in piece:
            out.append([piece, 0])
            continue
        name, index = piece.split("[", 1)
        index = index.rstrip("]")
        if index.startswith("+"):
            index = index[1:]
        n = int(index) if index and all("0" <= ch <= "9" for ch in index) else 0
        out.append([name, min(n if n < 2**64 else 0, 100000)])
    return out


KINDS = {"subform": "subform", "subformSet": "subform", "area": "area", "field": "field",
         "draw": "draw", "exclGroup": "group"}


def kids(e):
    return [k for k in e if isinstance(k.tag, str) and local(k.tag) in KINDS]


def find_unnamed(nodes, name, depth):
    for n in nodes:
        if KINDS[local(n.tag)] in ("subform", "area") and n.get("name") is None and depth + 1 <= 64:
            for k in kids(n):
                if k.get("name") == name:
                    return k
            found = find_unnamed(kids(n), name, depth + 1)
            if found is not None:
                return found
    return None


def data_path(root, som):
    steps = steps_of(som)
    out, context = [], None
    for i, step in enumerate(steps):
        if i == 0 and root.get("name") == step[0]:
            out.append(step)
            context = kids(root)
            continue
        if context is None:
            out.append(step)
            continue
        found = next((n for n in context if n.get("name") == step[0]), None)
        if found is None:
            found = find_unnamed(context, step[0], 0)
        kind = KINDS[local(found.tag)] if found is not None else None
        unbound = kind == "subform" and any(
            isinstance(k.tag, str) and local(k.tag) == "bind" and k.get("match") == "none"
            for k in found)
        if kind != "area" and not unbound:
            out.append(step)
        context = kids(found) if kind in ("subform", "area") else None
    return out


def own_value(e):
    v = e.text or ""
    for k in e:
        if not isinstance(k.tag, str):
            v += k.text or ""
        elif k.text:
            v += k.text
        v += k.tail or ""
    return v


def value_at(data, path):
    node = data
    for name, index in path:
        same = [k for k in node if isinstance(k.tag, str) and local(k.tag) == name]
        if index >= len(same):
            return None
        node = same[index]
    elements = [k for k in node if isinstance(k.tag, str)]
    if elements and all(local(k.tag) == "value" for k in elements):
        vals = [own_value(k).strip() for k in elements]
        return "\n".join([v for v in vals if v][:1000])
    return own_value(node)


def values(path, soms):
    text = open(path, "rb").read()
    template = ET.fromstring(packet(text, rb"template", rb"xfa-template"))
    root = next(k for k in template if isinstance(k.tag, str) and local(k.tag) == "subform")
    datasets = packet(text, rb"datasets")
    datasets = re.sub(rb"&(?!([A-Za-z_:][-A-Za-z0-9_:.]*|#[0-9]+|#x[0-9A-Fa-f]+);)", b"&amp;", datasets)
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    data = next(k for k in ET.fromstring(datasets, parser=parser)
                if isinstance(k.tag, str) and local(k.tag) == "data")
    for som in open(soms, encoding="utf-8").read().split("\n"):
        if not som:
            continue
        p = data_path(root, som)
        print(json.dumps([som, p, value_at(data, p)]))


def escaped(t):
    return t.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def fields(path, password):
    doc = json.loads(qpdf(["--json", "--json-key=acroform", path], password))
    seen = set()
    for f in doc["acroform"]["fields"]:
        name = f["fullname"]
        if name in seen:
            continue
        seen.add(name)
        v = f.get("value")
        v = v if isinstance(v, list) else [] if v is None else [v]
        v = "\n".join(x[2:] if x.startswith(("u:", "b:")) else x for x in v)
        print(escaped(name) + "\t" + f["fieldtype"] + "\t" + escaped(v))


if __name__ == "__main__":
    if sys.argv[1] == "fields":
        fields(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
        sys.exit(0)
    if sys.argv[1] == "scripts":
        scripts(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "shape":
        shape(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
        sys.exit(0)
    if sys.argv[1] == "values":
        values(sys.argv[2], sys.argv[3])
        sys.exit(0)
    if sys.argv[1] == "packets":
        packets(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        counts(sys.argv[2])
