// The search behind find-and-redact: phrase and word-list finds through the text layer's own
// finder, and the search patterns over the page's characters as a reader sees them, gaps and
// line breaks read as spaces.

#include "quorvant_engine/redact_find.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_redact/patterns.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_engine::redact_find {
namespace {

constexpr std::string_view kTarget = "quorvant_engine::redact_find";

namespace patterns = quorvant_redact::patterns;
using quorvant_render::text::GlyphRange;
using quorvant_render::text::PageText;

// The page's characters as the patterns read them, each mapped to its glyph (or to none for
// the space put where a gap or a line break separates two glyphs).
struct PatternText {
    std::u32string chars;
    std::vector<std::size_t> glyph;
};
constexpr std::size_t kNoGlyph = static_cast<std::size_t>(-1);

PatternText pattern_text(const PageText& text) {
    PatternText t;
    const auto& glyphs = text.glyphs();
    const auto& lines = text.line_numbers();
    const auto& spaces = text.space_before();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (i > 0 && (spaces[i] || lines[i] != lines[i - 1]) && !t.chars.empty() &&
            t.chars.back() != U' ') {
            t.chars.push_back(U' ');
            t.glyph.push_back(kNoGlyph);
        }
        for (char32_t c : patterns::decode(glyphs[i].text)) {
            t.chars.push_back(patterns::white_space(c) ? U' ' : c);
            t.glyph.push_back(i);
        }
    }
    return t;
}

std::vector<GlyphRange> pattern_hits(const PageText& text, std::uint8_t kind) {
    const patterns::Recogniser find = patterns::recogniser(kind);
    if (!find) return {};
    const PatternText t = pattern_text(text);
    std::vector<GlyphRange> out;
    for (std::size_t q = 0; q < t.chars.size();) {
        const patterns::Match m = find(t.chars, q);
        if (!m.matched || m.length == 0) {
            ++q;
            continue;
        }
        const std::size_t s = q, end = std::min(q + m.length, t.chars.size());
        q += m.length;
        std::optional<std::size_t> first, last;
        for (std::size_t k = s; k < end; ++k) {
            if (t.glyph[k] == kNoGlyph) continue;
            if (!first) first = t.glyph[k];
            last = t.glyph[k];
        }
        if (first) out.push_back({*first, *last + 1});
    }
    return out;
}

// Whether the range runs on from a line that ends in a hyphen, which it takes in.
bool hyphenated(const PageText& text, const GlyphRange& range) {
    const auto& glyphs = text.glyphs();
    const auto& lines = text.line_numbers();
    if (range.end > lines.size() || range.end > glyphs.size()) return false;
    for (std::size_t i = range.start; i + 1 < range.end; ++i) {
        if (lines[i] == lines[i + 1]) continue;
        const std::string& t = glyphs[i].text;
        if (t.ends_with("-") || t.ends_with("\u00AD")) return true;
    }
    return false;
}

}  // namespace

std::vector<GlyphRange> page_hits(const PageText& text, const Query& query) {
    if (query.terms.empty()) return pattern_hits(text, query.pattern);
    std::vector<GlyphRange> out;
    // A word broken at a line-final hyphen is found too: readers rejoin it, so it must not
    // survive its redaction.
    const quorvant_render::text::SearchText joined(text, true);
    for (const auto& term : query.terms) {
        auto found = text.find_opts_limited(term, query.case_sensitive, query.whole_words,
                                            quorvant_render::text::kNoLimit);
        const std::size_t plain = found.size();
        for (const GlyphRange& r : joined.find(term, query.case_sensitive, query.whole_words,
                                               quorvant_render::text::kNoLimit)) {
            if (!hyphenated(text, r)) continue;
            const auto same = [&](const GlyphRange& f) {
                return f.start == r.start && f.end == r.end;
            };
            if (std::none_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(plain), same))
                found.push_back(r);
        }
        if (found.size() > plain)
            std::stable_sort(found.begin(), found.end(), [](const GlyphRange& a, const GlyphRange& b) {
                return a.start < b.start;
            });
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::optional<std::vector<Hit>> find_hits(const doc_state::Bytes& bytes,
                                          std::shared_ptr<const std::string> password,
                                          const std::vector<quorvant_render::inspect::PageInfo>& pages,
                                          const Query& query, const std::function<bool()>& cancelled,
                                          std::atomic<float>* fraction) {
    namespace raster = quorvant_render::raster;
    std::vector<Hit> hits;
    if (!bytes) return hits;
    // One renderer for the whole run: the bytes are parsed once.
    raster::RenderConfig config;
    config.password = std::move(password);
    raster::PageRenderer renderer(bytes, std::move(config));
    const std::size_t count = std::min<std::size_t>(pages.size(), 0xFFFFFFFFu);
    for (std::size_t p = 0; p < count; ++p) {
        if (cancelled && cancelled()) return std::nullopt;
        auto text = renderer.filtered_text(static_cast<std::uint32_t>(p), {});
        if (!text) {
            QV_LOG_WARN(kTarget, "page {} text: {}", p + 1, text.error());
        } else {
            for (const GlyphRange& range : page_hits(*text, query)) {
                Hit hit{p, {}, !query.terms.empty() && hyphenated(*text, range)};
                for (const auto& r : text->line_rects(range.start, range.end)) {
                    const auto q = pages[p].view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
                    hit.quads.insert(hit.quads.end(), q.begin(), q.end());
                }
                if (!hit.quads.empty()) hits.push_back(std::move(hit));
            }
        }
        if (fraction) fraction->store(static_cast<float>(p + 1) / static_cast<float>(count));
    }
    return hits;
}

}  // namespace quorvant_engine::redact_find
