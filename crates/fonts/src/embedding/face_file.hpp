#pragma once
// The raw sfnt reading that face validation and embedding rely on: the table directory, the
// name table, the selected Unicode character map, the head/hhea/hmtx/maxp/post/OS2 values and a
// structural check of a CFF table. Read straight from the bytes rather than through FreeType,
// so that a damaged program is judged table by table (FreeType refuses a whole face for one bad
// table and hides character-map entries that point past the glyph count, which the checks must
// see). Every walk is bounded by the table lengths; nothing here allocates per input byte beyond
// the texts it returns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvant_fonts::embedding::detail {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t sfnt_tag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// The version tag of a single sfnt face: 00 01 00 00, "true" or "OTTO" (OpenType §5.2).
bool is_single_face(Bytes data);

// One record of the name table.
struct NameRecord {
    std::uint16_t name_id = 0;
    // BCP 47 tag, when the platform's language id is one the reader knows.
    std::optional<std::string> language;
    // UTF-8 text, or nothing when the string cannot be decoded (unknown encoding, out of the
    // table's bounds, odd UTF-16 length).
    std::optional<std::string> text;
};

struct Charmap;

// A view over a font program; the bytes must outlive it.
class FaceFile {
  public:
    // Nothing when the bytes are not a single sfnt face (`is_single_face`).
    static std::optional<FaceFile> open(Bytes data);

    // The bytes of the first directory entry with this tag that lies inside the program.
    std::optional<Bytes> table(std::uint32_t tag) const;

    // Records of the name table in table order (empty without a usable name table).
    std::vector<NameRecord> names(std::uint16_t name_id) const;

    // Whether the "CFF " table reads as version-1 CFF data: header, the four leading INDEXes
    // and a non-empty CharStrings INDEX named by the first Top DICT.
    bool cff_parses() const;

    unsigned units_per_em() const;
    std::uint32_t glyph_count() const;
    double italic_angle() const;
    double ascent() const;
    double descent() const;
    std::optional<double> cap_height() const;
    // x min, y min, x max, y max of the head table; nothing when the box is empty.
    struct Box {
        double x0, y0, x1, y1;
    };
    std::optional<Box> bbox() const;
    std::optional<std::uint32_t> advance(std::uint32_t glyph) const;

    // The selected Unicode subtable, or nothing when "cmap" has none the reader can use.
    std::optional<Charmap> unicode_map() const;

  private:
    explicit FaceFile(Bytes data) : data_(data) {}
    Bytes data_;
};

// One character-map subtable (formats 0, 4, 6, 12 and 13). A character the subtable lists
// is a mapping even when its glyph is 0 (the missing glyph): validation counts it, embedding
// drops it. Not mappings: format 4's closing U+FFFF segment and glyph entries past the
// table. The walk visits characters in ascending order and skips a segment or group that
// does not start above the previous one, so it visits at most 0x110000 characters.
struct Charmap {
    Bytes sub;
    std::uint16_t format = 0;
    bool symbol = false;

    // Calls fn(character, glyph) for every mapping until fn returns false.
    template <class F> void each(F&& fn) const {
        using Fn = std::remove_reference_t<F>;
        walk([](void* ctx, char32_t c, std::uint32_t g) { return (*static_cast<Fn*>(ctx))(c, g); },
             &fn);
    }
    // The glyph of a character; nothing when no segment or group holds it, 0 when it holds it
    // as the missing glyph.
    std::optional<std::uint32_t> glyph(char32_t c) const;

    void walk(bool (*fn)(void*, char32_t, std::uint32_t), void* ctx) const;
};

} // namespace quorvant_fonts::embedding::detail
