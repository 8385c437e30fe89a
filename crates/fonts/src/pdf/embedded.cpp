// Finding a PDF font's embedded TrueType/OpenType program (ISO 32000-1 §9.9) and, for a simple
// font whose program maps no character, giving it a Unicode character map built from what the
// PDF font says each code shows.

#include "quorvant_fonts/pdf/embedded.hpp"

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include "pdf/resolved.hpp"
#include "sfnt.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <map>
#include <string>

namespace quorvant_fonts::pdf {

namespace {

using quorvant_cos::budget::DecodeBudget;
using quorvant_cos::document::Document;
using quorvant_cos::document::ObjectPtr;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kProgramLimit = 16777216;

using quorvant_fonts::detail::Resolved;

std::optional<Dict> dict_of(const Document& doc, const Object* value) {
    const Resolved r(doc, value);
    if (!r) return std::nullopt;
    if (const auto* d = r->as_dict()) return *d;
    if (const auto* s = r->as_stream()) return s->dict;
    return std::nullopt;
}

// An sfnt file or collection (OpenType §5.2): FreeType also opens bare CFF and Type 1
// programs, which are not what this lookup hands on.
bool is_sfnt(const Bytes& b) {
    if (b.size() < 12) return false;
    const auto is = [&](const char(&t)[5]) {
        return b[0] == static_cast<std::uint8_t>(t[0]) && b[1] == static_cast<std::uint8_t>(t[1]) &&
               b[2] == static_cast<std::uint8_t>(t[2]) && b[3] == static_cast<std::uint8_t>(t[3]);
    };
    return (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || is("OTTO") || is("true") ||
           is("ttcf");
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) |
           (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

void push16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void push32(Bytes& b, std::uint32_t v) {
    push16(b, v >> 16);
    push16(b, v & 0xFFFF);
}

// The OpenType table checksum: big-endian 32-bit words summed modulo 2^32, a last partial word
// padded with zeros.
std::uint32_t checksum(const Bytes& b, std::size_t from, std::size_t len) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 4 <= len; i += 4)
        sum += get32(b, from + i);
    if (i < len) {
        std::uint32_t last = 0;
        for (std::size_t k = 0; k < 4; ++k)
            last = (last << 8) | (i + k < len ? b[from + i + k] : 0u);
        sum += last;
    }
    return sum;
}

// A copy of a simple font's program with a format-12 (3,10) character map appended and
// referenced in place of its own: each code 0-255 whose text is one character maps that
// character to the glyph the program's own map gives the code (or the code + U+F000, where
// symbol fonts keep their codes); the lowest code wins a character.
std::optional<Bytes> rebuild_cmap(const Bytes& program, const detail::Sfnt& face,
                                  const Metrics& metrics) {
    std::map<char32_t, std::uint32_t> mapped;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const auto text = metrics.unicode.text(code);
        if (!text) continue;
        const char32_t c = detail::single_char(*text);
        if (c == detail::kNoChar) continue;
        std::uint32_t g = face.code_glyph(code);
        if (g == 0) g = face.code_glyph(code + 0xF000);
        if (g != 0) mapped.emplace(c, g);
    }
    if (mapped.empty()) return std::nullopt;

    // The table directory (OpenType §5.2): offset table, then 16-byte records from byte 12.
    if (program.size() < 6) return std::nullopt;
    const std::size_t tables = (static_cast<std::size_t>(program[4]) << 8) | program[5];
    if (tables < 1 || tables > 256 || 12 + 16 * tables > program.size()) return std::nullopt;
    std::optional<std::size_t> cmap_record;
    std::optional<std::size_t> head_offset;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t rec = 12 + 16 * i;
        const std::uint32_t t = get32(program, rec);
        if (t == detail::tag("cmap")) cmap_record = rec;
        if (t == detail::tag("head")) head_offset = get32(program, rec + 8);
    }
    if (!cmap_record) return std::nullopt;

    const auto n = static_cast<std::uint32_t>(mapped.size()); // at most 256
    Bytes table;
    push16(table, 0);  // version
    push16(table, 1);  // encoding records
    push16(table, 3);  // platform: Windows
    push16(table, 10); // encoding: Unicode full repertoire
    push32(table, 12); // subtable offset
    push16(table, 12); // format
    push16(table, 0);  // reserved
    push32(table, 16 + 12 * n);
    push32(table, 0); // language
    push32(table, n);
    for (const auto& [c, g] : mapped) {
        push32(table, static_cast<std::uint32_t>(c));
        push32(table, static_cast<std::uint32_t>(c));
        push32(table, g);
    }

    Bytes out = program;
    while (out.size() % 4 != 0)
        out.push_back(0);
    if (out.size() + table.size() > 0xFFFFFFFFu) return std::nullopt;
    const auto table_offset = static_cast<std::uint32_t>(out.size());
    put32(out, *cmap_record + 4, checksum(table, 0, table.size()));
    put32(out, *cmap_record + 8, table_offset);
    put32(out, *cmap_record + 12, static_cast<std::uint32_t>(table.size()));
    out.insert(out.end(), table.begin(), table.end());

    // The whole-file checksum that head.checkSumAdjustment completes (OpenType, 'head' table).
    if (head_offset) {
        if (static_cast<std::uint64_t>(*head_offset) + 12 > out.size()) return std::nullopt;
        put32(out, *head_offset + 8, 0);
        put32(out, *head_offset + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
    }

    const auto reparsed = detail::Sfnt::open(out);
    if (!reparsed || !reparsed->maps_any_unicode()) return std::nullopt;
    return out;
}

// One /FontFile2 or /FontFile3 entry: its program when usable.
std::optional<Bytes> try_program(const Document& doc, const Dict& font, const Dict& descriptor,
                                 const char* key, DecodeBudget& budget) {
    const Resolved value(doc, descriptor.get(key));
    const Stream* stream = value ? value->as_stream() : nullptr;
    if (!stream) return std::nullopt;
    auto decoded = budget.charge(*stream, kProgramLimit, &Stream::decoded_within_counted);
    if (!decoded) return std::nullopt;
    Bytes program = std::move(*decoded);
    if (!is_sfnt(program)) return std::nullopt;
    const auto face = detail::Sfnt::open(program);
    if (!face || face->units_per_em() == 0) return std::nullopt;

    const auto cmap = face->table(detail::tag("cmap"));
    const bool has_cmap = cmap && cmap->size() >= 4;
    if (has_cmap && face->maps_any_unicode()) return program;
    if (!has_cmap) return std::nullopt;
    // Only a simple font's codes are single bytes that name the glyphs of the program's own map.
    const Metrics metrics = Metrics::from_dict(doc, font);
    if (metrics.cid) return std::nullopt;
    return rebuild_cmap(program, *face, metrics);
}

} // namespace

std::optional<Bytes> embedded_sfnt_within(const Document& doc, const Dict& font,
                                          DecodeBudget& budget) {
    std::optional<Dict> holder;
    if (const Resolved arr(doc, font.get("DescendantFonts"));
        arr && arr->as_array() && !arr->as_array()->empty())
        holder = dict_of(doc, &arr->as_array()->front());
    const Dict& where = holder ? *holder : font;
    const auto descriptor = dict_of(doc, where.get("FontDescriptor"));
    if (!descriptor) return std::nullopt;
    for (const char* key : {"FontFile2", "FontFile3"}) {
        if (auto program = try_program(doc, font, *descriptor, key, budget)) return program;
    }
    return std::nullopt;
}

std::optional<Bytes> embedded_sfnt(const Document& doc, const Dict& font) {
    DecodeBudget budget;
    budget.limit = kEmbeddedSfntBudget;
    budget.remaining = kEmbeddedSfntBudget;
    return embedded_sfnt_within(doc, font, budget);
}

} // namespace quorvant_fonts::pdf
