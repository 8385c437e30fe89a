/*
 * Prepares a paragraph whose formatting may differ between byte ranges of its text.
 * validated_ranges checks and sorts the ranges, and styled_runs relies on that order to cut the
 * edited text into segments, each pointing at a run that carries its look. Geometry, space widths
 * and calibration factors supply a width to wrap to and a correction per run. Once rows exist,
 * untouched_rows marks those whose characters did not change, and validate_contextual_rows refuses
 * the others if a style boundary cuts a shaped cluster. Run indices tie the parts together: a
 * segment's run, range_of and the calibration map count along the same list of runs.
 */
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_model/page_tree.hpp"

#include "text/chars.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvant_edit::text::regions::styled {

namespace {

constexpr const char* kBadRanges = "text style ranges must be disjoint UTF-8 boundaries with "
                                   "finite formatting (at most 1024 ranges)";
constexpr const char* kFormattingNotFinite = "the paragraph's formatting must use finite numbers";
constexpr const char* kMoveNotFinite = "the paragraph's position and width must be finite";
constexpr const char* kMixedContextual =
    "contextual/bidi text across font or style boundaries needs a uniform full-face row; mixed "
    "contextual runs are not yet supported";

constexpr std::size_t kMaxRanges = 1024;
constexpr double kMaxSize = 14400.0;
constexpr double kMinWidth = 1.0;
constexpr double kMaxWidth = 14400.0;
// How far inside the crop box's right edge a one-row paragraph may grow.
constexpr double kCropMargin = 36.0;

std::unexpected<EditError> styled_rows_error(const char* text) {
    return std::unexpected(EditError::message_of(text));
}

// The byte is read unchecked, so `at` must be below text.size(). Bytes after the first of a UTF-8
// character have the form 10xxxxxx: in C3 A9, offset 1 is a continuation and offset 0 is not.
bool continuation(std::string_view text, std::uint64_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

bool finite_colour(const blocks::Rgb& c) {
    return std::ranges::all_of(c, [](double v) { return std::isfinite(v); });
}

// The bounds test comes first because the byte reads depend on it: with start < end <= size, start
// lies inside the text, and end is read only when it differs from the size. An empty range fails.
// Unset fields pass, and scale need only be finite because styled_runs clamps it.
bool range_ok(const RangeStyle& r, std::string_view text) {
    if (r.start >= r.end || r.end > text.size()) return false;
    if (r.start != 0 && continuation(text, r.start)) return false;
    if (r.end != text.size() && continuation(text, r.end)) return false;
    if (r.size && !(std::isfinite(*r.size) && *r.size > 0.0 && *r.size <= kMaxSize)) return false;
    if (r.char_spacing && !std::isfinite(*r.char_spacing)) return false;
    if (r.scale && !std::isfinite(*r.scale)) return false;
    // -0.0 compares equal to 0 and so passes.
    if (r.color && !std::ranges::all_of(
                       *r.color, [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }))
        return false;
    return true;
}

// The range covering byte `at`, among ranges sorted by start and disjoint.
const RangeStyle* covering(std::span<const RangeStyle* const> ranges, std::size_t at) {
    // Finds the first range starting after `at`, so in a disjoint list the one before it is the
    // sole candidate. With ranges 0..3 and 5..8, byte 4 lands on 0..3, fails the end test and
    // gives null; byte 5 gives 5..8.
    auto it = std::ranges::upper_bound(ranges, static_cast<std::uint64_t>(at), {},
                                       [](const RangeStyle* r) { return r->start; });
    if (it == ranges.begin()) return nullptr;
    const RangeStyle* r = *std::prev(it);
    return at < r->end ? r : nullptr;
}

// "Times-BoldItalic" gives "QVRangeTimesBoldItalic".
std::string range_key(std::string_view base) {
    // page_font_metrics recognises these keys by the same prefix when it adds their font entries,
    // so the two spellings must stay alike.
    std::string key = "QVRange";
    for (char c : base)
        if (c != '-') key.push_back(c);
    return key;
}

// Combining marks, the scripts from Hebrew through Tibetan, Khmer, the zero-width joiners and the
// direction controls. The test goes by code point range, so digits and punctuation inside those
// ranges count too.
bool contextual(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x0FFF) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether two neighbouring characters belong to one shaped word or cluster: the second is a
// mark or either is a joiner, or both are contextual letters of one script.
bool cut_cluster(char32_t a, char32_t b) {
    const auto joiner = [](char32_t c) { return c == 0x200C || c == 0x200D; };
    if (joiner(a) || joiner(b)) return true;
    const auto type = u_charType(static_cast<UChar32>(b));
    if (contextual(b) && (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
                          type == U_COMBINING_SPACING_MARK))
        return true;
    if (!contextual(a) || !contextual(b)) return false;
    // Common and Inherited are left out because such characters go with more than one script. Two
    // Arabic letters give true; an Arabic letter followed by the Arabic comma U+060C, whose script
    // is Common, gives false.
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode sa = uscript_getScript(static_cast<UChar32>(a), &err);
    const UScriptCode sb = uscript_getScript(static_cast<UChar32>(b), &err);
    return U_SUCCESS(err) && sa == sb && sa != USCRIPT_COMMON && sa != USCRIPT_INHERITED;
}

} // namespace

// The result points into style.ranges, so the style must outlive it and its list must not be
// resized meanwhile. covering depends on the sorted, disjoint order established here.
Result<std::vector<const RangeStyle*>> validated_ranges(const BlockStyle& style,
                                                        std::string_view text) {
    // Counted first: a list far too long is refused before it is sorted.
    if (style.ranges.size() > kMaxRanges) return styled_rows_error(kBadRanges);
    std::vector<const RangeStyle*> sorted;
    sorted.reserve(style.ranges.size());
    for (const RangeStyle& r : style.ranges)
        sorted.push_back(&r);
    std::ranges::stable_sort(sorted, {}, [](const RangeStyle* r) { return r->start; });
    // Because the list is sorted by start, comparing with the last end is enough to find an
    // overlap. Ends are exclusive: 0..3 followed by 3..6 passes, 0..3 followed by 2..6 is refused.
    std::uint64_t previous_end = 0;
    for (const RangeStyle* r : sorted) {
        if (!range_ok(*r, text) || r->start < previous_end) return styled_rows_error(kBadRanges);
        previous_end = r->end;
    }
    return sorted;
}

// Page lines are copied in first, so run k is page line k below page_lines.size(), and restyled
// copies are appended behind them. Text without a range or a chosen face keeps pointing at its
// page line. `ranges` must come from validated_ranges for this same text.
StyledRuns styled_runs(std::string_view text, const TextBlock& block,
                       std::span<const TextLine> page_lines, const TextLine& first,
                       const BlockStyle& style, std::span<const RangeStyle* const> ranges) {
    StyledRuns out;
    out.runs.assign(page_lines.begin(), page_lines.end());
    std::vector<std::size_t> points;
    for (const blocks::LineSpan& span : block.edited_spans(text)) {
        points.clear();
        points.push_back(span.start);
        points.push_back(span.end);
        for (const RangeStyle* r : ranges) {
            // Range ends inside the span become cuts: span 0..10 with range 3..5 gives points 0,
            // 3, 5, 10 and so three segments. The covering range can't change between neighbouring
            // points, which is why testing point a speaks for the whole segment.
            if (r->start >= span.start && r->start < span.end) points.push_back(r->start);
            if (r->end >= span.start && r->end < span.end) points.push_back(r->end);
        }
        std::ranges::sort(points);
        points.erase(std::unique(points.begin(), points.end()), points.end());
        // Duplicates are gone by now, so an empty span has shrunk to one point and yields no
        // segment.
        if (points.size() < 2) continue;
        const bool line_valid = span.line < page_lines.size();
        const TextLine& source = line_valid ? page_lines[span.line] : first;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const std::size_t a = points[k];
            const std::size_t b = points[k + 1];
            const RangeStyle* range = covering(ranges, a);
            // A paragraph-wide size, spacing or scale does not force a copy here; look_of reads
            // those from the style when it measures.
            if (!range && !style.standard && !style.bold) {
                if (line_valid) {
                    out.segments.push_back({a, b, span.line});
                    continue;
                }
                // A span naming no page line would point at some other run: it takes an
                // unchanged copy of the first line instead.
            }
            TextLine run = source;
            std::optional<blocks::StandardFace> face;
            if (range && range->standard)
                face = range->standard;
            else if (style.standard) {
                // Choosing a family for the whole paragraph changes the family only: a weight or
                // slant the choice leaves as the paragraph's own is each run's own, so a bold
                // heading stays bold and an italic word italic in the family's matching face.
                face = style.standard;
                // In a regular paragraph, a choice with bold false equals block.bold, so a bold
                // run keeps its weight. A choice with bold true differs from it and makes each run
                // bold.
                if (face->bold == block.bold)
                    face->bold = fallback::source_bold(source.bold, source.base_font);
                if (face->italic == block.italic) face->italic = source.italic;
            }
            else if (style.bold)
                face = blocks::StandardFace{*style.bold, fallback::source_family(source.base_font),
                                            source.italic};
            if (face) {
                const std::string_view name =
                    added::types::base_font(face->family, face->bold, face->italic);
                run.base_font = std::string(name);
                run.font_key = range_key(name);
                run.bold = face->bold;
                run.italic = face->italic;
            }
            if (range) {
                // Applied after the face, so that a font named by the range replaces the key the
                // face has just set.
                if (range->font) run.font_key = *range->font;
                if (range->size) run.size = *range->size;
                if (range->color) {
                    interp::Op rg;
                    rg.name = "rg";
                    for (double v : *range->color)
                        rg.operands.push_back(quorvant_cos::Object::real(v));
                    run.origin.state.fill_ops = std::vector<interp::Op>{std::move(rg)};
                }
                // The state holds spacing before the page scale is applied, hence the division: 1
                // at a y_scale of 2 is stored as 0.5. The floor avoids dividing by zero.
                if (range->char_spacing)
                    run.origin.state.char_spacing =
                        *range->char_spacing / std::max(run.y_scale, 1e-6);
                // The range gives a percentage and the state a factor: 150 becomes 1.5, while 5
                // would be 0.05 and is raised to 0.1.
                if (range->scale)
                    run.origin.state.scale = std::clamp(*range->scale / 100.0, 0.1, 10.0);
            }
            // Taken before the push, this is the index the run is about to get; range_of,
            // underline_of and the segment must agree on it.
            const std::size_t w = out.runs.size();
            out.runs.push_back(std::move(run));
            if (range) {
                out.range_of[w] = range;
                if (range->underline) out.underline_of[w] = *range->underline;
            }
            out.segments.push_back({a, b, w});
        }
    }
    return out;
}

// Refuses non-finite numbers before any arithmetic, then picks a width: the one asked for, else
// room up to the crop margin for a one-row or invisible paragraph, else the width of the block's
// own box.
Result<Geometry> paragraph_geometry(const quorvant_cos::document::Document& doc,
                                    const quorvant_model::Page& page, const TextBlock& block,
                                    const BlockStyle& style) {
    const auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
    if (!finite(style.size) || !finite(style.line_spacing) || !finite(style.char_spacing) ||
        !finite(style.scale) || !finite(style.width) ||
        (style.color && !finite_colour(*style.color)))
        return styled_rows_error(kFormattingNotFinite);
    Geometry g;
    if (style.offset) std::tie(g.dx, g.dy) = *style.offset;
    if (!std::isfinite(g.dx) || !std::isfinite(g.dy)) return styled_rows_error(kMoveNotFinite);
    const double block_width = block.bounds[2] - block.bounds[0];
    double width = block_width;
    if (style.width) {
        width = *style.width;
    } else if (block.all_invisible || block.rows.size() == 1) {
        // With a crop edge at 612, a block starting at 72 and no move, the room is 612 - 36 - 72 =
        // 504. A wider block keeps its own width, so the paragraph is not narrowed here.
        const double room = page.crop(doc).x1 - kCropMargin - (g.dx + block.bounds[0]);
        width = std::isnan(block_width) ? room : std::max(block_width, room);
    }
    // A paragraph without a measurable box wraps as widely as allowed rather than a character
    // to a row.
    g.width = std::isnan(width) ? kMaxWidth : std::clamp(width, kMinWidth, kMaxWidth);
    return g;
}

// The cache goes by key alone, so a key must stand for the same metrics as long as this object
// lives; later metrics under a known key are not looked at.
double SpaceWidths::of(const std::string& key, const quorvant_fonts::pdf::Metrics& metrics) {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const double w = fallback::source_space(doc_, fonts_, metrics);
    cache_.emplace(key, w);
    return w;
}

// Compares the width each run has on the page with the width its metrics predict, so that new text
// can be measured in the same proportion. A run whose font has no metrics gets no entry, and
// row_width then applies no correction.
std::map<std::size_t, double>
calibration_factors(std::span<const TextLine> runs, const MetricsByKey& metrics,
                    const std::optional<std::string>& style_font,
                    const std::map<std::size_t, const RangeStyle*>& range_of, SpaceWidths& spaces,
                    bool face_chosen) {
    std::map<std::size_t, double> out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TextLine& run = runs[i];
        const auto m = metrics.find(run.font_key);
        if (m == metrics.end()) continue;
        const interp::TextState& st = run.origin.state;
        const double size = st.font ? st.size : 1.0;
        const double space = spaces.of(run.font_key, m->second);
        const double w = fallback::source_width(m->second, run.text, size, space, st.char_spacing,
                                                st.word_spacing) *
                         st.scale;
        const double ta = run.matrix.a;
        const double tb = run.matrix.b;
        double x = std::hypot(ta * run.ctm.a + tb * run.ctm.c, ta * run.ctm.b + tb * run.ctm.d);
        // A collapsed or non-finite text axis would make the prediction useless, so the vertical
        // scale stands in.
        if (!std::isfinite(x) || !(x > 1e-9)) x = run.y_scale;
        const double drawn = w * x;
        double factor = 1.0;
        const auto r = range_of.find(i);
        // The old box was drawn in the old font and says nothing about a newly chosen one, so such
        // runs keep the factor 1.
        const bool chosen = face_chosen || (r != range_of.end() && r->second &&
                                            (r->second->standard.has_value() ||
                                             r->second->font.has_value()));
        if (!style_font && !chosen && drawn > 0.0) {
            // A box 110 wide against a predicted 100 gives 1.1; one 300 wide gives 3 and is held
            // at 2, so an odd box can't distort the measures without limit.
            const double ratio = (run.bounds[2] - run.bounds[0]) / drawn;
            // An unmeasurable old width keeps the font's own.
            if (!std::isnan(ratio)) factor = std::clamp(ratio, 0.5, 2.0);
        }
        out[i] = factor;
    }
    return out;
}

// Marks rows whose characters all lie in the common prefix or suffix of old and new text and that
// sit at the matching place in the old row of the same index. Positions count characters, not
// bytes. If the old text's line count differs from block.rows, no row is marked.
std::vector<bool> untouched_rows(const TextBlock& block, std::string_view text,
                                 std::span<const std::pair<std::size_t, std::size_t>> rows) {
    std::vector<bool> flags(rows.size(), false);
    const std::vector<char32_t> old_chars = chars::decode(block.line_text).chars;
    const std::vector<char32_t> new_chars = chars::decode(text).chars;
    const std::size_t old_len = old_chars.size();
    const std::size_t new_len = new_chars.size();
    const std::size_t shorter = std::min(old_len, new_len);
    std::size_t p = 0;
    while (p < shorter && old_chars[p] == new_chars[p])
        ++p;
    std::size_t changed_end = new_len;
    if (p != shorter) {
        std::size_t s = 0;
        // Stopping at shorter - p keeps the suffix from running into the prefix, so no character
        // is matched twice.
        while (s < shorter - p && old_chars[old_len - 1 - s] == new_chars[new_len - 1 - s])
            ++s;
        changed_end = new_len - s;
    }
    std::vector<std::pair<std::size_t, std::size_t>> old_rows;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < old_len; ++i) {
        if (old_chars[i] == U'\n') {
            old_rows.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    old_rows.emplace_back(begin, old_len);
    if (old_rows.size() != block.rows.size()) return flags;
    // New positions after the change sit this much further on in the old text.
    const auto shift = static_cast<std::int64_t>(old_len) - static_cast<std::int64_t>(new_len);
    for (std::size_t r = 0; r < rows.size() && r < old_rows.size(); ++r) {
        const auto [nb, ne] = rows[r];
        const auto [ob, oe] = old_rows[r];
        // Old "ab\ncd" and new "abX\ncd" give p = 2, changed_end = 3 and shift = -1. Row 0 has
        // grown from 2 to 3 characters and fails here; row 1 starts at 4, which maps to old
        // position 3, and is kept. Empty rows stay unmarked.
        if (ne <= nb || ne > new_len || ne - nb != oe - ob) continue;
        bool same = true;
        for (std::size_t m = 0; m < ne - nb && same; ++m) {
            const std::size_t t = nb + m;
            const std::size_t o = ob + m;
            const auto moved = static_cast<std::int64_t>(t) + shift;
            same = (t < p && o == t) ||
                   (t >= changed_end && moved >= 0 && static_cast<std::int64_t>(o) == moved);
        }
        flags[r] = same;
    }
    return flags;
}

// Untouched rows are passed over before their contents are looked at, so a mixed cluster already
// on the page does not block an edit elsewhere in the paragraph.
Result<void> validate_contextual_rows(std::span<const std::vector<PreparedChar>> rows,
                                      const std::vector<bool>& untouched) {
    const std::size_t n = std::min(rows.size(), untouched.size());
    for (std::size_t r = 0; r < n; ++r) {
        if (untouched[r]) continue;
        const auto& row = rows[r];
        if (std::ranges::none_of(row, [](const PreparedChar& c) { return contextual(c.ch); }))
            continue;
        // Rows are put in display order as a whole and each segment is shaped on its own: only
        // a word or cluster cut between two runs or fonts can't be shaped (a mark or joiner away
        // from its base, a joining word in two fonts).
        for (std::size_t i = 1; i < row.size(); ++i) {
            const PreparedChar& a = row[i - 1];
            const PreparedChar& b = row[i];
            // Neighbours in one run and one font can't be cut by a style boundary, so the script
            // test is needed just where either changes.
            if (a.run == b.run && a.font == b.font) continue;
            if (cut_cluster(a.ch, b.ch)) return styled_rows_error(kMixedContextual);
        }
    }
    return {};
}

} // namespace quorvant_edit::text::regions::styled
