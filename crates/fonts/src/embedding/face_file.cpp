/*
 * Reads single sfnt font programs straight from their bytes. FaceFile::open admits a view by its
 * version tag, table() finds a table through the directory, and the other FaceFile methods decode
 * fields from the slice it returns. unicode_map picks one cmap subtable and hands it out as a
 * Charmap, which walk lists in full and glyph searches for one character. The number readers at
 * the top yield 0 outside their span, so code that must tell a missing field from a stored zero
 * checks fits or the size first. FaceFile and Charmap hold spans and no copies, so the font bytes
 * have to stay alive and unchanged while either is in use.
 */
#include "embedding/face_file.hpp"

#include "quorvant_fonts/encodings.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvant_fonts::embedding::detail {
namespace {

// Big-endian read that gives 0 when the two bytes are not both inside. Testing `at > b.size()`
// first keeps the unsigned subtraction from wrapping.
std::uint32_t u16(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) return 0;
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

// Two's complement by hand: 0xFFFE is 65534, and 65534 - 65536 gives -2.
std::int32_t i16(Bytes b, std::size_t at) {
    const std::uint32_t v = u16(b, at);
    return v >= 0x8000 ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v);
}

std::uint32_t u32(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4) return 0;
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Compares by subtraction because at + len could overflow with offsets taken from the font. An
// empty range exactly at the end fits.
bool fits(Bytes b, std::size_t at, std::size_t len) {
    return at <= b.size() && b.size() - at >= len;
}

std::optional<std::string> utf16be(Bytes s) {
    // An odd byte count rejects the whole string instead of dropping the last byte.
    if (s.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        char32_t c = static_cast<char32_t>(u16(s, i));
        if (c >= 0xD800 && c < 0xDC00 && i + 4 <= s.size()) {
            const char32_t lo = static_cast<char32_t>(u16(s, i + 2));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                // Steps over the low surrogate; the loop's own increment covers the high one.
                i += 2;
            }
        }
        // An unpaired surrogate is written as U+FFFD by append_utf8.
        quorvant_fonts::detail::append_utf8(out, c);
    }
    return out;
}

std::string mac_roman(Bytes s) {
    std::string out;
    for (const std::uint8_t b : s) {
        // Control bytes bypass the table and stand for themselves. A zero from either source, byte
        // 0 included, is then written as U+FFFD.
        const char32_t c = b < 0x20 ? char32_t{b} : encodings::MAC_ROMAN[b];
        quorvant_fonts::detail::append_utf8(out, c == 0 ? char32_t{0xFFFD} : c);
    }
    return out;
}

// Windows language ids (LCIDs) of English, the only ones whose tags the face checks compare.
std::optional<std::string> windows_language(std::uint32_t id) {
    switch (id) {
    case 0x0009:
        return "en";
    case 0x0409:
        return "en-US";
    case 0x0809:
        return "en-GB";
    case 0x0C09:
        return "en-AU";
    case 0x1009:
        return "en-CA";
    case 0x1409:
        return "en-NZ";
    case 0x1809:
        return "en-IE";
    default:
        return std::nullopt;
    }
}

// A CFF INDEX at `at` (CFF specification §5); the offset just past it, or nothing.
std::optional<std::size_t> skip_index(Bytes cff, std::size_t at, std::uint32_t* count_out,
                                      std::pair<std::size_t, std::size_t>* first = nullptr) {
    if (!fits(cff, at, 2)) return std::nullopt;
    const std::uint32_t count = u16(cff, at);
    // Stored before the rest is checked, so a caller may rely on the count only when an offset
    // comes back.
    if (count_out) *count_out = count;
    // An empty INDEX is just its two count bytes, with no offset size or offset array after them.
    if (count == 0) return at + 2;
    if (!fits(cff, at + 2, 1)) return std::nullopt;
    const unsigned off_size = cff[at + 2];
    if (off_size < 1 || off_size > 4) return std::nullopt;
    const std::size_t offsets = at + 3;
    // This one check covers the unguarded byte reads in the lambda below. An INDEX of n objects
    // has n + 1 offsets, the last marking the end of the data.
    if (!fits(cff, offsets, (std::size_t{count} + 1) * off_size)) return std::nullopt;
    auto offset = [&](std::size_t i) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < off_size; ++k)
            v = (v << 8) | cff[offsets + i * off_size + k];
        return v;
    };
    // Offsets count from 1, so the base is the byte before the data. With at = 4, two objects and
    // one-byte offsets 1, 4, 6, the offsets lie at 7 to 9, data is 9, the objects fill bytes 10 to
    // 14 and the result is 9 + 6 = 15.
    const std::size_t data = offsets + (std::size_t{count} + 1) * off_size - 1;
    std::uint32_t prev = offset(0);
    if (prev != 1) return std::nullopt;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint32_t o = offset(i);
        // Equal neighbours are allowed and mean an empty object; a descending offset would give an
        // object a negative length.
        if (o < prev) return std::nullopt;
        prev = o;
    }
    if (!fits(cff, data, prev)) return std::nullopt;
    // Half-open range of the first object. Offset 1 exists because count is at least 1 here, and
    // it cannot exceed the last offset, which was just checked against the table.
    if (first) *first = {data + offset(0), data + offset(1)};
    return data + prev;
}

// The last integer operand before operator 17 (CharStrings) in a Top DICT, or nothing.
std::optional<std::int64_t> charstrings_offset(Bytes dict) {
    std::int64_t last = 0;
    bool have = false;
    for (std::size_t i = 0; i < dict.size();) {
        const std::uint8_t b0 = dict[i];
        if (b0 <= 21) {
            // Operator 17 counts only when an integer came directly before it; otherwise the scan
            // goes on.
            if (b0 == 17 && have) return last;
            // Byte 12 introduces a two-byte operator. Skipping its second byte keeps a 12 17 pair
            // from being taken for CharStrings.
            i += b0 == 12 ? 2 : 1;
            // An operator uses up its operands, so an earlier number must not carry over to the
            // next operator.
            have = false;
        } else if (b0 == 28) {
            if (!fits(dict, i, 3)) return std::nullopt;
            // The cast restores the sign: 0xFFFF becomes -1. The caller turns negative offsets
            // away.
            last = static_cast<std::int16_t>(u16(dict, i + 1));
            have = true;
            i += 3;
        } else if (b0 == 29) {
            if (!fits(dict, i, 5)) return std::nullopt;
            last = static_cast<std::int32_t>(u32(dict, i + 1));
            have = true;
            i += 5;
        } else if (b0 == 30) {
            // A real: nibbles until one is 0xF.
            ++i;
            while (i < dict.size() && (dict[i] & 0x0F) != 0x0F && (dict[i] >> 4) != 0x0F)
                ++i;
            ++i;
            // A real is no usable offset, so operator 17 right after one does not return an older
            // integer.
            have = false;
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 (32) to 107 (246), with 139 as zero.
            last = std::int64_t{b0} - 139;
            have = true;
            ++i;
        } else if (b0 >= 247 && b0 <= 250) {
            if (!fits(dict, i, 2)) return std::nullopt;
            // Two bytes cover 108 (247, 0) to 1131 (250, 255: 768 + 255 + 108).
            last = (std::int64_t{b0} - 247) * 256 + dict[i + 1] + 108;
            have = true;
            i += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            if (!fits(dict, i, 2)) return std::nullopt;
            // The negative mirror: 251, 0 is -108 and 254, 255 is -1131.
            last = -(std::int64_t{b0} - 251) * 256 - dict[i + 1] - 108;
            have = true;
            i += 2;
        } else {
            // The bytes left over (22 to 27, 31 and 255) start no Top DICT token whose length is
            // known, so the scan cannot go on past them.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Subtable formats the walk understands.
bool supported_format(std::uint32_t f) {
    return f == 0 || f == 4 || f == 6 || f == 12 || f == 13;
}

} // namespace

bool is_single_face(Bytes data) {
    // Twelve bytes are the fixed sfnt header, after which the directory records start; table()
    // relies on this for its count.
    if (data.size() < 12) return false;
    const std::uint32_t v = u32(data, 0);
    return v == 0x00010000 || v == sfnt_tag("true") || v == sfnt_tag("OTTO");
}

std::optional<FaceFile> FaceFile::open(Bytes data) {
    if (!is_single_face(data)) return std::nullopt;
    return FaceFile(data);
}

std::optional<Bytes> FaceFile::table(std::uint32_t tag) const {
    const std::uint32_t count = u16(data_, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A record is 16 bytes: tag, checksum, offset, length. The checksum is not compared.
        const std::size_t rec = 12 + std::size_t{i} * 16;
        if (!fits(data_, rec, 16)) break;
        if (u32(data_, rec) != tag) continue;
        const std::uint32_t off = u32(data_, rec + 8);
        const std::uint32_t len = u32(data_, rec + 12);
        // The first record with the tag decides. When its range leaves the file the answer is
        // nothing, and a later duplicate is not tried.
        if (!fits(data_, off, len)) return std::nullopt;
        return data_.subspan(off, len);
    }
    return std::nullopt;
}

std::vector<NameRecord> FaceFile::names(std::uint16_t name_id) const {
    std::vector<NameRecord> out;
    const auto t = table(sfnt_tag("name"));
    if (!t || t->size() < 6) return out;
    const Bytes n = *t;
    const std::uint32_t format = u16(n, 0);
    const std::uint32_t count = u16(n, 2);
    const std::size_t strings = u16(n, 4);
    // In format 1 the language tag count follows directly after the 12-byte name records, so its
    // place depends on the record count.
    const std::size_t tags_at = 6 + std::size_t{count} * 12;
    const std::uint32_t tag_count = format == 1 ? u16(n, tags_at) : 0;
    auto string_at = [&](std::size_t len, std::size_t off) -> std::optional<Bytes> {
        // String offsets are relative to the storage area, whose own start is given in the table
        // header.
        if (!fits(n, strings + off, len)) return std::nullopt;
        return n.subspan(strings + off, len);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t rec = 6 + std::size_t{i} * 12;
        // A count larger than the table ends the loop but keeps the records already read.
        if (!fits(n, rec, 12)) break;
        if (u16(n, rec + 6) != name_id) continue;
        const std::uint32_t platform = u16(n, rec);
        const std::uint32_t encoding = u16(n, rec + 2);
        const std::uint32_t language = u16(n, rec + 4);
        NameRecord r;
        r.name_id = name_id;
        if (language >= 0x8000 && format == 1) {
            // Name table format 1: the language is a tag record (OpenType "name" §).
            const std::uint32_t k = language - 0x8000;
            if (k < tag_count) {
                // Tag records are four bytes, length then offset. Language 0x8002 gives k = 2,
                // found 2 + 8 bytes after tags_at.
                const std::size_t lt = tags_at + 2 + std::size_t{k} * 4;
                if (const auto s = string_at(u16(n, lt), u16(n, lt + 2))) r.language = utf16be(*s);
            }
        } else if (platform == 3) {
            r.language = windows_language(language);
        } else if (platform == 1 && language == 0) {
            r.language = "en";
        }
        if (const auto s = string_at(u16(n, rec + 8), u16(n, rec + 10))) {
            if (platform == 0 ||
                (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10))) {
                r.text = utf16be(*s);
            } else if (platform == 1 && encoding == 0) {
                r.text = mac_roman(*s);
            }
        }
        // The record is kept even without language or text, so a caller can tell an undecodable
        // name from one that is absent.
        out.push_back(std::move(r));
    }
    return out;
}

bool FaceFile::cff_parses() const {
    const auto t = table(sfnt_tag("CFF "));
    if (!t || t->size() < 4) return false;
    const Bytes cff = *t;
    if (cff[0] != 1) return false;
    const std::size_t header = cff[2];
    // Byte 2 is the header size, which places the first INDEX; byte 3 is an offset size and has to
    // be 1 to 4.
    if (header < 4 || cff[3] < 1 || cff[3] > 4) return false;
    std::uint32_t names = 0;
    std::uint32_t dicts = 0;
    std::pair<std::size_t, std::size_t> top{0, 0};
    // The Name, Top DICT, String and Global Subr INDEXes lie back to back with no directory, so
    // each can be found only by skipping the one before it. The last two may be empty.
    auto at = skip_index(cff, header, &names);
    if (!at || names == 0) return false;
    at = skip_index(cff, *at, &dicts, &top);
    if (!at || dicts == 0) return false;
    at = skip_index(cff, *at, nullptr);
    if (!at) return false;
    at = skip_index(cff, *at, nullptr);
    if (!at) return false;
    const auto cs = charstrings_offset(cff.subspan(top.first, top.second - top.first));
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // one.
    if (!cs || *cs < 0 || static_cast<std::uint64_t>(*cs) >= cff.size()) return false;
    std::uint32_t glyphs = 0;
    return skip_index(cff, static_cast<std::size_t>(*cs), &glyphs).has_value() && glyphs > 0;
}

// Returns 0 when head is absent or too short, so check before dividing by it.
unsigned FaceFile::units_per_em() const {
    const auto head = table(sfnt_tag("head"));
    return head ? u16(*head, 18) : 0;
}

std::uint32_t FaceFile::glyph_count() const {
    const auto maxp = table(sfnt_tag("maxp"));
    return maxp ? u16(*maxp, 4) : 0;
}

double FaceFile::italic_angle() const {
    const auto post = table(sfnt_tag("post"));
    if (!post || post->size() < 8) return 0;
    // The field is signed 16.16 fixed point: 0xFFF40000 is -12 degrees.
    return static_cast<double>(static_cast<std::int32_t>(u32(*post, 4))) / 65536.0;
}

double FaceFile::ascent() const {
    const auto hhea = table(sfnt_tag("hhea"));
    const auto os2 = table(sfnt_tag("OS/2"));
    // Either value being nonzero selects hhea for both ascent and descent. An ascent of 0 beside a
    // descent of -200 is therefore returned as 0, not replaced from OS/2.
    if (hhea && (i16(*hhea, 4) != 0 || i16(*hhea, 6) != 0)) return i16(*hhea, 4);
    // Both hhea values zero: the typographic values stand in, as most readers do.
    if (os2 && os2->size() >= 72) return i16(*os2, 68);
    return hhea ? i16(*hhea, 4) : 0;
}

// Makes the same table choice as ascent; change the two together, or a face could mix values from
// two tables.
double FaceFile::descent() const {
    const auto hhea = table(sfnt_tag("hhea"));
    const auto os2 = table(sfnt_tag("OS/2"));
    if (hhea && (i16(*hhea, 4) != 0 || i16(*hhea, 6) != 0)) return i16(*hhea, 6);
    if (os2 && os2->size() >= 72) return i16(*os2, 70);
    return hhea ? i16(*hhea, 6) : 0;
}

std::optional<double> FaceFile::cap_height() const {
    // sCapHeight exists from OS/2 version 2 on.
    const auto os2 = table(sfnt_tag("OS/2"));
    // Ninety bytes are needed because the two-byte field starts at 88. The version test matters
    // too, as a long table of an older version does not define it.
    if (!os2 || os2->size() < 90 || u16(*os2, 0) < 2) return std::nullopt;
    return i16(*os2, 88);
}

std::optional<FaceFile::Box> FaceFile::bbox() const {
    const auto head = table(sfnt_tag("head"));
    if (!head || head->size() < 54) return std::nullopt;
    const Box b{static_cast<double>(i16(*head, 36)), static_cast<double>(i16(*head, 38)),
                static_cast<double>(i16(*head, 40)), static_cast<double>(i16(*head, 42))};
    // A box without width or height counts as no box, which also covers a head table whose four
    // values are all zero.
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return std::nullopt;
    return b;
}

std::optional<std::uint32_t> FaceFile::advance(std::uint32_t glyph) const {
    const auto hhea = table(sfnt_tag("hhea"));
    const auto hmtx = table(sfnt_tag("hmtx"));
    if (!hhea || !hmtx) return std::nullopt;
    const std::uint32_t long_metrics = u16(*hhea, 34);
    // Without this check, long_metrics - 1 below would wrap to the largest value.
    if (long_metrics == 0) return std::nullopt;
    // Glyphs past the long metrics share the last advance (OpenType "hmtx").
    const std::size_t at = std::size_t{std::min(glyph, long_metrics - 1)} * 4;
    if (!fits(*hmtx, at, 2)) return std::nullopt;
    return u16(*hmtx, at);
}

std::optional<Charmap> FaceFile::unicode_map() const {
    const auto t = table(sfnt_tag("cmap"));
    if (!t || t->size() < 4) return std::nullopt;
    const Bytes cmap = *t;
    const std::uint32_t count = u16(cmap, 2);
    // Preference as shaping engines read faces, so that embedded codes draw the glyphs the
    // shaper would pick: full Unicode first, then the BMP subtables, Windows before the Unicode
    // platform's older encodings, and a Windows symbol subtable last.
    static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 9> kOrder = {
        {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}}};
    std::optional<Charmap> best;
    // Starts one past the last rank. An id that is not in kOrder gets the same number from
    // std::find and is skipped by the comparison below.
    std::size_t best_rank = kOrder.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t rec = 4 + std::size_t{i} * 8;
        if (!fits(cmap, rec, 8)) break;
        const std::pair<std::uint32_t, std::uint32_t> id{u16(cmap, rec), u16(cmap, rec + 2)};
        const auto rank =
            static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), id) - kOrder.begin());
        // Equal ranks are skipped too, so the first usable record of an id wins over duplicates.
        if (rank >= best_rank) continue;
        const std::uint32_t off = u32(cmap, rec + 4);
        if (!fits(cmap, off, 4)) continue;
        const std::uint32_t format = u16(cmap, off);
        // The rank is recorded only after these checks, so a preferred subtable that cannot be
        // read leaves room for a less preferred one.
        if (!supported_format(format)) continue;
        // The subtable runs to the end of the table: writers get format 4's 16-bit length wrong
        // for large subtables, and every read of the walk is checked against the bounds.
        best = Charmap{cmap.subspan(off), static_cast<std::uint16_t>(format), id == kOrder.back()};
        best_rank = rank;
    }
    return best;
}

void Charmap::walk(bool (*fn)(void*, char32_t, std::uint32_t), void* ctx) const {
    switch (format) {
    case 0:
        // Glyph ids are single bytes after a 6-byte header; a short subtable ends the listing
        // early.
        for (std::size_t c = 0; c < 256 && 6 + c < sub.size(); ++c) {
            if (!fn(ctx, static_cast<char32_t>(c), sub[6 + c])) return;
        }
        return;
    case 6: {
        const std::uint32_t first = u16(sub, 6);
        const std::uint32_t n = u16(sub, 8);
        for (std::uint32_t i = 0; i < n && fits(sub, 10 + std::size_t{i} * 2, 2); ++i) {
            const std::uint32_t g = u16(sub, 10 + std::size_t{i} * 2);
            // Format 6 describes 16-bit characters, so a run that would pass U+FFFF stops there.
            if (first + i > 0xFFFF) return;
            if (!fn(ctx, static_cast<char32_t>(first + i), g)) return;
        }
        return;
    }
    case 4: {
        // The field holds twice the segment count.
        const std::size_t segs = u16(sub, 6) / 2;
        const std::size_t ends = 14;
        // The extra 2 skips a padding word after the end codes. Two segments put ends at 14,
        // starts at 20, deltas at 24 and ranges at 28.
        const std::size_t starts = ends + segs * 2 + 2;
        const std::size_t deltas = starts + segs * 2;
        const std::size_t ranges = deltas + segs * 2;
        // The range offsets are the last of the four arrays, so this check covers the other three
        // as well.
        if (!fits(sub, ranges, segs * 2)) return;
        std::int64_t next = 0; // lowest character a later segment may start at
        for (std::size_t s = 0; s < segs; ++s) {
            const std::uint32_t end = u16(sub, ends + s * 2);
            const std::uint32_t start = u16(sub, starts + s * 2);
            const std::uint32_t delta = u16(sub, deltas + s * 2);
            const std::uint32_t range = u16(sub, ranges + s * 2);
            // Skipped segments leave `next` alone. This keeps characters ascending and visits none
            // twice, even when segments overlap.
            if (start > end || start < next) continue;
            next = std::int64_t{end} + 1;
            for (std::uint32_t c = start; c <= end; ++c) {
                std::uint32_t g = 0;
                if (range == 0) {
                    // Addition modulo 65536 lets delta act as a negative number: 0x41 + 0xFFE4 =
                    // 0x10025, which is glyph 0x25.
                    g = (c + delta) & 0xFFFF;
                } else {
                    // The offset counts from the position of its own range entry. For s = 1,
                    // ranges = 28 and range = 4, the segment's first glyph is at 28 + 2 + 4 = 34.
                    const std::size_t at = ranges + s * 2 + range + std::size_t{c - start} * 2;
                    // A glyph entry past the table is no mapping, and the later ones are
                    // past it too.
                    if (!fits(sub, at, 2)) break;
                    g = u16(sub, at);
                    // A stored 0 means the missing glyph and must not be shifted by delta into a
                    // real one.
                    if (g != 0) g = (g + delta) & 0xFFFF;
                }
                // The segment that ends every format 4 subtable maps U+FFFF to glyph 0 only
                // to close the search; it maps no character.
                if (c == 0xFFFF && g == 0) continue;
                if (!fn(ctx, static_cast<char32_t>(c), g)) return;
            }
        }
        return;
    }
    case 12:
    case 13: {
        const std::uint32_t groups = u32(sub, 12);
        std::uint64_t next = 0;
        for (std::uint32_t i = 0; i < groups; ++i) {
            const std::size_t at = 16 + std::size_t{i} * 12;
            if (!fits(sub, at, 12)) return;
            const std::uint32_t start = u32(sub, at);
            // Clipping to the last Unicode character bounds the loop below, whatever end the group
            // claims. A group starting beyond it then has start > end and is skipped.
            const std::uint32_t end = std::min<std::uint32_t>(u32(sub, at + 4), 0x10FFFF);
            const std::uint32_t glyph = u32(sub, at + 8);
            if (start > end || start < next) continue;
            next = std::uint64_t{end} + 1;
            for (std::uint32_t c = start; c <= end; ++c) {
                // Format 13 gives the whole group one glyph; format 12 counts up, so a group from
                // 0x4E00 at glyph 100 maps 0x4E05 to 105.
                const std::uint32_t g = format == 13 ? glyph : glyph + (c - start);
                if (!fn(ctx, static_cast<char32_t>(c), g)) return;
            }
        }
        return;
    }
    default:
        return;
    }
}

// Looks up one character without a walk. Formats 4, 12 and 13 use a binary search, which depends
// on ascending end codes, whereas walk checks the order as it goes.
std::optional<std::uint32_t> Charmap::glyph(char32_t c) const {
    switch (format) {
    case 0:
        if (c >= 256 || 6 + c >= sub.size()) return std::nullopt;
        return sub[6 + c];
    case 6: {
        const std::uint32_t first = u16(sub, 6);
        const std::uint32_t n = u16(sub, 8);
        // Testing c < first beforehand keeps the unsigned subtraction from wrapping.
        if (c < first || c - first >= n) return std::nullopt;
        return u16(sub, 10 + std::size_t{c - first} * 2);
    }
    case 4: {
        if (c > 0xFFFF) return std::nullopt;
        const std::size_t segs = u16(sub, 6) / 2;
        const std::size_t ends = 14;
        const std::size_t starts = ends + segs * 2 + 2;
        const std::size_t deltas = starts + segs * 2;
        const std::size_t ranges = deltas + segs * 2;
        if (!fits(sub, ranges, segs * 2)) return std::nullopt;
        // The first segment whose end is at or above the character (end codes ascend).
        std::size_t lo = 0, hi = segs;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (u16(sub, ends + mid * 2) < c)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == segs) return std::nullopt;
        const std::uint32_t start = u16(sub, starts + lo * 2);
        // The character falls in the gap between the previous segment's end and this start.
        if (c < start) return std::nullopt;
        const std::uint32_t delta = u16(sub, deltas + lo * 2);
        const std::uint32_t range = u16(sub, ranges + lo * 2);
        if (range == 0) return (c + delta) & 0xFFFF;
        const std::uint32_t g = u16(sub, ranges + lo * 2 + range + std::size_t{c - start} * 2);
        return g == 0 ? 0 : (g + delta) & 0xFFFF;
    }
    case 12:
    case 13: {
        const std::uint32_t groups = u32(sub, 12);
        // The group count comes from the font, so it is cut to the 12-byte groups that fit after
        // the 16-byte header. The search then stays inside the table.
        const std::size_t usable =
            sub.size() >= 16 ? std::min<std::size_t>(groups, (sub.size() - 16) / 12) : 0;
        // The first group whose end is at or above the character (groups ascend).
        std::size_t lo = 0, hi = usable;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (u32(sub, 16 + mid * 12 + 4) < c)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == usable) return std::nullopt;
        const std::size_t at = 16 + lo * 12;
        const std::uint32_t start = u32(sub, at);
        if (c < start || c > u32(sub, at + 4)) return std::nullopt;
        const std::uint32_t glyph = u32(sub, at + 8);
        return format == 13 ? glyph : glyph + (c - start);
    }
    default:
        return std::nullopt;
    }
}

} // namespace quorvant_fonts::embedding::detail
