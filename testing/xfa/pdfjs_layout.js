#!/usr/bin/env node
// The second opinion on laying out an XFA form: pdf.js (Debian's libjs-pdf) lays the form out
// and this prints, from its `allXfaHtml` tree, each page's texts and each field's name, box and
// value, as one JSON document on standard output:
//   {"pages": [{"width": w, "height": h, "texts": [...], "fields": [{"name", "box", "value"}]}]}
// A field's box is [left, top] of its wrapper in points from the page's top-left corner when
// pdf.js places it explicitly (null inside a flow, where the browser places it).
//
//   node testing/xfa/pdfjs_layout.js FILE.pdf [--time | --lines]
// With --time only the elapsed milliseconds of getDocument plus allXfaHtml are printed; with
// --lines the same as tab-separated lines for readers without JSON: "page\tW\tH",
// "text\tTEXT", "field\tNAME\tX\tY\tVALUE" (X and Y "-" when unknown, VALUE "-" when none),
// tabs and line breaks inside texts written as spaces.
"use strict";
const fs = require("fs");

const pdfjs = require("/usr/share/nodejs/pdfjs-dist/build/pdf.js");

function px(v) {
  if (typeof v === "number") return v;
  if (typeof v !== "string") return null;
  const m = /^(-?[0-9.]+)px$/.exec(v.trim());
  return m ? parseFloat(m[1]) : null;
}

// Elements pdf.js places give left and top against their parent; an element flowed in a
// top-to-bottom container is placed by the browser, so its box is only known when it comes
// first in that container.
function walk(node, origin, page, hidden, first) {
  if (!node) return;
  const a = node.attributes || {};
  const style = a.style || {};
  const cls = Array.isArray(a.class) ? a.class : [];
  const hide = hidden || style.display === "none" || style.visibility === "hidden" ||
               cls.includes("xfaHidden");
  const text = node.name === "#text" ? node.value
             : (typeof node.value === "string" && !["input", "textarea", "option", "select"].includes(node.name)
                ? node.value : null);
  if (text !== null && !hide && text.trim() !== "") page.texts.push(text);
  let here = origin;
  const left = px(style.left), top = px(style.top);
  if (origin && left !== null && top !== null) {
    // An anchor other than the top-left corner is a CSS translation by a share of the size.
    let dx = 0, dy = 0;
    const t = /translate\(\s*(-?[0-9.]+)%\s*,\s*(-?[0-9.]+)%\s*\)/.exec(style.transform || "");
    if (t) {
      dx = (parseFloat(t[1]) / 100) * (px(style.width) || 0);
      dy = (parseFloat(t[2]) / 100) * (px(style.height) || 0);
    }
    here = [origin[0] + left + dx, origin[1] + top + dy];
  }
  else if (origin && style.position === "relative" && !first) here = null;
  if (cls.includes("xfaField") && !hide) {
    let value = null;
    const find = (n) => {
      if (!n || value !== null) return;
      const na = n.attributes || {};
      if (na.xfaOn !== undefined && na.checked !== undefined) value = na.checked ? na.xfaOn : "";
      else if ((n.name === "input" || n.name === "textarea") && na.value !== undefined)
        value = String(na.value);
      for (const c of n.children || []) find(c);
    };
    find(node);
    page.fields.push({ name: a.xfaName || null, box: here ? [here[0], here[1]] : null, value });
  }
  const kids = node.children || [];
  for (let i = 0; i < kids.length; ++i) walk(kids[i], here, page, hide, i === 0);
}

async function main() {
  const file = process.argv[2];
  const timeOnly = process.argv.includes("--time");
  const data = new Uint8Array(fs.readFileSync(file));
  const t0 = process.hrtime.bigint();
  const doc = await pdfjs.getDocument({ data, enableXfa: true, verbosity: 0,
                                        isEvalSupported: false, useSystemFonts: false }).promise;
  const html = doc.allXfaHtml;
  const t1 = process.hrtime.bigint();
  if (timeOnly) {
    process.stdout.write(`${Number(t1 - t0) / 1e6}\n`);
    await doc.destroy();
    return;
  }
  const out = { pages: [] };
  if (html)
    for (const p of html.children || []) {
      const st = (p.attributes && p.attributes.style) || {};
      const page = { width: px(st.width), height: px(st.height), texts: [], fields: [] };
      for (const c of p.children || []) walk(c, [0, 0], page, false, true);
      out.pages.push(page);
    }
  if (process.argv.includes("--lines")) {
    const clean = (t) => String(t).replace(/[\t\r\n]/g, " ");
    const lines = [];
    for (const p of out.pages) {
      lines.push(`page\t${p.width}\t${p.height}`);
      for (const t of p.texts) lines.push(`text\t${clean(t)}`);
      for (const f of p.fields)
        lines.push(`field\t${clean(f.name || "")}\t${f.box ? f.box[0] : "-"}\t` +
                   `${f.box ? f.box[1] : "-"}\t${f.value === null ? "-" : clean(f.value)}`);
    }
    process.stdout.write(lines.join("\n") + "\n");
  } else {
    process.stdout.write(JSON.stringify(out));
  }
  await doc.destroy();
}

main().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + "\n");
  process.exit(1);
});
