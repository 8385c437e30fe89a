/*
 * Builds sfnt font programs in memory and finds and patches bytes inside finished ones. Functions
 * such as head() and cmap4() return one table's bytes as a string; a caller stores them in
 * Sfnt::tables under a four-character tag, and build() writes the directory followed by the
 * tables. good_face() supplies a complete set, so a test swaps in just the table it is about
 * before calling build(). For a finished file, record_of() and table_offset() locate a table
 * through its directory, and set16() overwrites bytes there. Multi-byte numbers are big-endian
 * whatever the host's byte order.
 */
#pragma once
// Small sfnt programs assembled table by table, for checks where a table's bytes are the point,
// and byte patches of real font files.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace embedding_test {

// Keeps only the low 16 bits of v, high byte first: 0x12345 is written as 23 45. Wider counts and
// lengths therefore wrap silently.
inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}
// Overwrites in place and cannot grow the string, so at + 1 must already lie inside it.
inline void set16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
}
inline std::uint32_t get32(std::string_view s, std::size_t at) {
    auto b = [&](std::size_t i) {
        // The step through unsigned char stops a byte such as 0xF0 from being sign-extended, which
        // would set the bits of the higher bytes in the result.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
    };
    return (b(at) << 24) | (b(at + 1) << 16) | (b(at + 2) << 8) | b(at + 3);
}

// The span does not own its bytes: the string behind s has to outlive it.
inline std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The whole file: the version tag, a table directory sorted by tag and the 4-aligned tables.
struct Sfnt {
    // The length is given because the literal starts with a NUL; without it the string would be
    // empty.
    std::string version = std::string("\0\1\0\0", 4);
    // The map's byte order gives the sorted directory, with "OS/2" ahead of "cmap". Keys must be
    // exactly four characters, since build() writes them unpadded into 16-byte records.
    std::map<std::string, std::string> tables;

    std::string build() const {
        std::string out = version;
        put16(out, static_cast<std::uint32_t>(tables.size()));
        // The three binary-search fields of the header stay zero, as does each record's checksum
        // below.
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // Offsets count from the start of the file. With the nine tables of good_face() the first
        // one starts at 12 + 16 * 9 = 156.
        std::size_t offset = 12 + 16 * tables.size();
        std::string data;
        for (const auto& [tag, body] : tables) {
            out += tag;
            put32(out, 0);
            put32(out, static_cast<std::uint32_t>(offset + data.size()));
            put32(out, static_cast<std::uint32_t>(body.size()));
            data += body;
            // Padding comes after the length is recorded, so a 54-byte head keeps length 54 but
            // takes up 56 bytes. Since 12 + 16 * n is a multiple of 4, aligning data also aligns
            // the file offsets.
            while (data.size() % 4)
                data.push_back('\0');
        }
        return out + data;
    }
};

inline std::string head(unsigned upem, std::array<int, 4> box = {0, -200, 900, 800}) {
    std::string h;
    put32(h, 0x00010000);
    put32(h, 0x00010000);
    put32(h, 0);          // checkSumAdjustment
    put32(h, 0x5F0F3CF5); // magic
    put16(h, 0);          // flags
    put16(h, upem);
    h.append(16, '\0'); // created, modified
    // Masking keeps the two's complement form of negative bounds: -200 becomes 0xFF38.
    for (const int v : box)
        put16(h, static_cast<std::uint32_t>(v) & 0xFFFF);
    put16(h, 0); // macStyle
    put16(h, 8);
    put16(h, 2);
    put16(h, 0); // indexToLocFormat
    put16(h, 0);
    return h; // 54 bytes
}

// The metric count fills the last two bytes, at offset 34, and should equal the number of advances
// given to hmtx().
inline std::string hhea(int ascent, int descent, unsigned long_metrics) {
    std::string h;
    put32(h, 0x00010000);
    put16(h, static_cast<std::uint32_t>(ascent) & 0xFFFF);
    put16(h, static_cast<std::uint32_t>(descent) & 0xFFFF);
    h.append(26, '\0');
    put16(h, long_metrics);
    return h; // 36 bytes
}

inline std::string hmtx(const std::vector<std::uint16_t>& advances) {
    std::string h;
    for (const auto a : advances) {
        put16(h, a);
        put16(h, 0);
    }
    return h;
}

// Version 0.5 of the table is just six bytes, with the glyph count at offset 4.
inline std::string maxp(unsigned glyphs) {
    std::string m;
    put32(m, 0x00005000);
    put16(m, glyphs);
    return m;
}

inline std::string os2(std::uint16_t fs_type, std::size_t length = 96, int cap_height = 700) {
    // At least 90 bytes are allocated so that the write at offset 88 stays in bounds; the resize
    // below then cuts the table to a shorter requested length, cap height included.
    std::string o(std::max<std::size_t>(length, 90), '\0');
    set16(o, 0, 4);
    set16(o, 8, fs_type);
    set16(o, 88, static_cast<std::uint32_t>(cap_height) & 0xFFFF);
    o.resize(length);
    return o;
}

// Format 12 groups (start, end, first glyph) under a (3,10) record.
inline std::string
cmap12(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& groups) {
    std::string sub;
    put16(sub, 12);
    put16(sub, 0);
    put32(sub, static_cast<std::uint32_t>(16 + 12 * groups.size()));
    put32(sub, 0);
    put32(sub, static_cast<std::uint32_t>(groups.size()));
    for (const auto& [s, e, g] : groups) {
        put32(sub, s);
        put32(sub, e);
        put32(sub, g);
    }
    // This prefix of 4 + 8 bytes places the subtable at offset 12. Callers use substr(12) to get
    // the bare subtable for cmap_of().
    std::string c;
    put16(c, 0);
    put16(c, 1);
    put16(c, 3);
    put16(c, 10);
    put32(c, 12);
    return c + sub;
}

// A "cmap" table of the given (platform, encoding, subtable) records, in that order.
inline std::string
cmap_of(const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>>& records) {
    std::string head_part, subs;
    put16(head_part, 0);
    put16(head_part, static_cast<std::uint32_t>(records.size()));
    // Subtables start after the 4-byte header and 8 bytes per record, so with two records the
    // first lies at offset 20.
    const std::size_t first = 4 + 8 * records.size();
    for (const auto& [platform, encoding, sub] : records) {
        put16(head_part, platform);
        put16(head_part, encoding);
        put32(head_part, static_cast<std::uint32_t>(first + subs.size()));
        subs += sub;
    }
    return head_part + subs;
}

// Format 4, one segment per character, under (3,1), or (3,0) when `symbol`.
inline std::string cmap4(const std::map<std::uint16_t, std::uint16_t>& map, bool symbol = false) {
    // One more than the map holds, for the closing 0xFFFF segment that format 4 requires.
    const std::size_t segs = map.size() + 1;
    std::string ends, starts, deltas, ranges;
    for (const auto& [c, g] : map) {
        put16(ends, c);
        put16(starts, c);
        // The delta works modulo 65536: 'A' (65) to glyph 36 stores 0xFFE3, and 65 + 0xFFE3 wraps
        // back to 36.
        put16(deltas, static_cast<std::uint32_t>(g - c) & 0xFFFF);
        put16(ranges, 0);
    }
    put16(ends, 0xFFFF);
    put16(starts, 0xFFFF);
    // 0xFFFF + 1 wraps to 0, so the closing segment leads to the missing glyph.
    put16(deltas, 1);
    put16(ranges, 0);
    std::string sub;
    put16(sub, 4);
    // 14 header bytes, 2 of padding after the end codes and 8 per segment. The field holds this
    // for up to 8,188 mapped characters.
    put16(sub, static_cast<std::uint32_t>(16 + 8 * segs));
    put16(sub, 0);
    put16(sub, static_cast<std::uint32_t>(segs * 2));
    put16(sub, 0);
    put16(sub, 0);
    put16(sub, 0);
    sub += ends;
    put16(sub, 0);
    sub += starts + deltas + ranges;
    std::string c;
    put16(c, 0);
    put16(c, 1);
    put16(c, 3);
    put16(c, symbol ? 0 : 1);
    put32(c, 12);
    return c + sub;
}

// Format 4 with the segments as given (start, end, idDelta, idRangeOffset) and no glyph array,
// under (3,1): for damaged tables.
inline std::string cmap4_segments(const std::vector<std::array<std::uint16_t, 4>>& segments) {
    // Input order is start, end, delta, range offset, but the file wants the end codes first. No
    // closing segment is added.
    std::string arrays[4];
    for (const auto& seg : segments) {
        put16(arrays[0], seg[1]);
        put16(arrays[1], seg[0]);
        put16(arrays[2], seg[2]);
        put16(arrays[3], seg[3]);
    }
    std::string sub;
    put16(sub, 4);
    put16(sub, 0); // length: not read
    put16(sub, 0);
    // 30,000 segments give 60,000 here, which still fits in 16 bits.
    put16(sub, static_cast<std::uint32_t>(segments.size() * 2));
    put16(sub, 0);
    put16(sub, 0);
    put16(sub, 0);
    sub += arrays[0];
    put16(sub, 0);
    sub += arrays[1] + arrays[2] + arrays[3];
    std::string c;
    put16(c, 0);
    put16(c, 1);
    put16(c, 3);
    put16(c, 1);
    put32(c, 12);
    return c + sub;
}

// The defaults describe a Windows, Unicode BMP, US English record holding the family name (id 1).
struct NameRec {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::uint16_t language = 0x0409;
    std::uint16_t id = 1;
    std::string text; // ASCII/UTF-8 of the BMP; written as UTF-16BE except on platform 1
};

inline std::string name_table(const std::vector<NameRec>& records) {
    std::string strings;
    std::string recs;
    for (const auto& r : records) {
        std::string s;
        if (r.platform == 1) {
            s = r.text;
        } else {
            // The tests' texts are ASCII or two-byte UTF-8.
            for (std::size_t i = 0; i < r.text.size(); ++i) {
                const auto b = static_cast<unsigned char>(r.text[i]);
                std::uint32_t c = b;
                if (b >= 0xC0 && i + 1 < r.text.size()) {
                    // Joins two UTF-8 bytes into one code unit: C3 A9 becomes (3 << 6) | 0x29 =
                    // 0xE9.
                    c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(r.text[++i]) & 0x3Fu);
                }
                put16(s, c);
            }
        }
        put16(recs, r.platform);
        put16(recs, r.encoding);
        put16(recs, r.language);
        put16(recs, r.id);
        put16(recs, static_cast<std::uint32_t>(s.size()));
        // Taken before s is appended, so it is the start of this text, counted from the string
        // storage and not from the table.
        put16(recs, static_cast<std::uint32_t>(strings.size()));
        strings += s;
    }
    std::string n;
    put16(n, 0);
    put16(n, static_cast<std::uint32_t>(records.size()));
    put16(n, static_cast<std::uint32_t>(6 + recs.size()));
    return n + recs + strings;
}

inline std::string post(double italic) {
    std::string p;
    put32(p, 0x00030000);
    // 16.16 fixed point. The signed step is needed because converting a negative double straight
    // to an unsigned type is undefined.
    put32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(italic * 65536.0)));
    p.append(24, '\0');
    return p;
}

// A TrueType face that passes every check: 100 glyphs of advance 600 at 1000 units per em,
// A..Z mapped to glyphs 36..61, fsType 0, family "Test Sans", OFL licence text.
inline Sfnt good_face() {
    Sfnt f;
    f.tables["head"] = head(1000);
    f.tables["hhea"] = hhea(800, -200, 100);
    // The 100 here has to agree with the advances in hmtx and the glyph count in maxp.
    f.tables["hmtx"] = hmtx(std::vector<std::uint16_t>(100, 600));
    f.tables["maxp"] = maxp(100);
    f.tables["glyf"] = std::string(4, '\0');
    f.tables["OS/2"] = os2(0);
    f.tables["post"] = post(0);
    std::map<std::uint16_t, std::uint16_t> m;
    for (std::uint16_t c = 'A'; c <= 'Z'; ++c)
        m[c] = static_cast<std::uint16_t>(c - 'A' + 36);
    f.tables["cmap"] = cmap4(m);
    f.tables["name"] = name_table({{3, 1, 0x0409, 1, "Test Sans"},
                                   {3, 1, 0x0409, 6, "TestSans-Regular"},
                                   {3, 1, 0x0409, 13,
                                    "This Font Software is licensed under the "
                                    "SIL Open Font License, Version 1.1."}});
    return f;
}

// The directory record of a table in a real file: its position, or nothing.
inline std::optional<std::size_t> record_of(std::string_view file, std::string_view tag) {
    // The table count sits in bytes 4 and 5, so the file needs at least six bytes.
    const std::size_t n =
        (static_cast<unsigned char>(file[4]) << 8) | static_cast<unsigned char>(file[5]);
    for (std::size_t i = 0; i < n; ++i) {
        if (file.substr(12 + 16 * i, 4) == tag) return 12 + 16 * i;
    }
    return std::nullopt;
}

// The tag must be present, because the optional is dereferenced unchecked. The offset field lies 8
// bytes into the record.
inline std::size_t table_offset(std::string_view file, std::string_view tag) {
    return get32(file, *record_of(file, tag) + 8);
}

} // namespace embedding_test
