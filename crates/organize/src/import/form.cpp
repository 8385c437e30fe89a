/*
 * Turns one page of a source document into a form XObject in another. The page's box and rotation
 * become /BBox and /Matrix, its content bytes go into one Flate stream, and a Copier made for this
 * call brings its resources over, after which the layers that copier met are registered in the
 * destination. The size returned is that of the page as displayed, with its rotation applied.
 */
#include "quorvant_organize/import/form.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "../node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/layers.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/prune.hpp"
#include "resolve.hpp"

namespace quorvant_organize::import {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

// The four numbers of a box entry, when it holds exactly four once non-numbers are skipped.
std::optional<std::array<double, 4>> box_of(const Doc& doc, const Dict& inherited,
                                            std::string_view key) {
    const Object* raw = inherited.get(key);
    if (!raw) return std::nullopt;
    const detail::Resolved value = detail::resolve(doc, *raw);
    const Array* items = value->as_array();
    if (!items) return std::nullopt;
    std::vector<double> numbers;
    for (const Object& item : *items) {
        // A fifth number is enough to fail the size test below, so a long array is not read to its
        // end. [0 0 null 612 792] still gives a box.
        if (numbers.size() > 4) break;
        const detail::Resolved n = detail::resolve(doc, item);
        if (auto f = n->as_f64()) numbers.push_back(*f);
    }
    if (numbers.size() != 4) return std::nullopt;
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

int rotation_of(const Doc& doc, const Dict& inherited) {
    const Object* raw = inherited.get("Rotate");
    if (!raw) return 0;
    const detail::Resolved value = detail::resolve(doc, *raw);
    const auto whole = value->as_int();
    if (!whole) return 0;
    // Brings the angle into 0 to 359, since % keeps the sign of its left side: -90 stays -90, then
    // becomes 270, and 450 becomes 90.
    return static_cast<int>(((*whole % 360) + 360) % 360);
}

Object reals(std::initializer_list<double> values) {
    Array out;
    // Adding +0.0 turns a negated zero into a plain one, so files never show "-0".
    for (double v : values) out.push_back(Object::real(v + 0.0));
    return Object(std::move(out));
}

}  // namespace

Result<FormObject> page_as_form(Doc& dest, const Doc& source, std::uint64_t page) {
    auto list = pages::walk(source);
    if (!list) return std::unexpected(list.error());
    if (page >= list->size()) return std::unexpected(OrganizeError::no_such_page(page));
    const pages::PageEntry& entry = (*list)[static_cast<std::size_t>(page)];

    auto box = box_of(source, entry.inherited, "CropBox");
    if (!box) box = box_of(source, entry.inherited, "MediaBox");
    const std::array<double, 4> b = box.value_or(std::array<double, 4>{0, 0, 612, 792});
    // The two corners may be stored in either order; [612 792 0 0] and [0 0 612 792] give the same
    // box.
    const double llx = std::min(b[0], b[2]), urx = std::max(b[0], b[2]);
    const double lly = std::min(b[1], b[3]), ury = std::max(b[1], b[3]);
    const int rotation = rotation_of(source, entry.inherited);

    std::vector<std::uint8_t> content;
    const auto held = source.get(entry.page.num);
    if (const Dict* own = node::dict_of(*held); own && own->get("Contents")) {
        auto bytes = prune::content_bytes(source, *own->get("Contents"));
        if (!bytes)
            return std::unexpected(OrganizeError::other("page " + std::to_string(page + 1) +
                                                        " content: " + bytes.error().message()));
        content = std::move(*bytes);
    }

    Copier copier(source);
    Object resources{Dict{}};
    if (const Object* res = entry.inherited.get("Resources")) {
        auto copied = copier.copy_value(dest, *res, std::nullopt);
        if (!copied) return std::unexpected(copied.error());
        resources = std::move(*copied);
    }
    // Has to follow the copying of the resources, because copier.layers can hold only what has
    // been copied so far.
    auto layered = register_layers(dest, source, copier.layers);
    if (!layered) return std::unexpected(layered.error());

    const double w = urx - llx, h = ury - lly;
    // Each matrix moves the displayed page's lower-left corner to the origin. For the box 0 0 612
    // 792 at 90 degrees it is 0 -1 1 0 0 612: (0, 0) goes to (0, 612) and (612, 792) to (792, 0),
    // so the result is 792 wide and 612 high. An angle that is not a multiple of 90 is shifted but
    // not turned.
    Object matrix;
    switch (rotation) {
    case 90: matrix = reals({0, -1, 1, 0, -lly, urx}); break;
    case 180: matrix = reals({-1, 0, 0, -1, urx, ury}); break;
    case 270: matrix = reals({0, 1, -1, 0, ury, -llx}); break;
    default: matrix = reals({1, 0, 0, 1, -llx, -lly}); break;
    }
    Dict form;
    form.set("Type", Object::name("XObject"));
    form.set("Subtype", Object::name("Form"));
    form.set("BBox", reals({llx, lly, urx, ury}));
    form.set("Matrix", std::move(matrix));
    form.set("Resources", std::move(resources));
    const quorvant_cos::ObjRef made =
        dest.add(Object(quorvant_cos::Stream::flate(std::move(form), content)));
    const bool turned = rotation == 90 || rotation == 270;
    return FormObject{made.num, made.generation, turned ? h : w, turned ? w : h};
}

}  // namespace quorvant_organize::import
