// Reading a font dictionary into Metrics (ISO 32000-1 §9.6-9.10). Nothing here fails: a
// missing, mistyped or undecodable entry counts as absent and its default stands.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/encodings.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include "pdf/resolved.hpp"
#include "sfnt.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvant_fonts::pdf {

namespace {

using quorvant_cos::document::Document;
using quorvant_cos::document::ObjectPtr;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

// Passed to `decoded` for font programs, encoding CMaps and ToUnicode CMaps; a stream that
// `decoded_within` refuses at this limit counts as absent.
constexpr std::size_t kStreamLimit = 16777216;
// Two bytes for each of the 65,536 CIDs that `cids_with_outlines` looks at.
constexpr std::size_t kCidToGidLimit = 131072;
// Bounds the memory a long /W array can claim. Ranges beyond this count are dropped, while per-CID
// lists later in the array are still read.
constexpr std::size_t kMaxWidthRanges = 1048576;

using quorvant_fonts::detail::Resolved;

// Does not follow references: a Reference object is neither Integer nor Real and so gives nothing.
// Callers resolve first, as `num_at` does.
std::optional<double> numeric(const Object* o) {
    if (!o) return std::nullopt;
    if (o->kind() != Object::Kind::Integer && o->kind() != Object::Kind::Real) return std::nullopt;
    return o->as_f64();
}

std::optional<double> num_at(const Document& doc, const Dict& d, std::string_view key) {
    return numeric(Resolved(doc, d.get(key)).get());
}

// A float cut toward zero and clamped to 0 ... 4,294,967,295; NaN gives 0.
std::uint32_t clamp_u32(double v) {
    // NaN fails every comparison, so the negated test catches it here together with zero and
    // negative values.
    if (!(v > 0)) return 0;
    // Must come before the cast, because converting a double that does not fit the integer type is
    // undefined behaviour.
    if (v >= 4294967295.0) return 0xFFFFFFFF;
    return static_cast<std::uint32_t>(v);
}

// Accepts a dictionary or a stream, whose dictionary is then used. The result is a copy, so it
// stays valid after the local `Resolved` has let go of the object.
std::optional<Dict> metrics_dict_of(const Document& doc, const Object* value) {
    Resolved r(doc, value);
    if (!r) return std::nullopt;
    if (const auto* d = r->as_dict()) return *d;
    if (const auto* s = r->as_stream()) return s->dict;
    return std::nullopt;
}

// Elements that are not numbers become 0.0 instead of being dropped, so positions keep their
// meaning: in /Widths, element i belongs to code `first_char + i`. [500 /x 600] reads as 500, 0,
// 600.
std::vector<double> nums(const Document& doc, const Object* value) {
    std::vector<double> out;
    Resolved r(doc, value);
    if (!r) return out;
    const auto* arr = r->as_array();
    if (!arr) return out;
    out.reserve(arr->size());
    for (const auto& el : *arr)
        out.push_back(numeric(Resolved(doc, &el).get()).value_or(0.0));
    return out;
}

// Takes an object that is already resolved; a reference is not a stream and gives nothing.
std::optional<std::string> decoded(const Object* value, std::size_t limit) {
    if (!value) return std::nullopt;
    const auto* s = value->as_stream();
    if (!s) return std::nullopt;
    auto data = s->decoded_within(limit);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<std::string_view> direct_name(const Dict& d, std::string_view key) {
    return d.name(key);
}

std::string name_text(const Dict& d, std::string_view key) {
    const auto n = direct_name(d, key);
    return n ? detail::lossy_utf8(*n) : std::string();
}

// Uses just the first element of the array. Both the array and that element may be references.
std::optional<Dict> descendant_of(const Document& doc, const Dict& font) {
    Resolved arr(doc, font.get("DescendantFonts"));
    if (!arr || !arr->as_array() || arr->as_array()->empty()) return std::nullopt;
    return metrics_dict_of(doc, &arr->as_array()->front());
}

// Reads the two forms of /W, `c [w1 w2 ...]` and `first last w`. For [10 [500 600] 20 25 700], CID
// 10 gets 500 and CID 11 gets 600 in `single_widths`, then the range 20 to 25 with width 700 goes
// to `cid_widths`. The caller must run `cid_widths.index()` afterwards.
void read_w(const Document& doc, const Object* value, Metrics& m) {
    Resolved r(doc, value);
    if (!r || !r->as_array()) return;
    const auto& arr = *r->as_array();
    const std::size_t n = arr.size();
    std::size_t i = 0;
    while (i < n) {
        const auto first = numeric(Resolved(doc, &arr[i]).get());
        // Without a number here the grouping of the remaining elements is unknown, so reading
        // stops and keeps what it has. A lone trailing number ends it too.
        if (!first || i + 1 >= n) break;
        const std::uint32_t c = clamp_u32(*first);
        Resolved next(doc, &arr[i + 1]);
        if (next && next->as_array()) {
            const auto& list = *next->as_array();
            for (std::size_t j = 0; j < list.size(); ++j) {
                // The sum is taken in 64 bits so that a start near the top of the range stops here
                // instead of wrapping round to CID 0.
                if (std::uint64_t{c} + j > 0xFFFFFFFF) break;
                // An element that is not a number leaves its CID without an entry, but still uses
                // up its position in the list.
                if (const auto w = numeric(Resolved(doc, &list[j]).get()))
                    m.single_widths[static_cast<std::uint32_t>(c + j)] = *w;
            }
            i += 2;
        } else if (const auto last = numeric(next.get())) {
            if (i + 2 < n) {
                const auto w = numeric(Resolved(doc, &arr[i + 2]).get());
                if (w && m.cid_widths.ranges.size() < kMaxWidthRanges)
                    m.cid_widths.ranges.push_back({c, clamp_u32(*last), *w});
            }
            i += 3;
        } else {
            // Neither a list nor a number follows: the group is skipped as if it had the
            // three-element form.
            i += 3;
        }
    }
}

// Runs after the font dictionary itself has been read, so what it finds replaces earlier values.
// Italic and bold are only ever switched on here, so a descriptor without these hints leaves them
// as they were.
void read_descriptor(const Document& doc, const Dict& desc, bool type3, Metrics& m) {
    std::uint32_t flags = 0;
    // A value outside 32 bits is ignored as a whole, leaving no flag set, rather than clamped,
    // which would set every flag.
    if (const auto f = num_at(doc, desc, "Flags"); f && *f >= 0 && *f < 4294967296.0)
        flags = static_cast<std::uint32_t>(*f);
    if (const auto a = num_at(doc, desc, "ItalicAngle"); (a && std::fabs(*a) > 0.1) || (flags & 64))
        m.italic = true;
    if (const auto w = num_at(doc, desc, "FontWeight"); (w && *w >= 600) || (flags & 262144))
        m.bold = true;
    const auto ascent = num_at(doc, desc, "Ascent");
    // A Type3 font without /Ascent keeps the ascent that `read_metrics` derived from its
    // /FontBBox. For other fonts an absent entry counts as 0 and ends up at the default below.
    if (!type3 || ascent) {
        const double a = ascent.value_or(0.0) / 1000.0;
        // Glyph units of 1/1000 become fractions of the font size: 750 gives 0.75, 2000 is cut to
        // 1.5, and 200 is too small to be plausible and gives 0.9.
        m.ascent = a > 0.3 ? std::min(a, 1.5) : 0.9;
    }
    const auto descent = num_at(doc, desc, "Descent");
    if (!type3 || descent) {
        const double d = descent.value_or(0.0) / 1000.0;
        // Descent is expected to be negative: -220 gives -0.22, -900 is cut to -0.6, and a
        // positive 200 falls back to -0.25.
        m.descent = d < -0.05 ? std::max(d, -0.6) : -0.25;
    }
}

// Adds texts without clearing older ones, so the map must be empty beforehand, as `from_dict`
// arranges. A zero in the table means the code has no character and gets no entry.
void set_table(Metrics& m, const std::array<char32_t, 256>* table) {
    if (!table) return;
    for (std::uint32_t c = 0; c < 256; ++c) {
        if ((*table)[c] == 0) continue;
        std::string t;
        detail::append_utf8(t, (*table)[c]);
        m.unicode.encoding_texts[c] = std::move(t);
    }
}

// Layers a simple font's code texts: a base table first, then /Differences on top. The base is the
// standard encoding unless the font is a recognised symbolic one, whose codes would get wrong
// letters from it. A known encoding name overrides either choice, and an unknown name changes
// nothing.
void encoding_texts(const Document& doc, const Dict& font, Metrics& m) {
    namespace enc = encodings;
    const std::array<char32_t, 256>* table = &enc::STANDARD;
    if (const auto base = direct_name(font, "BaseFont")) {
        if (const auto s = Std14::recognise(detail::lossy_utf8(*base)); s && s->first.symbolic())
            table = nullptr;
    }
    Resolved encoding(doc, font.get("Encoding"));
    const Dict* enc_dict = encoding ? encoding->as_dict() : nullptr;
    std::optional<std::string_view> enc_name = direct_name(font, "Encoding");
    if (!enc_name && enc_dict) enc_name = direct_name(*enc_dict, "BaseEncoding");
    if (enc_name) {
        if (*enc_name == "WinAnsiEncoding")
            table = &enc::WIN_ANSI;
        else if (*enc_name == "StandardEncoding")
            table = &enc::STANDARD;
        else if (*enc_name == "MacRomanEncoding")
            table = &enc::MAC_ROMAN;
        else if (*enc_name == "MacExpertEncoding")
            table = nullptr;
    }
    set_table(m, table);
    if (!enc_dict) return;
    Resolved diffs(doc, enc_dict->get("Differences"));
    if (!diffs || !diffs->as_array()) return;
    // An integer sets the code and each following name takes the next one: [65 /A /B 97 /a] gives
    // 65, 66 and 97 their names.
    std::uint32_t code = 0;
    for (const auto& el : *diffs->as_array()) {
        if (el.kind() == Object::Kind::Integer) {
            const std::int64_t v = el.as_int().value_or(0);
            code = static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF));
        } else if (const auto n = el.as_name()) {
            // A name with no known text removes the base table's entry, since the code no longer
            // stands for that character.
            if (auto text = glyph_text(*n))
                m.unicode.encoding_texts[code] = std::move(*text);
            else
                m.unicode.encoding_texts.erase(code);
            // Holds at the maximum instead of wrapping to code 0.
            if (code != 0xFFFFFFFF) ++code;
        }
    }
}

std::optional<detail::Sfnt> open_program(const Document& doc, const Dict& desc,
                                         std::string_view key) {
    Resolved file(doc, desc.get(key));
    const auto bytes = decoded(file.get(), kStreamLimit);
    if (!bytes) return std::nullopt;
    return detail::Sfnt::open(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

// Reads `n` bytes as a big-endian number: 01 F4 gives 500. The caller must keep `at + n` within
// the string and `n` at 4 or less. The cast to an unsigned byte stops bytes from 0x80 up being
// sign-extended.
std::uint32_t be(std::string_view s, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// Whether glyphs of a TrueType program have outlines, read from its loca table: a subset keeps
// the numbers of the glyphs it dropped, with empty entries.
struct Loca {
    std::string loca;
    bool long_offsets = false;
    // Number of offsets in the table, one more than the number of glyphs, because a glyph's end is
    // the next glyph's start.
    std::size_t entries = 0;

    static std::optional<Loca> of(const detail::Sfnt& program);
    std::uint32_t offset(std::size_t g) const;
    bool has_outline(std::size_t g) const {
        // Equal neighbouring offsets mean an empty glyph. With offsets 0, 0, 40, glyph 0 is empty,
        // glyph 1 has an outline, and glyph 2 fails the bounds test, which also keeps `offset`
        // from reading past the table.
        return g + 1 < entries && offset(g) < offset(g + 1);
    }
};

std::optional<Loca> Loca::of(const detail::Sfnt& program) {
    Loca out;
    auto head = program.table(detail::tag("head"));
    // The offset format is read at bytes 50 and 51, so a shorter `head` table cannot be used.
    if (!head || head->size() < 54) return std::nullopt;
    out.long_offsets = be(*head, 50, 2) == 1;
    auto loca = program.table(detail::tag("loca"));
    const std::size_t entry_size = out.long_offsets ? 4 : 2;
    // A length that is not a whole number of entries makes the table unusable, and every glyph
    // lookup would rest on it.
    if (!loca || loca->size() % entry_size != 0) return std::nullopt;
    out.entries = loca->size() / entry_size;
    out.loca = std::move(*loca);
    return out;
}

// Short entries hold half the real offset, hence the doubling: a stored 20 means byte 40. There is
// no bounds check here, so `g` must be below `entries`.
std::uint32_t Loca::offset(std::size_t g) const {
    return long_offsets ? be(loca, g * 4, 4) : be(loca, g * 2, 2) * 2;
}

// Finds the CIDs of a Type0 font whose glyph has an outline in the embedded TrueType program, as a
// bitset. Each step that fails, from the descendant font to the `loca` table, gives an empty
// result.
std::vector<std::uint64_t> cids_with_outlines(const Document& doc, const Dict& font) {
    const auto desc_font = descendant_of(doc, font);
    if (!desc_font) return {};
    const auto desc = metrics_dict_of(doc, desc_font->get("FontDescriptor"));
    if (!desc) return {};
    const auto program = open_program(doc, *desc, "FontFile2");
    if (!program) return {};
    const auto loca = Loca::of(*program);
    if (!loca) return {};
    const std::size_t entries = loca->entries;
    const auto has_outline = [&](std::size_t g) { return loca->has_outline(g); };

    std::vector<std::uint32_t> cids;
    Resolved map(doc, desc_font->get("CIDToGIDMap"));
    // With no map, or with a name in its place, the CID is itself the glyph number.
    if (!map || map->as_name()) {
        // The last offset only closes the last glyph, so there is one glyph fewer than entries;
        // the zero case is tested to avoid unsigned wrap-around.
        const std::size_t end = std::min<std::size_t>(entries == 0 ? 0 : entries - 1, 65536);
        for (std::size_t cid = 0; cid < end; ++cid) {
            if (has_outline(cid)) cids.push_back(static_cast<std::uint32_t>(cid));
        }
    } else if (map->as_stream()) {
        const auto bytes = decoded(map.get(), kCidToGidLimit);
        if (!bytes) return {};
        // Each CID has a two-byte glyph number at position `cid * 2`: the bytes 00 00 00 07 send
        // CID 1 to glyph 7. An odd last byte is ignored.
        const std::size_t count = std::min<std::size_t>(bytes->size() / 2, 65536);
        for (std::size_t cid = 0; cid < count; ++cid) {
            if (has_outline(be(*bytes, cid * 2, 2)))
                cids.push_back(static_cast<std::uint32_t>(cid));
        }
    } else {
        return {};
    }
    return bit_set_below_64k(cids);
}

// The glyph names /Differences gives codes 0-255.
std::unordered_map<std::uint32_t, std::string> difference_names(const Document& doc,
                                                                const Dict& font) {
    std::unordered_map<std::uint32_t, std::string> out;
    Resolved encoding(doc, font.get("Encoding"));
    const Dict* enc_dict = encoding ? encoding->as_dict() : nullptr;
    if (!enc_dict) return out;
    Resolved diffs(doc, enc_dict->get("Differences"));
    if (!diffs || !diffs->as_array()) return out;
    // Signed and 64 bits wide, so that names after a negative or large integer are counted but not
    // stored.
    std::int64_t code = 0;
    for (const auto& el : *diffs->as_array()) {
        if (el.kind() == Object::Kind::Integer) {
            code = el.as_int().value_or(0);
        } else if (const auto n = el.as_name()) {
            if (code >= 0 && code < 256) out[static_cast<std::uint32_t>(code)] = std::string(*n);
            ++code;
        }
    }
    return out;
}

// The codes of a subset simple font whose glyph its embedded program lacks, as a bitset. A
// subset keeps an encoding (a built-in one, /Differences, a cmap) that maps every letter but
// only the glyphs its document used: a code without a glyph draws nothing, so it must not count
// as showing its character. Empty when the program cannot be read; a code whose glyph cannot be
// looked up is not listed.
std::vector<std::uint64_t> codes_without_outlines(const Document& doc, const Dict& font,
                                                  const Metrics& m) {
    const auto desc = metrics_dict_of(doc, font.get("FontDescriptor"));
    if (!desc) return {};
    std::optional<detail::Sfnt> program;
    // The first key present decides. If its program cannot be opened, the later keys are not
    // tried.
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        if (desc->get(key) == nullptr) continue;
        program = open_program(doc, *desc, key);
        break;
    }
    if (!program) return {};
    const bool truetype = program->is_truetype();
    std::optional<Loca> loca;
    if (truetype) {
        loca = Loca::of(*program);
        if (!loca) return {};
    }
    const auto names = difference_names(doc, font);
    const bool own_encoding = font.get("Encoding") == nullptr;
    std::vector<std::uint32_t> missing;
    // Restricts the check to codes that have a width and fit in one byte. A `first_char` of 32
    // with three widths covers codes 32 to 34; a `first_char` of 256 or more covers none.
    const std::size_t last = std::min<std::size_t>(std::uint64_t{m.first_char} + m.widths.size(), 256);
    for (std::uint32_t code = m.first_char; code < last; ++code) {
        // A space is expected to have no outline, and codes with zero width are left out as well.
        if (code == 32 || !(m.widths[code - m.first_char] > 0)) continue;
        char32_t c = detail::kNoChar;
        if (const auto it = m.unicode.encoding_texts.find(code);
            it != m.unicode.encoding_texts.end())
            c = detail::single_char(it->second);
        std::optional<std::uint32_t> glyph;
        if (const auto it = names.find(code); it != names.end()) glyph = program->name_glyph(it->second);
        if (truetype) {
            // The lookups of a TrueType simple font (ISO 32000-1 §9.6.6.4).
            if (glyph == 0u) glyph.reset();
            if (!glyph && c != detail::kNoChar && program->has_unicode_map()) {
                glyph = program->unicode_glyph(c);
                // Symbol maps keep their characters in a private area from U+F000, so 0x41 is
                // tried again as 0xF041.
                if (glyph == 0u && c <= 255 && program->unicode_map_is_symbol())
                    glyph = program->unicode_glyph(c + 0xF000);
            }
            // Last resort, the raw code: 0x41 is tried as 0x41, 0xF041, 0xF141 and 0xF241 until
            // one gives a glyph. When no lookup has set `glyph` yet, the first round does, so the
            // dereference after the loop has a value.
            for (const std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
                if (glyph && *glyph != 0) break;
                glyph = program->code_glyph(code + base);
            }
            if (*glyph == 0 || !loca->has_outline(*glyph)) missing.push_back(code);
            continue;
        }
        // The program's built-in encoding counts only when the font dictionary has no /Encoding of
        // its own.
        if (!glyph && own_encoding) glyph = program->builtin_glyph(code);
        if (!glyph && c != detail::kNoChar && program->has_unicode_map())
            glyph = program->unicode_glyph(c);
        // An empty `glyph` means no lookup applied, which does not compare equal to 0, so the code
        // is not reported.
        if (glyph == 0u) missing.push_back(code);
    }
    return bit_set_below_64k(missing);
}

// Fills in widths from the embedded program for a simple font that gave none. It depends on
// `encoding_texts` being complete, because glyphs are looked up by character first and by raw code
// second. On failure `widths` and `first_char` stay untouched.
void embedded_widths(const Document& doc, const Dict& font, Metrics& m) {
    const auto desc = metrics_dict_of(doc, font.get("FontDescriptor"));
    if (!desc) return;
    auto program = open_program(doc, *desc, "FontFile2");
    // The second program is tried also when the first opens but has no units per em, which would
    // otherwise be a division by zero below.
    if (!program || program->units_per_em() == 0) program = open_program(doc, *desc, "FontFile3");
    if (!program || program->units_per_em() == 0) return;
    const double upem = program->units_per_em();
    std::vector<double> widths(256, 0.0);
    for (std::uint32_t code = 0; code < 256; ++code) {
        std::uint32_t glyph = 0;
        if (const auto it = m.unicode.encoding_texts.find(code);
            it != m.unicode.encoding_texts.end() && program->has_unicode_map()) {
            const char32_t c = detail::single_char(it->second);
            if (c != detail::kNoChar) {
                glyph = program->unicode_glyph(c);
                if (glyph == 0 && c <= 255 && program->unicode_map_is_symbol())
                    glyph = program->unicode_glyph(c + 0xF000);
            }
        }
        for (const std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
            if (glyph != 0) break;
            glyph = program->code_glyph(code + base);
        }
        // In a subset, a code without a glyph was not used and keeps width 0. In a full font it
        // gets the advance of glyph 0, the shape drawn in its place.
        if (glyph == 0 && m.subset) continue; // width 0
        // Scales to thousandths of the font size: an advance of 1024 at 2048 units per em gives
        // 500.
        widths[code] = program->advance(glyph).value_or(0) * 1000.0 / upem;
    }
    m.widths = std::move(widths);
    m.first_char = 0;
}

// Six capitals, a plus sign and at least one more character, as in "ABCDEF+X".
bool is_subset_name(std::string_view name) {
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Changes just A to Z, independent of locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The span of Unicode blocks from Devanagari to Malayalam.
bool indic(char32_t c) {
    return c >= 0x0900 && c <= 0x0D7F;
}

bool text_has_indic(std::string_view text) {
    std::size_t pos = 0;
    // `next_char` moves `pos` forward, which is what ends the loop.
    while (pos < text.size()) {
        if (indic(detail::next_char(text, pos))) return true;
    }
    return false;
}

// Needs two signs together: a font name containing a listed word or prefix, and a code map that
// yields at least one Indic character. The name alone is not enough, so a font whose map gives
// only Latin text is not flagged.
bool claims_indic(const Metrics& m) {
    std::string_view name = m.name;
    if (name.find('+') == 6 &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.remove_prefix(7);
    const std::string lower = ascii_lower(name);
    bool candidate = lower.starts_with("aps-") || lower.starts_with("dv-");
    for (const char* w : {"kruti", "devlys", "chanakya", "shusha", "shivaji", "walkman", "akruti"})
        candidate = candidate || lower.find(w) != std::string::npos;
    if (!candidate) return false;
    for (const auto& [code, e] : m.unicode.explicit_map) {
        if (text_has_indic(e.text)) return true;
    }
    for (const auto& [code, t] : m.unicode.encoding_texts) {
        if (text_has_indic(t)) return true;
    }
    for (const auto& r : m.unicode.ranges) {
        // A range is judged by the units stored for its first code, without expanding the rest.
        if (std::any_of(r.units.begin(), r.units.end(), [](std::uint16_t u) { return indic(u); }))
            return true;
    }
    return false;
}

} // namespace

// Starts from the fallback metrics and replaces what the dictionary provides. Type0 fonts take
// widths and descriptor from the descendant font, others from the font itself. The descriptor is
// applied last, so its ascent and descent win over those from a Type3 /FontBBox.
Metrics Metrics::read_metrics(const Document& doc, const Dict& font) {
    Metrics m = fallback();
    m.std14.reset();
    const std::string_view subtype = direct_name(font, "Subtype").value_or("Type1");
    std::optional<Dict> descriptor;
    const bool type3 = subtype == "Type3";
    if (subtype == "Type0") {
        m.cid = true;
        m.default_width = 1000;
        m.code_space.kind = Codes::Kind::TwoBytes;
        Resolved enc(doc, font.get("Encoding"));
        // An /Encoding that is a name is not a stream, so the two-byte default stays. A CMap
        // without code ranges keeps that default too, but still supplies its CID map.
        if (const auto text = decoded(enc.get(), kStreamLimit)) {
            auto cmap = parse_cmap(*text);
            if (!cmap.code_ranges.empty()) {
                m.code_space.kind = Codes::Kind::Ranges;
                m.code_space.ranges = std::move(cmap.code_ranges);
                m.code_space.index();
            }
            m.cid_map = std::move(cmap.cid_map);
        }
        // An empty dictionary stands in for a missing descendant, so the lookups below simply find
        // nothing.
        const Dict desc_font = descendant_of(doc, font).value_or(Dict());
        if (const auto dw = num_at(doc, desc_font, "DW")) {
            m.default_width = *dw;
            m.dw_given = true;
        }
        read_w(doc, desc_font.get("W"), m);
        m.cid_widths.index();
        descriptor = metrics_dict_of(doc, desc_font.get("FontDescriptor"));
    } else {
        if (const auto fc = num_at(doc, font, "FirstChar")) m.first_char = clamp_u32(*fc);
        m.widths = nums(doc, font.get("Widths"));
        descriptor = metrics_dict_of(doc, font.get("FontDescriptor"));
        // This is the width for codes outside /Widths; without a descriptor entry it is 0.
        m.default_width = descriptor ? num_at(doc, *descriptor, "MissingWidth").value_or(0.0) : 0.0;
        if (type3) {
            const auto fm = nums(doc, font.get("FontMatrix"));
            if (fm.size() == 6) {
                m.scale = fm[0];
                const auto bbox = nums(doc, font.get("FontBBox"));
                const double d = fm[3];
                if (bbox.size() == 4 && d != 0) {
                    // With a vertical scale of 0.001 and a box from -200 to 800 the ascent is 0.8
                    // and the descent -0.2. The limits keep the line at least 0.5 high and 0.1
                    // deep, also when the box is flat or flipped.
                    m.ascent = d * bbox[3];
                    if (!(m.ascent > 0.5)) m.ascent = 0.5;
                    m.descent = bbox[1] * d;
                    if (!(m.descent < -0.1)) m.descent = -0.1;
                }
            }
        } else if (m.widths.empty()) {
            // A font without widths is taken for one of the standard 14, with Helvetica for
            // unknown names. `from_dict` uses this setting as the sign to try `embedded_widths`.
            const auto s = Std14::recognise(name_text(font, "BaseFont"));
            m.std14 = s ? s->first : Std14{Std14::Face::Helvetica};
        }
    }
    if (descriptor) read_descriptor(doc, *descriptor, type3, m);
    return m;
}

// Builds the complete metrics in a fixed order: dictionary values, name and style, code texts,
// ToUnicode, widths from the program, undrawn codes, and last the reverse map. The later steps
// read what the earlier ones stored, so they cannot be freely rearranged.
Metrics Metrics::from_dict(const Document& doc, const Dict& font) {
    Metrics m = read_metrics(doc, font);
    m.unicode.encoding_texts.clear(); // the fallback's ASCII texts do not apply

    if (const auto base = direct_name(font, "BaseFont")) {
        m.name = detail::lossy_utf8(*base);
    } else if (direct_name(font, "Subtype") == "Type3") {
        const auto desc = metrics_dict_of(doc, font.get("FontDescriptor"));
        m.name = desc ? name_text(*desc, "FontName") : std::string();
    } else {
        m.name.clear();
    }
    m.subset = is_subset_name(m.name);

    std::string_view style = m.name;
    // Drops the prefix so that its random letters cannot match a style word: "ABCDEF+Arial-BoldMT"
    // is searched as "arial-boldmt".
    if (const auto plus = style.find('+'); plus != std::string_view::npos)
        style.remove_prefix(plus + 1);
    const std::string lower = ascii_lower(style);
    const auto has = [&lower](std::string_view w) { return lower.find(w) != std::string::npos; };
    if (has("bold") || has("black") || has("heavy") || has("semibold") || has("demi"))
        m.bold = true;
    if (has("italic") || has("oblique") || has("slanted")) m.italic = true;

    if (m.cid && m.subset) m.outlines = cids_with_outlines(doc, font);

    switch (m.code_space.kind) {
    case Codes::Kind::OneByte:
        m.code_bytes = 1;
        break;
    case Codes::Kind::TwoBytes:
        m.code_bytes = 2;
        break;
    case Codes::Kind::Ranges:
        // With several ranges, the byte length of the last one is used.
        m.code_bytes = m.code_space.ranges.empty() ? 2 : m.code_space.ranges.back().bytes;
        break;
    }

    if (!m.cid) encoding_texts(doc, font, m);

    Resolved tu(doc, font.get("ToUnicode"));
    if (tu && tu->as_stream()) {
        if (const auto text = decoded(tu.get(), kStreamLimit)) parse_to_unicode(*text, m.unicode);
    } else if (tu && m.cid && (tu->as_name() == "Identity-H" || tu->as_name() == "Identity-V")) {
        // Some CID fonts name an identity CMap here instead of embedding a stream; a built-in CMap
        // text is parsed in its place.
        parse_to_unicode(identity_to_unicode(), m.unicode);
    }

    // Must follow `encoding_texts`, which it searches by code, and precede
    // `codes_without_outlines`, which goes through `widths` and `first_char`.
    if (m.std14) embedded_widths(doc, font, m);
    if (!m.cid && m.subset && direct_name(font, "Subtype") != "Type3")
        m.undrawn = codes_without_outlines(doc, font, m);

    // Built from scratch once the fields above are settled, since `m.shows` decides which codes
    // may stand for a character. Texts that `single_char` cannot reduce to one character are left
    // out, and `ranges` do not contribute.
    m.reverse.clear();
    for (const auto& [code, e] : m.unicode.explicit_map) {
        const char32_t c = detail::single_char(e.text);
        if (c != detail::kNoChar && m.shows(code, c)) keep(m.reverse, c, code);
    }
    for (const auto& [code, t] : m.unicode.encoding_texts) {
        const char32_t c = detail::single_char(t);
        if (c != detail::kNoChar && m.shows(code, c)) keep(m.reverse, c, code);
    }

    m.legacy_indic = claims_indic(m);
    return m;
}

} // namespace quorvant_fonts::pdf
