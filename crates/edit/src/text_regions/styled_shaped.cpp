/*
 * Measures, wraps, shapes and embeds the rows of a styled paragraph. page_font_metrics collects
 * fonts and their widths, wrap_styled_rows breaks characters into rows with a width function from
 * the caller, prepare_shaped_rows shapes the segments that need it, and embed_shaped_resources
 * turns the glyphs used into fonts. segments_of makes the cuts for both measuring and shaping, so
 * that the two treat the same pieces of text. SourceShaper keeps opened font programs between
 * calls, which pays off when one instance serves a whole paragraph. Placeholders for covering
 * faces must stay among the fonts until the embedding step, which replaces or removes them.
 */
#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/linebreak.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"

#include "text/chars.hpp"

#include <fmt/format.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace quorvant_edit::text::regions::styled {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;
namespace shaping = quorvant_fonts::source_shaping;

constexpr const char* kNoShapedFont = "the shaped text has no font resource";
constexpr const char* kCoverCannotShape = "the {} face cannot shape \"{}\"";
constexpr const char* kNeedsFullFace =
    "complex text needs the complete source TrueType/OpenType face; load that font before editing";
// Font entries measured up front; the paragraph's own fonts are measured besides.
constexpr std::size_t kMeasuredFonts = 256;

std::unexpected<EditError> shaped_error(std::string text) {
    return std::unexpected(EditError::message_of(std::move(text)));
}

// Hands back a copy, so a caller can add entries to it without changing the document.
std::optional<Dict> dict_or_stream(const quorvant_cos::document::Document& doc,
                                   const Object& value) {
    const auto resolved = doc.resolve(value);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

void append_shaped_utf8(std::string& s, char32_t c) {
    quorvant_core::utf8::append(s, c);
}

std::string text_of(std::span<const PreparedChar> chars) {
    std::string s;
    for (const PreparedChar& c : chars)
        append_shaped_utf8(s, c.ch);
    return s;
}

bool white(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// The look of one run as the measures take it.
struct Look {
    const TextLine* run = nullptr;
    double size = 0.0;
    double y_scale = 1e-6; // at least 1e-6
    double char_spacing = 0.0;
    double scale = 1.0;
};

// Each property is settled separately: the range's value wins, then the paragraph style's, then
// the run's own. An index past the runs uses default_run, which must not be null in that case.
Look look_of(const MeasureContext& m, std::size_t run_index) {
    Look l;
    l.run = run_index < m.runs.size() ? &m.runs[run_index] : m.default_run;
    const TextLine& r = *l.run;
    const RangeStyle* range = nullptr;
    if (m.run_ranges) {
        if (auto it = m.run_ranges->find(run_index); it != m.run_ranges->end()) range = it->second;
    }
    const BlockStyle* style = m.style;
    if (range && range->size)
        l.size = std::max(*range->size, 0.1);
    else if (style && style->size)
        l.size = std::max(*style->size, 0.1);
    else
        l.size = std::max(r.size, 0.1);
    l.y_scale = std::max(r.y_scale, 1e-6);
    const std::optional<double> tc = range && range->char_spacing   ? range->char_spacing
                                     : style && style->char_spacing ? style->char_spacing
                                                                    : std::nullopt;
    // A requested spacing is in page units and is divided by the scale, while the run's own value
    // is already in text units and is taken as it stands.
    l.char_spacing = tc ? *tc / l.y_scale : r.origin.state.char_spacing;
    const std::optional<double> th = range && range->scale   ? range->scale
                                     : style && style->scale ? style->scale
                                                             : std::nullopt;
    l.scale = th ? std::clamp(*th / 100.0, 0.1, 10.0) : r.origin.state.scale;
    return l;
}

// The length of the run's text x axis on the page.
double x_axis(const TextLine& r) {
    const double a = r.matrix.a;
    const double b = r.matrix.b;
    // Sends the vector (a, b) through the ctm and takes its length, so turned text is measured
    // along its own direction. With a = 0 and b = 1 under a ctm scaling by 2 and 3, the result is
    // 3.
    const double x = std::hypot(a * r.ctm.a + b * r.ctm.c, a * r.ctm.b + b * r.ctm.d);
    return std::isfinite(x) && x > 1e-9 ? x : r.y_scale;
}

} // namespace

// Gathers the page's fonts and the metrics by which rows are measured. A missing or unreadable
// font dictionary leaves the page's part empty and is not an error here; a character whose font
// has no metrics later counts as zero width in row_width.
PageFonts page_font_metrics(const quorvant_cos::document::Document& doc, const Dict& page_resources,
                            std::span<const std::size_t> source_lines,
                            std::span<const TextLine> runs) {
    PageFonts out;
    if (const Object* fonts = page_resources.get("Font")) {
        if (auto d = dict_or_stream(doc, *fonts)) out.resources = std::move(*d);
    }
    for (const TextLine& r : runs) {
        // Runs restyled by styled_runs name fonts the page may not have, so an entry is made for
        // each before measuring starts. Without it their keys would have no metrics.
        if (!r.font_key.starts_with("QVRange")) continue;
        Dict d;
        d.set("Type", Object::name("Font"));
        d.set("Subtype", Object::name("Type1"));
        d.set("BaseFont", Object::name(r.base_font));
        d.set("Encoding", Object::name("WinAnsiEncoding"));
        out.resources.set(r.font_key, Object(std::move(d)));
    }
    std::size_t seen = 0;
    for (const auto& [key, value] : out.resources) {
        // The cap bounds the work on a page with a very long font list. Fonts past it stay in the
        // resources, merely unmeasured.
        if (seen++ == kMeasuredFonts) break;
        if (auto d = dict_or_stream(doc, value))
            out.metrics.insert_or_assign(quorvant_core::utf8::lossy(key),
                                         Metrics::from_dict(doc, *d));
    }
    // Fills in the paragraph's fonts that the capped pass did not reach. Indices past the runs are
    // ignored.
    for (std::size_t i : source_lines) {
        if (i >= runs.size()) continue;
        const std::string& name = runs[i].font_key;
        if (out.metrics.contains(name)) continue;
        const Object* value = out.resources.get(name);
        if (!value) continue;
        if (auto d = dict_or_stream(doc, *value))
            out.metrics.emplace(name, Metrics::from_dict(doc, *d));
    }
    return out;
}

// One font to shape with: its program (null without one) opened once.
struct SourceShaper::Candidate {
    // `face` is set exactly when `program` is, which lets shape test the program alone. Members
    // are destroyed in reverse order, so the face goes before the bytes it was opened from.
    std::shared_ptr<const std::vector<std::uint8_t>> program;
    std::optional<shaping::SourceFace> face;
};

SourceShaper::SourceShaper(const quorvant_cos::document::Document& doc, const Dict& fonts)
    : doc_(doc), fonts_(fonts) {}

SourceShaper::~SourceShaper() = default;

namespace {

// Text in a covering face shaped in the direction of its first strong character, as a run of
// the same form as a page font's.
Result<std::optional<ShapedSource>> shape_covered(const quorvant_fonts::covering::Face& face,
                                                  std::string_view text) {
    const bool rtl = quorvant_annot::appearance::covered::right_to_left(text);
    const auto glyphs = quorvant_fonts::covering::shape(face, text, rtl);
    if (!glyphs) return shaped_error(fmt::format(fmt::runtime(kCoverCannotShape), face.family, text));
    ShapedSource out;
    out.base_font = face.family;
    out.cover = &face;
    // Glyph positions are running sums: advances of 0.5 and 0.6 without offsets put the glyphs at
    // 0 and 0.5 and give a total advance of 1.1.
    double pen = 0.0;
    for (const auto& g : *glyphs) {
        out.run.glyphs.push_back({g.text, pen + g.x_offset, g.y_offset, g.id});
        pen += g.advance;
    }
    // One test after the loop is enough, because an infinite or NaN advance leaves the sum
    // non-finite whatever follows.
    if (!std::isfinite(pen)) return shaped_error(fmt::format(fmt::runtime(kCoverCannotShape), face.family, text));
    out.run.advance = pen;
    return std::optional<ShapedSource>(std::move(out));
}

// The covering face of a placeholder the preparation put among the fonts: never a font the
// page had, whatever its dictionary holds.
const quorvant_fonts::covering::Face* placeholder_of(std::string_view name, const Object& value) {
    // The value is examined as it stands, without resolving a reference. A Subtype entry marks a
    // real font, so a page font that happens to share the name prefix is not taken for a
    // placeholder.
    const Dict* d = value.as_dict();
    if (d == nullptr || !name.starts_with("QVCover") || d->get("Subtype") != nullptr) return nullptr;
    return quorvant_annot::appearance::covered::placeholder_face(*d);
}

} // namespace

// Has three outcomes: an error, a shaped run, or an empty optional meaning that the text needs no
// shaping and can be measured character by character. Results are cached by font name, so a name
// must keep its meaning while the shaper lives.
Result<std::optional<ShapedSource>> SourceShaper::shape(std::string_view name,
                                                        std::string_view text) {
    const Object* value = fonts_.get(name);
    // A face the preparation chose for characters no page font has: always shaped by it.
    if (value != nullptr) {
        if (const auto* face = placeholder_of(name, *value)) return shape_covered(*face, text);
    }
    // Placed after the placeholder test, since a covering face has to shape even simple text, and
    // before the font lookup, so that simple text does not fail for want of a font entry.
    if (!shaping::required(text)) return std::optional<ShapedSource>();
    const auto named = value ? doc_.dict(*value) : std::nullopt;
    if (!named) return shaped_error(kNoShapedFont);
    const std::string base = Metrics::from_dict(doc_, *named).name;
    const auto program_of = [&](const std::string& key, const Dict& font) {
        // A font without an embedded program is remembered as well, as a candidate with a null
        // program. The extraction, which draws on the shared budget, is thus not repeated for it.
        auto it = programs_.find(key);
        if (it != programs_.end()) return it->second;
        auto c = std::make_shared<Candidate>();
        if (auto bytes = quorvant_fonts::pdf::embedded_sfnt_within(doc_, font, budget_)) {
            c->program = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            c->face.emplace(*c->program);
        }
        programs_.emplace(key, c);
        return c;
    };
    auto listed = candidates_.find(std::string(name));
    if (listed == candidates_.end()) {
        std::vector<std::shared_ptr<Candidate>> list;
        // The named font goes first and is preferred. Entries with the same face key follow, since
        // another copy of the face may hold characters that the named font's embedded program
        // lacks.
        list.push_back(program_of(std::string(name), *named));
        const std::string key = quorvant_fonts::embedding::face_key(base);
        for (const auto& [entry, v] : fonts_) {
            const auto d = doc_.dict(v);
            if (!d) continue;
            if (quorvant_fonts::embedding::face_key(Metrics::from_dict(doc_, *d).name) != key)
                continue;
            list.push_back(program_of(quorvant_core::utf8::lossy(entry), *d));
        }
        listed = candidates_.emplace(std::string(name), std::move(list)).first;
    }
    for (const auto& c : listed->second) {
        // A program that lacks some of the text, or whose shaping fails, passes the turn to the
        // next candidate; the error comes after the list is exhausted.
        if (!c->program || !quorvant_fonts::embedding::covers(*c->program, text)) continue;
        auto run = c->face->shape(text);
        if (!run) continue;
        // The base name is the requested font's, even when a sibling entry did the shaping. The
        // shared program pointer lets the result outlive the shaper.
        return std::optional<ShapedSource>(ShapedSource{c->program, std::move(*run), base});
    }
    return shaped_error(kNeedsFullFace);
}

// Builds a shaper for a single call, so nothing is cached between calls; callers with many
// segments do better to hold a SourceShaper.
Result<std::optional<ShapedSource>> shape_source(const quorvant_cos::document::Document& doc,
                                                 const Dict& fonts, std::string_view name,
                                                 std::string_view text) {
    SourceShaper shaper(doc, fonts);
    return shaper.shape(name, text);
}

// Adds up widths one character at a time, with no shaping. Characters whose font has no metrics
// add nothing, and the calibration factor is applied per run.
double MeasureContext::row_width(std::span<const PreparedChar> chars) const {
    double sum = 0.0;
    std::string piece;
    for (const PreparedChar& c : chars) {
        const auto m = metrics->find(c.font);
        if (m == metrics->end()) continue;
        const Look l = look_of(*this, c.run);
        const TextLine& r = *l.run;
        piece.clear();
        append_shaped_utf8(piece, c.ch);
        const double space = spaces->of(c.font, m->second);
        // The size is divided by y_scale because x_axis brings the page scale back in below;
        // passing the page size directly would count the scale twice.
        const double advance = fallback::source_width(m->second, piece, l.size / l.y_scale, space,
                                                      l.char_spacing, r.origin.state.word_spacing);
        double w = advance * l.scale * x_axis(r);
        if (calibration) {
            if (auto f = calibration->find(c.run); f != calibration->end()) w *= f->second;
        }
        sum += w;
    }
    return sum;
}

// Returns one embedding level per character, or an empty list when nothing in the row runs right
// to left. Callers must check for the empty list before indexing.
std::vector<std::uint8_t> row_levels(std::span<const PreparedChar> row) {
    const auto right_to_left = [](char32_t c) {
        const auto d = u_charDirection(static_cast<UChar32>(c));
        return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER ||
               d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_RIGHT_TO_LEFT_OVERRIDE ||
               d == U_RIGHT_TO_LEFT_ISOLATE || d == U_FIRST_STRONG_ISOLATE;
    };
    if (std::ranges::none_of(row, [&](const PreparedChar& c) { return right_to_left(c.ch); }))
        return {};
    std::u16string u16;
    std::vector<std::size_t> char_of; // code unit -> character
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char32_t c = row[i].ch;
        // ICU works on UTF-16, so a character above U+FFFF takes two units: U+1F600 becomes D83D
        // DE00. Both units are mapped to the same character, which keeps the levels aligned with
        // the row.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            char_of.insert(char_of.end(), {i, i});
        } else {
            u16.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
            char_of.push_back(i);
        }
    }
    // Starts at level 0, so if ICU fails the row is treated as plain left-to-right text and no
    // error is raised.
    std::vector<std::uint8_t> out(row.size(), 0);
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &err);
    if (U_SUCCESS(err))
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()),
                      static_cast<int32_t>(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
    if (U_SUCCESS(err) && levels != nullptr) {
        for (std::size_t k = 0; k < u16.size(); ++k)
            out[char_of[k]] = levels[k];
    }
    // The level array belongs to the bidi object, so it has to be copied out before this call.
    if (bidi != nullptr) ubidi_close(bidi);
    return out;
}

// Gives half-open index pairs that cover the row in order without gaps. Each holds one run, one
// font and one direction, which is what a single call to the shaper requires.
std::vector<std::pair<std::size_t, std::size_t>> segments_of(std::span<const PreparedChar> row) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::vector<std::uint8_t> levels = row_levels(row);
    const auto level_changes = [&](std::size_t i, std::size_t start) {
        return !levels.empty() && levels[i] != levels[start];
    };
    std::size_t start = 0;
    // Goes one step past the last character so that the final segment is closed too. The end test
    // stands first in the condition and keeps row[i] from being read there. An empty row never
    // enters the loop.
    for (std::size_t i = 1; i <= row.size(); ++i) {
        if (i == row.size() || row[i].run != row[start].run || row[i].font != row[start].font ||
            level_changes(i, start)) {
            if (start < row.size()) out.emplace_back(start, i);
            start = i;
        }
    }
    return out;
}

// Measures as the row will be drawn: shaped segments by their glyph advances, the rest through
// row_width. A shaping error ends the measurement.
Result<double> MeasureContext::styled_width(std::span<const PreparedChar> chars,
                                            SourceShaper& shaper) const {
    double sum = 0.0;
    for (const auto& [a, b] : segments_of(chars)) {
        const auto seg = chars.subspan(a, b - a);
        const std::string text = text_of(seg);
        auto shaped = shaper.shape(seg.front().font, text);
        if (!shaped) return std::unexpected(shaped.error());
        if (!*shaped) {
            sum += row_width(seg);
            continue;
        }
        const Look l = look_of(*this, seg.front().run);
        const auto spaces_in = static_cast<double>(std::ranges::count(text, ' '));
        // With size 12, y_scale 2, advance 1.5, spacing 0.5 over 3 characters, no spaces and scale
        // 1, this is (6 * 1.5 + 1.5) * 2 = 21. Spacing counts characters, not glyphs, so a
        // ligature still takes the spacing of each of its characters.
        sum += l.scale *
               ((l.size / l.y_scale) * (*shaped)->run.advance +
                l.char_spacing * static_cast<double>(seg.size()) +
                l.run->origin.state.word_spacing * spaces_in) *
               l.run->y_scale;
    }
    return sum;
}

// Fills rows greedily and records for each the range of source characters it holds. Newlines, and
// whitespace dropped at a wrap, belong to no range, so ranges may have gaps. A piece wider than
// the limit is not split and overflows its row.
Result<WrappedRows> wrap_styled_rows(std::span<const PreparedChar> chars,
                                     const StyledWidth& width_of, double width,
                                     double space_give) {
    WrappedRows out;
    const double limit = width + 0.5;
    const double give = std::clamp(space_give, 0.0, 1.0);
    std::vector<PreparedChar> row;
    std::size_t row_start = 0;
    double row_width = 0.0;
    double row_spaces = 0.0; // the width of the row's spaces
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i].ch == U'\n') {
            // The row's characters are contiguous from row_start, so its size gives the end. Two
            // newlines in a row give an empty row; a newline ending the text adds no further row
            // after it.
            out.ranges.emplace_back(row_start, row_start + row.size());
            out.rows.push_back(std::move(row));
            row.clear();
            row_width = 0.0;
            row_spaces = 0.0;
            row_start = i + 1;
            ++i;
            continue;
        }
        // A whitespace character is a piece by itself. Other text runs on to the next whitespace
        // or permitted break and is measured as one, so shaping sees the piece whole.
        std::size_t end = i + 1;
        if (!white(chars[i].ch)) {
            while (end < chars.size() && !white(chars[end].ch) &&
                   !linebreak::between(chars[end - 1].ch, chars[end].ch))
                ++end;
        }
        const auto piece = chars.subspan(i, end - i);
        auto w = width_of(piece);
        if (!w) return std::unexpected(w.error());
        // Spaces may shrink by the given share before a wrap. At width 100 and give 0.25, a row of
        // 95 with 20 of spaces takes a piece of 10, since 95 + 10 - 5 = 100 is within 100.5.
        // Whitespace never starts a wrapped row; it hangs past the limit instead.
        if (!row.empty() && !white(piece.front().ch) && row_width + *w - give * row_spaces > limit) {
            while (!row.empty() && white(row.back().ch))
                row.pop_back();
            out.ranges.emplace_back(row_start, row_start + row.size());
            out.rows.push_back(std::move(row));
            row.clear();
            row_start = i;
            row_width = 0.0;
            row_spaces = 0.0;
        }
        row.insert(row.end(), piece.begin(), piece.end());
        row_width += *w;
        // Counts U+0020 alone, so tabs and other whitespace widen the row without adding to what
        // it can give up.
        if (piece.front().ch == U' ') row_spaces += *w;
        i = end;
    }
    if (!row.empty()) {
        out.ranges.emplace_back(row_start, row_start + row.size());
        out.rows.push_back(std::move(row));
    }
    return out;
}

// Keys each segment by row number and start index within the row. Untouched and empty rows get no
// entries.
Result<ShapedRows> prepare_shaped_rows(SourceShaper& shaper,
                                       std::span<const std::vector<PreparedChar>> rows,
                                       const std::vector<bool>& untouched,
                                       const MeasureContext& measure) {
    ShapedRows out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if ((r < untouched.size() && untouched[r]) || rows[r].empty()) continue;
        const std::span<const PreparedChar> row = rows[r];
        for (const auto& [a, b] : segments_of(row)) {
            const auto seg = row.subspan(a, b - a);
            const SegmentKey key{r, a};
            // Recorded for shaped segments as well, so `widths` holds the unshaped width of each
            // segment; an entry in `shaped` tells which of them were really shaped.
            out.widths[key] = measure.row_width(seg);
            auto shaped = shaper.shape(seg.front().font, text_of(seg));
            if (!shaped) return std::unexpected(shaped.error());
            if (*shaped) out.shaped.emplace(key, std::move(**shaped));
        }
    }
    return out;
}

// Needs the placeholders still present in `fonts`. An error can come after the document or the
// dictionary has been changed, so neither should be taken as unaltered when this fails.
Result<EmbeddedShapes> embed_shaped_resources(quorvant_cos::document::Document& doc, Dict& fonts,
                                              const std::map<SegmentKey, ShapedSource>& shaped) {
    EmbeddedShapes out;
    // Each covering face's codes in order of first use, shared by every segment it shaped.
    std::map<std::string, std::vector<quorvant_fonts::embedding::MappingEntry>> covered;
    // In segment order, so that the same rewrite writes the same file.
    for (const auto& [key, source] : shaped) {
        if (source.cover != nullptr) continue;
        std::vector<quorvant_fonts::embedding::MappingEntry> mapping;
        mapping.reserve(source.run.glyphs.size());
        for (const auto& g : source.run.glyphs)
            mapping.push_back({g.text, g.glyph});
        // A segment without a covering face came from one of the page's programs, so
        // SourceShaper::shape has set `program` and it can be dereferenced.
        auto name = quorvant_fonts::embedding::embed_mapping(doc, fonts, *source.program,
                                                             source.base_font, mapping);
        if (!name) return shaped_error(name.error().message());
        out.fonts.emplace(key, std::move(*name));
    }
    for (const auto& [key, source] : shaped) {
        if (source.cover == nullptr) continue;
        std::string name;
        // The shaped run knows its face but not its resource name, so the name is found by
        // comparing face pointers. This has to happen before the placeholders are removed below.
        for (const auto& [entry, value] : fonts) {
            std::string candidate = quorvant_core::utf8::lossy(entry);
            if (placeholder_of(candidate, value) == source.cover) {
                name = std::move(candidate);
                break;
            }
        }
        if (name.empty()) return shaped_error(kNoShapedFont);
        auto& mapping = covered[name];
        std::vector<std::uint32_t> codes;
        for (const auto& g : source.run.glyphs) {
            // Glyph and text must both match, because one glyph can stand for different characters
            // and each pairing needs its own mapping entry.
            const auto same = std::ranges::find_if(mapping, [&](const auto& m) {
                return m.glyph == g.glyph && m.text == g.text;
            });
            // Computed before the push, which may invalidate the iterator. For a new pairing it
            // equals the old size, the place the entry is about to take.
            const auto index = static_cast<std::uint32_t>(same - mapping.begin());
            if (same == mapping.end()) mapping.push_back({g.text, g.glyph});
            // Codes start at 1. Glyphs A, B, A give 1, 2, 1, and a later segment in the same face
            // with B, C gives 2, 3.
            codes.push_back(index + 1);
        }
        out.fonts.emplace(key, name);
        out.codes.emplace(key, std::move(codes));
    }
    // Placeholders no shaped segment used leave the resources; the others become subsets, made
    // apart from the page's own fonts so that nothing else among them is touched.
    std::vector<std::string> ours;
    Dict made;
    for (const auto& [entry, value] : fonts) {
        const std::string name = quorvant_core::utf8::lossy(entry);
        const auto* face = placeholder_of(name, value);
        if (face == nullptr) continue;
        ours.push_back(name);
        if (const auto it = covered.find(name); it != covered.end())
            made.set(name, Object(quorvant_annot::appearance::covered::placeholder(*face, it->second)));
    }
    // Removal waits until the loop above has finished, since taking entries out while walking the
    // dictionary would disturb the walk.
    for (const std::string& name : ours)
        fonts.remove(name);
    if (auto done = quorvant_annot::appearance::covered::embed_placeholders(doc, made); !done)
        return shaped_error(done.error().message());
    // The finished fonts go back under their placeholders' names, so the names already stored in
    // out.fonts stay valid.
    for (const auto& [entry, value] : made)
        fonts.set(quorvant_core::utf8::lossy(entry), value);
    return out;
}

} // namespace quorvant_edit::text::regions::styled
