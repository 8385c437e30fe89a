#include "quorvant_edit/text/lines.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "quorvant_content/pieces.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/bidi.hpp"
#include "quorvant_edit/indic.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "text/chars.hpp"
#include "text/line_join.hpp"
#include "text/messages.hpp"

namespace quorvant_edit::text::lines {

using interp::Op;
using interp::Shown;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using Document = quorvant_cos::document::Document;

Result<quorvant_model::Page> page_dict(const Document& doc, std::uint64_t index) {
    auto all = quorvant_model::pages(doc);
    if (index >= all.size()) return std::unexpected(EditError::no_page(index));
    return std::move(all[static_cast<std::size_t>(index)]);
}

Result<StreamList> content_streams_within(const Document& doc, const quorvant_model::Page& page,
                                          quorvant_cos::budget::DecodeBudget& budget) {
    using Kind = quorvant_cos::budget::ContentEntry::Kind;
    auto entries = budget.content_entries(doc, page.dict.get("Contents"));
    StreamList out;
    out.reserve(entries.size());
    for (auto& e : entries) {
        ContentStream cs{std::move(e.item), {}, false};
        if (e.kind == Kind::Stream && e.data) {
            if (*e.data) {
                cs.bytes = std::move((*e.data)->bytes);
                cs.damaged = (*e.data)->damaged;
            } else if (budget.remaining == 0) {
                return std::unexpected(EditError::message_of(
                    fmt::format(fmt::runtime(messages::kContentTooLarge), e.data->error().message())));
            }
        }
        out.push_back(std::move(cs));
    }
    return out;
}

Result<StreamList> content_streams(const Document& doc, const quorvant_model::Page& page) {
    quorvant_cos::budget::DecodeBudget budget;
    return content_streams_within(doc, page, budget);
}

quorvant_content::Pieces join(const StreamList& streams) {
    std::vector<std::span<const std::uint8_t>> parts;
    parts.reserve(streams.size());
    for (const auto& s : streams) parts.emplace_back(s.bytes);
    return quorvant_content::Pieces::join(std::span<const std::span<const std::uint8_t>>(parts));
}

std::size_t stream_of(const quorvant_content::Pieces& pieces, std::size_t start) {
    if (pieces.ends.empty()) return 0;
    const auto at_or_before = static_cast<std::size_t>(
        std::upper_bound(pieces.ends.begin(), pieces.ends.end(), start) - pieces.ends.begin());
    return std::min(at_or_before, pieces.ends.size() - 1);
}

namespace {

bool pdf_white(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

}  // namespace

std::vector<std::vector<std::uint8_t>> splice(const quorvant_content::Pieces& pieces,
                                              std::span<const Op> ops, const SpliceRule& rule) {
    std::vector<quorvant_content::Replacement> edits;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SpliceEdit edit = rule(i);
        if (edit.keep && edit.ops.empty()) continue;
        const auto range = ops[i].range;
        std::vector<std::uint8_t> bytes;
        if (!edit.ops.empty()) {
            // Operators written straight after the previous one would run into its bytes.
            if (range.start > 0 && range.start <= pieces.bytes.size() &&
                !pdf_white(pieces.bytes[range.start - 1])) {
                bytes.push_back('\n');
            }
            for (const Op& op : edit.ops) quorvant_content::write_op(op, bytes);
        }
        const quorvant_content::ByteRange where =
            edit.keep ? quorvant_content::ByteRange{range.start, range.start} : range;
        edits.push_back({where, std::move(bytes)});
    }
    return pieces.splice(std::move(edits));
}

Result<Object> rewritten_contents(Document& doc, const StreamList& streams,
                                  const std::vector<std::vector<std::uint8_t>>& new_bytes) {
    const std::size_t n = std::min(streams.size(), new_bytes.size());
    // A damaged stream's bytes are only what could be recovered: writing them back would cut the
    // page. Checked before anything is added.
    for (std::size_t i = 0; i < n; ++i) {
        if (streams[i].damaged && streams[i].bytes != new_bytes[i]) {
            return std::unexpected(EditError::message_of(messages::kDamaged));
        }
    }
    quorvant_cos::Array items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (streams[i].bytes == new_bytes[i]) {
            items.push_back(streams[i].entry);
            continue;
        }
        const auto old = doc.resolve(streams[i].entry);
        Dict dict;
        if (const auto* s = old->as_stream()) dict = s->dict;
        dict.remove("Length");
        // A stale decoded length would mislead readers.
        dict.remove("DL");
        const quorvant_cos::ObjRef ref =
            doc.add(Object(quorvant_cos::Stream::flate(std::move(dict), new_bytes[i])));
        items.emplace_back(ref);
    }
    if (items.size() == 1) return std::move(items.front());
    return Object(std::move(items));
}

// ---------------------------------------------------------------------------------------------
// Lines

namespace {

double operand(const Op& op, std::size_t i) {
    if (i >= op.operands.size()) return 0.0;
    const Object& o = op.operands[i];
    if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return 0.0;
    return *o.as_f64();
}

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

Rgb cmyk(const Op& op) {
    const double c = operand(op, 0), m = operand(op, 1), y = operand(op, 2), k = operand(op, 3);
    return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
}

using join_rules::is_blank;

bool rtl_letter(char32_t c) {
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return false;
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool same_ops(const interp::Shared<Op>& a, const interp::Shared<Op>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].operands != b[i].operands) return false;
    }
    return true;
}

void unite(interp::Box& b, const interp::Box& o) {
    if (!std::isnan(o[0])) b[0] = std::min(b[0], o[0]);
    if (!std::isnan(o[1])) b[1] = std::min(b[1], o[1]);
    if (!std::isnan(o[2])) b[2] = std::max(b[2], o[2]);
    if (!std::isnan(o[3])) b[3] = std::max(b[3], o[3]);
}

bool clipping_mode(std::uint64_t r) { return r >= 4 && r <= 7; }

// Where a run lies along its baseline and how its glyphs were drawn, kept while a line is built
// for the reordering at its end.
struct Place {
    double key = 0;          // leftmost point along the baseline
    bool backwards = false;  // its words step against the baseline direction
    std::string text;        // as appended to the line
};

Place place_of(const Shown& run) {
    const interp::Span s = run.span();
    const auto along = [&](const interp::Box& b, bool low) {
        const double x = s.dx >= 0 ? (low ? b[0] : b[2]) : (low ? b[2] : b[0]);
        const double y = s.dy >= 0 ? (low ? b[1] : b[3]) : (low ? b[3] : b[1]);
        return s.dx * x + s.dy * y;
    };
    Place p;
    p.text = run.text;
    if (run.word_boxes.empty()) {
        // A drawn space: its glyph ends where the pen stopped; a quarter size back is inside it.
        p.key = s.to - 0.25 * run.size;
        return p;
    }
    p.key = along(run.word_boxes.front(), true);
    std::size_t back = 0, forth = 0;
    for (std::size_t i = 1; i < run.word_boxes.size(); ++i) {
        p.key = std::min(p.key, along(run.word_boxes[i], true));
        const double step = along(run.word_boxes[i], true) - along(run.word_boxes[i - 1], true);
        if (step < 0) ++back;
        if (step > 0) ++forth;
    }
    p.backwards = back > forth;
    return p;
}

// The line's text in visual order when some of its right-to-left runs were drawn backwards
// (each glyph left of the one before, the text in logical order, as some writers place them):
// every such run turned to visual order, the runs that show something put in order along the
// baseline, with one space for each drawn space (such writers draw their spaces; glyph gaps tell
// nothing, their advances being the shaper's, not the font's widths). Nothing when no run was
// drawn backwards: then the content order is the visual order.
std::optional<std::string> visual_from_places(const TextLine& l, std::vector<Place> places) {
    if (!chars::any_of(l.text, rtl_letter)) return std::nullopt;
    if (std::none_of(places.begin(), places.end(), [](const Place& p) { return p.backwards; })) {
        return std::nullopt;
    }
    for (Place& p : places) {
        if (p.backwards) p.text = bidi::to_visual(p.text);
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.key < b.key; });
    std::string out;
    const auto space = [&] {
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
    };
    for (const Place& p : places) {
        std::string_view t = p.text;
        if (is_blank(t)) {
            space();
            continue;
        }
        // Spaces a run's own kerning put at its ends stand for moves of the pen, not for gaps
        // between the runs.
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        out += t;
    }
    return out;
}

}  // namespace

namespace join_rules {

bool is_blank(std::string_view text) {
    return chars::all_of(text, [](char32_t c) { return interp::is_white(c); });
}

TextLine new_line(const Shown& run, std::size_t stream) {
    const interp::Ts& st = *run.state;
    TextLine l;
    l.text = run.text;
    l.runs.push_back({run.text, run.word_boxes.size(), false});
    l.word_boxes = run.word_boxes;
    l.ops.push_back(run.op);
    l.ops.insert(l.ops.end(), run.merged_ops.begin(), run.merged_ops.end());
    l.stream = stream;
    l.bt_op = run.bt_op;
    l.block = run.block;
    l.origin = {interp::TextState::of(st), interp::TextState::of(*run.object_state)};
    l.matrix = run.matrix;
    l.line_matrix = run.line_matrix;
    l.ctm = st.ctm;
    const double yx = run.matrix.c * st.ctm.a + run.matrix.d * st.ctm.c;
    const double yy = run.matrix.c * st.ctm.b + run.matrix.d * st.ctm.d;
    l.y_scale = std::hypot(yx, yy);
    l.start = run.start;
    l.size = run.size;
    l.font_key = quorvant_core::utf8::lossy(run.font_key);
    l.base_font = run.base_font;
    l.fallback_name = run.fallback_name;
    if (st.font_problem) l.font_problem = *st.font_problem;
    l.paint = run.paint;
    l.fill = fill_color(st.fill_ops.get());
    l.bounds = run.bounds;
    l.oriented = run.oriented;
    l.bold = run.bold;
    l.italic = run.italic;
    l.mapped = run.mapped;
    l.indic = run.indic;
    l.rtl = run.rtl;
    l.actual_text = run.actual_text;
    l.clipping = clipping_mode(st.render);
    return l;
}

bool same_font(const TextLine& line, const Shown& run, std::string_view line_key) {
    return run.font_key == line_key || fallback::same_base_font(line.base_font, run.base_font) ||
           (line.fallback_name && run.fallback_name && *line.fallback_name == *run.fallback_name);
}

bool same_look(const TextLine& line, const Shown& run) {
    return std::fabs(run.size - line.size) < 0.01 && run.bold == line.bold &&
           run.italic == line.italic && fill_color(run.state->fill_ops.get()) == line.fill &&
           fallback::same_paint(line, *run.state);
}

void append(TextLine& line, const Shown& run, double gap) {
    const double g = gap - run.tracking;
    bool space = false;
    if (g > 0.2 * std::fabs(run.state->scale) * line.size &&
        !(!line.text.empty() && line.text.back() == ' ') &&
        !(!run.text.empty() && run.text.front() == ' ')) {
        line.text.push_back(' ');
        space = true;
    }
    line.text += run.text;
    unite(line.bounds, run.bounds);
    unite(line.oriented, run.oriented);
    line.word_boxes.insert(line.word_boxes.end(), run.word_boxes.begin(), run.word_boxes.end());
    line.runs.push_back({run.text, line.word_boxes.size(), space});
    line.ops.push_back(run.op);
    line.ops.insert(line.ops.end(), run.merged_ops.begin(), run.merged_ops.end());
    line.mapped = line.mapped && run.mapped;
    line.indic = line.indic || run.indic;
    line.actual_text = line.actual_text || run.actual_text;
    line.clipping = line.clipping || clipping_mode(run.state->render);
    if (!line.font_problem && run.state->font_problem) line.font_problem = *run.state->font_problem;
}

interp::Pen pen_after(const Shown& run) {
    const interp::Span span = run.span();
    return interp::Pen{run.object, span.dx,  span.dy, span.offset, span.to,
                       std::max(run.size, 1.0), run.state->vertical.has_value()};
}

}  // namespace join_rules

Rgb fill_color(std::span<const Op> fill_ops) {
    for (auto it = fill_ops.rbegin(); it != fill_ops.rend(); ++it) {
        const Op& op = *it;
        const std::string& n = op.name;
        if (n == "g") {
            const double v = unit(operand(op, 0));
            return {v, v, v};
        }
        if (n == "rg") return {unit(operand(op, 0)), unit(operand(op, 1)), unit(operand(op, 2))};
        if (n == "k") return cmyk(op);
        if (n == "sc" || n == "scn") {
            switch (op.operands.size()) {
            case 1: {
                const double v = unit(operand(op, 0));
                return {v, v, v};
            }
            case 3: return {unit(operand(op, 0)), unit(operand(op, 1)), unit(operand(op, 2))};
            case 4: return cmyk(op);
            default: return {0, 0, 0};
            }
        }
    }
    return {0, 0, 0};
}

bool compatible_word(const TextLine& line, const Shown& run) {
    if (line.block != run.block || !(line.paint == run.paint)) return false;
    const auto near = [](double a, double b, double tol) { return std::fabs(a - b) < tol; };
    const interp::Matrix& a = line.matrix;
    const interp::Matrix& b = run.matrix;
    if (!near(a.a, b.a, 1e-6) || !near(a.b, b.b, 1e-6) || !near(a.c, b.c, 1e-6) ||
        !near(a.d, b.d, 1e-6)) {
        return false;
    }
    const interp::Matrix& c = line.ctm;
    const interp::Matrix& d = run.state->ctm;
    if (!near(c.a, d.a, 1e-6) || !near(c.b, d.b, 1e-6) || !near(c.c, d.c, 1e-6) ||
        !near(c.d, d.d, 1e-6) || !near(c.e, d.e, 1e-6) || !near(c.f, d.f, 1e-6)) {
        return false;
    }
    const interp::TextState& x = line.origin.state;
    const interp::Ts& y = *run.state;
    const double tol = std::max(std::fabs(y.size) / 1000.0, 1e-6);
    return near(x.char_spacing, y.char_spacing, tol) && near(x.word_spacing, y.word_spacing, tol) &&
           near(x.scale, y.scale, 1e-6) && near(x.rise, y.rise, 1e-6) &&
           same_ops(x.fill_ops, y.fill_ops);
}

Result<std::vector<TextLine>> text_lines(const Document& doc, std::uint64_t index) {
    auto page = page_dict(doc, index);
    if (!page) return std::unexpected(std::move(page).error());
    return text_lines_in(doc, *page, true);
}

Result<std::vector<TextLine>> text_lines_in(const Document& doc, const quorvant_model::Page& page,
                                            bool properties) {
    Dict resources;
    if (const Object* r = page.dict.get("Resources")) {
        const auto resolved = doc.resolve(*r);
        if (const Dict* d = resolved->as_dict()) {
            resources = *d;
        } else if (const auto* s = resolved->as_stream()) {
            resources = s->dict;
        }
    }
    interp::FontCache fonts;
    interp::Carry carry;
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = content_streams_within(doc, page, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const quorvant_content::Pieces pieces = join(*streams);
    streams->clear();
    const quorvant_content::Parsed parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    std::optional<Dict> props;
    if (properties) {
        const Object* p = resources.get("Properties");
        props = p ? doc.dict(*p).value_or(Dict{}) : Dict{};
    }
    auto runs = interp::interpret(doc, parsed.ops, resources, fonts, carry, nullptr,
                                  props ? &*props : nullptr);
    if (!runs) return std::unexpected(std::move(runs).error());

    std::vector<TextLine> out;
    std::vector<std::vector<Place>> places;  // per line, per run
    std::optional<interp::Pen> pen;
    std::size_t pen_stream = 0;
    std::string last_key;  // the raw font key of the last line's first run
    for (Shown& run : *runs) {
        if (run.rtl && run.glyphs == 1) {
            if (chars::all_of(run.text, rtl_letter)) {
                run.text = bidi::to_visual(run.text);
                run.rtl = false;
            }
        }
        const std::size_t stream =
            run.op < parsed.ops.size() ? stream_of(pieces, parsed.ops[run.op].range.start) : 0;
        const interp::Span span = run.span();
        bool join = false;
        double gap = 0.0;
        if (pen && !out.empty()) {
            gap = span.from - pen->end;
            const TextLine& line = out.back();
            const bool same_object = run.object == pen->object;
            const bool visible = !is_blank(run.text);
            join = stream == pen_stream && line.block == run.block && line.paint == run.paint &&
                   line.rtl == run.rtl && (same_object || compatible_word(line, run));
            if (join && visible) join = join_rules::same_font(line, run, last_key);
            if (join) join = pen->continues(run, same_object ? 3.0 : 1.5);
            if (join && visible) join = join_rules::same_look(line, run);
            if (join) join = gap < 0.6 * pen->size || run.state->render != 3;
        }
        if (join) {
            join_rules::append(out.back(), run, gap);
            places.back().push_back(place_of(run));
        } else {
            out.push_back(join_rules::new_line(run, stream));
            places.push_back({place_of(run)});
            last_key = run.font_key;
        }
        pen = join_rules::pen_after(run);
        pen_stream = stream;
    }

    for (std::size_t i = 0; i < out.size(); ++i) {
        TextLine& line = out[i];
        if (line.rtl) continue;
        std::string text = visual_from_places(line, std::move(places[i])).value_or(line.text);
        if (line.indic && !line.actual_text) text = indic::to_logical(text);
        text = bidi::to_logical(text);
        if (text != line.text) {
            line.text = std::move(text);
            line.runs.clear();
        }
    }
    std::erase_if(out, [](const TextLine& l) { return is_blank(l.text); });
    return out;
}

}  // namespace quorvant_edit::text::lines
