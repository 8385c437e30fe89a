#pragma once
// Fragment merging: a picture drawn as a column of image strips, each placed by its own
// q / cm / Do / Q group, becomes one 8-bit Flate image named "QVMerged{n}" drawn once. The strip
// images and the old content streams stay in the document; a full save leaves out what became
// unreachable.

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/op.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_optimize/service.hpp"
#include "quorvant_optimize/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvant_optimize::fragments {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_cos::ObjRef;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;

// One strip as a group places it: the box it covers in the group's space, and its image.
struct Fragment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ObjRef image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Group {
    Matrix matrix;
    std::size_t next = 0; // the index just after the group's Q
    std::string name;
};

struct StripImage {
    Object color_space; // as stored, unresolved
    ObjRef image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
};

// The q, cm…, Do name, Q group starting at `index` of the first `count` operators, if any.
std::optional<Group> group_at(std::span<const Op> ops, std::size_t count, std::size_t index);

// What `name` of the XObject dictionary places, when it is an image fit to be a strip.
std::optional<StripImage> fragment_image(const Doc& doc, const Dict& xobjects,
                                         std::string_view name);

// Whether the fragments form one edge-to-edge column; sorts them top to bottom.
bool stacked(std::vector<Fragment>& fragments);

// Puts name → ref into the resources' XObject dictionary (a copy of a direct one, else new).
void add_xobject(Dict& resources, std::string_view name, ObjRef ref);

// Merges the page's columns of four or more strips; the number of strips replaced. Pages whose
// content carries the program's own marks or added items are left as they are.
Result<std::uint64_t> merge_page(Doc& doc, ObjRef page, OptimizeReport& report, Progress& progress);

} // namespace quorvant_optimize::fragments
