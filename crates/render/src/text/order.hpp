#pragma once
// The line pass of the reading order: glyph order along one line, word spaces and right-to-left
// reordering. Glyphs are named by kept position: an index into `g`.

#include "quorvant_render/text/page_text.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_render::text::order {

struct Run {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Row {
    std::size_t start = 0, end = 0; // in Scratch::row_glyphs
    std::size_t run_start = 0;
    std::size_t first = 0;
    float left = 0.0f;
    float right = 0.0f;
};

struct Unit {
    std::size_t start = 0, end = 0; // in Scratch::unit_glyphs
    std::size_t tie = 0;
    float key = 0.0f;
};

struct Item {
    bool separator = false;
    std::size_t glyph = 0;
    std::uint8_t cls = 0; // see order.cpp
    std::uint8_t level = 0;
};

// Reusable buffers of the line pass, emptied (not freed) for each line.
struct Scratch {
    std::vector<Run> wide_runs;
    std::vector<std::size_t> zero_width;
    std::vector<std::size_t> wide_order;
    std::vector<std::pair<std::size_t, std::size_t>> pairs; // (glyph, run number)
    std::vector<std::size_t> parent;
    std::vector<Row> rows;
    std::vector<std::size_t> row_glyphs;
    std::vector<Unit> units;
    std::vector<std::size_t> unit_glyphs;
    std::vector<std::size_t> line_order;
    std::vector<std::size_t> forced;
    std::vector<float> gaps;
    std::vector<bool> flags;
    std::vector<Item> items;
    std::vector<std::size_t> group_runs;
};

// Fills s.line_order (every glyph of the runs exactly once) and s.forced (sorted ascending).
void place_glyphs(std::span<const TextGlyph* const> g, std::span<const Run> runs, float line_h,
                  Scratch& s);

// `collide` for two or more wide runs (s.wide_runs): fills s.wide_order and adds to s.forced.
void collide(std::span<const TextGlyph* const> g, float line_h, Scratch& s);

// Decides word spaces for s.line_order, reorders a right-to-left line, and appends the line to
// the result lists under `line_no`.
void finish_line(std::span<const TextGlyph* const> g, float line_h, Scratch& s,
                 std::vector<std::size_t>& order, std::vector<std::uint32_t>& lines,
                 std::vector<bool>& spaces, std::uint32_t line_no);

} // namespace quorvant_render::text::order
