// The inventory of a page for the object tool. Whatever an added item draws is listed once, as
// the item: the paragraphs and placements inside its stream are left out.

#include <cmath>
#include <set>

#include "objects/measure.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/selectable.hpp"

namespace quorvant_edit::objects {

namespace {

constexpr const char* kTooMany = "this page has too many objects to select together";

std::unexpected<EditError> listing_error(const char* text) {
    return std::unexpected(EditError::message_of(text));
}

bool usable(const std::array<double, 4>& b) {
    for (double v : b)
        if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
    return b[0] < b[2] && b[1] < b[3];
}

}  // namespace

Result<std::vector<EditableObject>> editable_objects(const Document& doc, std::uint64_t page) {
    auto checked = checked_streams(doc, page);
    if (!checked) return std::unexpected(std::move(checked).error());
    const auto items = detail::page_items(doc, page);
    if (items.size() > kMaxObjects) return listing_error(kTooMany);
    auto measured = detail::measure(doc, *checked, items);
    if (!measured) return std::unexpected(std::move(measured).error());
    std::set<quorvant_cos::ObjRef> added;
    for (const auto& item : items)
        added.insert(item.stream);

    std::vector<EditableObject> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i >= measured->items.size()) return listing_error("an added item has no placement");
        EditableObject o;
        o.target = ObjectTarget::added_item(i);
        if (const auto* box = items[i].content.text()) o.text = box->text;
        o.kind = items[i].content.is_text() ? "text" : "image";
        o.bounds = measured->items[i].bounds;
        out.push_back(std::move(o));
    }

    // Paragraphs as the text editor groups them, so that a Block index names the paragraph the
    // text tools and the paragraph mover name by it.
    auto record = text::lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    {
        auto streams = text::lines::content_streams(doc, *record);
        if (!streams) return std::unexpected(std::move(streams).error());
        auto page_lines = text::lines::text_lines(doc, page);
        if (!page_lines) return std::unexpected(std::move(page_lines).error());
        const auto blocks = text::regions::grouping::group_layout(*page_lines, true);
        for (auto& [index, block] :
             text::rewrite::selectable_blocks(blocks, *page_lines, *streams, added)) {
            EditableObject o;
            o.target = ObjectTarget::block(index);
            o.text = std::move(block.text);
            o.kind = "text";
            o.bounds = block.bounds;
            out.push_back(std::move(o));
        }
    }
    {
        auto streams = text::lines::content_streams(doc, *record);
        if (!streams) return std::unexpected(std::move(streams).error());
        auto placements = images::page_images(doc, page);
        if (!placements) return std::unexpected(std::move(placements).error());
        for (const auto& [index, image] : images::selectable_images(*placements, *streams, added)) {
            if (!image.visible) continue;
            EditableObject o;
            o.target = ObjectTarget::image(index);
            o.kind = image.is_form ? "form" : "image";
            const auto& v = *image.visible;
            o.bounds = {v.x0, v.y0, v.x1, v.y1};
            out.push_back(std::move(o));
        }
    }
    if (out.size() > kMaxObjects) return listing_error(kTooMany);
    for (const auto& o : out)
        if (!usable(o.bounds)) return listing_error("an object has invalid geometry");
    return out;
}

}  // namespace quorvant_edit::objects
