/*
 * Renders laid-out pages as one HTML page that carries its own style sheet and its pictures as
 * Base64. The entry point first estimates the output size, then walks the flat list from
 * layout::items in order and hands each paragraph, table or picture to a helper that appends to
 * one shared string. The title and the text of runs and cells all pass through the same escaping
 * routine, so they cannot break the markup around them. A running total of picture bytes decides
 * which pictures are embedded.
 */
#include "quorvant_export/as_html.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <variant>

#include "quorvant_core/base64.hpp"
#include "quorvant_core/utf8.hpp"
#include "units.hpp"

#include <unicode/utf8.h>

namespace quorvant_export::as_html {
namespace {

constexpr std::string_view kStyle =
    "body{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}"
    "img{max-width:100%}hr{border:0;border-top:1px solid #ccc;margin:2em 0}"
    "table{border-collapse:collapse;margin:1em 0}"
    "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}";

// `run` marks the first byte not yet written, and it must move past whatever is replaced or
// dropped. For "a&b", the ampersand at 1 flushes "a", adds its entity and sets `run` to 2; the
// last flush then writes "b". Apostrophes pass unchanged, so the result suits element text and
// double-quoted attributes, but not single-quoted ones.
void append_escaped(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    // Bytes that stay as they are go out in runs.
    std::int32_t run = 0;
    const auto flush = [&](std::int32_t to) {
        out.append(text.data() + run, static_cast<std::size_t>(to - run));
    };
    for (std::int32_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            const char* entity = b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : b == '"' ? "&quot;" : nullptr;
            const bool dropped = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
            if (entity || dropped) {
                flush(i);
                if (entity) out += entity;
                run = ++i;
            } else {
                ++i;
            }
            continue;
        }
        // U8_NEXT moves `i` past the sequence and makes `c` negative when it is malformed, so the
        // old position is kept to flush only what came before it.
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        // The noncharacters U+FFFE and U+FFFF are well formed, but they fall through here and are
        // dropped without a replacement.
        if (c >= 0 && c != 0xFFFE && c != 0xFFFF) continue;
        flush(start);
        // Malformed bytes become U+FFFD, so that the text stays valid UTF-8.
        if (c < 0) out += "\xEF\xBF\xBD";
        run = i;
    }
    flush(n);
}

using units::Bytes3;
using units::black;
using units::color_bytes;

// "color:#RRGGBB"
std::string color_style(const Bytes3& c) { return "color:#" + units::hex_of(c); }

// The first run's colour goes on the outer element and is inherited, so a span is needed just
// where a run differs from it. A black run in a red paragraph therefore gets a span that states
// black.
void paragraph(std::string& out, const layout::Paragraph& p) {
    if (p.runs.empty()) return;
    const Bytes3 first = color_bytes(p.runs.front().block.get().color);
    const std::string_view tag = p.level == 1 ? "h1" : p.level == 2 ? "h2" : "p";
    out += '<';
    out += tag;
    if (!black(first)) out += " style=\"" + color_style(first) + "\"";
    out += '>';
    for (const layout::Run& run : p.runs) {
        const layout::Block& b = run.block.get();
        const Bytes3 own = color_bytes(b.color);
        const bool span = own != first;
        // A heading is bold by itself.
        const bool strong = b.bold && p.level == 0;
        if (span) out += "<span style=\"" + color_style(own) + "\">";
        if (strong) out += "<strong>";
        if (b.italic) out += "<em>";
        append_escaped(out, run.text);
        if (b.italic) out += "</em>";
        if (strong) out += "</strong>";
        if (span) out += "</span>";
    }
    out += "</";
    out += tag;
    out += ">\n";
}

void table(std::string& out, const layout::Table& t) {
    out += "<table>\n";
    for (const auto& row : t.rows) {
        out += "<tr>";
        for (const layout::Cell& cell : row) {
            out += "<td";
            if (cell.span > 1) out += " colspan=\"" + std::to_string(cell.span) + "\"";
            if (const Bytes3 c = color_bytes(cell.color); !black(c))
                out += " style=\"" + color_style(c) + "\"";
            out += '>';
            if (cell.bold) out += "<strong>";
            if (cell.italic) out += "<em>";
            append_escaped(out, cell.text);
            if (cell.italic) out += "</em>";
            if (cell.bold) out += "</strong>";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n";
}

void image(std::string& out, const layout::Image& im) {
    const std::span<const std::uint8_t> data =
        im.data ? std::span<const std::uint8_t>(*im.data) : std::span<const std::uint8_t>();
    out += "<p><img alt=\"\" src=\"data:";
    out += im.ext == "jpg" ? "image/jpeg" : "image/png";
    out += ";base64,";
    // Base64 writes 4 characters for every 3 bytes, rounded up, so 4 bytes take 8; the 8 added at
    // the end leave room for the closing markup.
    out.reserve(out.size() + 4 * ((data.size() + 2) / 3) + 8);
    quorvant_core::base64::append(out, data);
    out += "\"></p>\n";
}

}  // namespace

std::string esc(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    append_escaped(out, text);
    return out;
}

std::vector<std::uint8_t> html(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget) {
    // Room for the text with its markup and the pictures' Base64, so that the page is written
    // without growing its buffer again and again.
    std::uint64_t estimate = 1024;
    std::uint64_t pictures = 0;
    for (const layout::Page& page : pages) {
        for (const layout::Block& b : page.blocks) estimate += b.text.size() + 48;
        // The sum is capped at the budget because no more raw bytes than that get embedded below.
        for (const layout::Image& im : page.images)
            if (im.data) pictures = std::min(picture_budget, pictures + im.data->size());
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(estimate + pictures / 3 * 4 + 64 * (pictures > 0 ? 1 : 0)));
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<title>" + esc(title) + "</title>\n";
    out += "<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n";
    std::uint64_t embedded = 0;
    for (const layout::Item& item : layout::items(pages)) {
        if (const auto* p = std::get_if<layout::Paragraph>(&item)) {
            paragraph(out, *p);
        } else if (const auto* t = std::get_if<layout::Table>(&item)) {
            table(out, *t);
        } else if (const auto* im = std::get_if<layout::ImageRef>(&item)) {
            const std::uint64_t size = im->get().data ? im->get().data->size() : 0;
            // The budget counts raw bytes, not Base64 characters. `embedded` never passes the
            // budget, so the subtraction cannot wrap. A picture that does not fit is skipped, yet
            // a later, smaller one may still go in: with a budget of 100 and sizes 60, 50 and 30,
            // the first and third are embedded.
            if (size > picture_budget - embedded) continue;  // left out without a trace
            embedded += size;
            image(out, im->get());
        } else {
            // What remains is a page break, which layout::items puts between pages and not after
            // the last.
            out += "<hr>\n";
        }
    }
    out += "</body>\n</html>\n";
    return {out.begin(), out.end()};
}

}  // namespace quorvant_export::as_html
