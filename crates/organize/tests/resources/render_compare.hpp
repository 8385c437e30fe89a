#pragma once
// Page pixels before and after a change, drawn by mutool at a low resolution.

#include <string>

#include "quorvant_testkit/tool.hpp"

namespace quorvant_organize::testing {

// How many pages of `before` (pages `first_before`… when given) draw differently from the pages
// of `after` in order; a page count that differs counts as every page differing. -1 when mutool
// could not draw either file.
int pages_differing(const quorvant_testkit::TempDir& dir, const std::string& before,
                    const std::string& after, const std::string& pages_before = "1-N");

}  // namespace quorvant_organize::testing
