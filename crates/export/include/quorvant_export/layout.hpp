#pragma once
// The office writers' page model and its reading order. The export entry reduces every page to
// text blocks, images, a background and a size; these functions turn the pages into one flat
// list of items in reading order: paragraphs made of runs, tables, images and page breaks.
// Geometry is in points of the displayed page, origin at its lower-left corner, y upward.
// Pure computation: nothing here reads a PDF, writes a file or fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_export::layout {

using Rgb = std::array<double, 3>;
// left, bottom, right, top
using Rect = std::array<double, 4>;
using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One text paragraph of a page; its text is never blank after trimming white space.
struct Block {
    std::string text;  // untrimmed
    Rect rect{};
    double size = 0.0;  // font size in displayed points
    Rgb color{0, 0, 0};
    double angle = 0.0;  // degrees, relative to the displayed page
    bool space_before = false;
    bool space_after = false;
    bool bold = false;
    bool italic = false;
    // The family an office program sets it in ("Times New Roman", "Arial", "Courier New"): a
    // stand-in of the same kind, serif, sans serif or fixed pitch, as the page's own font is
    // rarely installed; empty for the program's default.
    std::string font;
    // A piece of the paragraph of the block before it, in a face of its own (a word set in
    // italics amid the paragraph's lines): it follows that block's text on its line. Its rect has
    // no height, at the top of the paragraph's, so that only the paragraph's first block counts
    // where blocks are placed, compared or laid out in tables.
    bool joins_previous = false;
    // The distance from one of its lines to the next, in points, as the page sets them; 0 for a
    // paragraph of one line or when not known.
    double leading = 0.0;
    // Points to add to each character's advance (negative: closer) so that its full lines, set in
    // the office font of `font`, take the width the page gives them: a typesetter that justifies
    // shrinks its word spaces below the font's own, and without this the lines run longer and the
    // page's text spills onto another page. 0 when the page sets them at least as wide.
    double tracking = 0.0;
    // One line of a block of code in fixed pitch (`code_lines`): the lines of one block follow
    // each other at their leading, with no room between them.
    bool code_line = false;
};

// One picture of a page: a complete JPEG or PNG file, shared between the pages that show it.
struct Image {
    std::string_view ext = "png";  // "jpg" or "png"
    FileBytes data;
    Rect rect{};
    double width = 0.0;  // drawn size in points
    double height = 0.0;
    double angle = 0.0;  // degrees, the image's x axis relative to the displayed page
};

struct Page {
    std::optional<Rgb> background;
    std::vector<Block> blocks;  // in reading order
    std::vector<Image> images;  // in reading order
    // The bounds of the paths the page fills and strokes (its rules, frames and the strokes of
    // its figures), in drawing order; the writers look in them for figures.
    std::vector<Rect> drawings;
    double width = 0.0;
    double height = 0.0;
};

// A piece of paragraph text. `block` borrows from the pages the run was made from: the pages
// must outlive every run and item made from them.
struct Run {
    std::string text;
    std::reference_wrapper<const Block> block;
};

struct Cell {
    std::string text;
    double size = 11.0;
    Rgb color{0, 0, 0};
    std::size_t span = 1;
    bool bold = false;
    bool italic = false;
    std::string font;  // as a block's
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Table {
    std::vector<double> columns;  // left edges, ascending
    std::vector<std::vector<Cell>> rows;
    Rect rect{};
};

struct Paragraph {
    std::vector<Run> runs;  // never empty
    std::uint8_t level = 0;  // 0 body text, 1 and 2 headings
};
struct PageBreak {};
// Borrowed from its page, as a run's block is.
using ImageRef = std::reference_wrapper<const Image>;
using Item = std::variant<Paragraph, Table, ImageRef, PageBreak>;

// One flag per block: whether its text went into a table cell.
using Used = std::vector<bool>;
struct Tables {
    std::vector<Table> tables;  // top to bottom
    Used used;
};

// The items of the pages in reading order, with a page break before every page but the first.
// Two paragraphs a word was broken between at a line end (a hyphen after a letter, a small letter
// on the line below) are one, with the word whole; so are two where a sentence left open goes on
// with a small letter right under it at the same left edge (a paragraph the page's reading cut
// at a line with a change of face).
std::vector<Item> items(std::span<const Page> pages);
// The body text size: the size (to half a point) that carries the most text; 11 without text.
double body_size(std::span<const Page> pages);
// The paragraphs of one page's blocks left free by table detection (a block past the end of
// `used` is free), each a list of runs, left to right; the pieces a block is followed by (those
// that join their previous) are runs of its paragraph right after it, and free when it is.
std::vector<std::vector<Run>> paragraphs(std::span<const Block> blocks, const Used& used);
// For each block, the block it continues on the same line, if any.
std::vector<std::optional<std::size_t>> continued_from(std::span<const Block> blocks);
// The tables among one page's blocks, found from their geometry alone.
Tables tables(std::span<const Block> blocks);
// The blocks with the page's code put together: a typesetter places each token of a line of
// fixed-pitch text on its own, so the reading gives a block a token, which tables and paragraphs
// would scatter. The tokens of one line become one line, the white between them as spaces of the
// face's pitch, and the lines stacked under each other one block of lines (`code_line`), all in
// the place of the block's first in the reading, each line indented by spaces to its place and
// closer by the difference between the page's pitch and the office font's. Other blocks, and a
// lone token, stay as they are.
std::vector<Block> code_lines(std::span<const Block> blocks);

}  // namespace quorvant_export::layout
