#pragma once
// The pages of a document in order (ISO 32000-1 §7.7.3), with inherited attributes merged in,
// and the geometry a viewer shows. The walk is bounded: each node is entered once, at most
// 1,000,000 nodes are visited, and copying inherited values is charged to a budget.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_model {

using Rect = quorvant_content::Rect;
using Matrix = quorvant_content::Matrix;
using quorvant_cos::Dict;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

struct Page {
    // The page dictionary with /Resources, /MediaBox, /CropBox and /Rotate taken from the
    // nearest ancestor when the page lacks them. A copy: changing it changes no document.
    Dict dict;
    ObjRef id;

    // The visible box: the crop box clipped to the media box (default 612 x 792).
    Rect crop(const Document& doc) const;
    // 0, 90, 180 or 270.
    int rotation(const Document& doc) const;
    // Between 1 and 75000.
    double user_unit(const Document& doc) const;
    std::pair<double, double> display_size(const Document& doc) const;
    // From the displayed page (origin lower-left) to user space.
    Matrix view_matrix(const Document& doc) const;
};

// The walk's state; yields pages in document order through next().
class PageTree {
public:
    static constexpr std::size_t kMaxVisited = 999'999;
    static constexpr std::uint64_t kBudget = 1ULL << 30;

    // `budget`: units of `weight` that copying inherited values may use (tests pass less).
    PageTree(const Document& doc, ObjRef pages_root, std::uint64_t budget = kBudget);
    std::optional<Page> next();

private:
    struct Slot {
        quorvant_cos::document::ObjectPtr node;  // the node holding the attribute
        std::uint64_t weight = 0;
    };
    struct Frame {
        quorvant_cos::document::ObjectPtr node;  // a dictionary, or an array of kids
        std::size_t next = 0;
        Slot inherited[4];
    };
    const Document& doc_;
    std::vector<Frame> stack_;
    std::unordered_set<ObjRef> visited_;
    std::uint64_t budget_ = kBudget;
};

std::vector<Page> pages(const Document& doc);
std::optional<Rect> rect(const Document& doc, const quorvant_cos::Object* obj);
std::uint64_t weight(const quorvant_cos::Object& obj, unsigned depth = 0);

}  // namespace quorvant_model
