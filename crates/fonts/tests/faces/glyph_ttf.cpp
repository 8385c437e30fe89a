/*
 * Turns the outlines, advances and character maps of a GlyphTtf into a small TrueType file in
 * memory. The integer writers append big-endian values to strings, glyph_data and format4 produce
 * the variable parts, and build gathers the tables by tag before laying out the directory and the
 * data. Several tables must agree with each other: loca with the padded glyph sizes and the format
 * named in head, and hhea and maxp with the number of glyphs.
 */
#include "glyph_ttf.hpp"

#include <algorithm>
#include <climits>

namespace faces_test {

namespace {

// Keeps the low 16 bits and drops the rest, so callers have to pass values that fit.
void u16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
void u32(std::string& s, std::uint32_t v) {
    u16(s, v >> 16);
    u16(s, v & 0xFFFF);
}
// Stores two's complement: -200 becomes 0xFF38.
void i16(std::string& s, int v) {
    u16(s, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Off-curve points count towards the box too. A glyph without points gives a box of zeros instead
// of the extreme starting values.
Box box_of(const GlyphTtf::Glyph& g) {
    Box b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool any = false;
    for (const auto& c : g.contours)
        for (const auto& p : c) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
            any = true;
        }
    return any ? b : Box{};
}

std::string glyph_data(const GlyphTtf::Glyph& g) {
    std::string s;
    // An empty glyph takes no bytes, so its two neighbouring loca offsets are equal, which is how
    // TrueType marks a glyph without an outline.
    if (g.contours.empty()) return s;
    const Box b = box_of(g);
    i16(s, static_cast<int>(g.contours.size()));
    i16(s, b.x0);
    i16(s, b.y0);
    i16(s, b.x1);
    i16(s, b.y1);
    // Starting at -1 gives the index of each contour's last point: contours of 3 and 4 points give
    // 2 and 6.
    int end = -1;
    for (const auto& c : g.contours) {
        end += static_cast<int>(c.size());
        u16(s, static_cast<std::uint32_t>(end));
    }
    u16(s, 0); // no instructions
    for (const auto& c : g.contours)
        for (const auto& p : c)
            s.push_back(p.on ? 1 : 0); // 16-bit x and y deltas
    // Coordinates are differences from the previous point, and the chain runs on across contours,
    // so it is not reset between them. For x values 0, 300, 50 the file holds 0, 300, -250. All x
    // values come before the first y.
    int last = 0;
    for (const auto& c : g.contours)
        for (const auto& p : c) {
            i16(s, p.x - last);
            last = p.x;
        }
    last = 0;
    for (const auto& c : g.contours)
        for (const auto& p : c) {
            i16(s, p.y - last);
            last = p.y;
        }
    // Keeps the next glyph on a 4-byte boundary. A triangle has 29 bytes and takes up 32.
    while (s.size() % 4)
        s.push_back('\0');
    return s;
}

// A format-4 subtable with one segment per character, and the closing segment.
std::string format4(const std::map<std::uint16_t, std::uint16_t>& map) {
    std::string sub;
    const auto segs = static_cast<std::uint16_t>(map.size() + 1);
    u16(sub, 4);
    // 16 fixed bytes plus four 16-bit values per segment: two characters and the closing segment
    // give 40.
    u16(sub, static_cast<std::uint32_t>(16 + segs * 8));
    u16(sub, 0);
    u16(sub, segs * 2u);
    u16(sub, 2);
    u16(sub, 0);
    u16(sub, segs * 2u - 2);
    // End codes must ascend, which the ordering of std::map provides. Start codes below repeat
    // them, as each segment covers one character.
    for (const auto& [c, g] : map)
        u16(sub, c);
    u16(sub, 0xFFFF);
    u16(sub, 0);
    for (const auto& [c, g] : map)
        u16(sub, c);
    u16(sub, 0xFFFF);
    // The reader adds this delta to the character modulo 65536. For 65 to glyph 3 it is 0xFFC2,
    // and 65 + 0xFFC2 wraps to 3.
    for (const auto& [c, g] : map)
        u16(sub, static_cast<std::uint16_t>(g - c));
    // Sends the closing 0xFFFF to glyph 0, as 0xFFFF + 1 wraps to 0.
    u16(sub, 1);
    // Zero range offsets mean that the glyph comes from the delta alone, with no glyph array.
    for (std::size_t i = 0; i < segs; ++i)
        u16(sub, 0);
    return sub;
}

} // namespace

std::string GlyphTtf::build() const {
    const auto count = static_cast<std::uint16_t>(glyphs.size());
    std::map<std::string, std::string> tables;

    std::string glyf;
    std::string loca;
    for (const auto& g : glyphs) {
        // The offset is written before the glyph is appended, and one more follows the loop, so
        // glyph i always lies between entries i and i + 1.
        u32(loca, static_cast<std::uint32_t>(glyf.size()));
        glyf += glyph_data(g);
    }
    u32(loca, static_cast<std::uint32_t>(glyf.size()));
    tables["glyf"] = glyf;
    tables["loca"] = loca;

    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);          // checksum adjustment
    u32(head, 0x5F0F3CF5); // magic
    u16(head, 0);          // flags
    u16(head, units_per_em);
    for (int i = 0; i < 4; ++i)
        u32(head, 0); // created, modified
    for (int i = 0; i < 4; ++i)
        u16(head, 0); // bbox
    u16(head, 0);     // macStyle
    u16(head, 8);     // lowestRecPPEM
    u16(head, 2);     // fontDirectionHint
    // Must stay 1 as long as loca is written with 32-bit offsets.
    u16(head, 1);     // indexToLocFormat: long
    u16(head, 0);     // glyphDataFormat
    tables["head"] = head;

    std::string hhea;
    u32(hhea, 0x00010000);
    i16(hhea, 800);
    i16(hhea, -200);
    u16(hhea, 0);
    u16(hhea, 1000);
    for (int i = 0; i < 11; ++i)
        u16(hhea, i == 4 ? 1 : 0); // ..., caretSlopeRise 1, ...
    u16(hhea, count);              // numberOfHMetrics
    tables["hhea"] = hhea;

    std::string maxp;
    u32(maxp, 0x00010000);
    u16(maxp, count);
    // The outline limits are set to their maximum, so they hold for any glyphs without counting
    // points.
    for (int i = 0; i < 13; ++i)
        u16(maxp, i < 4 ? 0xFFFF : (i == 4 ? 2 : 0)); // points, contours, composite; zones 2
    tables["maxp"] = maxp;

    std::string hmtx;
    for (const auto& g : glyphs) {
        u16(hmtx, g.advance);
        i16(hmtx, box_of(g).x0); // left side bearing = xMin
    }
    tables["hmtx"] = hmtx;

    std::vector<Subtable> subs = subtables;
    if (subs.empty()) subs.push_back({3, static_cast<std::uint16_t>(symbol ? 0 : 1), cmap});
    std::string cm;
    u16(cm, 0);
    u16(cm, static_cast<std::uint32_t>(subs.size()));
    std::string bodies;
    for (const auto& st : subs) {
        u16(cm, st.platform);
        u16(cm, st.encoding);
        // Offsets count from the start of cmap, past the header and all the records. With two
        // subtables the first is at 20; if its map is empty it takes 24 bytes and the second is at
        // 44.
        u32(cm, static_cast<std::uint32_t>(4 + 8 * subs.size() + bodies.size()));
        bodies += format4(st.map);
    }
    tables["cmap"] = cm + bodies;

    std::string out;
    const auto n = static_cast<std::uint16_t>(tables.size());
    u32(out, 0x00010000);
    u16(out, n);
    u16(out, 16);
    u16(out, 0);
    u16(out, 0);
    // Table data begins right after the directory, at byte 124 for seven tables.
    std::uint32_t offset = 12 + 16u * n;
    std::string data;
    // The map yields tags in ascending order, as the directory requires.
    for (const auto& [tag, body] : tables) {
        out += tag;
        u32(out, 0);
        u32(out, offset + static_cast<std::uint32_t>(data.size()));
        // The length leaves out the padding added below. The last table is padded too, so the file
        // size is a multiple of 4, which the rebuild test relies on.
        u32(out, static_cast<std::uint32_t>(body.size()));
        data += body;
        while (data.size() % 4)
            data.push_back('\0');
    }
    return out + data;
}

} // namespace faces_test
