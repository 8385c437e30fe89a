#include "quorvant_organize/boxes.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::boxes {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

// US Letter, the size a page without any usable MediaBox is given.
constexpr Rect kLetter{0.0, 0.0, 612.0, 792.0};

// The larger (lower-left) or smaller (upper-right) of two coordinates; a NaN on one side
// takes the other side's value.
double larger(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
double smaller(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// No check that the result still has a positive size: a box wholly outside the media box
// comes back inverted, as it is.
Rect clip(const Rect& r, const Rect& media) {
    return {larger(r[0], media[0]), larger(r[1], media[1]), smaller(r[2], media[2]),
            smaller(r[3], media[3])};
}

const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

}  // namespace

std::optional<Rect> rect_of(const Object* value, const quorvant_cos::document::Document& doc) {
    if (!value) return std::nullopt;
    auto resolved = doc.resolve(*value);
    const auto* items = resolved->as_array();
    if (!items) return std::nullopt;
    std::array<double, 4> n{};
    std::size_t count = 0;
    for (const Object& item : *items) {
        auto element = doc.resolve(item);
        const bool number = std::holds_alternative<std::int64_t>(element->value) ||
                            std::holds_alternative<double>(element->value);
        if (!number) continue;
        if (count == n.size()) return std::nullopt;
        n[count++] = *element->as_f64();
    }
    if (count != n.size()) return std::nullopt;
    for (double v : n)
        if (!std::isfinite(v)) return std::nullopt;
    return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                std::max(n[1], n[3])};
}

quorvant_core::Result<std::vector<PageBoxes>, OrganizeError> page_boxes(
    const quorvant_cos::document::Document& doc) {
    auto entries = pages::walk(doc);
    if (!entries) return std::unexpected(entries.error());
    std::vector<PageBoxes> out;
    out.reserve(entries->size());
    static const Dict kEmpty;
    for (const auto& entry : *entries) {
        auto page = doc.get(entry.page.num);
        const Dict* own = dict_of(*page);
        if (!own) own = &kEmpty;
        // The walk's inherited attributes already hold the page's own value when it has one.
        const auto inherited = [&](const char* key) { return entry.inherited.get(key); };
        PageBoxes b;
        b.media = rect_of(inherited("MediaBox"), doc).value_or(kLetter);
        auto crop = rect_of(inherited("CropBox"), doc);
        b.crop = crop ? clip(*crop, b.media) : b.media;
        const auto own_box = [&](const char* key) {
            auto r = rect_of(own->get(key), doc);
            return r ? clip(*r, b.media) : b.crop;
        };
        b.bleed = own_box("BleedBox");
        b.trim = own_box("TrimBox");
        b.art = own_box("ArtBox");
        out.push_back(b);
    }
    return out;
}

}  // namespace quorvant_organize::boxes
