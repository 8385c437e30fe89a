#pragma once
// Documents for the annotation tests: built from readable object text, or opened from the
// corpus; and the decoded content of a drawn appearance.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace annot_test {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

inline Doc open_bytes(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
    return std::move(*doc);
}

// A document of the given objects ("N 0 obj … endobj" each), whose catalog is object 1.
inline Doc doc_of(std::string_view objects) {
    std::string text = "%PDF-1.7\n";
    text += objects;
    text += "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return open_bytes(quorvant_testkit::build_pdf(text));
}

inline Doc open_corpus(const std::string& rel) {
    return open_bytes(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

// The object text parsed as a dictionary: "<< /Subtype /Square >>".
Dict dict_of(std::string_view text);

inline std::string content_of(const quorvant_cos::Stream& s) {
    auto bytes = s.decoded_within(1 << 24);
    if (!bytes) return "<undecodable>";
    return std::string(bytes->begin(), bytes->end());
}

// qpdf's JSON of a file, cut by python to the objects links and lookups are read from: the pages,
// their /Annots and what those lead to through /Rect, /Dest, /A, /URI and /D. A tagged file's
// JSON is mostly structure elements, which would otherwise be parsed here for nothing.
inline constexpr std::string_view kPageObjects = R"PY(
import json, subprocess, sys
p = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", sys.argv[1]],
                   capture_output=True, text=True)
if p.returncode != 0:
    sys.stderr.write(p.stderr)
    sys.exit(p.returncode)
j = json.loads(p.stdout)
objs = j["qpdf"][1]
kept = {}
stack = [page["object"] for page in j["pages"]]
while stack:
    v = stack.pop()
    if isinstance(v, str) and v.endswith(" R"):
        k = "obj:" + v
        if k in kept or k not in objs:
            continue
        kept[k] = objs[k]
        stack.append(objs[k].get("value"))
    elif isinstance(v, dict):
        stack.extend(v[key] for key in ("/Annots", "/Rect", "/Dest", "/A", "/URI", "/D") if key in v)
    elif isinstance(v, list):
        stack.extend(v)
json.dump({"qpdf": [j["qpdf"][0], kept], "pages": j["pages"]}, sys.stdout)
)PY";

inline quorvant_testkit::ToolResult qpdf_page_objects(const std::string& path) {
    const quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("page_objects.py"), kPageObjects);
    return quorvant_testkit::run_tool({"python3", dir.file("page_objects.py"), path});
}

} // namespace annot_test
