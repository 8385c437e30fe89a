#pragma once
// The text layer of one page: its glyphs in reading order with line numbers and word-space
// flags, and the read-only queries of selection, copy, find and redaction.
//
// Geometry is in page display space: points (times /UserUnit), origin at the top-left corner of
// the page as displayed (after /Rotate), y growing downward.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_render::text {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// min x, min y, max x, max y.
struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// One drawn glyph, or one replacement text (/ActualText) standing for several.
struct TextGlyph {
    // UTF-8; holds at least one character that is not a control character (a lone space counts).
    std::string text;
    // The axis-aligned bounds of `quad`.
    Rect box;
    // The glyph cell on the page: P0 -> P1 along the writing direction, P3 -> P2 parallel to it
    // on the other side of the cell, P0 -> P3 across the line.
    std::array<Point, 4> quad{};
    // Unit vector of the writing direction.
    Point direction{1.0f, 0.0f};
};

// A glyph range [start, end).
struct GlyphRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

// A word as a selection keeps it: both ends included.
struct WordSpan {
    std::size_t first = 0;
    std::size_t last = 0;
    friend bool operator==(const WordSpan&, const WordSpan&) = default;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

class PageText;

// A page's text as search reads it, kept apart from the glyph geometry so that a long search
// can hold every page's text at a few bytes a character: the glyph texts in reading order,
// with any white space, word space or line break as one space, the Latin ligatures (U+FB00 to
// U+FB06) as their letters, and where each glyph starts.
// Case is kept; folding happens while matching, so one sequence serves both case modes.
// Immutable once built; any number of threads may search it at once.
class SearchText {
  public:
    SearchText() = default;
    // With `join_hyphenated`, a hyphen (U+002D or U+00AD) that ends a line after a letter is
    // left out and the line break with it, so that a word broken there reads whole; the
    // hyphen's glyph then lies inside a match of that word.
    explicit SearchText(const PageText& page, bool join_hyphenated = false);

    // Matches of `query` in text order, at most `limit`, never overlapping: the query is
    // folded (`fold_case`) unless `match_case`, its ligatures become their letters, and its
    // runs of white space become single spaces (a query that is then empty matches nothing); with `whole_words` a match counts
    // only when the characters just before and after it are not letters or digits.
    std::vector<GlyphRange> find(std::string_view query, bool match_case, bool whole_words,
                                 std::size_t limit) const;
    // Bytes held (capacity of its two lists).
    std::size_t bytes() const;

  private:
    std::u32string chars_;
    // Per glyph: the index in chars_ of the first character the glyph put there (a glyph that
    // put none starts where the next one does).
    std::vector<std::uint32_t> starts_;
};

// Built once by the page text assembly and then shared read-only (std::shared_ptr<const
// PageText>); every query only reads, so any number of threads may query one layer at once.
class PageText {
  public:
    PageText() = default;
    // The three lists must have equal length (throws std::logic_error otherwise: a broken
    // invariant of our own). Only the assembly of a page's text (and tests) build layers.
    PageText(std::vector<TextGlyph> glyphs, std::vector<std::uint32_t> line_numbers,
             std::vector<bool> space_before);

    const std::vector<TextGlyph>& glyphs() const { return glyphs_; }
    const std::vector<std::uint32_t>& line_numbers() const { return lines_; }
    const std::vector<bool>& space_before() const { return spaces_; }
    std::size_t size() const { return glyphs_.size(); }
    bool empty() const { return glyphs_.empty(); }
    // The bounds of the paths the page fills and strokes, in drawing order: only when the
    // extraction's filter asked for them, else none.
    const std::vector<Rect>& drawings() const { return drawings_; }
    // Only the assembly of a page's text (and tests) set them.
    void set_drawings(std::vector<Rect> drawings) { drawings_ = std::move(drawings); }

    // Copied text of glyphs [start, end): a line feed where the line number changes, one space
    // where a space-before flag is set, nothing else. Empty when start >= end or start is not a
    // glyph; end is cut to the glyph count.
    std::string text_of(std::size_t start, std::size_t end) const;
    // The word holding glyph `index`; none when it is not a glyph.
    std::optional<WordSpan> word_at(std::size_t index) const;
    // The glyph under or nearest to `p` (no distance limit); none only for an empty page.
    std::optional<std::size_t> nearest(Point p) const;
    // Glyphs whose box centre lies in the rectangle spanned by two corners given in any order
    // (edges included), ascending.
    std::vector<std::size_t> glyphs_in(Point a, Point b) const;
    // One rectangle per stretch of [start, end) on one line.
    std::vector<Rect> line_rects(std::size_t start, std::size_t end) const;
    // One rectangle per run of consecutive indexes on one line; stops at the first index that
    // is not a glyph.
    std::vector<Rect> glyph_rects(std::span<const std::size_t> indexes) const;
    // Text of an area selection: cells of one line joined with tabs, rows with line feeds.
    std::string column_text(std::span<const std::size_t> indexes) const;
    // Matches of `query` in page order, at most `limit` (kNoLimit for all), never overlapping;
    // the same as `SearchText(*this).find(...)`.
    std::vector<GlyphRange> find_opts_limited(std::string_view query, bool match_case,
                                              bool whole_words, std::size_t limit) const;

  private:
    std::vector<TextGlyph> glyphs_;
    std::vector<std::uint32_t> lines_;
    std::vector<bool> spaces_;
    std::vector<Rect> drawings_;
};

// Case folding shared by search and list filters: I, i, U+0130 and U+0131 become "i"; every
// sigma becomes U+03C3; everything else takes its Unicode lowercase mapping. Invalid UTF-8
// bytes become U+FFFD.
std::string fold_case(std::string_view text);

} // namespace quorvant_render::text
