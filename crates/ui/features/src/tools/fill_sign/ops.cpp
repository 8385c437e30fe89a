// The Fill & Sign marks as edits: the symbols, the typewriter text, and the saved signature or
// initials laid onto a page.

#include "quorvant_ui/tools/fill_sign/ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quorvant_engine/page_tools.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"

namespace quorvant_ui::tools::fill_sign {

namespace {

namespace an = quorvant_annot;
namespace ed = quorvant_engine::edit;

// The position of an id is the numeric value of its tool: from_command casts the index to Value
// and command_id indexes with it. Both orders have to change together, or a command would start
// another tool.
constexpr std::array<std::string_view, 8> kCommands{
    "sign.fill.text", "sign.fill.check", "sign.fill.cross",     "sign.fill.dot",
    "sign.fill.line", "sign.fill.date",  "sign.fill.signature", "sign.fill.initials",
};

// Lines and ink are drawn 1.5 points wide; text and filled outlines have no border.
double width_of(const an::Shape& shape) {
    return std::holds_alternative<an::shape::FillSignMark>(shape) ||
                   std::holds_alternative<an::shape::InkSignature>(shape)
               ? 1.5
               : 0.0;
}

}  // namespace

std::optional<FillTool> FillTool::from_command(std::string_view id) {
    for (std::size_t k = 0; k < kCommands.size(); ++k) {
        if (kCommands[k] == id) return FillTool{static_cast<Value>(k)};
    }
    return std::nullopt;
}

std::string_view FillTool::command_id() const { return kCommands[static_cast<std::size_t>(value)]; }

ed::Edit new_mark(std::uint64_t page, an::Shape shape, std::string contents, std::string_view author) {
    an::NewAnnotation a;
    a.page = page;
    // Read before the shape is moved into the annotation on the next line.
    a.width = width_of(shape);
    a.shape = std::move(shape);
    a.color = {0, 0, 0};
    a.fill = std::nullopt;
    a.opacity = 1.0;
    a.contents = std::move(contents);
    a.author = std::string(author);
    return ed::Edit{ed::AddAnnotation{std::move(a)}};
}

ed::Edit typed(std::uint64_t page, std::array<double, 2> anchor, std::string text, std::uint16_t rotation,
               double size, std::string_view author) {
    // Measured first, because the text is moved away in the call below.
    const auto rect = comments::geometry::text_box_rect(anchor, text, rotation, size);
    return new_mark(page, an::shape::Typewriter{size, rect}, std::move(text), author);
}

// Lays pad strokes onto the page in two passes: the first finds the vertical extent of the ink,
// the second scales and turns each point. `at` becomes the left edge of the pad, halfway up that
// height. Strokes without a single point give no edit.
std::optional<ed::Edit> signature_at(std::uint64_t page, std::array<double, 2> at, const Strokes& strokes,
                                     std::uint16_t rotation, std::string_view author) {
    double ymin = INFINITY, ymax = -INFINITY;
    bool any = false;
    for (const auto& s : strokes) {
        for (const auto& p : s) {
            ymin = std::min(ymin, static_cast<double>(p[1]));
            ymax = std::max(ymax, static_cast<double>(p[1]));
            any = true;
        }
    }
    if (!any) return std::nullopt;
    // Pad coordinates are fractions of the pad's width, so kMarkWidth scales both axes. A dot or a
    // level line has no height of its own and is counted as 0.05.
    const double height = std::max(ymax - ymin, 0.05) * kMarkWidth;
    const auto [px, py] = at;
    an::shape::InkSignature ink;
    for (const auto& s : strokes) {
        if (s.empty()) continue;
        auto& out = ink.strokes.emplace_back();
        out.reserve(s.size());
        for (const auto& p : s) {
            const double c = kMarkWidth * static_cast<double>(p[0]);
            const double d = kMarkWidth * (static_cast<double>(p[1]) - ymin) - height / 2;
            // c runs along the writing and d across it. With c = 10 and d = 2 the point goes to
            // (px + 10, py + 2) unturned and to (px - 2, py + 10) at 90.
            switch (rotation) {
            case 90: out.emplace_back(px - d, py + c); break;
            case 180: out.emplace_back(px - c, py - d); break;
            case 270: out.emplace_back(px + d, py - c); break;
            default: out.emplace_back(px + c, py + d); break;
            }
        }
    }
    return new_mark(page, std::move(ink), {}, author);
}

// Finds the height at which the text comes out kMarkWidth wide, limited by the cap for initials or
// signatures. The bounds start from the advance, descent and ascent and grow where a contour
// reaches past them. Bounds 4 wide and 1 high give a quarter of kMarkWidth before the cap.
double typed_height(std::string_view text, bool initials) {
    const auto outline = quorvant_fonts::script::script_outline(text);
    double x0 = 0, x1 = outline.advance, y0 = outline.descent, y1 = outline.ascent;
    for (const auto& contour : outline.contours) {
        for (const auto& p : contour) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    // The lower limits keep a text without extent from giving a zero height or a division by zero.
    const double h = std::max(y1 - y0, 0.1) * kMarkWidth / std::max(x1 - x0, 0.01);
    return std::min(h, initials ? kInitialsHeight : kSignatureHeight);
}

std::optional<ed::Edit> place(std::uint64_t page, std::uint16_t rotation, std::array<double, 2> at,
                              const SavedSig& saved, bool initials, std::string_view author) {
    if (const auto* d = saved.drawn()) return signature_at(page, at, d->strokes, rotation, author);
    if (const auto* t = saved.typed()) {
        const auto shape = quorvant_engine::fill_sign::typed_signature_shape(
            {at[0], at[1]}, t->text, rotation, typed_height(t->text, initials));
        if (!shape) return std::nullopt;
        an::shape::TypedSignature typed_shape;
        typed_shape.rect = shape->rect;
        // The annotation keeps its outlines in fractions of its rectangle.
        const auto& [x0, y0, x1, y1] = shape->rect;
        const double w = x1 - x0, h = y1 - y0;
        // Both sides are divisors below, and the negated tests turn away NaN as well as zero. In a
        // rectangle from x = 100 to 300, a point at 150 is stored as 0.25.
        if (!(w > 0) || !(h > 0)) return std::nullopt;
        for (const auto& stroke : shape->strokes) {
            auto& out = typed_shape.outlines.emplace_back();
            out.reserve(stroke.size());
            for (const auto& [x, y] : stroke) out.emplace_back((x - x0) / w, (y - y0) / h);
        }
        return new_mark(page, std::move(typed_shape), {}, author);
    }
    // Drawn and typed items have returned by now; this line relies on the item being an image.
    return saved.image()->image.edit(page, rotation, at, initials, author);
}

// ---- the page tools' operations

quorvant_core::Result<EditPtr, std::string> SavedOps::mark(std::uint64_t page, an::FillSignSymbol symbol,
                                                           std::array<double, 4> rect,
                                                           std::string_view author) const {
    return std::make_shared<const ed::Edit>(new_mark(page, an::shape::FillSignMark{symbol, rect}, {}, author));
}

quorvant_core::Result<EditPtr, std::string> SavedOps::typed(std::uint64_t page, std::string_view text,
                                                            std::array<double, 2> anchor, std::uint16_t rotate,
                                                            double size, std::string_view author) const {
    // Qualified, since the plain name would find this member function instead of the free one.
    return std::make_shared<const ed::Edit>(fill_sign::typed(page, anchor, std::string(text), rotate, size, author));
}

quorvant_core::Result<std::string, std::string> SavedOps::date_text() const {
    if (!today_) return Ops::date_text();
    return today_();
}

// There are two ways to have nothing saved: a null pointer from item and an optional without a
// value. Both count as missing here and in the methods below.
bool SavedOps::saved(bool initials) const {
    const auto* s = item(initials);
    return s && s->has_value();
}

// Separates a missing item, which is reported by its kind, from one that is there but yields no
// mark, such as strokes without points; that one gives Nothing.
Placed SavedOps::place(std::uint64_t page, std::array<double, 2> at, std::uint16_t rotate, bool initials,
                       std::string_view author) const {
    const auto* s = item(initials);
    if (!s || !*s) return {initials ? Placed::Kind::InitialsMissing : Placed::Kind::SignatureMissing, nullptr, {}};
    auto edit = fill_sign::place(page, rotate, at, **s, initials, author);
    if (!edit) return {Placed::Kind::Nothing, nullptr, {}};
    return {Placed::Kind::Edit, std::make_shared<const ed::Edit>(std::move(*edit)), {}};
}

// The result is borrowed from the saved item, so it must not outlive it. Drawn and typed items
// give null.
const SignatureImage* SavedOps::image(bool initials) const {
    const auto* s = item(initials);
    if (!s || !*s) return nullptr;
    const auto* picture = (*s)->image();
    return picture ? &picture->image : nullptr;
}

std::optional<quorvant_toolkit::TextureId> SavedOps::image_texture(bool initials) const {
    // The callback is asked only when it is set and the saved item is an image.
    if (!texture_ || !image(initials)) return std::nullopt;
    return texture_(initials);
}

}  // namespace quorvant_ui::tools::fill_sign
