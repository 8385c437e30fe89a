// Drives the text device with an arbitrary sequence of glyph and marked-content calls, assembles
// the page's text layer and runs every query on it.

#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace qt = quorvant_render::text;
namespace dev = quorvant_render::text::device;

// Hands out the fuzz input byte by byte. Past the end it yields zeros, so a call begun on the last
// bytes still gets all its arguments.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Mostly ordinary coordinates, sometimes the values that break naive float code.
    double number() {
        // Four of the 16 tag values give special numbers. Since an exhausted input reads as tag 0,
        // missing numbers become NaN, not zero.
        const std::uint8_t tag = byte();
        switch (tag % 16) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return 1e30;
        case 3:
            return -0.0;
        default: {
            const auto v = static_cast<std::int16_t>(byte() | (byte() << 8));
            // Sixteenths of a signed 16-bit value: from -2048 to 2047.9375, for example 160 gives
            // 10.
            return static_cast<double>(v) / 16.0;
        }
        }
    }
};

// Mixes right-to-left, CJK, Thai, a combining mark, a ligature's three letters, an empty string
// and a control character. The index is taken modulo the table's length, so adding an entry
// changes what existing inputs mean.
const char* const kTexts[] = {"a",   "b", " ",    "\u05D0", "\u65E5", "\u0E01",
                              "1",   ",", "$",    ".",      "\u0301", "\xC3\xA9",
                              "ffi", "",  "\x01", "I",      "\u0130"};
const char* const kTags[] = {"P", "Span", "TD", "Table", "Code", "Figure", "Artifact"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    qt::TextFilter filter;
    const std::uint8_t flags = in.byte();
    filter.exclude_tables = (flags & 1) != 0;
    filter.exclude_code = (flags & 2) != 0;
    filter.exclude_images = (flags & 4) != 0;
    // These ids can be reached below: a marked-content byte of 3 gives id 1, and 7 gives id 3.
    if (flags & 8) filter.excluded_mcids = {1, 3};
    dev::TextDevice device(filter);
    std::size_t calls = 0;
    // The cap bounds the time spent on one large input.
    while (!in.done() && calls++ < 20000) {
        // Glyphs own two of the six values, so they come up twice as often as any other call.
        // Begin and end calls are chosen independently, so ends without a begin and unclosed
        // sequences both occur.
        switch (in.byte() % 6) {
        case 0:
        case 1: {
            dev::DrawnGlyph g;
            const std::uint8_t t = in.byte();
            // 255 leaves the text unset, which differs from the empty string in the table.
            if (t != 255) g.unicode = kTexts[t % std::size(kTexts)];
            g.kind = static_cast<dev::GlyphKind>(in.byte() % 4);
            g.vertical = (in.byte() & 1) != 0;
            g.code = in.byte() * 3u;
            g.font_matrix_a = static_cast<float>(in.number());
            if (in.byte() & 1) g.width = in.number() * 100.0;
            g.outline_width = in.number() * 100.0;
            // Braced initialisers are evaluated left to right, so the six numbers use the input in
            // a fixed order. The last two are scaled by 10 to spread glyphs over the page and well
            // beyond it.
            dev::Matrix gm{in.number(), in.number(),        in.number(),
                           in.number(), in.number() * 10.0, in.number() * 10.0};
            dev::Matrix tm{};
            if (in.byte() & 1)
                tm = dev::Matrix{in.number(), in.number(), in.number(),
                                 in.number(), in.number(), in.number()};
            device.draw_glyph(g, tm, gm, static_cast<dev::DrawMode>(in.byte() % 4));
            break;
        }
        case 2: {
            std::optional<std::int32_t> mcid;
            const std::uint8_t m = in.byte();
            // An odd byte carries an id from 0 to 127; an even one begins the sequence without an
            // id.
            if (m & 1) mcid = m >> 1;
            device.begin_marked_content(kTags[in.byte() % std::size(kTags)], mcid);
            break;
        }
        case 3: {
            std::string bytes;
            const std::size_t len = in.byte() % 8;
            // Up to seven raw bytes, which need not be valid UTF-8.
            for (std::size_t k = 0; k < len; ++k)
                bytes.push_back(static_cast<char>(in.byte()));
            device.actual_text(bytes);
            break;
        }
        case 4:
            device.end_marked_content();
            break;
        default:
            device.end_actual_text();
            break;
        }
    }
    // The device is moved from here and must not be used again. A page that cannot be assembled is
    // an accepted outcome.
    const auto page = dev::finish_page(std::move(device), 612, 792);
    if (!page) return 0;
    const qt::PageText& p = *page;
    const std::size_t n = p.size();
    (void)p.text_of(0, n);
    (void)p.word_at(n / 2);
    (void)p.nearest({100, 100});
    const auto inside = p.glyphs_in({0, 0}, {612, 792});
    (void)p.glyph_rects(inside);
    (void)p.column_text(inside);
    (void)p.line_rects(0, n);
    // The searches take their needle from the page itself, so they need at least one glyph; the
    // second uses up to the first three.
    if (n > 0) {
        (void)p.find_opts_limited(p.glyphs()[0].text, false, true, qt::kNoLimit);
        (void)p.find_opts_limited(p.text_of(0, std::min<std::size_t>(n, 3)), true, false, 2);
    }
    return 0;
}
