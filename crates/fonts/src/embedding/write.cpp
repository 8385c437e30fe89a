/*
 * Writes a font program into a PDF document as a Type0 font whose two-byte codes follow the order
 * of a mapping list, starting at 1. `embed` builds that list from the font's own Unicode map and
 * passes it to `embed_mapping`, which embeds the whole program and reuses a matching font or
 * program already in the document. `embed_subset` instead cuts the program down first and writes
 * new objects under a resource name the caller chose. Both paths validate the program and build
 * their tables in `tables_of` before `add_font` adds the first object, so that step comes after
 * every check that can fail.
 */
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "embedding/face_file.hpp"
#include "embedding/reuse.hpp"
#include "embedding/subset.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>

namespace quorvant_fonts::embedding {

using detail::FaceFile;
using detail::sfnt_tag;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using Kind = EmbedError::Kind;

namespace {

// The last possible entry gets code 65,534, written FFFE, which still fits in two bytes.
constexpr std::size_t kMaxEntries = 65'534;
// Counted in UTF-8 bytes per entry, not in characters.
constexpr std::size_t kMaxEntryText = 4'096;
constexpr std::size_t kBlock = 100; // at most 100 entries per bfchar/cidchar block (PDF CMap)
// In thousandths of an em, so a glyph may be up to 16 ems wide.
constexpr double kMaxWidth = 16'000;

// `add_font` repeats the name QVGlyphs in the dictionary of the stream that carries this map; the
// two must stay the same.
constexpr std::string_view kGlyphsHeader = "/CIDInit /ProcSet findresource begin\n12 dict begin\n"
                                           "begincmap\n/CMapName /QVGlyphs def\n/CMapType 1 def\n"
                                           "1 begincodespacerange\n<0000> <FFFF>\n"
                                           "endcodespacerange\n";
constexpr std::string_view kUnicodeHeader = "/CIDInit /ProcSet findresource begin\n12 dict "
                                            "begin\nbegincmap\n/CMapName /QVUnicode def\n"
                                            "/CMapType 2 def\n1 begincodespacerange\n<0000> "
                                            "<FFFF>\nendcodespacerange\n";
// The two closing "end" operators match the two "begin" operators that both headers open.
constexpr std::string_view kTrailer =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Four digits is a minimum, so a value above 0xFFFF would come out longer and break the fixed code
// length. The callers pass codes up to 0xFFFE or single UTF-16 units.
void append_hex4(std::string& out, std::uint32_t v) {
    fmt::format_to(std::back_inserter(out), "{:04X}", v);
}

// The text as UTF-16 code units written as hexadecimal, surrogate pairs above U+FFFF.
void append_utf16_hex(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c > 0xFFFF) {
            // U+1F600 leaves 0xF600 here; its upper bits give D83D and its lower ten bits DE00, so
            // the text reads D83DDE00.
            const std::uint32_t v = c - 0x10000;
            append_hex4(out, 0xD800 + (v >> 10));
            append_hex4(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_hex4(out, c);
        }
    }
}

// An unfiltered stream with no entries of its own; the writer adds /Length.
ObjRef add_stream(Document& doc, Dict dict, std::string_view data) {
    return doc.add(Object(Stream::from_raw(std::move(dict), {data.begin(), data.end()})));
}

Object name(std::string_view n) {
    return Object::name(n);
}

// Shared by the CIDFont and the embedded CMap, so that both name the same character collection.
Dict identity_system_info() {
    Dict info;
    info.set("Registry", Object(PdfString{"Adobe", false}));
    info.set("Ordering", Object(PdfString{"Identity", false}));
    info.set("Supplement", Object::integer(0));
    return info;
}

} // namespace

Result<std::string> embed(Document& doc, Dict& font_resources,
                          std::span<const std::uint8_t> program, std::string_view font_name) {
    // `embed_mapping` validates again; this call comes first because the face and its map are used
    // right below.
    QV_TRY(validate(program));
    std::vector<MappingEntry> mapping;
    const auto face = FaceFile::open(program);
    if (const auto map = face->unicode_map()) {
        // Each mapped character becomes an entry of its own, so two characters that share a glyph
        // get separate codes and still extract as different text. Characters mapped to glyph 0 are
        // left out, since `tables_of` would refuse them.
        map->each([&](char32_t c, std::uint32_t g) {
            // Surrogates and values past U+10FFFF are no characters a text can hold.
            if (g != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
                std::string text;
                quorvant_fonts::detail::append_utf8(text, c);
                mapping.push_back(MappingEntry{std::move(text), g});
            }
            return true;
        });
    }
    return embed_mapping(doc, font_resources, program, font_name, mapping);
}

namespace {

// The character maps and widths of a font whose code i + 1 draws entry i's glyph.
struct Tables {
    std::string glyphs{kGlyphsHeader};   // code to CID (CFF outlines)
    std::string unicode{kUnicodeHeader}; // code to text
    // Starts with two zero bytes for code 0, which no entry uses. The glyph of code c therefore
    // lies at bytes 2c and 2c + 1.
    std::string cid_to_gid = std::string(2, '\0');
    // Starts at code 1, so `widths[i]` belongs to entry i.
    std::vector<double> widths;               // per code (TrueType)
    // Keyed by glyph because a CFF font uses glyph numbers as CIDs; entries that share a glyph
    // collapse into one.
    std::map<std::uint16_t, double> by_glyph; // per glyph (CFF)
};

// Fills the tables for both outline kinds, and `add_font` picks the ones it needs. The face must
// have passed `validate`, as the scale divides by its units per em.
Result<Tables> tables_of(const FaceFile& face, std::span<const MappingEntry> mapping) {
    if (mapping.size() > kMaxEntries) return std::unexpected(EmbedError{Kind::MappingBudget});
    for (const auto& e : mapping) {
        if (e.text.size() > kMaxEntryText) return std::unexpected(EmbedError{Kind::MappingBudget});
    }
    const std::uint32_t glyph_count = face.glyph_count();
    // Turns font units into the thousandths of an em that PDF uses: with 2048 units per em, an
    // advance of 1024 becomes 500.
    const double scale = 1000.0 / static_cast<double>(face.units_per_em());
    Tables t;
    for (std::size_t first = 0; first < mapping.size(); first += kBlock) {
        // The block's size is written ahead of its lines, so it is worked out first: 250 entries
        // make blocks of 100, 100 and 50. An empty mapping writes no block.
        const std::size_t n = std::min(kBlock, mapping.size() - first);
        fmt::format_to(std::back_inserter(t.unicode), "{} beginbfchar\n", n);
        fmt::format_to(std::back_inserter(t.glyphs), "{} begincidchar\n", n);
        for (std::size_t i = first; i < first + n; ++i) {
            const MappingEntry& e = mapping[i];
            const auto code = static_cast<std::uint32_t>(i + 1);
            // Tested before the glyph count, so a number too large for two bytes is reported as
            // `GlyphLimit`. The byte split and the 16-bit cast below depend on it.
            if (e.glyph > 0xFFFF) return std::unexpected(EmbedError{Kind::GlyphLimit});
            if (e.glyph == 0 || e.glyph >= glyph_count)
                return std::unexpected(EmbedError{Kind::UnavailableGlyph});
            const auto adv = face.advance(e.glyph);
            // A glyph for which the face gives no advance gets width 0 and is not an error.
            const double w = adv ? static_cast<double>(*adv) * scale : 0.0;
            if (!std::isfinite(w) || w < 0 || w > kMaxWidth)
                return std::unexpected(EmbedError{Kind::InvalidAdvance});
            // High byte first, as a CIDToGIDMap stream requires: glyph 0x0123 is stored as 01 23.
            t.cid_to_gid.push_back(static_cast<char>(e.glyph >> 8));
            t.cid_to_gid.push_back(static_cast<char>(e.glyph & 0xFF));
            t.widths.push_back(w);
            t.by_glyph[static_cast<std::uint16_t>(e.glyph)] = w;
            t.glyphs += '<';
            append_hex4(t.glyphs, code);
            // The code is hexadecimal but the CID is decimal: a first entry with glyph 36 gives
            // "<0001> 36".
            fmt::format_to(std::back_inserter(t.glyphs), "> {}\n", e.glyph);
            t.unicode += '<';
            append_hex4(t.unicode, code);
            t.unicode += "> <";
            append_utf16_hex(t.unicode, e.text);
            t.unicode += ">\n";
        }
        t.unicode += "endbfchar\n";
        t.glyphs += "endcidchar\n";
    }
    t.glyphs += kTrailer;
    t.unicode += kTrailer;
    return t;
}

// The name's letters, digits, "-" and "_"; nothing when none or more than 128 are left.
std::optional<std::string> filtered_name(std::string_view font_name) {
    std::string filtered;
    for (const char ch : font_name) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            ch == '-' || ch == '_')
            filtered.push_back(ch);
    }
    if (filtered.empty() || filtered.size() > 128) return std::nullopt;
    return filtered;
}

// Adds the font's objects, the program last written unless `program_ref` names one already
// in the document; answers the Type0 font. Nothing fails here.
ObjRef add_font(Document& doc, const FaceFile& face, std::span<const std::uint8_t> program,
                std::optional<ObjRef> program_ref, bool whole, std::string_view base_font,
                std::string_view family, const FaceFile::Box& box, const Tables& t) {
    // The outline kind decides how a code reaches its glyph. With TrueType, Identity-H makes the
    // CID equal to the code and CIDToGIDMap leads on to the glyph. With CFF, the embedded CMap
    // turns the code straight into the glyph number, which serves as the CID. The widths are keyed
    // by CID, so they follow the same split.
    const bool truetype = face.table(sfnt_tag("glyf")).has_value();
    const double scale = 1000.0 / static_cast<double>(face.units_per_em());
    if (!program_ref) {
        Dict d;
        // Length1 is the size before compression, while the stream itself is stored deflated.
        d.set("Length1", Object::integer(static_cast<std::int64_t>(program.size())));
        if (!truetype) d.set("Subtype", name("OpenType"));
        // Marks a stream that holds the whole program; `embed_subset` passes false, so its cut
        // programs go without the mark.
        if (whole) d.set("QVFullFont", Object::boolean(true));
        program_ref = doc.add(Object(Stream::flate(std::move(d), program)));
    }

    const double ascent = face.ascent() * scale;
    Dict descriptor;
    descriptor.set("Type", name("FontDescriptor"));
    descriptor.set("FontName", name(base_font));
    descriptor.set("FontFamily", Object(PdfString{std::string(family), false}));
    descriptor.set("Flags", Object::integer(4)); // symbolic (ISO 32000-1 §9.8.2)
    descriptor.set("ItalicAngle", Object::real(face.italic_angle()));
    descriptor.set("Ascent", Object::real(ascent));
    descriptor.set("Descent", Object::real(face.descent() * scale));
    const auto cap = face.cap_height();
    // A face without a cap height uses its ascent, already scaled.
    descriptor.set("CapHeight", Object::real(cap ? *cap * scale : ascent));
    descriptor.set("StemV", Object::integer(80));
    descriptor.set("FontBBox",
                   Object(Array{Object::real(box.x0 * scale), Object::real(box.y0 * scale),
                                Object::real(box.x1 * scale), Object::real(box.y1 * scale)}));
    descriptor.set(truetype ? "FontFile2" : "FontFile3", Object(*program_ref));
    // The parts go in before the objects that point to them, because `doc.add` returns the
    // reference the next dictionary stores.
    const ObjRef descriptor_ref = doc.add(Object(std::move(descriptor)));

    Dict descendant;
    descendant.set("Type", name("Font"));
    descendant.set("Subtype", name(truetype ? "CIDFontType2" : "CIDFontType0"));
    descendant.set("BaseFont", name(base_font));
    descendant.set("CIDSystemInfo", Object(identity_system_info()));
    descendant.set("FontDescriptor", Object(descriptor_ref));
    if (truetype) {
        descendant.set("CIDToGIDMap", Object(add_stream(doc, Dict(), t.cid_to_gid)));
        Array row;
        row.reserve(t.widths.size());
        for (const double w : t.widths)
            row.push_back(Object::real(w));
        // One run of consecutive widths from CID 1: widths 500 and 600 give 1 [500 600].
        descendant.set("W", Object(Array{Object::integer(1), Object(std::move(row))}));
    } else {
        // Glyph numbers can have gaps, so each gets its own pair in ascending order, such as 36
        // [500] 40 [600].
        Array w;
        for (const auto& [g, width] : t.by_glyph) {
            w.push_back(Object::integer(g));
            w.push_back(Object(Array{Object::real(width)}));
        }
        descendant.set("W", Object(std::move(w)));
    }
    const ObjRef descendant_ref = doc.add(Object(std::move(descendant)));

    Object encoding = name("Identity-H");
    if (!truetype) {
        // An embedded CMap stream carries its type, name and character collection
        // (ISO 32000-1 §9.7.5.3, Table 120); readers check them against the CIDFont.
        Dict cmap;
        cmap.set("Type", name("CMap"));
        cmap.set("CMapName", name("QVGlyphs"));
        cmap.set("CIDSystemInfo", Object(identity_system_info()));
        encoding = Object(add_stream(doc, std::move(cmap), t.glyphs));
    }
    const ObjRef to_unicode = add_stream(doc, Dict(), t.unicode);

    Dict type0;
    type0.set("Type", name("Font"));
    type0.set("Subtype", name("Type0"));
    type0.set("BaseFont", name(base_font));
    type0.set("Encoding", std::move(encoding));
    type0.set("DescendantFonts", Object(Array{Object(descendant_ref)}));
    type0.set("ToUnicode", Object(to_unicode));
    return doc.add(Object(std::move(type0)));
}

// Six capital letters that tell this subset from others of the same face (ISO 32000-1
// §9.6.4): a hash of the glyphs it keeps.
std::string subset_tag(std::span<const MappingEntry> mapping) {
    // The text of each entry goes into the hash as well as its glyph, in mapping order, so the
    // same mapping gives the same tag on every run. Overflow of the unsigned product wraps, which
    // is well defined.
    std::uint64_t h = 1469598103934665603ULL;
    for (const auto& e : mapping) {
        h = (h ^ e.glyph) * 1099511628211ULL;
        // The cast keeps bytes above 0x7F from being sign-extended, so the tag does not depend on
        // whether `char` is signed.
        for (const char ch : e.text)
            h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    }
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        // Takes the hash as base-26 digits, lowest first, with remainder 0 as "A" and 25 as "Z".
        // Different mappings can still end up with the same six letters.
        tag.push_back(static_cast<char>('A' + h % 26));
        h /= 26;
    }
    return tag;
}

} // namespace

// Looks for reuse in two steps. If a font in these resources already has the same program and
// tables, its resource name is returned and no font is added. Otherwise the font is written anew,
// though it may still point to a program stream the document already holds.
Result<std::string> embed_mapping(Document& doc, Dict& font_resources,
                                  std::span<const std::uint8_t> program, std::string_view font_name,
                                  std::span<const MappingEntry> mapping) {
    QV_TRY(validate(program));
    const FaceFile face = *FaceFile::open(program);
    const bool truetype = face.table(sfnt_tag("glyf")).has_value();
    auto t = tables_of(face, mapping);
    if (!t) return std::unexpected(t.error());
    const auto filtered = filtered_name(font_name);
    if (!filtered) return std::unexpected(EmbedError{Kind::InvalidName});

    detail::ProgramMatch match(program);
    const auto fonts = detail::written(doc, font_resources);
    // Compares the table that this outline kind really writes: the CIDToGIDMap bytes for TrueType,
    // the glyph CMap for CFF.
    if (auto same = detail::same_resource(doc, fonts, *filtered, match,
                                          bytes_of(truetype ? t->cid_to_gid : t->glyphs),
                                          bytes_of(t->unicode)))
        return std::move(*same);
    const auto box = face.bbox();
    if (!box) return std::unexpected(EmbedError{Kind::NoOutlineBounds});

    // Nothing fails from here on: the objects are added in their documented order.
    const auto program_ref = detail::existing_program(doc, fonts, match);
    const ObjRef font =
        add_font(doc, face, program, program_ref, true, *filtered, font_name, *box, *t);
    std::string resource;
    // At most size() + 1 candidates: a free one is found among them.
    for (std::size_t n = 0; n <= font_resources.size(); ++n) {
        // With QVFull0 and QVFull1 taken, the new font becomes QVFull2.
        resource = fmt::format("QVFull{}", n);
        if (!font_resources.get(resource)) break;
    }
    font_resources.set(resource, Object(font));
    return resource;
}

// The glyph numbers in `mapping` are those of the chosen face in `file`. They stay valid for the
// cut program because `subset_program` keeps the numbering, so the same mapping also serves
// `tables_of`. Unlike `embed_mapping`, this neither looks for an earlier copy nor picks a free
// resource name.
Result<void> embed_subset(Document& doc, Dict& font_resources, std::string_view resource,
                          std::span<const std::uint8_t> file, unsigned index,
                          std::string_view font_name, std::span<const MappingEntry> mapping) {
    const auto filtered = filtered_name(font_name);
    if (!filtered) return std::unexpected(EmbedError{Kind::InvalidName});
    // `tables_of` tests this limit too, but only after the glyph lists and the subset have been
    // built from the mapping.
    if (mapping.size() > kMaxEntries) return std::unexpected(EmbedError{Kind::MappingBudget});
    std::vector<std::uint32_t> glyphs;
    std::vector<char32_t> characters;
    glyphs.reserve(mapping.size());
    for (const auto& e : mapping) {
        glyphs.push_back(e.glyph);
        // `next_char` moves `pos` forward itself. An entry may hold several characters: a ligature
        // with the text "ffi" adds three.
        for (std::size_t pos = 0; pos < e.text.size();)
            characters.push_back(quorvant_fonts::detail::next_char(e.text, pos));
    }
    auto program = detail::subset_program(file, index, glyphs, characters);
    if (!program) return std::unexpected(program.error());
    // The rules apply to the cut program, not to `file`, so a collection above 16 MiB can still
    // supply a small subset. The subset must also keep at least one character mapping, or this
    // fails with `NoUnicodeMapping`.
    QV_TRY(validate(*program));
    const FaceFile face = *FaceFile::open(*program);
    auto t = tables_of(face, mapping);
    if (!t) return std::unexpected(t.error());
    const auto box = face.bbox();
    if (!box) return std::unexpected(EmbedError{Kind::NoOutlineBounds});
    // Gives the tag, "+" and name form that PDF uses for subsets, such as "ABCDEF+OpenSans";
    // `face_key` drops the tag again when it compares names.
    const std::string base_font = subset_tag(mapping) + "+" + *filtered;
    const ObjRef font =
        add_font(doc, face, *program, std::nullopt, false, base_font, font_name, *box, *t);
    font_resources.set(resource, Object(font));
    return {};
}

} // namespace quorvant_fonts::embedding
