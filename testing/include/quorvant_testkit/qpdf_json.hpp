#pragma once
// qpdf's JSON of a file cut to what link and annotation checks read, for tests that compare
// against it.

#include "quorvant_testkit/tool.hpp"

#include <string>

namespace quorvant_testkit {

// `qpdf --json=2` of the file, cut by python to the pages, their /Annots and what those lead to
// through /Rect, /Dest, /A, /URI and /D. A tagged file's JSON is mostly structure elements, which
// a test under the sanitizers would otherwise parse for nothing. Needs qpdf and python3.
ToolResult qpdf_page_objects(const std::string& path);

}  // namespace quorvant_testkit
