/*
 * Works out the effective page boxes of a document and changes one kind of box on chosen pages.
 * Both directions start from pages::walk, whose order gives the page indices and whose inherited
 * attributes supply MediaBox and CropBox. Reading fills gaps in a fixed order: the media box falls
 * back to Letter, the crop box to the media box, and the other three to the crop box. Writing
 * first takes a snapshot with page_boxes, computes and checks the new rectangles against it, and
 * only then touches the pages.
 */
#include "quorvant_organize/boxes.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "node.hpp"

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
    // On a Letter page, {-10, 50, 700, 300} becomes {0, 50, 612, 300}. A box to the right of the
    // page, {700, 0, 800, 100}, becomes {700, 0, 612, 100}, with a width of -88; set_page_box
    // catches that with its size check.
    return {larger(r[0], media[0]), larger(r[1], media[1]), smaller(r[2], media[2]),
            smaller(r[3], media[3])};
}

}  // namespace

// Gives a normalized rectangle, or nothing when the value is missing, is not an array, or does not
// hold exactly four finite numbers. The array and its elements may be references.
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
        // Elements that aren't numbers are skipped, not fatal: [0 null 0 612 792] still reads as a
        // full page.
        if (!number) continue;
        // Must come before the store below, since a fifth number would land past the end of n.
        if (count == n.size()) return std::nullopt;
        n[count++] = *element->as_f64();
    }
    if (count != n.size()) return std::nullopt;
    for (double v : n)
        if (!std::isfinite(v)) return std::nullopt;
    // The corners may come in either order: [612 792 0 0] gives {0, 0, 612, 792}.
    return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                std::max(n[1], n[3])};
}

quorvant_core::Result<std::vector<PageBoxes>, OrganizeError> page_boxes(
    const quorvant_cos::document::Document& doc) {
    auto entries = pages::walk(doc);
    if (!entries) return std::unexpected(entries.error());
    std::vector<PageBoxes> out;
    out.reserve(entries->size());
    // Stands in for a page object that is not a dictionary, so own is never null and the lookups
    // below simply find nothing.
    static const Dict kEmpty;
    for (const auto& entry : *entries) {
        auto page = doc.get(entry.page.num);
        const Dict* own = node::dict_of(*page);
        if (!own) own = &kEmpty;
        // The walk's inherited attributes already hold the page's own value when it has one.
        const auto inherited = [&](const char* key) { return entry.inherited.get(key); };
        PageBoxes b;
        // An unusable MediaBox is treated like a missing one, so later boxes always have a
        // rectangle to be clipped to.
        b.media = rect_of(inherited("MediaBox"), doc).value_or(kLetter);
        auto crop = rect_of(inherited("CropBox"), doc);
        b.crop = crop ? clip(*crop, b.media) : b.media;
        // These three are read from the page's own dictionary, not from its ancestors. They are
        // clipped to the media box and not to the crop box, so a TrimBox may reach beyond the
        // CropBox.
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

namespace {

const char* key_of(BoxKind kind) {
    switch (kind) {
    case BoxKind::MediaBox: return "MediaBox";
    case BoxKind::CropBox: return "CropBox";
    case BoxKind::BleedBox: return "BleedBox";
    case BoxKind::TrimBox: return "TrimBox";
    case BoxKind::ArtBox: return "ArtBox";
    }
    // Reached only when the enum holds a value outside its named kinds.
    throw std::logic_error("unknown page box kind");
}

OrganizeError refusal(std::string text) { return OrganizeError::message_of(std::move(text)); }

quorvant_cos::Array array_of(const Rect& r) {
    quorvant_cos::Array a;
    for (double v : r) a.push_back(Object::real(v));
    return a;
}

}  // namespace

quorvant_core::Result<void, OrganizeError> set_page_box(quorvant_cos::document::Document& doc,
                                                        const std::vector<std::uint64_t>& list,
                                                        BoxKind kind, const BoxChange& change) {
    using K = BoxChange::Kind;
    auto entries = pages::walk(doc);
    if (!entries) return std::unexpected(entries.error());
    if (auto ok = pages::check_indices(list, entries->size()); !ok) return ok;
    // A snapshot from before any write: margins, clipping and clearing all use these media boxes,
    // even while pages are being changed below.
    auto current = page_boxes(doc);
    if (!current) return std::unexpected(current.error());
    if (kind == BoxKind::MediaBox && change.kind == K::Clear)
        return std::unexpected(refusal("the media box can't be removed"));

    // Every new box first: nothing is written until all pages pass.
    std::vector<Rect> boxes(list.size());
    // Clearing needs no rectangle, so the loop is skipped and boxes stays unused.
    for (std::size_t i = 0; i < list.size() && change.kind != K::Clear; ++i) {
        const Rect& m = (*current)[list[i]].media;
        const auto& v = change.values;
        Rect r{};
        if (change.kind == K::Rect) {
            for (double x : v)
                if (!std::isfinite(x))
                    return std::unexpected(refusal("the rectangle is not a number"));
            r = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                 std::max(v[1], v[3])};
            // A new media box may be larger than the old one, so it alone is not clipped.
            if (kind != BoxKind::MediaBox) r = clip(r, m);
        } else {
            for (double x : v)
                if (!std::isfinite(x) || x < 0.0)
                    return std::unexpected(refusal("margins must be zero or more"));
            // Margins run left, bottom, right, top and count from the current media box, whichever
            // box is being set. On Letter, 36 on each side gives {36, 36, 576, 756}; setting the
            // MediaBox that way again would shrink it further.
            r = {m[0] + v[0], m[1] + v[1], m[2] - v[2], m[3] - v[3]};
        }
        // Also catches inverted results, from a clip outside the media box or from margins wider
        // than the page. The message counts pages from one, the list from zero.
        if (r[2] - r[0] < 1.0 || r[3] - r[1] < 1.0)
            return std::unexpected(
                refusal(fmt::format("page {} would be smaller than a point", list[i] + 1)));
        boxes[i] = r;
    }

    const char* key = key_of(kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& entry = (*entries)[list[i]];
        Object page = *doc.get(entry.page.num);
        Dict* d = node::dict_of(page);
        if (!d) return std::unexpected(node::not_dictionary(entry.page));
        // Removing the key would not be enough when an ancestor supplies the box, as that value
        // would show through again. The page then gets its media box written out: under an
        // inherited 300 by 300 CropBox, a cleared Letter page stores 0 0 612 792.
        if (change.kind != K::Clear)
            d->set(key, Object(array_of(boxes[i])));
        else if (entry.inherited.get(key))
            d->set(key, Object(array_of((*current)[list[i]].media)));
        else
            d->remove(key);
        // The edited copy goes back under the same number and generation, so references to the
        // page stay valid.
        doc.set(entry.page.num, entry.page.generation, std::move(page));
    }
    return {};
}

}  // namespace quorvant_organize::boxes
