// Rewriting a paragraph: its showing operators (and the copies drawn over it) leave the page
// and one new text block takes their place, written in one font or handed to the styled
// rewrite.

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/bidi.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_fonts/std14.hpp"

#include "text/chars.hpp"
#include "text/messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvant_edit::text::rewrite {

namespace {

using interp::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;

constexpr const char* kNoParagraphOfPage = "page {} has no paragraph {}";
constexpr const char* kNotFinite =
    "the paragraph can't be written: one of its numbers is not finite";

std::unexpected<EditError> paragraph_error(std::string message) {
    return std::unexpected(EditError::message_of(std::move(message)));
}

std::optional<Dict> paragraph_dict_of(const quorvant_cos::document::Document& doc, const Object& o) {
    const auto resolved = doc.resolve(o);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

bool upright(const TextLine& l) {
    const double x = l.matrix.a * l.ctm.a + l.matrix.b * l.ctm.c;
    const double y = l.matrix.a * l.ctm.b + l.matrix.b * l.ctm.d;
    const double len = std::hypot(x, y);
    if (!std::isfinite(len) || !(len > 1e-9)) return true;
    return std::fabs(x / len - 1.0) < 0.001 && std::fabs(y / len) < 0.001;
}

bool hebrew(char32_t c) {
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F);
}

// Whether `o` or any number inside it is a real that is not finite.
bool not_finite(const Object& o) {
    if (o.kind() == Object::Kind::Real) return !std::isfinite(*o.as_f64());
    if (const auto* a = o.as_array()) {
        return std::any_of(a->begin(), a->end(), [](const Object& e) { return not_finite(e); });
    }
    return false;
}

bool differs(double a, double b) {
    return !(a == b);
}

} // namespace

bool shows_before_paragraph(std::span<const Op> ops, std::size_t start, std::size_t end,
                            const std::set<std::uint64_t>& removal) {
    if (end < start || end > ops.size()) return false;
    for (std::size_t i = start; i < end; ++i) {
        const std::string& n = ops[i].name;
        const bool shows =
            n == "'" || n == "\"" || (n.size() == 2 && n[0] == 'T' && (n[1] == 'j' || n[1] == 'J'));
        if (shows && !removal.contains(i)) return true;
    }
    return false;
}

namespace {

// The Latin ligatures U+FB00–U+FB06 spelled out as their letters. A standard font has no code
// for them in its encoding, so a paragraph set in a standard family writes the same words as
// plain letters; left as they are, the whole paragraph would need a fallback face instead.
std::string spelled_out_ligatures(std::string_view text) {
    static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        const char32_t c = chars::next(text, i, n);
        if (c >= 0xFB00 && c <= 0xFB06) out.append(kLetters[c - 0xFB00]);
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

bool rows_justified(const blocks::TextBlock& block, std::span<const TextLine> lines, double size) {
    if (block.rows.size() < 3 || !(size > 0)) return false;
    std::vector<std::pair<double, double>> edges;
    for (const auto& row : block.rows) {
        double x0 = INFINITY, x1 = -INFINITY;
        for (std::size_t i : row) {
            if (i >= lines.size() || !upright(lines[i])) return false;
            x0 = std::min(x0, lines[i].bounds[0]);
            x1 = std::max(x1, lines[i].bounds[2]);
        }
        if (!std::isfinite(x0) || !std::isfinite(x1)) return false;
        edges.emplace_back(x0, x1);
    }
    double right = -INFINITY;
    for (const auto& e : edges) right = std::max(right, e.second);
    const double tol = 0.25 * size;
    std::size_t full = 0, short_rows = 0;
    for (std::size_t r = 0; r + 1 < edges.size(); ++r) {
        if (right - edges[r].second < tol) ++full;
        else ++short_rows;
    }
    return full >= 2 && short_rows * 4 <= full;
}

namespace {

// Per wrapped line, whether it ends at a line feed of the text (the text wrapped piece by piece
// between line feeds, as the whole is). Empty when the pieces do not add up to `wrapped`.
std::vector<bool> hard_ends_of(std::string_view text, const std::vector<std::string>& wrapped,
                               const blocks::Measure& measure, double limit) {
    std::vector<bool> ends;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view piece =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        const std::size_t count = blocks::wrap(piece, measure, limit).size();
        for (std::size_t k = 0; k < count; ++k) ends.push_back(k + 1 == count && nl != std::string_view::npos);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    if (ends.size() != wrapped.size()) return {};
    return ends;
}

// How much narrower than `space` (page units) the source's justified rows set their word gaps:
// the tightest full row's mean gap, measured between its word boxes. A rewrite may shrink its
// gaps that far and no further, so rows that fitted with shrunk spaces fit again, while a source
// that only stretched its spaces is wrapped as before. Never more than half a space.
double source_space_shrink(const blocks::TextBlock& block, std::span<const TextLine> lines,
                           double space) {
    if (!(space > 0) || block.rows.size() < 2) return 0.0;
    double right = -INFINITY;
    for (const auto& row : block.rows)
        for (std::size_t i : row)
            if (i < lines.size()) right = std::max(right, lines[i].bounds[2]);
    const double tol = 0.25 * space / 0.33;
    double tightest = INFINITY;
    for (std::size_t r = 0; r + 1 < block.rows.size(); ++r) {
        std::vector<interp::Box> words;
        double x1 = -INFINITY;
        for (std::size_t i : block.rows[r]) {
            if (i >= lines.size()) return 0.0;
            words.insert(words.end(), lines[i].word_boxes.begin(), lines[i].word_boxes.end());
            x1 = std::max(x1, lines[i].bounds[2]);
        }
        // A row that ends short of the measure was not set to it: its gaps are natural.
        if (!(right - x1 < tol) || words.size() < 2) continue;
        std::sort(words.begin(), words.end(),
                  [](const interp::Box& a, const interp::Box& b) { return a[0] < b[0]; });
        double sum = 0.0;
        std::size_t gaps = 0;
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            const double gap = words[k + 1][0] - words[k][2];
            if (!std::isfinite(gap)) return 0.0;
            // Boxes that touch or overlap are pieces of one word (a kern cut it).
            if (gap <= 0.1 * space) continue;
            sum += gap;
            ++gaps;
        }
        if (gaps > 0) tightest = std::min(tightest, sum / static_cast<double>(gaps));
    }
    if (!std::isfinite(tightest)) return 0.0;
    return std::clamp(space - tightest, 0.0, 0.5 * space);
}


// The editor hands a paragraph over with the page's rows on lines of their own. In a justified
// paragraph a row that reached the measure ran on into the next: its line feed is read as a
// space, so the row is wrapped and set to the measure again, and a word the row broke with a
// hyphen is joined again (as the paragraph's own text reads it); a line feed the user typed, or
// one ending a row that stopped short, stays a break. The text is unchanged for any other
// paragraph.
std::string soft_rows_joined(std::string text, const blocks::TextBlock& block,
                             std::span<const TextLine> lines, double size,
                             std::vector<bool>* dropped_out = nullptr) {
    const std::string& old = block.line_text;
    std::vector<std::size_t> feeds;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i] == '\n') feeds.push_back(i);
    if (feeds.empty() || feeds.size() + 1 != block.rows.size() || !rows_justified(block, lines, size))
        return text;
    double right = -INFINITY;
    std::vector<double> ends;
    for (const auto& row : block.rows) {
        double x1 = -INFINITY;
        for (std::size_t i : row)
            if (i < lines.size()) x1 = std::max(x1, lines[i].bounds[2]);
        ends.push_back(x1);
        right = std::max(right, x1);
    }
    const std::size_t shorter = std::min(old.size(), text.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == text[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
    std::vector<bool> dropped(text.size(), false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t at = 0;
        if (i < prefix) at = i;
        else if (i >= text.size() - suffix) at = i + old.size() - text.size();
        else continue;
        const auto it = std::lower_bound(feeds.begin(), feeds.end(), at);
        if (it == feeds.end() || *it != at) continue;
        const auto row = static_cast<std::size_t>(it - feeds.begin());
        if (!(right - ends[row] < 0.25 * size)) continue;
        const bool broken_word = i >= 2 && text[i - 1] == '-' && text[i - 2] != ' ' && text[i - 2] != '\n' &&
                                 i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\n';
        if (broken_word) dropped[i - 1] = dropped[i] = true;
        else text[i] = ' ';
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!dropped[i]) out.push_back(text[i]);
    if (dropped_out) *dropped_out = std::move(dropped);
    return out;
}

// Where each source row's text lies in `old`, the paragraph's text in one of its two forms: the
// rows on lines of their own (`line_text`), or joined as the paragraph reads (`text`: a space
// between rows, a row's closing hyphen dropped). Empty when `old` is neither.
std::vector<std::pair<std::size_t, std::size_t>> row_spans(const blocks::TextBlock& block,
                                                           std::string_view old) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::string& lt = block.line_text;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = lt.find('\n', from);
        spans.emplace_back(from, nl == std::string::npos ? lt.size() : nl);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    if (spans.size() != block.rows.size()) return {};
    if (old == lt) return spans;
    // The joined form, built again from the rows and checked against the paragraph's own.
    std::string joined;
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t r = 0; r < spans.size(); ++r) {
        std::string_view row = std::string_view(lt).substr(spans[r].first, spans[r].second - spans[r].first);
        while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
        while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.remove_suffix(1);
        if (!joined.empty()) {
            if (joined.back() == '-') joined.pop_back();
            else joined.push_back(' ');
        }
        const std::size_t start = joined.size();
        joined += row;
        out.emplace_back(start, joined.size());
    }
    if (joined != old) return {};
    // A row whose hyphen the joined form dropped ends where the next row starts.
    for (std::size_t r = 0; r + 1 < out.size(); ++r)
        out[r].second = std::min(out[r].second, out[r + 1].first);
    return out;
}

// The source rows an edit keeps as drawn: those before `first`, and those from `after` on
// (`after` is the row count when none after the edit are kept); `wrapped` holds the rows written
// in their place, from row `first`, with their hard ends. `runs_on`: the last written row runs
// on into a kept row, so it is set to the measure as well.
struct KeptRows {
    std::size_t first = 0;
    std::size_t after = 0;
    std::vector<std::string> wrapped;
    std::vector<bool> hard_ends;
    bool runs_on = false;
};

KeptRows kept_rows(const blocks::TextBlock& block, std::string_view handed,
                   std::string_view joined, const std::vector<bool>& dropped,
                   std::string_view text, const blocks::Measure& measure, double limit) {
    KeptRows none;
    none.after = block.rows.size();
    const std::size_t n = block.rows.size();
    if (n < 2 || joined.size() != text.size()) return none;
    const bool line_form = handed.find('\n') != std::string_view::npos;
    const std::string_view old = line_form ? std::string_view(block.line_text) : std::string_view(block.text);
    if (old == handed) return none;
    const auto spans = row_spans(block, old);
    if (spans.empty()) return none;
    const std::size_t shorter = std::min(old.size(), handed.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == handed[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           old[old.size() - 1 - suffix] == handed[handed.size() - 1 - suffix])
        ++suffix;
    // The first row the edit touches: the last that starts at or before the first change (a
    // change to the gap after a row is the row's).
    std::size_t first = 0;
    while (first + 1 < n && spans[first + 1].first <= prefix) ++first;
    // A position of the handed text in the text the rows are wrapped from.
    const auto at = [&](std::size_t pos) {
        std::size_t gone = 0;
        for (std::size_t i = 0; i < pos && i < dropped.size(); ++i)
            if (dropped[i]) ++gone;
        return pos - gone;
    };
    const std::size_t from = at(spans[first].first);
    if (from > text.size()) return none;
    const std::string_view tail = text.substr(from);
    std::vector<std::string> wrapped = blocks::wrap(tail, measure, limit);
    std::vector<bool> hard = hard_ends_of(tail, wrapped, measure, limit);
    // Where each wrapped row ends in `text`.
    std::vector<std::size_t> ends;
    std::size_t cursor = 0;
    for (const std::string& line : wrapped) {
        std::string_view shown = line;
        while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
        while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
        while (cursor < tail.size() && (tail[cursor] == ' ' || tail[cursor] == '\n') &&
               tail.compare(cursor, shown.size(), shown) != 0)
            ++cursor;
        if (tail.compare(cursor, shown.size(), shown) != 0) return none;
        cursor += shown.size();
        ends.push_back(from + cursor);
    }
    KeptRows out;
    out.first = first;
    out.after = n;
    // The paragraph falls back into step where a rewritten row ends where the source row of
    // the same place did, past the change: the source's rows after it are kept as drawn.
    const std::size_t unchanged_from = old.size() - suffix;
    for (std::size_t j = 0; j < ends.size() && first + j + 1 < n; ++j) {
        const std::size_t r = first + j;
        const std::size_t end = spans[r].second;
        if (end < unchanged_from || end <= prefix) continue;
        if (at(end + handed.size() - old.size()) != ends[j]) continue;
        out.after = r + 1;
        wrapped.resize(j + 1);
        if (!hard.empty()) hard.resize(j + 1);
        out.runs_on = true;
        break;
    }
    out.wrapped = std::move(wrapped);
    out.hard_ends = std::move(hard);
    return out;
}

// Whether an edit's style leaves the paragraph's look as it is. A commit names the background
// measured around the paragraph on screen, which is drawn only under invisible text.
bool asks_no_look(const blocks::BlockStyle& style, const blocks::TextBlock& block) {
    blocks::BlockStyle asked = style;
    if (!block.all_invisible) asked.cover.reset();
    return asked == blocks::BlockStyle{};
}

}  // namespace

std::string paragraph_text(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        joined.push_back(text[i]);
    }
    std::string out;
    out.reserve(joined.size());
    std::size_t i = 0;
    while (i < joined.size()) {
        std::size_t n = 1;
        const char32_t c = chars::next(joined, i, n);
        if (c == U'\n' || c == U'\r') {
            out.push_back('\n');
        } else if (c == U'\t' || c == 0x0B || c == 0x0C || c == U' ' ||
                   (c > 0x84 && c != 0x3000 && interp::is_white(c))) {
            out.push_back(' ');
        } else {
            out.append(joined, i, n);
        }
        i += n;
    }
    return out;
}

Result<ParagraphLook> paragraph_style(const TextLine& first, const blocks::BlockStyle& style) {
    const interp::TextState& state = first.origin.state;
    if (!state.font) return paragraph_error("the paragraph has no font");
    ParagraphLook look;
    look.font = *state.font;
    look.y_scale = std::max(first.y_scale, 1e-6);
    look.first_size = state.size;
    look.size = style.size ? std::max(*style.size / look.y_scale, 0.1) : look.first_size;
    look.state = state;
    if (style.char_spacing) look.state.char_spacing = *style.char_spacing / look.y_scale;
    if (style.scale) look.state.scale = std::min(10.0, std::max(0.1, *style.scale / 100.0));
    return look;
}

Result<std::optional<std::pair<double, double>>> drawn_movement(const interp::Matrix& m, double dx,
                                                                double dy) {
    if (dx == 0 && dy == 0) return std::nullopt;
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return paragraph_error("the paragraph is drawn in a space it can't be moved in");
    }
    return std::pair{(dx * m.d - dy * m.c) / det, (dy * m.a - dx * m.b) / det};
}

Result<std::optional<std::string>>
rewrite_block_from(quorvant_cos::document::Document& doc, std::uint64_t page,
                   std::vector<TextLine> page_lines, std::size_t paragraph,
                   std::optional<std::string> new_text, const blocks::BlockStyle& style) {
    // Paragraphs and what goes.
    const auto paragraphs = regions::grouping::group_layout(page_lines, true);
    if (paragraph >= paragraphs.size()) {
        return paragraph_error(fmt::format(fmt::runtime(kNoParagraphOfPage), page + 1, paragraph + 1));
    }
    const blocks::TextBlock block = paragraphs[paragraph];
    std::vector<TextLine> own_lines;
    for (std::size_t i : block.lines) {
        if (i < page_lines.size()) own_lines.push_back(page_lines[i]);
    }
    std::set<std::uint64_t> removal = coincident_ops(page_lines, own_lines);
    for (const TextLine& l : own_lines)
        removal.insert(l.ops.begin(), l.ops.end());
    QV_TRY(refuse_clipping_text(page_lines, removal));
    if (own_lines.empty()) return paragraph_error("the paragraph has no source runs");
    for (const TextLine& l : own_lines) {
        if (l.font_problem) return paragraph_error(*l.font_problem);
    }
    const TextLine& first = own_lines.front();
    const TextLine& last = own_lines.back();
    // The styled rewrite reads the page's rows from the text as handed over.
    const std::optional<std::string> handed = new_text;
    std::vector<bool> dropped;  // the handed text's bytes the joined text left out
    if (new_text && style.align == blocks::kAlignUnset && !style.width)
        new_text = soft_rows_joined(std::move(*new_text), block, page_lines, first.size, &dropped);

    // The page's resources, copied and changed locally until the end.
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    Dict resources;
    if (const Object* r = record->dict.get("Resources")) {
        resources = paragraph_dict_of(doc, *r).value_or(Dict{});
    }
    Dict fonts;
    if (const Object* f = resources.get("Font")) fonts = paragraph_dict_of(doc, *f).value_or(Dict{});
    bool whole_faces = false;
    for (const auto& [key, value] : fonts) {
        if (key.size() >= 6 && key.starts_with("QVFull")) whole_faces = true;
    }

    // Which way the paragraph is written.
    const std::string& source_text = new_text ? *new_text : block.text;
    const bool chosen = !style.ranges.empty() || style.font.has_value();
    const bool is_hebrew = chars::any_of(source_text, hebrew);
    if (is_hebrew && chosen) {
        return paragraph_error("formatting part of right-to-left (Hebrew) text, or choosing a document font "
                    "for it, isn't supported yet");
    }
    bool all_upright = true;
    for (const TextLine& l : own_lines) {
        if (upright(l)) continue;
        if (chosen) {
            return paragraph_error("formatting part of turned text, or choosing a document font for it, "
                        "isn't supported yet");
        }
        all_upright = false;
        break;
    }
    const bool any_indic =
        std::any_of(own_lines.begin(), own_lines.end(), [](const TextLine& l) { return l.indic; });
    bool full_face = whole_faces;
    if (new_text) {
        full_face = new_text->find_first_of("\r\n") != std::string::npos ||
                    quorvant_fonts::source_shaping::required(*new_text) ||
                    !quorvant_fonts::embedding::matching_faces(block.font_name).empty() ||
                    whole_faces;
    }
    // More than one look: lines in other fonts, sizes, weights, slants or colours.
    const bool mixed_looks = std::any_of(own_lines.begin(), own_lines.end(), [&](const TextLine& l) {
        return l.font_key != first.font_key || differs(l.size, first.size) ||
               l.bold != first.bold || l.italic != first.italic ||
               differs(l.fill[0], first.fill[0]) || differs(l.fill[1], first.fill[1]) ||
               differs(l.fill[2], first.fill[2]);
    });
    bool several = mixed_looks || std::any_of(block.rows.begin(), block.rows.end(),
                                              [](const auto& row) { return row.size() > 1; });
    if (full_face) {
        several = true;
    } else if (new_text) {
        if (const Object* entry = fonts.get(first.font_key)) {
            if (const auto d = paragraph_dict_of(doc, *entry)) {
                const Metrics metrics = Metrics::from_dict(doc, *d);
                std::string missing;
                std::size_t i = 0;
                while (i < new_text->size()) {
                    std::size_t n = 1;
                    const char32_t c = chars::next(*new_text, i, n);
                    const std::string_view piece(new_text->data() + i, n);
                    if (!interp::is_white(c) && !fallback::source_encodes(metrics, piece)) {
                        missing.append(piece);
                    }
                    i += n;
                }
                if (!missing.empty()) {
                    // The styled way picks a face per character: the source's own program when
                    // it covers them; for a subset's letters that it dropped, a compiled-in or
                    // standard face, and Type 3 last. The one-look way would set the whole
                    // paragraph in one substitute.
                    const auto program = fallback::source_program(doc, fonts, first.font_key);
                    if (metrics.subset ||
                        (program && quorvant_fonts::embedding::covers(*program, missing))) {
                        several = true;
                    }
                }
            }
        }
    }
    // Hebrew alone is written the one-look way, right to left; beside other scripts the
    // styled way gives each its face and puts the row in display order.
    const bool other_scripts = is_hebrew && chars::any_of(source_text, [](char32_t c) {
        return !hebrew(c) && !interp::is_white(c) && !quorvant_fonts::win_ansi_byte(c);
    });
    const bool blocked = any_indic || !all_upright || (is_hebrew && !other_scripts);
    // A family chosen for a paragraph of several looks changes only the family: the one-look
    // way would write every run at the first line's size and weight.
    const bool styled = !blocked && (!style.ranges.empty() || style.font.has_value() ||
                                     (several && !style.standard && !style.bold) ||
                                     (mixed_looks && style.standard && !style.bold));
    if (styled) {
        return rewrite_styled_block(doc, page, block, page_lines, handed, style);
    }

    // The plain way: one font, one text state.
    auto streams = lines::content_streams(doc, *record);
    if (!streams) return std::unexpected(std::move(streams).error());
    const quorvant_content::Pieces pieces = lines::join(*streams);
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    const std::string text =
        style.standard ? spelled_out_ligatures(paragraph_text(source_text)) : paragraph_text(source_text);
    std::string single = text;
    std::replace(single.begin(), single.end(), '\n', ' ');

    auto look = paragraph_style(first, style);
    if (!look) return std::unexpected(std::move(look).error());
    const OwnFont own = source_font(doc, fonts, look->font, first.indic, single,
                                    style.standard.has_value(), style.bold.has_value());
    added::types::Family family = fallback::source_family(block.font_name);
    bool bold = block.bold;
    bool italic = block.italic;
    if (style.standard) {
        family = style.standard->family;
        // A weight the choice leaves as the paragraph's own stays its own in the family.
        bold = style.standard->bold == block.bold ? fallback::source_bold(block.bold, first.base_font)
                                                  : style.standard->bold;
        italic = style.standard->italic;
    }
    if (style.bold) bold = *style.bold;

    const auto [dx, dy] = style.offset.value_or(std::pair{0.0, 0.0});
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return paragraph_error("the paragraph can't be moved that far");

    const bool rtl = bidi::rtl_base(single);
    const bool single_line = own_lines.size() == 1;
    const bool single_rtl = all_upright && single_line && rtl && !style.width;

    interp::Box frame = block.bounds;
    if (!all_upright) {
        interp::Box u{NAN, NAN, NAN, NAN};
        for (const TextLine& l : own_lines) {
            for (int k = 0; k < 2; ++k) {
                if (!std::isnan(l.oriented[k]) && (std::isnan(u[k]) || l.oriented[k] < u[k]))
                    u[k] = l.oriented[k];
                if (!std::isnan(l.oriented[k + 2]) &&
                    (std::isnan(u[k + 2]) || l.oriented[k + 2] > u[k + 2]))
                    u[k + 2] = l.oriented[k + 2];
            }
        }
        if (!std::isnan(u[0]) || !std::isnan(u[1])) frame = u;
    }
    const auto crop_rect = record->crop(doc);
    const interp::Box crop{crop_rect.x0, crop_rect.y0, crop_rect.x1, crop_rect.y1};
    const bool centred =
        style.align == blocks::kAlignUnset && !style.width && all_upright && !rtl &&
        regions::grouping::is_centred(block, page_lines, (crop[0] + crop[2]) * 0.5, first.size);
    const ParaGeometry geometry{block.bounds, frame,       crop,        look->y_scale, look->size,
                                dx,           all_upright, single_line, single_rtl,    centred};
    auto width = geometry.width(style.width);
    if (!width) return std::unexpected(std::move(width).error());

    // A justified source stays justified.
    const bool justified = style.align == blocks::kAlignUnset && !style.width && all_upright && !rtl &&
                           !centred && rows_justified(block, page_lines, first.size);
    const std::uint8_t align = centred                              ? 1
                               : style.align != blocks::kAlignUnset ? style.align
                               : rtl                                ? 2
                               : justified                          ? 3
                                                                    : blocks::kAlignUnset;
    double align_width = single_rtl ? std::max(0.0, block.bounds[2] - block.bounds[0]) : *width;


    std::optional<fallback::Type3Fallback> type3;
    if (!own.encodes && fallback::needs_type3(single)) {
        auto built = fallback::type3_font(doc, fonts, single, bold);
        if (!built) return std::unexpected(std::move(built).error());
        type3 = std::move(*built);
    }

    const Metrics* own_used = own.encodes && own.metrics ? &*own.metrics : nullptr;
    Advance advance;
    advance.metrics = own_used;
    advance.fallback = type3 ? &*type3 : nullptr;
    advance.size = look->size;
    advance.space = own.space;
    advance.char_spacing = look->state.char_spacing;
    advance.word_spacing = look->state.word_spacing;
    advance.scale = look->state.scale;
    advance.y_scale = look->y_scale;
    advance.family = family;
    advance.bold = bold;
    advance.italic = italic;
    double wrap_width = *width;
    if (!all_upright && single_line && !style.width) {
        wrap_width = turned_line_width(first, crop, text, advance, dx, dy, wrap_width);
    }
    if (!single_rtl) align_width = wrap_width;
    // A justified source whose rows shrank their spaces wraps with spaces shrunk as far, so the
    // rewrite keeps its rows where the words still fit them.
    const double shrink =
        align == 3 ? source_space_shrink(block, page_lines, advance.of(" ")) : 0.0;
    const blocks::Measure measure_text = [&advance, shrink](std::string_view s) {
        const double w = advance.of(s);
        return shrink > 0 ? w - shrink * static_cast<double>(std::count(s.begin(), s.end(), ' ')) : w;
    };
    std::vector<std::string> wrapped = blocks::wrap(text, measure_text, wrap_width + 0.5);
    std::vector<bool> hard_ends =
        align == 3 ? hard_ends_of(text, wrapped, measure_text, wrap_width + 0.5) : std::vector<bool>{};

    // An edit of a justified paragraph's words keeps the source's rows before the first row it
    // touches, and those after a rewritten row that ends where its source row did, as they are
    // drawn (their breaks, hyphens and spacing): only the rows between are written again.
    const TextLine* top = &first;
    const TextLine* anchor = &last;
    bool runs_on = false;
    // The rows written among kept ones take the kept rows' own fill.
    blocks::BlockStyle own_colour;
    const blocks::BlockStyle* written_style = &style;
    if (handed && new_text && own.encodes && own.metrics && align == 3 && asks_no_look(style, block)) {
        KeptRows kept = kept_rows(block, *handed, *new_text, dropped, text, measure_text, wrap_width + 0.5);
        if (kept.first < kept.after && (kept.first > 0 || kept.after < block.rows.size()) &&
            !kept.wrapped.empty()) {
            std::vector<TextLine> rewritten;
            std::set<std::uint64_t> kept_ops;
            for (std::size_t r = 0; r < block.rows.size(); ++r)
                for (std::size_t i : block.rows[r]) {
                    if (i >= page_lines.size()) continue;
                    if (r >= kept.first && r < kept.after) rewritten.push_back(page_lines[i]);
                    else kept_ops.insert(page_lines[i].ops.begin(), page_lines[i].ops.end());
                }
            std::set<std::uint64_t> narrowed = coincident_ops(page_lines, rewritten);
            for (const TextLine& l : rewritten)
                narrowed.insert(l.ops.begin(), l.ops.end());
            // An operator that shows a kept row too can't go without it.
            const bool shared = std::any_of(narrowed.begin(), narrowed.end(),
                                            [&](std::uint64_t op) { return kept_ops.contains(op); });
            const auto& top_row = block.rows[kept.first];
            const auto& end_row = block.rows[kept.after - 1];
            if (!shared && !rewritten.empty() && !top_row.empty() && !end_row.empty() &&
                top_row.front() < page_lines.size() && end_row.back() < page_lines.size()) {
                removal = std::move(narrowed);
                top = &page_lines[top_row.front()];
                anchor = &page_lines[end_row.back()];
                wrapped = std::move(kept.wrapped);
                hard_ends = std::move(kept.hard_ends);
                runs_on = kept.runs_on;
                own_colour = style;
                own_colour.color.reset();
                written_style = &own_colour;
            }
        }
    }

    FontRequest request;
    request.resource = look->font;
    request.text = single;
    request.font_name = block.font_name;
    if (own_used) request.own = *own_used;
    request.fallback = type3;
    request.family = family;
    request.bold = bold;
    request.italic = italic;
    request.family_chosen = style.standard.has_value();
    auto choice = choose_font(request, fonts);
    if (!choice) return std::unexpected(std::move(choice).error());

    const double lead = line_lead(block.rows, page_lines, style.line_spacing, look->y_scale,
                                  look->size, look->first_size, look->state.leading);

    auto offset = drawn_movement(anchor->ctm, dx, dy);
    if (!offset) return std::unexpected(std::move(offset).error());
    auto matrix = emit_text_matrix(*top, *anchor);
    if (!matrix) return std::unexpected(std::move(matrix).error());

    // Where the block goes: in the last line's text object when that shows other text first.
    const TextLine& last_written = *anchor;
    std::uint64_t start_op = last_written.bt_op;
    if (!last_written.ops.empty())
        start_op = *std::min_element(last_written.ops.begin(), last_written.ops.end());
    if (start_op >= parsed.ops.size() || last_written.bt_op >= parsed.ops.size()) {
        return paragraph_error(messages::kContentChanged);
    }
    const bool before = shows_before_paragraph(parsed.ops, last_written.bt_op, start_op, removal);
    const interp::TextState& base = before ? last_written.origin.state : last_written.origin.object_state;
    const std::size_t insert_at = before ? start_op : last_written.bt_op;

    bool space_code = false;
    if (own_used) {
        if (const auto code = own_used->encode(" ")) {
            const auto parts = own_used->codes(*code);
            space_code = !parts.empty() &&
                         std::all_of(parts.begin(), parts.end(),
                                     [](const auto& p) { return p.code == 32 && p.bytes == 1; });
        }
    } else {
        space_code = !type3;
    }

    BlockPlan plan;
    plan.offset = *offset;
    plan.state = look->state;
    plan.block = &block;
    plan.lines = page_lines;
    plan.style = written_style;
    plan.last = &last_written;
    plan.base = base;
    plan.matrix = *matrix;
    plan.size = look->size;
    plan.underline = style.underline.value_or(false);
    LineWriter writer;
    writer.own = own_used;
    writer.width = wrap_width;
    writer.scale = look->state.scale;
    writer.y_scale = look->y_scale;
    writer.size = look->size;
    writer.space = own.space;
    writer.char_spacing = look->state.char_spacing;
    writer.lead = lead;
    writer.advance = &advance;
    writer.encode = &choice->encode;
    writer.box_width = align_width;
    writer.align = align;
    writer.single_rtl = single_rtl;
    writer.rtl = rtl;
    writer.justify = align == 3;
    writer.runs_on = runs_on;
    writer.shrink = shrink;
    if (!hard_ends.empty()) writer.hard_ends = &hard_ends;
    writer.space_code = space_code;
    auto block_written = block_ops(plan, writer, wrapped, choice->name);
    if (!block_written) return std::unexpected(std::move(block_written).error());
    std::vector<Op> inserted;
    if (before) inserted.emplace_back("ET", std::vector<Object>{});
    for (Op& op : *block_written)
        inserted.push_back(std::move(op));
    for (Op& op : base.ops())
        inserted.push_back(std::move(op));
    if (before) {
        const interp::Matrix& lm = last_written.line_matrix;
        inserted.emplace_back("BT", std::vector<Object>{});
        inserted.emplace_back(
            "Tm", std::vector<Object>{interp::content_number(lm.a), interp::content_number(lm.b),
                                      interp::content_number(lm.c), interp::content_number(lm.d),
                                      interp::content_number(lm.e), interp::content_number(lm.f)});
    }
    // A number that is not finite would be written as 0 and misplace the text silently.
    for (const Op& op : inserted) {
        if (std::any_of(op.operands.begin(), op.operands.end(), not_finite))
            return paragraph_error(kNotFinite);
    }

    const auto spliced = lines::splice(
        pieces, parsed.ops, removal_rule(std::move(removal), insert_at, std::move(inserted)));
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    const bool added_font = own_used == nullptr;
    if (added_font) resources.set("Font", Object(std::move(fonts)));
    auto updated = doc.update_dict(record->id.num, record->id.generation, [&](Dict& d) {
        d.set("Contents", std::move(*contents));
        if (added_font) d.set("Resources", Object(std::move(resources)));
    });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return choice->label;
}

} // namespace quorvant_edit::text::rewrite
