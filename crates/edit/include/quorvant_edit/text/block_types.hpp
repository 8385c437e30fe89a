#pragma once
// A paragraph of page text and the style changes an edit carries. Plain values: copies are deep
// and every field is owned.

#include "quorvant_edit/added/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_edit::text::blocks {

using Rgb = std::array<double, 3>;
using Rect = std::array<double, 4>; // x0, y0, x1, y1

// Where one member line's text lies in a paragraph's `line_text`, or which source line a byte
// range of an edited text takes its look from: bytes [start, end) and an index into the page's
// text lines.
struct LineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// One paragraph of a page, grouped from its text lines. The style fields come from the first
// line of the first row.
struct TextBlock {
    // Each row trimmed, rows joined by one space (a row ending in "-" loses it and gets none).
    std::string text;
    std::string font_name;
    // Member lines (indices into the page's lines) in the order they were added.
    std::vector<std::size_t> lines;
    std::vector<std::vector<std::size_t>> rows;
    // The lines as shown: rows separated by U+000A, spaces only at wide gaps within a row.
    std::string line_text;
    std::vector<LineSpan> spans;
    Rect bounds{};
    double size = 0.0;
    Rgb color{0, 0, 0};
    double angle = 0.0; // degrees
    bool bold = false;
    bool italic = false;
    bool all_invisible = true;

    // Maps every character of `new_text` to the source line whose look it inherits, keeping the
    // mapping the unchanged words had; runs of one line form one span. Bounded: at most 64 word
    // edits are looked for, and texts over 4,000,000 bytes map to one span.
    std::vector<LineSpan> edited_spans(std::string_view new_text) const;

    friend bool operator==(const TextBlock&, const TextBlock&) = default;
};

// A page read as paragraphs in reading order, the text of its form XObjects included. The line
// indices inside the paragraphs (`lines`, `rows`, `spans`) mean nothing to callers: each
// paragraph was grouped from lines that are not handed out.
struct ReadingBlocks {
    std::vector<TextBlock> blocks;
    // A form XObject was left unread at a nesting, count or decode limit.
    bool truncated = false;
    friend bool operator==(const ReadingBlocks&, const ReadingBlocks&) = default;
};

// A standard 14 face.
struct StandardFace {
    bool bold = false;
    added::types::Family family = added::types::Family::Helvetica;
    bool italic = false;
    friend bool operator==(const StandardFace&, const StandardFace&) = default;
};

// The style of one byte range [start, end) of a new text; unset fields keep the block's.
struct RangeStyle {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<double> size;
    std::optional<Rgb> color;
    std::optional<double> char_spacing;
    std::optional<double> scale;
    std::optional<std::string> font;
    std::optional<StandardFace> standard;
    std::optional<bool> underline;
    // Numbers compare exactly: a not-a-number never equals anything.
    friend bool operator==(const RangeStyle&, const RangeStyle&) = default;
};

inline constexpr std::uint8_t kAlignUnset = 255;

// The changes an edit asks for. Every field is optional and an unset one keeps what the paragraph
// has; the default value asks for no change.
struct BlockStyle {
    std::optional<double> size;         // page units
    std::optional<Rgb> color;           // text fill
    std::optional<double> line_spacing; // times the font size
    std::optional<double> char_spacing; // page units
    std::optional<double> scale;        // horizontal scaling, percent
    std::optional<std::pair<double, double>> offset;
    std::optional<double> width; // to wrap to
    // Painted over the paragraph's area when a paragraph of invisible lines is drawn visibly.
    std::optional<Rgb> cover;
    std::vector<RangeStyle> ranges;
    std::optional<std::string> font; // a key of the page's font resources
    std::optional<StandardFace> standard;
    std::optional<bool> bold;
    std::optional<bool> underline;
    // 0 left, 1 centred, 2 right, 3 justified; kAlignUnset lets the rewrite decide.
    std::uint8_t align = kAlignUnset;
    friend bool operator==(const BlockStyle&, const BlockStyle&) = default;
};

// A paragraph's identity across re-reading the page: its text and box.
struct BlockKey {
    std::string text;
    Rect bounds{};

    static BlockKey of(const TextBlock& block);
    // The paragraph with exactly the key's text and every bound within 0.01 of the key's: the
    // remembered index when it matches, else the first match.
    static std::optional<std::size_t>
    find(const BlockKey& key, const std::vector<TextBlock>& blocks, std::size_t remembered);
    friend bool operator==(const BlockKey&, const BlockKey&) = default;
};

} // namespace quorvant_edit::text::blocks
