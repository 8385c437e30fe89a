// Listing the images a page shows in drawing order, entering the forms that draw them.

#include <utility>

#include <fmt/format.h>

#include "images/sizes.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/images.hpp"

namespace quorvant_edit::images {

using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace lines = text::lines;

namespace {

constexpr std::size_t kMaxReadImages = 100000;

// A dictionary, or a stream's dictionary, behind `value`; empty otherwise.
Dict dict_or_empty(const Document& doc, const Object* value) {
    if (!value) return {};
    const auto obj = doc.resolve(*value);
    if (const auto* d = obj->as_dict()) return *d;
    if (const auto* s = obj->as_stream()) return s->dict;
    return {};
}

// The form's /BBox through `matrix`, cut by `clip_box`; the zero rectangle when nothing is left.
// Without four numbers in /BBox the form is clipped as its caller is.
Rect form_clip_box(const Document& doc, const Object* entry, const Matrix& matrix,
                   const Rect& clip_box) {
    if (!entry) return clip_box;
    const auto resolved = doc.resolve(*entry);
    const Dict* dict = resolved->as_dict();
    if (const auto* s = resolved->as_stream()) dict = &s->dict;
    const Object* bbox_entry = dict ? dict->get("BBox") : nullptr;
    if (!bbox_entry) return clip_box;
    const auto bbox = doc.resolve(*bbox_entry);
    const auto* array = bbox->as_array();
    if (!array || array->size() != 4) return clip_box;
    double v[4];
    for (std::size_t k = 0; k < 4; ++k) {
        const auto kind = (*array)[k].kind();
        if (kind != Object::Kind::Integer && kind != Object::Kind::Real) return clip_box;
        v[k] = *(*array)[k].as_f64();
    }
    const Rect box = matrix.bbox(Rect{v[0], v[1], v[2], v[3]});
    return intersection(box, clip_box).value_or(Rect{0, 0, 0, 0});
}

}  // namespace

namespace reading {

Result<void> walk(const Document& doc, std::span<const Op> ops, const Dict& resources,
                  ImageState& state, const PieceOf& piece_of, Forms& forms,
                  std::vector<PageImage>& out) {
    const Dict table = dict_or_empty(doc, resources.get("XObject"));
    const Dict* xobjects = resources.get("XObject") ? &table : nullptr;
    // The page's own content tells how far the listing is; a form's does not.
    const bool page_level = forms.depth == 0;
    ++forms.depth;
    struct Leave {
        Forms& f;
        ~Leave() { --f.depth; }
    } leave{forms};
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        if (auto applied = state.apply(op); !applied) return applied;
        if (op.name != "Do" || op.operands.empty()) continue;
        const auto name = op.operands.front().as_name();
        if (!name) continue;
        if (page_level) forms.read = static_cast<double>(i) / static_cast<double>(ops.size());
        if (!lines::keep_going(forms.limits, forms.read)) {
            return std::unexpected(EditError::message_of(std::string(lines::kStopped)));
        }

        if (auto call = lines::form_call(doc, resources, xobjects, *name, state.current.ctm,
                                         forms.entered, forms.limits)) {
            const bool pushed = call->reference.has_value();
            if (pushed) forms.entered.push_back(*call->reference);
            ImageState inner(form_clip_box(doc, table.get(*name), call->matrix,
                                           state.current.clip_box));
            inner.current.clips = state.current.clips;
            inner.current.ctm = call->matrix;
            const std::uint64_t stream_index = piece_of(i, op);
            const auto parsed = quorvant_content::parse_pieces(call->content, {});
            call->content.clear();
            call->content.shrink_to_fit();
            auto walked = walk(doc, parsed.ops, call->resources, inner,
                               [stream_index](std::size_t, const Op&) { return stream_index; },
                               forms, out);
            if (!walked) return walked;
            if (pushed) forms.entered.pop_back();
            continue;
        }

        // Only an image reached through a reference is listed: one stored in the table itself
        // has no object of its own to export.
        const Object* entry = table.get(*name);
        if (!entry) continue;
        const auto reference = entry->as_ref();
        if (!reference) continue;
        const auto target = doc.resolve(*entry);
        const auto* stream = target->as_stream();
        if (!stream || stream->dict.name("Subtype") != std::optional<std::string_view>("Image")) {
            continue;
        }
        if (out.size() >= kMaxReadImages) {
            return std::unexpected(EditError::message_of(
                fmt::format("the page draws more than {} images", kMaxReadImages)));
        }
        PageImage image;
        image.bounds = state.current.ctm.bbox(Rect{0, 0, 1, 1});
        image.visible = intersection(image.bounds, state.current.clip_box);
        image.clip_box = state.current.clip_box;
        image.name = quorvant_core::utf8::lossy(*name);
        image.clips = state.current.clips;
        image.matrix = state.current.ctm;
        image.ctm = state.current.ctm;
        image.stream_index = piece_of(i, op);
        image.op_index = i;
        image.xobject = *reference;
        image.width = pixel_size(stream->dict, "Width");
        image.height = pixel_size(stream->dict, "Height");
        out.push_back(std::move(image));
    }
    return {};
}

}  // namespace reading

Result<std::vector<PageImage>> reading_images(const Document& doc, std::uint64_t page) {
    return reading_images(doc, page, {});
}

Result<std::vector<PageImage>> reading_images(const Document& doc, std::uint64_t page,
                                              const std::function<bool(double)>& going) {
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    const Dict resources = dict_or_empty(doc, record->dict.get("Resources"));

    ImageState state(record->crop(doc));
    reading::Forms forms;
    forms.limits.going = going;
    auto streams = lines::content_streams_within(doc, *record, forms.limits.budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const auto pieces = lines::join(*streams);
    streams->clear();
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    std::vector<PageImage> out;
    auto walked = reading::walk(
        doc, parsed.ops, resources, state,
        [&pieces](std::size_t, const Op& op) { return pieces.piece_of(op.range.start); }, forms,
        out);
    if (!walked) return std::unexpected(std::move(walked).error());
    return out;
}

}  // namespace quorvant_edit::images
