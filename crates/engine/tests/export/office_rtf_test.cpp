// The RTF writer over hand-built pages: the header, the colour table, run formats, escaping,
// page breaks and table cells.

#include "quorvant_export/as_rtf.hpp"

#include "export/office_pages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace office_rtf_test {
namespace {

using namespace quorvant_export::layout;
using office_pages::blk;
using office_pages::page_of;
using quorvant_export::as_rtf::rtf;
using quorvant_export::as_rtf::rtf_text;

// Feeds hand-made blocks to the writer and compares the result with literal RTF, so a change in
// the order or spacing of control words shows up here. Document tests pass through rtf_of, which
// turns the writer's bytes into a string, and after_header, which checks this constant and cuts it
// off so that expected bodies can leave it out. The helpers colored and line shape blocks before
// they go on a page.
constexpr std::string_view kHeader = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";

std::string rtf_of(const std::vector<Page>& pages) {
    const auto b = rtf(pages);
    return {b.begin(), b.end()};
}

// The document after its header.
std::string after_header(const std::string& doc) {
    // A wrong header yields text that can't match an expected body, so the comparison fails and
    // prints the whole document instead of cutting it at an arbitrary place.
    if (!doc.starts_with(kHeader)) return "no header: " + doc;
    return doc.substr(kHeader.size());
}

Block colored(Block b, Rgb c) {
    b.color = c;
    return b;
}

// Two blocks on one line, the second continuing the first without a gap.
std::vector<Block> line(Block a, Block b) {
    // Starts b at a's right edge with the same vertical extent, so the position b was built with
    // doesn't matter. Its text, colour and style are kept.
    b.rect = {a.rect[2], a.rect[1], a.rect[2] + 40, a.rect[3]};
    b.size = a.size;
    return {a, b};
}

TEST(OfficeRtf, Escaping) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"braces and backslash", "a{b}c\\d", "a\\{b\\}c\\\\d"},
        {"tab, LF and CR stay raw; a form feed, DEL and U+FFFE go",
         "a\tb\nc\rd\fe\x7F"
         "f\xEF\xBF\xBEg",
         "a\tb\nc\rdefg"},
        {"é", "caf\xC3\xA9", "caf\\u233?"},
        {"U+FFFD is negative", "\xEF\xBF\xBD", "\\u-3?"},
        {"an emoji is a surrogate pair of negative units", "\xF0\x9F\x98\x80",
         "\\u-10179?\\u-8704?"},
        {"malformed bytes become U+FFFD",
         "a\xFF"
         "b",
         "a\\u-3?b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtf_text(c.in), c.out);
    }
}

TEST(OfficeRtf, Documents) {
    Block bold = blk("B", 0, 0, 12);
    bold.bold = true;
    Block italic_red = colored(blk("R", 0, 0, 12), {1, 0, 0});
    italic_red.italic = true;
    struct Case {
        const char* name;
        std::vector<Page> pages;
        std::string body; // after the header
    };
    // \fs counts half-points, so size 12 gives \fs24. A later run sits in a group inside the
    // paragraph's and inherits its format, so it states bold, italic and colour in full, with \b0,
    // \i0 or \cf0 where they are off. Entry 0 of the colour table is the empty one before the
    // first semicolon, so the first real colour is \cf1.
    const Case cases[] = {
        {"a page without text", {page_of({})}, "}"},
        {"no pages", {}, "}"},
        {"two black runs, the second bold",
         {page_of(line(blk("A ", 50, 700, 12), bold))},
         "{\\pard\\fs24 A {\\fs24\\b\\i0\\cf0 B}\\par}\n}"},
        {"a red italic run after a black one",
         {page_of(line(blk("A ", 50, 700, 12), italic_red))},
         "{\\colortbl;\\red255\\green0\\blue0;}\n{\\pard\\fs24 A {\\fs24\\b0\\i\\cf1 R}\\par}\n}"},
        {"colours in order of first appearance; the first run has no resets",
         {page_of({colored(blk("green", 50, 700), {0, 1, 0}),
                   colored(blk("blue", 50, 600), {0, 0, 1}),
                   colored(blk("green again", 50, 500), {0, 1, 0}), blk("black", 50, 400)})},
         "{\\colortbl;\\red0\\green255\\blue0;\\red0\\green0\\blue255;}\n"
         "{\\pard\\fs20\\cf1 green\\par}\n{\\pard\\fs20\\cf2 blue\\par}\n{\\pard\\fs20\\cf1 green "
         "again\\par}\n"
         "{\\pard\\fs20 black\\par}\n}"},
        {"three pages, two breaks",
         {page_of({blk("one", 50, 700)}), page_of({}), page_of({blk("three", 50, 700)})},
         "{\\pard\\fs20 one\\par}\n\\page\n\\page\n{\\pard\\fs20 three\\par}\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = rtf_of(c.pages);
        EXPECT_EQ(after_header(doc), c.body);
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there and
        // pass the comparison.
        EXPECT_TRUE(std::all_of(doc.begin(), doc.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
    }
}

TEST(OfficeRtf, TableCells) {
    auto blocks = office_pages::grid_blocks();
    blocks[4] = colored(blocks[4], {1, 0, 0}); // "cell 3"
    // The same red as the cell, so a second table entry or a different \cf number would show that
    // cells and paragraphs don't share their numbering.
    blocks.push_back(colored(blk("red paragraph", 50, 300), {1, 0, 0}));
    const std::string doc = after_header(rtf_of({page_of(blocks)}));
    // One colour, numbered once for the cell and the paragraph.
    EXPECT_TRUE(doc.starts_with("{\\colortbl;\\red255\\green0\\blue0;}\n")) << doc;
    // Columns at 50, 150 and 250; the table's right edge is its widest block's plus 4 (290). The
    // heading cell spans two columns: the right edge of the second, and no filler cell after it.
    EXPECT_NE(doc.find("\\trowd\\trgaph108\\cellx5000{\\intbl\\fs20 Title across}\\cell\\row\n"),
              std::string::npos)
        << doc;
    // \cellx gives a cell's right edge in twips, twenty to the point: 150, 250 and 290 become
    // 3000, 5000 and 5800. A column's right edge is the next column's start, and the row's edges
    // come before its contents.
    EXPECT_NE(
        doc.find("\\trowd\\trgaph108\\cellx3000\\cellx5000\\cellx5800{\\intbl\\fs20 cell 0}\\cell"
                 "{\\intbl\\fs20 cell 1}\\cell{\\intbl\\fs20 cell 2}\\cell\\row\n"),
        std::string::npos)
        << doc;
    EXPECT_NE(doc.find("{\\intbl\\fs20\\cf1 cell 3}\\cell"), std::string::npos) << doc;
    EXPECT_NE(doc.find("{\\pard\\fs20\\cf1 red paragraph\\par}"), std::string::npos) << doc;
}

} // namespace
} // namespace office_rtf_test
