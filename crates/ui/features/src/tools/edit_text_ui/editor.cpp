// The paragraph editor's record: opening it on a paragraph, telling a change, the style an edit
// carries, finishing, and the paragraph hit test and mapping the page input uses.

#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace ed = quorvant_engine::edit;
namespace blocks = quorvant_edit::text::blocks;

// ---- the view's slot ----

namespace {

// The slot's state is this tool's: made here, copied and ended through these.
EditTextView* slot_copy(const EditTextView& v) { return std::make_unique<EditTextView>(v).release(); }
void slot_end(EditTextView* v) { delete v; }
// A copy made with new must be ended with delete, so the two functions stay paired in one table
// that goes into the slot next to the pointer.
constexpr ViewSlot::Kind kSlotKind{slot_copy, slot_end};

}  // namespace

// The state is made on first use, so a caller can dereference an empty slot and gets a default
// view. The pointer and the kind are set together, because a state without its kind could be
// neither copied nor ended.
EditTextView& ViewSlot::operator*() {
    if (!state_) {
        state_ = std::make_unique<EditTextView>().release();
        kind_ = &kSlotKind;
    }
    return *state_;
}
// Reading through a const slot also makes the state on first use, so a const access can still
// write to the slot's members.
const EditTextView& ViewSlot::operator*() const {
    if (!state_) {
        state_ = std::make_unique<EditTextView>().release();
        kind_ = &kSlotKind;
    }
    return *state_;
}

// ---- changes and style ----

namespace {

// Exact comparison, a not-a-number always counting as a change.
bool differs(double a, double b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

// The fields are compared exactly, with no tolerance, so a size going from 12 to 12.001 is a
// change. A not-a-number on either side makes the formats differ even when both hold it.
bool format_differs(const FormatValues& a, const FormatValues& b) {
    if (a.bold != b.bold || a.italic != b.italic) return true;
    if (differs(a.size, b.size) || differs(a.char_spacing, b.char_spacing)) return true;
    for (std::size_t i = 0; i < 4; ++i)
        if (differs(a.rect[i], b.rect[i])) return true;
    if (a.text != b.text || a.family != b.family) return true;
    for (std::size_t i = 0; i < 3; ++i)
        if (differs(a.colour[i], b.colour[i])) return true;
    return a.align != b.align;
}

bool paragraph_differs(const ParagraphFormat& a, const ParagraphFormat& b) {
    return a.underline != b.underline || differs(a.line_spacing, b.line_spacing) ||
           differs(a.char_spacing, b.char_spacing) || differs(a.h_scale, b.h_scale);
}

}  // namespace

// Takes the text as an argument, so a candidate can be tested before it is stored in the editor.
// Choosing a family counts as a change even when it is the family the paragraph already had.
bool LineEditor::changes_with(const std::string& t) const {
    if (t != base_text) return true;
    if (format_differs(format, base_format)) return true;
    if (paragraph_differs(paragraph, base_paragraph)) return true;
    return family_chosen;
}

// Works on the stored text and leaves family_chosen out, so this is not the exact opposite of
// changes_with(text).
bool LineEditor::unchanged() const {
    return text == base_text && !format_differs(format, base_format) &&
           !paragraph_differs(paragraph, base_paragraph);
}

// Carries just the values that differ from the base, so what the user left alone stays unset. An
// editor opened at size 12 and set to 14 yields a style with size 14 and nothing else.
quorvant_edit::BlockStyle LineEditor::style() const {
    quorvant_edit::BlockStyle s;
    if (font) s.font = *font;
    const FormatValues& f = format;
    const FormatValues& b = base_format;
    // Bold, family and italic travel as one face, so a change to one of them sends the current
    // value of all three.
    if (f.bold != b.bold || f.italic != b.italic || f.family != b.family || family_chosen)
        s.standard = blocks::StandardFace{f.bold, f.family, f.italic};
    if (differs(f.size, b.size)) s.size = f.size;
    for (std::size_t i = 0; i < 3; ++i) {
        // One differing channel is enough to send the whole colour, hence the break after the
        // first.
        if (differs(f.colour[i], b.colour[i])) {
            s.color = f.colour;
            break;
        }
    }
    if (f.align != b.align) s.align = f.align;
    const ParagraphFormat& p = paragraph;
    const ParagraphFormat& q = base_paragraph;
    if (p.underline != q.underline) s.underline = p.underline;
    // Back to automatic is not a value the rewrite takes: it keeps the paragraph's own spacing.
    if (differs(p.line_spacing, q.line_spacing) && p.line_spacing > 0)
        s.line_spacing = p.line_spacing;
    if (differs(p.char_spacing, q.char_spacing)) s.char_spacing = p.char_spacing;
    if (differs(p.h_scale, q.h_scale)) s.scale = p.h_scale;

    // Alignment and line spacing are left out of this test: they belong to the paragraph and stay
    // on it even when a range is selected.
    const bool character = s.font || s.standard || s.size || s.color || s.underline ||
                           s.char_spacing || s.scale;
    if (selection && character) {
        blocks::RangeStyle r;
        r.start = selection->first;
        r.end = selection->second;
        // Each exchange moves a value into the range and empties the paragraph's own field.
        // Without the emptying, the style would be applied to the whole paragraph as well as to
        // the selected characters.
        r.font = std::exchange(s.font, std::nullopt);
        r.standard = std::exchange(s.standard, std::nullopt);
        r.size = std::exchange(s.size, std::nullopt);
        r.color = std::exchange(s.color, std::nullopt);
        r.underline = std::exchange(s.underline, std::nullopt);
        r.char_spacing = std::exchange(s.char_spacing, std::nullopt);
        r.scale = std::exchange(s.scale, std::nullopt);
        s.ranges.push_back(std::move(r));
    }
    return s;
}

// Makes the current values the new base, so the next style() carries what changes from here on and
// does not repeat what was just applied. The one-off choices, which have no base to compare with,
// are cleared instead.
void LineEditor::applied() {
    selection.reset();
    font.reset();
    family_chosen = false;
    base_format = format;
    base_paragraph = paragraph;
    base_text = text;
    focus_pending = true;
}

// The edit is decided on the style, not on unchanged(). Setting line spacing from 1.5 back to 0
// counts as a change, yet style() leaves it out, so with the same text there is no edit. The
// editor comes by value so that its text can be moved out.
std::optional<ed::Edit> finished_edit(LineEditor editor) {
    quorvant_edit::BlockStyle style = editor.style();
    if (editor.text == editor.base_text && style == quorvant_edit::BlockStyle{})
        return std::nullopt;
    return ed::Edit{ed::RewriteParagraph{std::move(style), std::move(editor.text),
                                         {editor.page, editor.index}}};
}

// ---- hit test, mapping and drags ----

std::optional<std::pair<std::size_t, Grab>> grab_at(std::span<const Box4> rects, bool handles,
                                                    float x, float y) {
    // Goes from the last rectangle to the first, so where paragraphs overlap the later one gets
    // the grab.
    for (std::size_t i = rects.size(); i-- > 0;) {
        const Box4& r = rects[i];
        // Inside the box an edge reaches at most a quarter of the width, so a narrow paragraph
        // keeps at least half of it as body. A box 8 wide gives each edge no more than 2.
        const float g = std::min(0.25f * (r[2] - r[0]), kHandleReach);
        // Outside the box the edges reach the full kHandleReach, also above and below it, so a
        // point slightly off the paragraph can still take an edge.
        if (handles && y >= r[1] - kHandleReach && y <= r[3] + kHandleReach) {
            const float dl = x - r[0], dr = r[2] - x;
            const bool left = dl >= -kHandleReach && dl <= g;
            const bool right = dr >= -kHandleReach && dr <= g;
            // The two distances add up to the width, and each is at most a quarter of it, so both
            // cannot hold for a box with positive width. This settles a box of no width, where a
            // tie goes to the left edge.
            if (left && right) return std::pair(i, dr < dl ? Grab::RightEdge : Grab::LeftEdge);
            if (left) return std::pair(i, Grab::LeftEdge);
            if (right) return std::pair(i, Grab::RightEdge);
        }
        if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]) return std::pair(i, Grab::Body);
    }
    return std::nullopt;
}

std::array<double, 4> user_box(const canvas::xform::PageXform& xf,
                               std::span<const quorvant_render::inspect::PageInfo> pages,
                               std::uint64_t page, Box4 screen) {
    // Two opposite corners are mapped and then sorted again, since the mapping can swap which
    // corner is the smaller. If either fails to map, the answer is four zeros, which a caller
    // cannot tell from a real empty box at the origin.
    const auto a = canvas::page_map::to_user(xf, pages, page, {screen[0], screen[1]});
    const auto b = canvas::page_map::to_user(xf, pages, page, {screen[2], screen[3]});
    if (!a || !b) return {};
    return {std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]), std::max((*a)[0], (*b)[0]),
            std::max((*a)[1], (*b)[1])};
}

Box4 dragged_rect(Box4 r, Grab grab, float dx, float dy) {
    switch (grab) {
    case Grab::Body:
        return {r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy};
    case Grab::LeftEdge:
        // The dragged edge stops kMinParagraphWidth short of the opposite one, which stays where
        // it is, so the box cannot turn inside out. Vertical movement is ignored for both edges.
        r[0] = std::min(r[0] + dx, r[2] - kMinParagraphWidth);
        return r;
    case Grab::RightEdge:
        r[2] = std::max(r[2] + dx, r[0] + kMinParagraphWidth);
        return r;
    }
    return r;
}

std::optional<ed::Edit> drag_edit(const TextBlock& block, std::uint64_t page, std::uint64_t index,
                                  Grab grab, const std::array<double, 4>& from,
                                  const std::array<double, 4>& to) {
    // Both boxes are in user space, as user_box returns them. A body drag becomes a move of the
    // block, while an edge drag rewrites the paragraph with its own text at a new width.
    if (from == to) return std::nullopt;
    if (grab == Grab::Body) {
        ed::MoveObjects move;
        move.targets.push_back(quorvant_edit::ObjectTarget::block(index));
        move.page = page;
        move.offset = {to[0] - from[0], to[1] - from[1]};
        return ed::Edit{std::move(move)};
    }
    quorvant_edit::BlockStyle style;
    const double dx = to[0] - from[0];
    // Set when the left edge moved, since the paragraph must then start elsewhere. A drag of the
    // right edge keeps the start and sends just the width.
    if (dx != 0) style.offset = std::pair(dx, 0.0);
    // The change in width is added to the block's own width, so a drag box that is not exactly the
    // block's bounds does no harm. With bounds 100 wide, a drag from 104 to 124 gives 120.
    style.width = (block.bounds[2] - block.bounds[0]) + ((to[2] - to[0]) - (from[2] - from[0]));
    return ed::Edit{ed::RewriteParagraph{std::move(style), block.text, {page, index}}};
}

// ---- backdrop ----

double relative_luminance(std::array<std::uint8_t, 3> c) {
    // Undoes the sRGB curve of one channel, so the weighted sum runs from 0 for black to 1 for
    // white.
    auto lin = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

// Picks the backdrop with the higher contrast ratio, white on a tie. Black text has 21 against
// white and about 1.4 against the grey, so it gets white; white text has 1 against white and about
// 15 against the grey, so it gets the grey.
std::array<std::uint8_t, 3> backdrop_for(std::array<std::uint8_t, 3> text) {
    constexpr std::array<std::uint8_t, 3> kWhite{255, 255, 255}, kGrey{38, 38, 38};
    const double l = relative_luminance(text);
    auto ratio = [l](double other) {
        return (std::max(l, other) + 0.05) / (std::min(l, other) + 0.05);
    };
    return ratio(1.0) >= ratio(relative_luminance(kGrey)) ? kWhite : kGrey;
}

// ---- the page's paragraphs ----

const std::vector<TextBlock>& page_blocks(EditTextView& state,
                                          const quorvant_engine::document::Document& doc,
                                          const quorvant_engine::Services& services,
                                          std::uint64_t page) {
    // A kept list is good as long as its change count equals the document's; an edit that raises
    // the count makes the next call read the page again.
    auto it = state.blocks.find(page);
    if (it != state.blocks.end() && it->second.changes == doc.changes) return it->second.blocks;
    PageBlocks fresh;
    fresh.changes = doc.changes;
    // The engine answers an empty list on any failure: read once per change, never retried.
    if (doc.editor && services.edit) {
        if (auto read = services.edit->text_blocks(doc.editor->doc, page))
            fresh.blocks = std::move(*read);
    }
    // The answer refers to the kept entry itself. A later read of the same page replaces that
    // entry, so a reference or span into the list must not be held across a document change.
    return state.blocks.insert_or_assign(page, std::move(fresh)).first->second.blocks;
}

// ---- opening ----

void open_editor(const PageContext& pc, std::span<const TextBlock> blocks_of_page,
                 std::span<const Box4> rects, std::size_t index, EditTextView& view) {
    // The rectangles run parallel to the blocks, so the index must fit both. Otherwise the view is
    // left untouched, with any open editor still in it.
    if (index >= blocks_of_page.size() || index >= rects.size()) return;
    std::vector<TextLine> lines;
    // A failed read leaves the lines empty and the editor opens all the same.
    if (pc.document && pc.document->editor) {
        if (auto read = quorvant_edit::text::lines::text_lines(pc.document->editor->doc, pc.page))
            lines = std::move(*read);
    }
    const TextBlock& b = blocks_of_page[index];
    const Box4& r = rects[index];
    const Box4 box{static_cast<float>(b.bounds[0]), static_cast<float>(b.bounds[1]),
                   static_cast<float>(b.bounds[2]), static_cast<float>(b.bounds[3])};
    const bool one_row = b.rows.size() == 1;
    float width = r[2] - r[0];
    if (one_row) {
        // A single row may grow to the right, up to 6 short of the page's edge or the visible
        // edge, whichever comes first. A row from 100 to 180 with the visible edge at 500 gets 394
        // rather than 80. The maximum below keeps a row near the edge at its own width.
        const float right = std::min(pc.page_rect[2], pc.visible_right) - 6;
        width = std::max(right - r[0], width);
    }
    LineEditor e;
    if (pc.ctx) e.source_fonts = layout::install_source_fonts(*pc.ctx, pc.document, pc.services, pc.page);
    e.format = layout::source_look(b.font_name, b.color, b.bold, b.italic, b.size);
    // Base and current values start out the same, so an editor that was only opened has no change
    // to report.
    e.base_format = e.format;
    // At least 1, as the next step divides by it.
    const float box_w = std::max(box[2] - box[0], 1.0f);
    e.font_px = std::clamp(static_cast<float>(b.size) * (width - 4) / box_w, 8.0f, 72.0f);
    e.text = b.line_text;
    e.base_text = b.line_text;
    e.block = std::pair(b, std::move(lines));
    e.page = pc.page;
    e.index = index;
    e.screen_box = r;
    e.pdf_box = box;
    e.max_width = width;
    e.multi_row = b.rows.size() > 1;
    e.focus_pending = true;
    // Replaces an editor that is already open without making an edit of it, so a caller who wants
    // its changes must finish it first.
    view.open = std::move(e);
    view.field_height = 0;
}

}  // namespace quorvant_ui::tools::edit_text_ui
