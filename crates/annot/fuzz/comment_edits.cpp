// Makes and changes comments on arbitrary bytes opened as a document: every kind of comment is
// added to the first page, and the first annotations are moved, resized, reshaped, retyped,
// restyled, filled, locked and marked. A damaged or hostile file must give an error or a
// result in bounded time and memory, never a crash.

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace create = quorvant_annot::create;
    namespace modify = quorvant_annot::modify;
    namespace shape = quorvant_annot::shape;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    const quorvant_annot::Meta meta{"fuzz", "D:20260101"};
    const quorvant_annot::Rect box{100, 100, 200, 160};
    const std::vector<quorvant_annot::Shape> shapes = {
        shape::Note{quorvant_annot::NoteIcon::Help, {50, 700}},
        shape::Ink{{{{10, 10}, {40, 60}, {80, 20}}}},
        shape::TextBox{12, box},
        shape::Stamp{quorvant_annot::StampKind::Draft, box, std::string("me")},
        shape::Callout{quorvant_annot::LineEnding::OpenArrow, box, {60, 130}, {20, 20}, 10},
        shape::Polygon{true, {{0, 0}, {50, 0}, {25, 40}}},
        shape::FileAttachment{quorvant_annot::types::AttachmentIcon::Tag, {300, 300}, "a.txt",
                              {1, 2, 3}},
    };
    for (const auto& s : shapes) {
        Document doc = opened->clone();
        quorvant_annot::NewAnnotation a;
        a.shape = s;
        a.contents = "text";
        (void)create::add_annotation(doc, a, meta);
        (void)create::orient_image_stamp(doc, 0, 0, 90);
    }
    const auto pages = quorvant_annot::lookup::page_refs(*opened);
    if (!pages || pages->empty()) return 0;
    const auto count = quorvant_annot::lookup::annots(*opened, pages->front()).size();
    for (std::uint64_t i = 0; i < count && i < 8; ++i) {
        Document doc = opened->clone();
        (void)modify::move_annotation(doc, 0, i, 5, -2, meta);
        (void)modify::set_rect(doc, 0, i, {10, 10, 300, 200}, meta);
        (void)modify::set_points(doc, 0, i, {{0, 0}, {40, 10}, {20, 30}}, meta);
        (void)modify::set_contents(doc, 0, i, "new text\nsecond line", meta);
        (void)modify::set_font_size(doc, 0, i, 20, meta);
        quorvant_annot::StyleChange style;
        style.color = quorvant_annot::Rgb{0, 0, 1};
        style.opacity = 0.5;
        style.width = 3;
        (void)modify::set_style(doc, 0, i, style, meta);
        (void)modify::set_fill(doc, 0, i, quorvant_annot::Rgb{1, 1, 0}, meta);
        (void)modify::set_locked(doc, 0, i, true);
        (void)modify::set_marked(doc, 0, i, true, "fuzz", meta);
    }
    return 0;
}
