/*
 * Assembles a minimal TrueType program in memory: each table is written as a big-endian string,
 * then a directory and the padded table bodies are joined into one file. Tables sit in a std::map
 * keyed by tag, which yields the ascending tag order the directory needs. Checksums are left at 0,
 * so the result suits only readers that do not verify them.
 */
#include "font_fixture.hpp"

namespace fonts_test {

namespace {

// Keeps the low 16 bits and drops the rest, so a negative value must arrive in two's complement,
// as 0xFF38 does for -200.
void u16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
void u32(std::string& s, std::uint32_t v) {
    u16(s, v >> 16);
    u16(s, v & 0xFFFF);
}

} // namespace

std::string TinyTtf::build() const {
    const auto glyphs = static_cast<std::uint16_t>(advances.size());
    std::map<std::string, std::string> tables;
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
    u16(head, 0);     // indexToLocFormat: short
    u16(head, 0);     // glyphDataFormat
    tables["head"] = head;

    std::string hhea;
    u32(hhea, 0x00010000);
    u16(hhea, 800);
    u16(hhea, 0xFF38); // -200
    u16(hhea, 0);
    u16(hhea, 1000);
    for (int i = 0; i < 11; ++i)
        u16(hhea, i == 4 ? 1 : 0); // ..., caretSlopeRise 1, ...
    u16(hhea, glyphs);             // numberOfHMetrics
    tables["hhea"] = hhea;

    std::string maxp;
    // Version 0.5 of this table ends after the glyph count.
    u32(maxp, 0x00005000);
    u16(maxp, glyphs);
    tables["maxp"] = maxp;

    std::string hmtx;
    for (const auto a : advances) {
        u16(hmtx, a);
        u16(hmtx, 0);
    }
    tables["hmtx"] = hmtx;

    // The short format stores half of each offset, so 40 is written as 20; an odd offset would
    // lose its last bit.
    std::string loc;
    for (const auto o : loca)
        u16(loc, o / 2);
    tables["loca"] = loc;
    // Empty simple glyphs: numberOfContours 0 and a zero bbox, padded with zeros.
    tables["glyf"] = std::string(loca.empty() ? 0 : loca.back(), '\0');

    if (!cmap.empty()) {
        std::string sub;
        // One segment per character plus the closing 0xFFFF segment that format 4 requires. The
        // map's ascending keys give the segment order the format needs.
        const auto segs = static_cast<std::uint16_t>(cmap.size() + 1);
        u16(sub, 4);
        u16(sub, static_cast<std::uint32_t>(16 + segs * 8));
        u16(sub, 0);
        u16(sub, segs * 2u);
        u16(sub, 2);
        u16(sub, 0);
        u16(sub, segs * 2u - 2);
        for (const auto& [c, g] : cmap)
            u16(sub, c);
        u16(sub, 0xFFFF);
        u16(sub, 0);
        for (const auto& [c, g] : cmap)
            u16(sub, c);
        u16(sub, 0xFFFF);
        // The delta is added modulo 65,536: 'A' to glyph 1 stores 1 - 65 = 0xFFC0, and 65 + 0xFFC0
        // wraps to 1. The closing segment's delta of 1 sends 0xFFFF to glyph 0.
        for (const auto& [c, g] : cmap)
            u16(sub, static_cast<std::uint16_t>(g - c));
        u16(sub, 1);
        for (std::size_t i = 0; i < segs; ++i)
            u16(sub, 0);
        std::string cm;
        u16(cm, 0);
        u16(cm, 1);
        u16(cm, 3);
        u16(cm, symbol ? 0 : 1);
        u32(cm, 12);
        tables["cmap"] = cm + sub;
    }

    std::string out;
    const auto n = static_cast<std::uint16_t>(tables.size());
    u32(out, 0x00010000);
    u16(out, n);
    u16(out, 16);
    u16(out, 0);
    u16(out, 0);
    // Bodies start after the 12-byte header and 16 bytes per table, so at 124 with seven tables.
    std::uint32_t offset = 12 + 16u * n;
    std::string data;
    for (const auto& [tag, body] : tables) {
        out += tag;
        u32(out, 0);
        u32(out, offset + static_cast<std::uint32_t>(data.size()));
        // The length leaves out the padding, which only aligns the next table to 4 bytes.
        u32(out, static_cast<std::uint32_t>(body.size()));
        data += body;
        while (data.size() % 4)
            data.push_back('\0');
    }
    return out + data;
}

} // namespace fonts_test
