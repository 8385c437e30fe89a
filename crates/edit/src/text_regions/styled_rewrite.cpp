/*
 * Turns a paragraph edit into new content and font resources for one page. rewrite_styled_block
 * validates the ranges, finds fonts, measures and wraps the text, then parses the page content,
 * where rewrite_anchor decides which operators go and where the new ones enter. Rows are laid out
 * in page units and converted to the user space of the anchor line, in one operator list that is
 * spliced into the content. The page dictionary is updated as the last step, so an earlier error
 * leaves that dictionary as it was. rewrite_anchor may clear the untouched flags, so it has to run
 * before validation, shaping and layout read them.
 */
#include "quorvant_core/utf8.hpp"
// Writing a paragraph back in several looks: unchanged rows keep their operators, every other
// row is laid out again with each run of one source line and one font in a text object of its
// own, complex text drawn glyph by glyph from an embedded face and marked with its actual text.

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text/chars.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace quorvant_edit::text::regions::styled {

namespace {

using interp::Op;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;

constexpr const char* kNoSourceRuns = "the paragraph has no source runs";
constexpr const char* kTooLarge = "the replacement text is too large";
constexpr const char* kBadSpace = "the paragraph is drawn in a space it cannot be edited in";
constexpr const char* kFontMissing = "the paragraph font is missing";
constexpr const char* kShapedFontMissing = "shaped font is missing";
constexpr const char* kShapedNoSize = "the shaped text has no size";
constexpr const char* kGlyphLimit = "shaped glyph limit";
constexpr const char* kNotFinite =
    "the paragraph can't be written: one of its numbers is not finite";
// Counted in bytes of UTF-8, not in characters.
constexpr std::size_t kMaxText = 4'000'000;
constexpr std::size_t kCodesPerFallbackFont = 240;
// Longest TJ array written before a new one is begun. A glyph adds one or two elements, so an
// array can end one above this number.
constexpr std::size_t kMaxTjElements = 4096;
// Shaped glyphs are addressed by two-byte codes that start at 1, so 65535 is the highest code
// there is.
constexpr std::size_t kMaxShapedGlyphs = 65535;

std::unexpected<EditError> styled_rewrite_error(std::string message) {
    return std::unexpected(EditError::message_of(std::move(message)));
}

// Gives the dictionary of an object, direct or referenced; for a stream it is the stream's own
// dictionary. The result is a copy, so changing it does not change the document.
std::optional<Dict> dict_of(const quorvant_cos::document::Document& doc, const Object& o) {
    const auto resolved = doc.resolve(o);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

Object num(double v) {
    return interp::content_number(v);
}

Op op(std::string name, std::vector<Object> operands = {}) {
    Op o;
    o.name = std::move(name);
    o.operands = std::move(operands);
    return o;
}

Op matrix_op(const char* name, const interp::Matrix& m) {
    return op(name, {num(m.a), num(m.b), num(m.c), num(m.d), num(m.e), num(m.f)});
}

bool is_show(std::string_view name) {
    return name == "Tj" || name == "tj" || name == "TJ" || name == "tJ" || name == "'" ||
           name == "\"";
}

// Looks into arrays as well, because the adjustments of a TJ operator sit inside one.
bool not_finite(const Object& o) {
    if (o.kind() == Object::Kind::Real) return !std::isfinite(*o.as_f64());
    if (const auto* a = o.as_array())
        return std::any_of(a->begin(), a->end(), [](const Object& e) { return not_finite(e); });
    return false;
}

void append_utf8(std::string& s, char32_t c) {
    quorvant_core::utf8::append(s, c);
}

// True when the block style sets nothing apart from its ranges. Rows without a styled run can then
// be left as they are.
bool default_without_ranges(const BlockStyle& style) {
    BlockStyle s = style;
    s.ranges.clear();
    return s == BlockStyle{};
}

} // namespace

// Decides which operators are removed and where the new text goes in. Both kept and untouched
// describe the rows to leave alone; when leaving them is not possible, untouched is cleared and
// the whole block is replaced, so the caller must read untouched after this call. The pointer in
// the result refers into runs or to first, which have to outlive it.
Anchor rewrite_anchor(std::span<const std::size_t> block_lines, std::span<const TextLine> runs,
                      const TextLine& first, std::span<const Op> ops,
                      const std::set<std::size_t>& kept, std::vector<bool>& untouched) {
    std::vector<std::size_t> own;
    for (std::size_t i : block_lines)
        if (i < runs.size()) own.push_back(i);
    std::vector<std::size_t> replace;
    for (std::size_t i : own)
        if (!kept.contains(i)) replace.push_back(i);
    // The ' and \" operators also move to the next line, and \" sets spacing too. Taking one out
    // could shift kept text that follows it, so a single such operator in a replaced line means
    // the whole block is rewritten.
    const auto quoted = [&](std::size_t i) {
        return std::ranges::any_of(runs[i].ops, [&](std::uint64_t k) {
            return k < ops.size() && (ops[k].name == "'" || ops[k].name == "\"");
        });
    };
    if (replace.empty() || kept.empty() || std::ranges::any_of(replace, quoted)) {
        untouched.assign(untouched.size(), false);
        replace = own;
    }
    std::vector<TextLine> removed;
    for (std::size_t i : replace)
        removed.push_back(runs[i]);
    Anchor out;
    // Beside the operators of the replaced lines, those that coincident_ops finds for them are
    // removed too.
    out.removal = rewrite::coincident_ops(runs, removed);
    for (const TextLine& l : removed)
        out.removal.insert(l.ops.begin(), l.ops.end());
    // The last replaced line serves as the anchor. The search below takes its first showing
    // operator, or the start of its text object if it has none.
    const TextLine& anchor = replace.empty() ? first : runs[replace.back()];
    out.line = &anchor;
    std::uint64_t candidate = anchor.bt_op;
    for (std::uint64_t k : anchor.ops) {
        if (k < ops.size() && is_show(ops[k].name)) {
            candidate = k;
            break;
        }
    }
    // If a showing operator that stays lies between the start of the text object and the anchor,
    // the object has to be split. With BT at 10, a kept Tj at 12 and the anchor's Tj at 15, the
    // new text goes in at 15 and the object is reopened. Were 12 removed as well, it would go in
    // at 10, before the object.
    if (candidate > anchor.bt_op && candidate <= ops.size()) {
        for (std::uint64_t k = anchor.bt_op; k < candidate; ++k) {
            if (is_show(ops[k].name) && !out.removal.contains(k)) {
                out.reopen = true;
                break;
            }
        }
    }
    out.insert_at = out.reopen ? candidate : anchor.bt_op;
    return out;
}

// Rewrites one paragraph and returns the family of a substitute font, if one was used. An empty
// optional can also mean that there was nothing to change.
Result<std::optional<std::string>> rewrite_styled_block(quorvant_cos::document::Document& doc,
                                                        std::uint64_t page, const TextBlock& block,
                                                        std::span<const TextLine> page_lines,
                                                        const std::optional<std::string>& new_text,
                                                        const BlockStyle& style) {
    if (block.lines.empty() || block.lines.front() >= page_lines.size())
        return styled_rewrite_error(kNoSourceRuns);
    const TextLine& first = page_lines[block.lines.front()];
    // New text equal to block.text counts as no text edit, so line_text is taken instead; the
    // comparisons below and keeps_rows rely on that form.
    const std::string& text = new_text && *new_text != block.text ? *new_text : block.line_text;
    if (text.size() > kMaxText) return styled_rewrite_error(kTooLarge);
    if (text == block.line_text && style == BlockStyle{}) return std::optional<std::string>();

    // Preparation: nothing of the page changes until the end.
    auto ranges = validated_ranges(style, text);
    if (!ranges) return std::unexpected(ranges.error());
    StyledRuns styled = styled_runs(text, block, page_lines, first, style, *ranges);
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(record.error());
    Dict resources;
    if (const Object* r = record->dict.get("Resources"))
        resources = dict_of(doc, *r).value_or(Dict{});
    // Fonts found or made from here on collect in this one set, which is used for measuring and
    // drawing and becomes the page's Font dictionary at the end.
    PageFonts fonts = page_font_metrics(doc, resources, block.lines, styled.runs);
    auto geometry = paragraph_geometry(doc, *record, block, style);
    if (!geometry) return std::unexpected(geometry.error());
    auto prepared = CharacterPreparation{styled.segments,
                                         doc,
                                         styled.runs,
                                         first,
                                         text,
                                         style,
                                         styled.range_of,
                                         fonts.resources,
                                         fonts.metrics,
                                         kCodesPerFallbackFont}
                        .prepare();
    if (!prepared) return std::unexpected(prepared.error());
    SpaceWidths spaces(doc, fonts.resources);
    // Needs the metrics that preparation has completed, so it cannot move above prepare. The
    // factors are applied further down as horizontal scale, to unshaped segments only.
    const auto factors =
        calibration_factors(styled.runs, fonts.metrics, style.font, styled.range_of, spaces,
                            style.standard.has_value());
    const MeasureContext measure{styled.runs,    &first,  &styled.range_of, &style,
                                 &fonts.metrics, &spaces, &factors};
    SourceShaper shaper(doc, fonts.resources);
    const StyledWidth width_of = [&](std::span<const PreparedChar> cs) {
        return measure.styled_width(cs, shaper);
    };
    // A family chosen for the paragraph keeps its rows: where the new face's spaces are wider
    // than the gaps the row was set with, the row narrows its spaces (by up to a third) rather
    // than push its last word onto a row of its own.
    const bool keeps_rows = style.standard && style.ranges.empty() && !style.font &&
                            !style.size && !style.width && text == block.line_text;
    // With a third allowed, a row may come back from wrapping wider than the paragraph; the excess
    // is taken out of its spaces during layout.
    const double space_give = keeps_rows ? 1.0 / 3.0 : 0.0;
    auto wrapped = wrap_styled_rows(prepared->chars, width_of, geometry->width, space_give);
    if (!wrapped) return std::unexpected(wrapped.error());

    auto streams = lines::content_streams(doc, *record);
    if (!streams) return std::unexpected(streams.error());
    const quorvant_content::Pieces pieces = lines::join(*streams);
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    std::vector<bool> untouched(wrapped->rows.size(), false);
    if (default_without_ranges(style)) {
        untouched = untouched_rows(block, text, wrapped->ranges);
        // A row with a styled run is written again.
        for (std::size_t r = 0; r < untouched.size(); ++r) {
            // Styled runs are added after the page's own lines, so a run index from
            // page_lines.size() upwards marks a run made by the style.
            if (untouched[r] && std::ranges::any_of(wrapped->rows[r], [&](const PreparedChar& c) {
                    return c.run >= page_lines.size();
                }))
                untouched[r] = false;
        }
    }
    // Rows are turned into the line indices they hold, since rewrite_anchor works on lines and not
    // on rows.
    std::set<std::size_t> kept;
    for (std::size_t r = 0; r < untouched.size() && r < block.rows.size(); ++r)
        if (untouched[r]) kept.insert(block.rows[r].begin(), block.rows[r].end());
    // The first run lines are the page's lines.
    const auto anchor_found =
        rewrite_anchor(block.lines, std::span(styled.runs).first(page_lines.size()), first,
                       parsed.ops, kept, untouched);
    const Anchor* anchor = &anchor_found;
    if (auto ok = validate_contextual_rows(wrapped->rows, untouched); !ok)
        return std::unexpected(ok.error());
    std::vector<double> row_widths;
    for (const auto& row : wrapped->rows) {
        auto w = measure.styled_width(row, shaper);
        if (!w) return std::unexpected(w.error());
        row_widths.push_back(*w);
    }
    auto shaped = prepare_shaped_rows(shaper, wrapped->rows, untouched, measure);
    if (!shaped) return std::unexpected(shaped.error());
    auto embedded = embed_shaped_resources(doc, fonts.resources, shaped->shaped);
    if (!embedded) return std::unexpected(embedded.error());

    // The head.
    const TextLine& al = *anchor->line;
    // The state that belongs to the insertion point: that of the line itself when its text object
    // is split, otherwise that of the object's start. Each segment's paint operators are worked
    // out against it, and the tail writes it out again.
    const interp::TextState& anchor_state =
        anchor->reopen ? al.origin.state : al.origin.object_state;
    std::vector<Op> out;
    out.push_back(op("q"));
    auto reveal = rewrite::reveal_ops(block, page_lines, style, al.ctm);
    if (!reveal) return std::unexpected(reveal.error());
    for (Op& o : *reveal)
        out.push_back(std::move(o));
    // Without its translation the matrix converts distances rather than points. If it doubles
    // lengths, 10 units on the page become 5 in user space. A matrix that cannot be inverted, such
    // as one scaling to zero, ends the edit.
    interp::Matrix linear = al.ctm;
    linear.e = 0;
    linear.f = 0;
    const auto inv = linear.invert();
    const auto full_inv = al.ctm.invert();
    if (!inv || !full_inv) return styled_rewrite_error(kBadSpace);
    const auto map = [&](double x, double y) {
        return std::pair{x * inv->a + y * inv->c, x * inv->b + y * inv->d};
    };
    {
        // The paragraph's shift is applied once for everything up to the closing Q, so the
        // positions below are worked out as if it had not moved.
        const auto [tx, ty] = map(geometry->dx, geometry->dy);
        out.push_back(op("cm", {num(1), num(0), num(0), num(1), num(tx), num(ty)}));
    }

    // Row layout.
    const auto crop = record->crop(doc);
    const bool centred =
        grouping::is_centred(block, page_lines, (crop.x0 + crop.x1) * 0.5, first.size);
    // Searches from the last pair of rows upwards for a usable distance between their first lines.
    // Without one, a first line of size 12 gives a gap of 18.
    double gap = 1.5 * first.size;
    for (std::size_t k = block.rows.size(); k >= 2; --k) {
        const auto& upper = block.rows[k - 2];
        const auto& lower = block.rows[k - 1];
        if (upper.empty() || lower.empty() || upper[0] >= styled.runs.size() ||
            lower[0] >= styled.runs.size())
            continue;
        const double d = styled.runs[upper[0]].start[1] - styled.runs[lower[0]].start[1];
        if (std::isfinite(d) && d != 0) {
            gap = std::fabs(d);
            break;
        }
    }
    // 0 is left, 1 centred and 2 right. An unset alignment follows the look of the original block,
    // and a value above 2 is treated as left.
    int align = centred ? 1 : 0;
    if (style.align != blocks::kAlignUnset) align = style.align <= 2 ? style.align : 0;
    const double pitch_factor = std::clamp(style.line_spacing.value_or(1.5), 0.5, 5.0);
    // Once a size or line spacing is set, the rows leave their original baselines and follow each
    // other by size times factor, such as 10 * 1.2 = 12.
    const bool pitch_on = style.size.has_value() || style.line_spacing.has_value();
    double y = first.start[1];
    const double bx0 = block.bounds[0];
    const double bx1 = block.bounds[2];
    // Rows that no longer match the paragraph's one to one (a row wrapped in two, or rows that
    // held several lines) would each take the place of another row and push the last ones below
    // the paragraph: a row then starts on the line its first character comes from, as long as
    // that lies below the row above, else one line pitch under it.
    const bool rows_moved = wrapped->rows.size() != block.rows.size();
    // The paragraph's own line pitch: the smallest step between its rows.
    double pitch = gap;
    for (std::size_t k = 1; k < block.rows.size(); ++k) {
        const auto& upper = block.rows[k - 1];
        const auto& lower = block.rows[k];
        if (upper.empty() || lower.empty() || upper[0] >= styled.runs.size() ||
            lower[0] >= styled.runs.size())
            continue;
        const double d = styled.runs[upper[0]].start[1] - styled.runs[lower[0]].start[1];
        // Steps of at most a tenth of the font size are ignored, as they come from rows on nearly
        // the same baseline; at size 12 that is 1.2 or less. Otherwise one such step would become
        // the pitch and press the rows together.
        if (std::isfinite(d) && d > 0.1 * first.size) pitch = std::min(pitch, d);
    }

    for (std::size_t r = 0; r < wrapped->rows.size(); ++r) {
        const TextLine* ref = &first;
        if (r < block.rows.size() && !block.rows[r].empty()) {
            const std::size_t i = block.rows[r][0];
            if (i < styled.runs.size()) {
                ref = &styled.runs[i];
                if (!pitch_on && !rows_moved) y = ref->start[1];
            }
        }
        if (!pitch_on && rows_moved && !wrapped->rows[r].empty()) {
            const std::size_t from = wrapped->rows[r].front().run;
            // A character whose run index lies outside the runs has no line of its own. NaN marks
            // that, and the tests below then fall back to the pitch.
            const double own = from < styled.runs.size() ? styled.runs[from].start[1] : std::nan("");
            if (r == 0) {
                if (std::isfinite(own)) y = own;
            } else {
                // The end of the loop has already lowered y by gap, so adding it back gives the
                // baseline of the row above. With that at 700 and a pitch of 12, a line at 688 is
                // below 694 and is used as it is; a line still at 700 is not, and the row goes to
                // 688.
                const double previous = y + gap;
                y = std::isfinite(own) && own < previous - 0.5 * pitch ? own : previous - pitch;
            }
        }
        if (r < untouched.size() && untouched[r]) {
            // A row left alone still moves y, because the next row counts back from it by the same
            // gap.
            y -= gap;
            continue;
        }
        double w = row_widths[r];
        // Page width each of the row's spaces gives up so that the row fits.
        double narrowed = 0.0;
        if (space_give > 0.0 && w > geometry->width) {
            const auto spaces_in = std::ranges::count_if(
                wrapped->rows[r], [](const PreparedChar& c) { return c.ch == U' '; });
            if (spaces_in > 0) {
                // A row 210 wide in a paragraph of 200 with 5 spaces takes 2 from each space. From
                // here on w is the fitted width, which the alignment below works with. A row
                // without spaces keeps its full width.
                narrowed = (w - geometry->width) / static_cast<double>(spaces_in);
                w = geometry->width;
            }
        }
        double left = INFINITY;
        double right = -INFINITY;
        if (r < block.rows.size()) {
            for (std::size_t i : block.rows[r]) {
                if (i >= styled.runs.size()) continue;
                left = std::min(left, styled.runs[i].bounds[0]);
                right = std::max(right, styled.runs[i].bounds[2]);
            }
        }
        // True when the original row had no usable lines, or when there are more rows now than
        // before: the two infinities are then still in place and the block's own edges are used.
        if (!(left <= right)) {
            left = bx0;
            right = bx1;
        }
        double x = left;
        double room = right - left;
        // A set alignment or width refers to the whole paragraph. Otherwise the row stays within
        // the extent of the row it replaces.
        if (style.align != blocks::kAlignUnset || style.width) {
            x = bx0;
            room = geometry->width;
        }
        // With a room of 300 and a width of 240, a right-aligned row starts 60 further in and a
        // centred one 30.
        if (align == 2) x += room - w;
        if (align == 1) x += (room - w) * 0.5;

        const auto& row = wrapped->rows[r];
        // Segments are placed and written left to right in display order, the bidirectional
        // algorithm's over the whole row, so that the row reads again as one line; each shaped
        // segment carries its typed text.
        const auto segs = segments_of(row);
        const std::vector<std::uint8_t> levels = row_levels(row);
        std::vector<std::int32_t> order(segs.size());
        for (std::size_t k = 0; k < segs.size(); ++k)
            order[k] = static_cast<std::int32_t>(k);
        // Segments are put in display order by the level of their first character. ICU fills order
        // so that entry k names the segment shown at place k from the left; with no levels the
        // typed order stands.
        if (!levels.empty() && !segs.empty()) {
            std::vector<UBiDiLevel> seg_levels;
            for (const auto& [a, b] : segs)
                seg_levels.push_back(levels[a]);
            ubidi_reorderVisual(seg_levels.data(), static_cast<std::int32_t>(seg_levels.size()),
                                order.data());
        }
        // Operators are collected per segment and joined in display order after the loop. The loop
        // itself also runs in display order, because x moves on by the advance of each segment.
        std::vector<std::vector<Op>> chunks(segs.size());
        for (const std::int32_t visual : order) {
            const auto [a, b] = segs[static_cast<std::size_t>(visual)];
            std::vector<Op>& sink = chunks[static_cast<std::size_t>(visual)];
            const auto seg = std::span(row).subspan(a, b - a);
            const std::size_t run_index = seg.front().run;
            const TextLine& run = run_index < styled.runs.size() ? styled.runs[run_index] : first;
            std::string seg_text;
            for (const PreparedChar& c : seg)
                append_utf8(seg_text, c.ch);
            const auto m = fonts.metrics.find(seg.front().font);
            if (m == fonts.metrics.end()) return styled_rewrite_error(kFontMissing);
            const RangeStyle* range = nullptr;
            if (auto it = styled.range_of.find(run_index); it != styled.range_of.end())
                range = it->second;
            // The vertical scale turns page units into the run's text units: a size of 12 on a run
            // with scale 2 becomes 6. The lower bound keeps the divisions below from dividing by
            // zero.
            const double run_y = std::max(run.y_scale, 1e-6);
            interp::TextState st = run.origin.state;
            st.font = seg.front().font;
            const double page_size =
                std::max(range && range->size ? *range->size : style.size.value_or(run.size), 0.1);
            const double s = page_size / run_y;
            st.size = s;
            if (range && range->char_spacing)
                st.char_spacing = *range->char_spacing / run_y;
            else if (style.char_spacing)
                st.char_spacing = *style.char_spacing / run_y;
            // The style holds a percentage, so 80 becomes 0.8, limited to the range from 0.1 to
            // 10.
            if (range && range->scale)
                st.scale = std::clamp(*range->scale / 100.0, 0.1, 10.0);
            else if (style.scale)
                st.scale = std::clamp(*style.scale / 100.0, 0.1, 10.0);
            const SegmentKey key{r, a};
            const auto shaped_it = shaped->shaped.find(key);
            const bool is_shaped = shaped_it != shaped->shaped.end();
            if (!is_shaped) {
                if (auto f = factors.find(run_index); f != factors.end()) st.scale *= f->second;
            }
            const auto seg_spaces = static_cast<double>(
                std::ranges::count_if(seg, [](const PreparedChar& c) { return c.ch == U' '; }));
            if (narrowed > 0.0 && seg_spaces > 0) {
                // Word spacing is multiplied by the horizontal scale and by the length of the
                // baseline vector before it reaches the page, so both are divided out. Giving up 2
                // page units at scale 1 and axis 2 lowers it by 1. Shaped segments use y_scale
                // instead, to agree with how their advance is computed below.
                double axis = std::hypot(run.matrix.a * run.ctm.a + run.matrix.b * run.ctm.c,
                                         run.matrix.a * run.ctm.b + run.matrix.b * run.ctm.d);
                if (!std::isfinite(axis) || !(axis > 1e-9)) axis = run_y;
                if (is_shaped) axis = run.y_scale;
                st.word_spacing -= narrowed / (std::max(st.scale, 1e-6) * axis);
            }
            const std::optional<blocks::Rgb> colour =
                range && range->color ? range->color : style.color;
            if (colour) {
                st.fill_ops = std::vector<Op>{
                    op("rg", {num((*colour)[0]), num((*colour)[1]), num((*colour)[2])})};
            }
            // Takes the run's matrix to page space and from there into the anchor line's user
            // space, where the new operators are written. The shift that follows moves it from the
            // run's old start to the new x and y.
            interp::Matrix tm = run.matrix.then(run.ctm).then(*full_inv);
            {
                const auto [ox, oy] = map(x - run.start[0], y - run.start[1]);
                tm.e += ox;
                tm.f += oy;
            }
            // Width measured earlier, less what the spaces gave up. For shaped text it is replaced
            // below by the advance of the glyphs written.
            double advance = 0.0;
            if (auto it = shaped->widths.find(key); it != shaped->widths.end())
                advance = it->second - narrowed * seg_spaces;
            sink.push_back(op("q"));
            for (Op& o : st.paint_ops(anchor_state))
                sink.push_back(std::move(o));
            if (!is_shaped && !levels.empty() && (levels[a] & 1) != 0) {
                // Neutral characters inside right-to-left text: shown in display order, brackets
                // mirrored.
                std::u32string shown_chars;
                // Each character goes in front of the ones before it, which reverses the segment:
                // a space followed by \"(\" is shown as \")\" followed by a space.
                for (const PreparedChar& c : seg)
                    shown_chars.insert(shown_chars.begin(),
                                       static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c.ch))));
                seg_text.clear();
                for (char32_t c : shown_chars)
                    append_utf8(seg_text, c);
            }
            if (!is_shaped) {
                sink.push_back(op("BT"));
                for (Op& o : st.ops())
                    sink.push_back(std::move(o));
                sink.push_back(matrix_op("Tm", tm));
                double space = 0.33;
                if (auto c = spaces.cached(seg.front().font))
                    space = *c;
                else
                    space = fallback::source_space(doc, fonts.resources, m->second);
                auto shown = fallback::source_show(m->second, seg_text, s, space, st.char_spacing,
                                                   st.word_spacing);
                if (!shown) return std::unexpected(shown.error());
                for (Op& o : *shown)
                    sink.push_back(std::move(o));
                sink.push_back(op("ET"));
            } else {
                const ShapedSource& src = shaped_it->second;
                const auto font_key = embedded->fonts.find(key);
                if (font_key == embedded->fonts.end()) return styled_rewrite_error(kShapedFontMissing);
                const auto codes_it = embedded->codes.find(key);
                const std::vector<std::uint32_t>* codes =
                    codes_it == embedded->codes.end() ? nullptr : &codes_it->second;
                // Glyphs and codes are paired by index below, so a list of another length is
                // refused. Without a list, glyph i is written with code i + 1.
                if (codes != nullptr && codes->size() != src.run.glyphs.size())
                    return styled_rewrite_error(kShapedFontMissing);
                Dict props;
                props.set("ActualText", Object(quorvant_cos::PdfString::text(seg_text)));
                // seg_text is still in typed order here, as the reversal above leaves shaped
                // segments out. ActualText therefore gives a reader the text as it was entered,
                // whatever the glyph order.
                sink.push_back(op("BDC", {Object::name("Span"), Object(std::move(props))}));
                st.font = font_key->second;
                // TJ adjustments are in thousandths of the font size; k converts text units to
                // them. At size 10 it is 100, so a shift of 0.5 becomes 50.
                const double k = 1000.0 / s;
                if (!std::isfinite(k)) return styled_rewrite_error(kShapedNoSize);
                const Object* fv = fonts.resources.get(font_key->second);
                const auto fd = fv ? doc.dict(*fv) : std::nullopt;
                if (!fd) return styled_rewrite_error(kShapedFontMissing);
                const Metrics em = Metrics::from_dict(doc, *fd);
                sink.push_back(op("BT"));
                for (Op& o : st.ops())
                    sink.push_back(std::move(o));
                sink.push_back(matrix_op("Tm", tm));
                // p is where the pen stands after the last glyph, in thousandths of the size; e is
                // the spacing added so far, in text units; rise is the value last written with Ts.
                double p = 0.0;
                double e = 0.0;
                double rise = st.rise;
                Array pending;
                // Writes the collected glyphs as one TJ. An empty array writes nothing, so it can
                // be called before each change of rise and at the end.
                const auto flush = [&] {
                    if (pending.empty()) return;
                    sink.push_back(op("TJ", {Object(std::move(pending))}));
                    pending = Array{};
                };
                const auto& glyphs = src.run.glyphs;
                for (std::size_t i = 0; i < glyphs.size(); ++i) {
                    if (i >= kMaxShapedGlyphs) return styled_rewrite_error(kGlyphLimit);
                    const auto& g = glyphs[i];
                    const double t = (g.x * s + e) * k;
                    const double gr = g.y * s + st.rise;
                    // Ts cannot stand inside a TJ array, so a glyph at another height first ends
                    // the current array. A fresh array starts anyway in that case, which is why
                    // the length test is only the alternative.
                    if (std::fabs(gr - rise) > 1e-9) {
                        flush();
                        sink.push_back(op("Ts", {num(gr)}));
                        rise = gr;
                    } else if (pending.size() >= kMaxTjElements) {
                        flush();
                    }
                    // TJ subtracts its numbers from the position, hence p - t: with the pen at 500
                    // and the glyph due at 480, the 20 written moves it back by 20.
                    if (std::fabs(t - p) > 1e-6) pending.push_back(num(p - t));
                    const auto code =
                        codes != nullptr ? (*codes)[i] : static_cast<std::uint32_t>(i + 1);
                    // Two-byte code with the high byte first: 258 is written as the bytes 1 and 2.
                    std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
                    pending.push_back(Object::string(std::move(bytes)));
                    p = t + 1000.0 * em.width(code);
                    const auto chars_in = chars::decode(g.text).chars.size();
                    // Counted by the characters a glyph stands for, so a glyph for two letters
                    // adds the character spacing twice. Word spacing has to go into the positions,
                    // because Tw acts only on the single-byte code 32 and these codes have two
                    // bytes.
                    e += st.char_spacing * static_cast<double>(chars_in) +
                         st.word_spacing * static_cast<double>(std::ranges::count(g.text, ' '));
                }
                flush();
                // Sets the segment's own rise again if the last glyph was raised or lowered.
                if (std::fabs(rise - st.rise) > 1e-9) sink.push_back(op("Ts", {num(st.rise)}));
                sink.push_back(op("ET"));
                sink.push_back(op("EMC"));
                // Spacing and glyph advance together, brought from text units to page units, as x
                // and the underline need them.
                advance = (e + s * src.run.advance) * st.scale * run.y_scale;
            }
            bool underline = style.underline.value_or(false);
            // A setting for the run wins over the block's, and it can also switch the underline
            // off.
            if (auto u = styled.underline_of.find(run_index); u != styled.underline_of.end())
                underline = u->second;
            if (underline) {
                const blocks::Rgb c = colour ? *colour : run.fill;
                // Effective font size on the page. For a size of 10 the line is 0.6 thick and lies
                // 1.2 below the baseline.
                const double u = s * run.y_scale;
                const double ax = al.ctm.e;
                const double ay = al.ctm.f;
                sink.push_back(op("RG", {num(c[0]), num(c[1]), num(c[2])}));
                sink.push_back(
                    op("w", {num(0.06 * u / std::max(std::hypot(al.ctm.c, al.ctm.d), 1e-6))}));
                // map converts distances only, so the translation of the anchor's matrix is taken
                // off first to turn a page position into one in user space.
                const auto [mx, my] = map(x - ax, y - ay - 0.12 * u);
                const auto [lx, ly] = map(x + advance - ax, y - ay - 0.12 * u);
                sink.push_back(op("m", {num(mx), num(my)}));
                sink.push_back(op("l", {num(lx), num(ly)}));
                sink.push_back(op("S"));
            }
            sink.push_back(op("Q"));
            x += advance;
        }
        for (const std::int32_t visual : order)
            for (Op& o : chunks[static_cast<std::size_t>(visual)])
                out.push_back(std::move(o));
        // Must agree with the value added back at the top of the loop, which is gap whenever rows
        // are placed by their lines.
        y -= pitch_on ? style.size.value_or(ref->size) * pitch_factor : gap;
    }

    // The tail.
    out.push_back(op("Q"));
    // Written after the closing Q, so that the operators following the insertion start from the
    // state of that point.
    for (Op& o : anchor_state.ops())
        out.push_back(std::move(o));
    if (anchor->reopen) {
        // q and cm are not allowed inside a text object, so the open one is ended first and a new
        // one begun afterwards. BT resets the text matrices, and Tm puts the line matrix back for
        // the kept operators that move relative to it.
        out.insert(out.begin(), op("ET"));
        out.push_back(op("BT"));
        out.push_back(matrix_op("Tm", al.line_matrix));
    }
    // A number that is not finite would be written as 0 and misplace the text silently.
    for (const Op& o : out) {
        if (std::any_of(o.operands.begin(), o.operands.end(), not_finite))
            return styled_rewrite_error(kNotFinite);
    }

    // Writing back.
    std::set<std::uint64_t> removal(anchor->removal.begin(), anchor->removal.end());
    // The removed operators and the insertion point are indices into parsed.ops, so the splice has
    // to work on the same pieces that were parsed above.
    const auto spliced =
        lines::splice(pieces, parsed.ops,
                      rewrite::removal_rule(std::move(removal), anchor->insert_at, std::move(out)));
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(contents.error());
    // The resources are a copy of the page's, now with the extended fonts, and are stored directly
    // in the page dictionary. A resource dictionary shared with other pages is not altered by
    // this.
    resources.set("Font", Object(std::move(fonts.resources)));
    auto updated = doc.update_dict(record->id.num, record->id.generation, [&](Dict& d) {
        d.set("Contents", std::move(*contents));
        d.set("Resources", Object(std::move(resources)));
    });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return prepared->substitute;
}

} // namespace quorvant_edit::text::regions::styled

namespace quorvant_edit::text::rewrite {

Result<std::optional<std::string>>
rewrite_styled_block(quorvant_cos::document::Document& doc, std::uint64_t page,
                     const blocks::TextBlock& block, std::span<const TextLine> page_lines,
                     const std::optional<std::string>& text, const blocks::BlockStyle& style) {
    // The qualified name is needed: both functions are called rewrite_styled_block, and inside
    // this namespace the short name would find this one again.
    return regions::styled::rewrite_styled_block(doc, page, block, page_lines, text, style);
}

} // namespace quorvant_edit::text::rewrite
