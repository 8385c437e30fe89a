#pragma once
// Documents built from text for the checker tests, and readers of its report.

#include "quorvant_a11y/check.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace a11y_test {

namespace a11y = quorvant_a11y;

// A PDF of the given objects (object 1 must be the catalog); `trailer` is added to the
// trailer dictionary.
inline std::string pdf_of(std::string_view objects, std::string_view trailer = "") {
    std::string t = "%PDF-1.7\n";
    t += objects;
    t += "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R ";
    t += trailer;
    t += " >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(t);
}

// One page (3) whose content stream (4) holds `content`, with the resources written out as
// `resources`; `catalog` and `page` are added to the catalog (1) and page dictionaries;
// `objects` are further objects, numbered from 5.
inline std::string page_pdf(std::string_view content, std::string_view resources = "<< >>",
                            std::string_view objects = "", std::string_view catalog = "",
                            std::string_view page = "") {
    std::string o = "1 0 obj << /Type /Catalog /Pages 2 0 R @CAT@ >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                    "/Resources @RES@ @PAGE@ >> endobj\n"
                    "4 0 obj << /Length {{len}} >> stream\n@CONTENT@\nendstream endobj\n@OBJ@";
    replace_all(o, "@CAT@", catalog);
    replace_all(o, "@RES@", resources);
    replace_all(o, "@PAGE@", page);
    replace_all(o, "@CONTENT@", content);
    replace_all(o, "@OBJ@", objects);
    return pdf_of(o);
}

// `n` pages sharing one content stream (4) of `content`; `catalog` is added to the catalog.
// Pages are objects 100 on; `objects` from 5.
inline std::string pages_pdf(std::size_t n, std::string_view content = "",
                             std::string_view catalog = "", std::string_view objects = "") {
    std::string kids;
    std::string pages;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string num = std::to_string(100 + i);
        kids += num + " 0 R ";
        pages += num + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " +
                 "/Contents 4 0 R /Resources << >> >> endobj\n";
    }
    std::string o =
        "1 0 obj << /Type /Catalog /Pages 2 0 R " + std::string(catalog) +
        " >> endobj\n2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
        " >> endobj\n4 0 obj << /Length {{len}} >> "
        "stream\n" +
        std::string(content) + "\nendstream endobj\n" + std::string(objects) + "\n" + pages;
    return pdf_of(o);
}

// Python readers over qpdf's JSON that the oracle scripts of the corpus tests start with: the
// file is the script's first argument; a script sets `objs` to the "qpdf" objects it read.
inline constexpr std::string_view kQpdfReaders = R"PY(
import json, subprocess, sys
def qpdf_json(*keys):
    args = ["qpdf", "--json"] + ["--json-key=" + k for k in keys] + [sys.argv[1]]
    return json.loads(subprocess.run(args, capture_output=True).stdout)
def get(ref):
    o = objs.get("obj:" + ref)
    if o is None: return None
    if "value" in o: return o["value"]
    if "stream" in o: return o["stream"]["dict"]
    return None
def isref(v): return isinstance(v, str) and v.endswith(" R")
def res(v): return get(v) if isref(v) else v
def text_of(v):
    v = res(v)
    if not isinstance(v, str): return ""
    if v.startswith("u:"): return v[2:].strip()
    if v.startswith("b:"):
        b = bytes.fromhex(v[2:])
        return (b[2:].decode("utf-16-be", "replace") if b[:2] == b"\xfe\xff" else b.decode("latin-1")).strip()
    return ""
STANDARD = set("Document DocumentFragment Part Art Sect Div BlockQuote Caption TOC TOCI Index NonStruct Private Aside Title FENote P H H1 H2 H3 H4 H5 H6 L LI Lbl LBody Table TR TH TD THead TBody TFoot Span Quote Note Reference BibEntry Code Link Annot Ruby RB RT RP Warichu WT WP Figure Formula Form Sub Em Strong Artifact".split())
def standard(n, rm):
    for _ in range(12):
        if n in STANDARD: return n
        m = res(rm.get("/" + n)) if isinstance(rm, dict) else None
        if not isinstance(m, str) or not m.startswith("/") or m[1:] == n: return n
        n = m[1:]
    return n
)PY";

inline a11y::Options only(std::initializer_list<a11y::Rule> rules) {
    a11y::Options o;
    o.rules = rules;
    return o;
}

inline const a11y::RuleResult& result_of(const a11y::Report& r, a11y::Rule rule) {
    return r.results.at(static_cast<std::size_t>(rule));
}

// A copy out of a report about to end, so that a reference to the result may outlive it.
inline a11y::RuleResult result_of(a11y::Report&& r, a11y::Rule rule) {
    return std::move(r.results.at(static_cast<std::size_t>(rule)));
}

inline std::vector<std::string> texts(const a11y::RuleResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.findings)
        out.push_back(f.text);
    return out;
}

// The texts of one rule when only that rule runs.
inline std::vector<std::string> texts_of(const std::string& pdf, a11y::Rule rule) {
    const Doc doc = open_bytes(pdf);
    return texts(result_of(a11y::check(doc, only({rule})), rule));
}

inline a11y::Status status_of(const std::string& pdf, a11y::Rule rule) {
    const Doc doc = open_bytes(pdf);
    return result_of(a11y::check(doc, only({rule})), rule).status;
}

} // namespace a11y_test
