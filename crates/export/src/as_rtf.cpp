/*
 * Writes laid-out pages as an RTF document in two passes over the same item list. The first pass
 * collects the text colours, because the colour table stands in the header and the body refers to
 * its entries by number. The second pass writes paragraphs, tables and page breaks, each paragraph
 * and cell text in a group of its own so that its format ends with it. Pictures produce no output,
 * and a heading shows only through its size and weight.
 */
#include "quorvant_export/as_rtf.hpp"

#include "units.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <variant>

namespace quorvant_export::as_rtf {
namespace {

using units::Bytes3;

// The colours of the text in order of first appearance; black is the default colour 0.
class Colors {
  public:
    // Colours are compared after conversion to bytes, so two that round alike share one entry.
    // Numbers start at 1, and the entry numbered k is list_[k - 1]; the number must be taken
    // before the push for that to hold.
    void add(const layout::Rgb& rgb) {
        const Bytes3 c = units::color_bytes(rgb);
        if (units::black(c) || index_.contains(c)) return;
        index_.emplace(c, list_.size() + 1);
        list_.push_back(c);
    }
    // Black is never added, so it yields nullopt, and callers then write no colour word or go back
    // to colour 0.
    std::optional<std::size_t> number(const layout::Rgb& rgb) const {
        const auto it = index_.find(units::color_bytes(rgb));
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }
    const std::vector<Bytes3>& list() const { return list_; }

  private:
    std::vector<Bytes3> list_;
    std::map<Bytes3, std::size_t> index_;
};

// RTF gives font sizes in half points: 10.5 becomes 21.
std::string half_points(double size) {
    return std::to_string(units::round_sat(size * 2.0));
}

// The character format of a run; with `reset`, the words that undo an earlier run's format.
std::string run_format(const layout::Block& b, const Colors& colors, bool reset) {
    std::string out = "\\fs" + half_points(b.size);
    if (b.bold) {
        out += "\\b";
    } else if (reset) {
        out += "\\b0";
    }
    if (b.italic) {
        out += "\\i";
    } else if (reset) {
        out += "\\i0";
    }
    if (const auto n = colors.number(b.color)) {
        out += "\\cf" + std::to_string(*n);
    } else if (reset) {
        out += "\\cf0";
    }
    return out;
}

void unicode_unit(std::string& out, std::uint16_t unit) {
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(unit));
    out += '?';
}

void table(std::string& out, const layout::Table& t, const Colors& colors) {
    const std::size_t n = t.columns.size();
    // Each cell is defined by its right edge in twips, 20 to a point: that is the left edge of the
    // next column, or the table's right side for the last. Columns at 72, 200 and 330 with a right
    // side of 450 give 4000, 6600 and 9000.
    std::vector<std::int64_t> edges;
    edges.reserve(n);
    for (std::size_t i = 1; i < n; ++i)
        edges.push_back(units::round_sat(t.columns[i] * 20.0));
    if (n > 0) edges.push_back(units::round_sat(t.rect[2] * 20.0));
    for (const auto& row : t.rows) {
        out += "\\trowd\\trgaph108";
        std::size_t covered = 0;
        for (const layout::Cell& cell : row) {
            // A spanning cell takes the edge of the last column it covers: in the example above, a
            // first cell of span 2 ends at 6600. Counting a span of 0 as 1 keeps the index from
            // going below zero, and the minimum keeps it within the edges.
            covered += std::max<std::size_t>(cell.span, 1);
            if (n > 0) out += "\\cellx" + std::to_string(edges[std::min(n, covered) - 1]);
        }
        for (const layout::Cell& cell : row) {
            out += "{\\intbl\\fs" + half_points(cell.size);
            if (cell.bold) out += "\\b";
            if (cell.italic) out += "\\i";
            if (const auto c = colors.number(cell.color)) out += "\\cf" + std::to_string(*c);
            // The space ends the last control word; without it, a cell starting with 7 would turn
            // \fs22 into \fs227.
            out += ' ';
            out += rtf_text(cell.text);
            out += "}\\cell";
        }
        out += "\\row\n";
    }
}

} // namespace

std::string rtf_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        if (c < 0) c = 0xFFFD; // malformed bytes
        if (c == '\t' || c == '\n' || c == '\r') {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
            continue;
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            unicode_unit(out, static_cast<std::uint16_t>(c));
        } else {
            unicode_unit(out, static_cast<std::uint16_t>(U16_LEAD(c)));
            unicode_unit(out, static_cast<std::uint16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

std::vector<std::uint8_t> rtf(std::span<const layout::Page> pages) {
    const auto items = layout::items(pages);
    Colors colors;
    for (const layout::Item& item : items) {
        if (const auto* p = std::get_if<layout::Paragraph>(&item)) {
            for (const auto& run : p->runs)
                colors.add(run.block.get().color);
        } else if (const auto* t = std::get_if<layout::Table>(&item)) {
            for (const auto& row : t->rows)
                for (const auto& cell : row)
                    colors.add(cell.color);
        }
    }
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
    if (!colors.list().empty()) {
        // The semicolon right after the keyword closes an empty entry 0, the default colour, which
        // is why the listed colours count from 1.
        out += "{\\colortbl;";
        for (const Bytes3& c : colors.list())
            out += "\\red" + std::to_string(c[0]) + "\\green" + std::to_string(c[1]) + "\\blue" +
                   std::to_string(c[2]) + ";";
        out += "}\n";
    }
    for (const layout::Item& item : items) {
        if (const auto* p = std::get_if<layout::Paragraph>(&item)) {
            if (p->runs.empty()) continue;
            out += "{\\pard" + run_format(p->runs.front().block.get(), colors, false) + " ";
            out += rtf_text(p->runs.front().text);
            for (std::size_t i = 1; i < p->runs.size(); ++i) {
                // Later runs are groups nested in the first run's format and inherit it, so they
                // need the words that switch it off: after a bold first run, a plain one starts
                // with \b0.
                out += "{" + run_format(p->runs[i].block.get(), colors, true) + " ";
                out += rtf_text(p->runs[i].text);
                out += "}";
            }
            out += "\\par}\n";
        } else if (const auto* t = std::get_if<layout::Table>(&item)) {
            table(out, *t, colors);
        } else if (std::holds_alternative<layout::PageBreak>(item)) {
            out += "\\page\n";
        }
    }
    out += "}";
    return {out.begin(), out.end()};
}

} // namespace quorvant_export::as_rtf
