/*
 * Runs qpdf through a small Python script and returns JSON cut down to the objects reachable from
 * the pages by a few chosen keys.
 */
#include "quorvant_testkit/qpdf_json.hpp"

#include <string_view>

namespace quorvant_testkit {
namespace {

// Follows references from the page objects: "3 0 R" is looked up as "obj:3 0 R". Checking kept
// first ends loops, such as a link back to its own page.
constexpr std::string_view kPageObjects = R"PY(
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

}  // namespace

ToolResult qpdf_page_objects(const std::string& path) {
    // Must outlive run_tool(), since Python reads the script from this folder.
    const TempDir dir;
    write_file(dir.file("page_objects.py"), kPageObjects);
    return run_tool({"python3", dir.file("page_objects.py"), path});
}

}  // namespace quorvant_testkit
