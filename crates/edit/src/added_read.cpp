/*
 * Finds the marked content streams of a document's pages and rebuilds the text and image items
 * described in them. scan_markers walks the pages and their content entries, and hands each added
 * item's properties to read_properties, which picks the image or text reader and fits the result
 * to the page's current user unit. Unreadable entries are skipped and don't end the scan. Values
 * behind references are reached through pointers that are valid only while their holder keeps the
 * resolved object.
 */
#include "quorvant_edit/added/read.hpp"

#include <cmath>

#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::added {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using Doc = quorvant_cos::document::Document;
using types::Face;
using types::Rect;

// Upper bound for a stored unit, so that a huge value cannot shrink the scale factor to almost
// nothing.
constexpr double kMaxUserUnit = 75000.0;

// The value of `key`, following a reference one step: the holder keeps the resolved object
// alive while the pointer is used.
const Object* one_step(const Doc& doc, const Dict& dict, std::string_view key,
                       quorvant_cos::document::ObjectPtr& holder) {
    // A missing key and a reference that doesn't resolve both give null. A direct value leaves the
    // holder as it was; a reference replaces its object, ending pointers that relied on the old
    // one.
    const Object* v = dict.get(key);
    if (v && v->as_ref()) {
        holder = doc.resolve(*v);
        v = holder.get();
    }
    return v;
}

// The integer and real elements of an array value, others left out; empty for a non-array.
std::vector<double> numbers_of(const Object* v) {
    if (!v || !v->as_array()) return {};
    return quorvant_cos::object::f64s_of(*v->as_array());
}

// Doesn't follow references: an indirect number counts as absent.
std::optional<double> direct_number(const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (!v || (v->kind() != Object::Kind::Integer && v->kind() != Object::Kind::Real))
        return std::nullopt;
    return v->as_f64();
}

double stored_user_unit(const Dict& dict) {
    const auto u = direct_number(dict, "UserUnit");
    // The result is at least 1, so read_properties can divide by it. A stored 0.5 or a missing
    // entry gives 1, and 2 stays 2.
    if (!u || !std::isfinite(*u) || *u < 1.0) return 1.0;
    return std::min(*u, kMaxUserUnit);
}

std::optional<Content> read_image(const Doc& doc, const Dict& dict, const Rect& rect) {
    Content::Image image;
    image.rect = rect;
    quorvant_cos::document::ObjectPtr holder;
    if (const auto crop = numbers_of(one_step(doc, dict, "Crop", holder)); crop.size() == 4)
        image.crop = {crop[0], crop[1], crop[2], crop[3]};
    const Object* ref = dict.get("Image");
    // The image is kept as a reference and not loaded here, so a direct value cannot be used and
    // the item is given up.
    if (!ref || !ref->as_ref()) return std::nullopt;
    image.image = *ref->as_ref();
    if (const auto turn = dict.integer("Rotate")) {
        // The remainder keeps the sign in C++, hence the correction: -90 becomes 270 and then 3
        // quarter turns, and 450 gives 90 and then 1. An angle between quarters is cut down, so
        // 100 gives 1.
        std::int64_t r = *turn % 360;
        if (r < 0) r += 360;
        image.quarter_turns = static_cast<std::uint8_t>(r / 90);
    }
    const auto flag = [&](std::string_view key) {
        const Object* v = dict.get(key);
        return v && v->as_bool().value_or(false);
    };
    image.flip_h = flag("FlipH");
    image.flip_v = flag("FlipV");
    return Content(std::move(image));
}

Content read_text(const Doc& doc, const Dict& dict, const Rect& rect) {
    Content::Text text;
    text.rect = rect;
    const Face face = types::from_base(dict.name("Font").value_or("Helvetica"));
    text.family = face.family;
    text.bold = face.bold;
    text.italic = face.italic;
    quorvant_cos::document::ObjectPtr holder;
    if (const auto c = numbers_of(one_step(doc, dict, "Color", holder)); c.size() == 3)
        text.colour = {c[0], c[1], c[2]};
    // The holder can be reused because the colour's numbers were already copied out.
    if (const Object* s = one_step(doc, dict, "Text", holder); s && s->as_string())
        text.text = s->as_string()->to_text();
    text.size = direct_number(dict, "Size").value_or(12.0);
    // An alignment outside 0 to 3 is ignored and the default stays.
    if (const auto a = dict.integer("Align"); a && *a >= 0 && *a <= 3)
        text.align = static_cast<std::uint8_t>(*a);
    if (const auto cs = direct_number(dict, "CharSpacing"); cs && std::isfinite(*cs))
        text.char_spacing = *cs;
    return Content(std::move(text));
}

}  // namespace

std::optional<Content> read_properties(const Doc& doc, const Object& properties,
                                       double page_user_unit) {
    quorvant_cos::document::ObjectPtr holder;
    const Object* v = &properties;
    if (v->as_ref()) {
        holder = doc.resolve(*v);
        v = holder.get();
    }
    const Dict* dict = v ? v->as_dict() : nullptr;
    if (!dict) return std::nullopt;

    // A second holder is needed: the first may be what keeps the dictionary itself alive, and
    // resolving the rectangle into it would leave dict dangling.
    quorvant_cos::document::ObjectPtr rect_holder;
    const auto r = numbers_of(one_step(doc, *dict, "Rect", rect_holder));
    if (r.size() != 4) return std::nullopt;
    const Rect rect{r[0], r[1], r[2], r[3]};

    std::optional<Content> content;
    const auto kind = dict->name("Kind");
    if (kind == "Image")
        content = read_image(doc, *dict, rect);
    else if (kind == "Text")
        content = read_text(doc, *dict, rect);
    if (!content) return std::nullopt;

    // The drawing's numbers are fixed in user space: when the page's /UserUnit changed since the
    // item was written, its view-space rectangle moves with the drawing.
    const double factor = page_user_unit / stored_user_unit(*dict);
    // An item stored at unit 1 on a page now at 2 has a factor of 2: a rectangle of 10, 10, 60, 30
    // becomes 20, 20, 120, 60 and a size of 12 becomes 24.
    if (factor != 1.0) {
        Rect scaled = content->rect();
        for (double& x : scaled) x *= factor;
        *content = content->with_rect(scaled);
        if (auto* t = content->text_mut()) {
            t->size *= factor;
            t->char_spacing *= factor;
        }
    }
    return content;
}

MarkerScan scan_markers(const Doc& doc) {
    MarkerScan scan;
    const auto pages = quorvant_model::pages(doc);
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const auto& page = pages[index];
        const Object* contents = page.dict.get("Contents");
        if (!contents) continue;
        quorvant_cos::document::ObjectPtr held;
        const Object* list = contents;
        if (contents->as_ref()) {
            held = doc.resolve(*contents);
            list = held.get();
        }
        if (!list) continue;
        // A single stream stands for a list of one entry: the reference when /Contents is one.
        std::vector<Object> entries;
        if (const auto* array = list->as_array())
            entries = *array;
        else
            entries.push_back(*contents);
        // Zero means not read yet; the page's unit is looked up only once an added item needs it.
        double user_unit = 0;
        for (const Object& entry : entries) {
            const auto resolved = doc.resolve(entry);
            if (!resolved) continue;
            const Dict* dict = resolved->as_stream() ? &resolved->as_stream()->dict
                                                     : resolved->as_dict();
            if (!dict) continue;
            const auto tag = dict->name("QVMark");
            if (!tag) continue;
            // Each kind is listed once for the whole document, however many pages carry it.
            for (MarkKind k : {MarkKind::HeaderFooter, MarkKind::Watermark, MarkKind::Background})
                if (*tag == types::tag_text(k) && !scan.has(k)) scan.kinds.push_back(k);
            // An added item is recorded by the reference of its stream, so a direct entry cannot
            // be listed. The marks above need no reference.
            if (*tag != "Added" || !entry.as_ref()) continue;
            const Object* properties = dict->get("QVAdded");
            if (!properties) continue;
            if (user_unit == 0) user_unit = page.user_unit(doc);
            if (auto content = read_properties(doc, *properties, user_unit))
                scan.items.push_back({std::move(*content), index, *entry.as_ref()});
        }
    }
    return scan;
}

}  // namespace quorvant_edit::added
