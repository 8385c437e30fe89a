// The new text block of a rewritten paragraph: its width, line spacing and text matrix, how wide
// its text is, and the operators that write its lines.

#include "quorvant_edit/bidi.hpp"
#include "quorvant_edit/indic.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"

#include "text/chars.hpp"
#include "text/indic_map.hpp"
#include "text/line_direction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quorvant_edit::text::rewrite {

namespace {

using interp::content_number;
using interp::Op;
using quorvant_cos::Object;

constexpr double kMaxWidth = 14400.0;

std::unexpected<EditError> emit_error(std::string message) {
    return std::unexpected(EditError::message_of(std::move(message)));
}

Object num(double v) {
    return content_number(v);
}

Op op_of(std::string_view name, std::vector<Object> operands = {}) {
    return Op(name, std::move(operands));
}

// The larger of the two; a value that is not a number takes no part.
double larger(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string_view without_trailing_spaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::string stroke_name(std::string_view fill) {
    if (fill == "g") return "G";
    if (fill == "rg") return "RG";
    if (fill == "k") return "K";
    if (fill == "cs") return "CS";
    if (fill == "sc") return "SC";
    return "SCN";
}

} // namespace

double Advance::of(std::string_view text) const {
    double w = 0.0;
    if (metrics != nullptr) {
        const std::string measured =
            chars::maps_indic(*metrics) ? indic::to_visual(text) : std::string(text);
        w = fallback::source_width(*metrics, measured, size, space, char_spacing, word_spacing);
    } else if (fallback != nullptr) {
        const auto d = chars::decode(text);
        w = char_spacing * static_cast<double>(d.chars.size());
        for (const auto& [ch, width] : fallback->widths) {
            const auto n = std::count(d.chars.begin(), d.chars.end(), ch);
            w += static_cast<double>(n) * width * size;
        }
    } else {
        const std::size_t base = family == added::types::Family::Times     ? 4
                                 : family == added::types::Family::Courier ? 8
                                                                           : 0;
        const std::size_t face = base + (italic ? 2 : 0) + (bold ? 1 : 0);
        const std::string bytes = quorvant_fonts::win_ansi(text);
        double sum = 0.0;
        for (char c : bytes) {
            sum += quorvant_fonts::std14_metrics::WIDTHS[face][static_cast<unsigned char>(c)];
        }
        w = char_spacing * static_cast<double>(char_count(text)) + size * sum / 1000.0;
    }
    return w * scale * y_scale;
}

Result<double> ParaGeometry::width(std::optional<double> style_width) const {
    const double em = y_scale * size;
    double c = 0.0;
    if (style_width) {
        if (!std::isfinite(*style_width))
            return emit_error("the paragraph's width must be a number");
        c = std::min(kMaxWidth, std::max(std::min(em, kMaxWidth), *style_width));
    } else if (upright) {
        c = larger(bounds[2] - bounds[0], em);
        if (single_rtl) {
            c = larger(c, bounds[2] + dx - (crop[0] + 36.0));
        } else if (single_line && !centred) {
            c = larger(c, crop[2] - 36.0 - (bounds[0] + dx));
        }
    } else {
        c = larger(frame[2] - frame[0], em);
    }
    if (!std::isfinite(c)) return emit_error("the paragraph's width must be a number");
    return c;
}

double turned_line_width(const TextLine& first, const interp::Box& crop, std::string_view text,
                         const Advance& advance, double dx, double dy, double width) {
    const Unit u = direction(first);
    const double px = first.start[0] + dx;
    const double py = first.start[1] + dy;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const auto room_along = [](double lo, double hi, double p, double along) {
        if (along > 1e-6) return (hi - 36.0 - p) / along;
        if (along < -1e-6) return (lo + 36.0 - p) / along;
        return kInf;
    };
    double room =
        std::min(room_along(crop[0], crop[2], px, u.x), room_along(crop[1], crop[3], py, u.y));
    room = std::min(kMaxWidth, larger(room, width));
    double widest = width;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find('\n', from), text.size());
        widest = larger(widest, advance.of(text.substr(from, to - from)));
        from = to + 1;
    }
    return std::min(widest, room);
}

double line_lead(const std::vector<std::vector<std::size_t>>& rows,
                 std::span<const TextLine> page_lines, std::optional<double> line_spacing,
                 double y_scale, double size, double first_size, double leading) {
    if (line_spacing) return std::min(5.0, std::max(0.5, *line_spacing)) * size;
    if (rows.size() >= 2 && !rows[0].empty() && !rows[1].empty() &&
        rows[0].front() < page_lines.size() && rows[1].front() < page_lines.size()) {
        const auto baseline = [](const TextLine& l) {
            const Unit u = direction(l);
            return l.start[1] * u.x - l.start[0] * u.y;
        };
        const double p1 = baseline(page_lines[rows[0].front()]);
        const double p2 = baseline(page_lines[rows[1].front()]);
        const double lead = (p1 - p2) / y_scale * size / first_size;
        // A first line of size 0 gives no usable distance; the leading then decides.
        if (std::isfinite(lead)) return lead;
    }
    return leading > 0 ? leading : 1.2 * size;
}

Result<interp::Matrix> emit_text_matrix(const TextLine& first, const TextLine& last) {
    if (first.ctm == last.ctm) return first.matrix;
    const auto inverse = last.ctm.invert();
    if (!inverse) return emit_error("the paragraph has a singular transform");
    return first.matrix.then(first.ctm).then(*inverse);
}

Result<std::vector<LineExtent>> LineWriter::write_all(std::span<const std::string> lines,
                                                      LineCursor& cursor,
                                                      std::vector<Op>& out) const {
    std::vector<LineExtent> extents;
    const std::size_t n = lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& line = lines[i];
        const std::string_view trimmed = trim_spaces(line);
        const auto gaps = static_cast<double>(std::count(trimmed.begin(), trimmed.end(), ' '));

        double extra = 0.0;
        bool justified = false;
        std::string_view show = line;
        double measured = 0.0;
        double offset = 0.0;
        const bool hard_end = hard_ends && i < hard_ends->size() && (*hard_ends)[i];
        const double natural = justify && gaps > 0 ? advance->of(trimmed) : 0.0;
        // A line wrapped with its spaces shrunk is set to the measure whatever its place: left
        // at its natural width it would run past the column's edge.
        const bool shrunk = justify && shrink > 0 && gaps > 0 && natural > width &&
                            natural - width <= gaps * shrink + 0.5;
        if (((justify && (i + 1 < n || runs_on) && !hard_end) || shrunk) && gaps > 0 &&
            std::fabs(scale) > 1e-6) {
            extra = shrunk ? (width - natural) / y_scale / scale / gaps
                           : std::max(0.0, width - natural) / y_scale / scale / gaps;
            if (std::isfinite(extra) && extra != 0) {
                justified = true;
                show = trimmed;
                measured = natural;
            } else {
                extra = 0.0;
            }
        }
        if (!justified) {
            measured = bidi::rtl_base(line) ? advance->of(line)
                                            : advance->of(without_trailing_spaces(line));
            const double free = std::max(0.0, width - measured) / y_scale;
            switch (align) {
            case 1:
                offset = free * 0.5;
                break;
            case 2:
                offset = single_rtl ? (box_width - measured) / y_scale : free;
                break;
            case 3:
                offset = rtl ? free : 0.0;
                break;
            default:
                offset = 0.0;
                break;
            }
        }

        if (!(i == 0 && offset == 0)) {
            out.push_back(op_of("Td", {num(offset - cursor.x), num(i == 0 ? 0.0 : -lead)}));
        }
        cursor.x = offset;

        const double y = space_code ? 0.0 : extra;
        const double tw = extra - y;
        if (tw != cursor.word_spacing) {
            out.push_back(op_of("Tw", {num(tw)}));
            cursor.word_spacing = tw;
        }

        const std::string visual = bidi::to_visual(show);
        std::vector<std::string_view> pieces;
        if (y != 0) {
            std::size_t from = 0;
            while (from < visual.size()) {
                const std::size_t sp = visual.find(' ', from);
                const std::size_t to = sp == std::string::npos ? visual.size() : sp + 1;
                pieces.push_back(std::string_view(visual).substr(from, to - from));
                from = to;
            }
        } else {
            pieces.push_back(visual);
        }
        for (std::string_view piece : pieces) {
            if (own != nullptr) {
                const std::string shown =
                    chars::maps_indic(*own) ? indic::to_visual(piece) : std::string(piece);
                auto ops = fallback::source_show(*own, shown, size, space, char_spacing,
                                                 cursor.word_spacing);
                if (!ops) return std::unexpected(std::move(ops).error());
                for (Op& op : *ops)
                    out.push_back(std::move(op));
            } else {
                const auto runs = (*encode)(piece);
                if (!runs) return emit_error(fmt::format("\"{}\" can't be shown", line));
                for (const auto& [name, bytes] : *runs) {
                    if (name != cursor.font) {
                        out.push_back(op_of("Tf", {Object::name(name), num(size)}));
                        cursor.font = name;
                    }
                    out.push_back(op_of("Tj", {Object::string(bytes)}));
                }
            }
            if (y != 0 && !piece.empty() && piece.back() == ' ') {
                quorvant_cos::Array gap;
                gap.push_back(num(-1000.0 * y / size));
                out.push_back(op_of("TJ", {Object(std::move(gap))}));
            }
        }

        extents.push_back({offset,
                           (measured + gaps * (y + tw) * scale * y_scale) / y_scale + offset,
                           -0.12 * size - static_cast<double>(i) * lead});
    }
    return extents;
}

Result<std::vector<Op>> reveal_ops(const blocks::TextBlock& block,
                                   std::span<const TextLine> page_lines,
                                   const blocks::BlockStyle& style, const interp::Matrix& ctm) {
    std::vector<Op> out;
    if (!block.all_invisible) return out;
    if (style.cover) {
        const auto& rgb = *style.cover;
        for (double v : rgb) {
            if (!std::isfinite(v) || v < 0 || v > 1) {
                return emit_error("the cover colour must be RGB values from 0 to 1");
            }
        }
        const double det = ctm.a * ctm.d - ctm.b * ctm.c;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
            return emit_error("the paragraph is drawn in a space it can't be covered in");
        }
        out.push_back(op_of("q"));
        out.push_back(op_of("rg", {num(rgb[0]), num(rgb[1]), num(rgb[2])}));
        const auto corner = [&](std::string_view name, double x, double y) -> Result<void> {
            const double ux = ((x - ctm.e) * ctm.d - (y - ctm.f) * ctm.c) / det;
            const double uy = ((y - ctm.f) * ctm.a - (x - ctm.e) * ctm.b) / det;
            if (!std::isfinite(ux) || !std::isfinite(uy)) {
                return emit_error("the paragraph's area can't be covered");
            }
            out.push_back(op_of(name, {num(ux), num(uy)}));
            return {};
        };
        for (std::size_t index : block.lines) {
            if (index >= page_lines.size()) continue;
            const interp::Box& b = page_lines[index].bounds;
            const double pad = std::clamp(std::fabs(b[3] - b[1]) * 0.1, 0.5, 2.0);
            QV_TRY(corner("m", b[0] - pad, b[1] - pad));
            QV_TRY(corner("l", b[2] + pad, b[1] - pad));
            QV_TRY(corner("l", b[2] + pad, b[3] + pad));
            QV_TRY(corner("l", b[0] - pad, b[3] + pad));
            out.push_back(op_of("h"));
        }
        out.push_back(op_of("f"));
        out.push_back(op_of("Q"));
    }
    out.push_back(op_of("Tr", {Object::integer(0)}));
    return out;
}

Result<std::vector<Op>> block_ops(const BlockPlan& plan, const LineWriter& writer,
                                  std::span<const std::string> wrapped, std::string_view font) {
    std::vector<Op> out;
    out.push_back(op_of("q"));
    auto reveal = reveal_ops(*plan.block, plan.lines, *plan.style, plan.last->ctm);
    if (!reveal) return std::unexpected(std::move(reveal).error());
    for (Op& op : *reveal)
        out.push_back(std::move(op));
    if (plan.offset) {
        out.push_back(op_of("cm", {num(1), num(0), num(0), num(1), num(plan.offset->first),
                                   num(plan.offset->second)}));
    }
    for (Op& op : plan.state.paint_ops(plan.base))
        out.push_back(std::move(op));
    out.push_back(op_of("BT"));
    interp::TextState text = plan.state;
    text.font = std::string(font);
    text.size = plan.size;
    text.word_spacing = 0.0;
    if (plan.style->color) {
        const auto& c = *plan.style->color;
        text.fill_ops = std::vector<Op>{op_of("rg", {num(c[0]), num(c[1]), num(c[2])})};
    }
    for (Op& op : text.ops())
        out.push_back(std::move(op));
    const interp::Matrix& m = plan.matrix;
    out.push_back(op_of("Tm", {num(m.a), num(m.b), num(m.c), num(m.d), num(m.e), num(m.f)}));
    LineCursor cursor{std::string(font), 0.0, 0.0};
    auto extents = writer.write_all(wrapped, cursor, out);
    if (!extents) return std::unexpected(std::move(extents).error());
    out.push_back(op_of("ET"));
    if (plan.underline) {
        out.push_back(op_of("q"));
        out.push_back(op_of("cm", {num(m.a), num(m.b), num(m.c), num(m.d), num(m.e), num(m.f)}));
        for (const Op& fill : text.fill_ops)
            out.push_back(op_of(stroke_name(fill.name), fill.operands));
        out.push_back(op_of("w", {num(0.06 * plan.size)}));
        for (const LineExtent& e : *extents) {
            out.push_back(op_of("m", {num(e.x0), num(e.y)}));
            out.push_back(op_of("l", {num(e.x1), num(e.y)}));
        }
        out.push_back(op_of("S"));
        out.push_back(op_of("Q"));
    }
    out.push_back(op_of("Q"));
    return out;
}

} // namespace quorvant_edit::text::rewrite
