#pragma once
// One drawing of an image or form on a page, with the clipping in force at it, and the changes
// an edit can make to it. Plain data, read by the engine and the window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_geom/path.hpp"

namespace quorvant_edit::images {

using quorvant_content::Matrix;
using quorvant_content::Rect;
using quorvant_cos::ObjRef;

// One clipping path in force, in page space. Never changed once made; shared by the tracker,
// its saved states and every image listed under it.
struct ClipPath {
    quorvant_geom::path::Path path;
    bool even_odd = false;
};
using ClipRef = std::shared_ptr<const ClipPath>;

// The clip paths in force, in the order they were set. The list itself is shared and never
// changed: saving a state or listing an image copies one reference, however many clips there are.
class Clips {
public:
    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    std::vector<ClipRef>::const_iterator begin() const { return items().begin(); }
    std::vector<ClipRef>::const_iterator end() const { return items().end(); }
    const ClipRef& operator[](std::size_t i) const { return items()[i]; }
    // A new list: these clips, then `clip`.
    Clips with(ClipRef clip) const;

private:
    const std::vector<ClipRef>& items() const;
    std::shared_ptr<const std::vector<ClipRef>> list_;
};

// One drawing of an XObject on the page.
struct PageImage {
    std::optional<Rect> visible;
    std::optional<Rect> clip_box;
    std::string name;
    Clips clips;
    Rect bounds;
    Matrix matrix;
    std::uint64_t stream_index = 0;
    std::uint64_t op_index = 0;
    Matrix ctm;
    std::optional<ObjRef> xobject;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_form = false;

    // Whether a page-space point hits the drawing: inside `visible` (edges included), inside the
    // unit square under `matrix` (images only) and inside every clip by its fill rule.
    bool contains(double x, double y) const;
};

// The changes an edit makes to one listed drawing. A transform is applied in page space after
// the drawing's own matrix; a replacement names an image XObject already in the document.
struct Transform {
    Matrix m;
};
struct Crop {
    Rect rect;  // page space, corners in any order
};
struct Replace {
    ObjRef image;
};
struct Delete {};
using ImageChange = std::variant<Transform, Crop, Replace, Delete>;

}  // namespace quorvant_edit::images
