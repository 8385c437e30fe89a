// The layouter. Per paragraph: bidi levels, script and face per grapheme cluster, items shaped
// whole (so Arabic joins and Indic clusters form across what later becomes a row), rows chosen
// from the line iterator's opportunities with the shaped widths, pieces reshaped only where a
// row boundary falls on a position HarfBuzz marks unsafe to break, then each row reordered.

#include "text/engine.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace quorvant_toolkit::text {

namespace {

// One glyph as shaped. A base and its marks can share a cluster value, while a ligature is one
// glyph whose cluster is the byte of its first character.
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0; // byte offset into the paragraph
    float advance = 0, x_offset = 0, y_offset = 0; // points
    bool unsafe = false;                           // unsafe to break before this glyph
};

// A run shaped in a single call: level, script and face are the same throughout.
struct Item {
    std::size_t begin = 0, end = 0; // code point indices into the paragraph
    std::uint8_t level = 0;
    UScriptCode script = USCRIPT_COMMON;
    FaceId face = kNoFace;
    // The section of the first code point. Later code points may belong to other sections that
    // shape alike, so painting looks up the section per glyph.
    std::uint32_t section = 0;
    std::vector<ShapedGlyph> glyphs; // logical order
};

// The part of an item that falls on one row. A row is a list of these in logical order until
// emit_row reorders them.
struct Piece {
    std::size_t begin = 0, end = 0; // code points
    std::uint8_t level = 0;
    FaceId face = kNoFace;
    std::uint32_t section = 0;
    UScriptCode script = USCRIPT_COMMON;
    std::vector<ShapedGlyph> glyphs; // logical order
    // Set for the overflow character. Such a piece has begin and end 0, and its clusters count
    // bytes of the overflow string, so neither may be used to index the paragraph.
    bool ellipsis = false;
};

// The code point at `i` (U+FFFD for an invalid sequence), advancing `i` past it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
char32_t next_cp(const char* s, std::size_t& i, std::size_t end) {
    UChar32 c = 0;
    // Moves i past at least one byte even for an invalid sequence, so loops over the text end; c
    // is then negative.
    U8_NEXT(s, i, end, c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}
#pragma GCC diagnostic pop

// Joiners, variation selectors and controls draw nothing themselves, so pick_face does not ask a
// face to map them. Otherwise an emoji followed by a variation selector could be pushed to another
// face.
bool is_ignorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

// The Unicode White_Space property includes no-break spaces, so those too may hang past the end of
// a row.
bool is_space(char32_t c) {
    return c == '\t' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// A cheap test that decides whether the bidi algorithm runs at all. It covers the right-to-left
// blocks and the explicit right-to-left controls; a match too many costs time but does not change
// the result.
bool is_rtl_candidate(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B || c == 0x202E ||
           c == 0x2067;
}

hb_script_t to_hb(UScriptCode s) {
    // ICU's short names are the four-letter ISO 15924 codes, such as "Arab", which HarfBuzz
    // parses.
    const char* name = uscript_getShortName(s);
    return name ? hb_script_from_string(name, -1) : HB_SCRIPT_COMMON;
}

// Lays out one job and is then discarded. run splits the text at newlines, paragraph fills the
// tables below and chooses rows, and emit_row places the glyphs. y_ and stop_ carry over from one
// paragraph to the next, while the paragraph tables are refilled each time.
class Layouter {
public:
    Layouter(Fonts::Impl& e, const LayoutJob& job) : e_(e), job_(job) {}

    std::shared_ptr<Galley> run();

private:
    // Code point indices with begin <= trail <= end. The text up to trail must fit the width; the
    // white space from trail to end may hang over.
    struct Line {
        std::size_t begin = 0, end = 0, trail = 0; // trail: start of the trailing white space
        bool elided = false;
        bool last_of_paragraph = false;
    };

    void paragraph(std::uint32_t pstart, std::uint32_t pend, bool last_paragraph);
    std::vector<ShapedGlyph> shape(std::string_view context, std::size_t item_offset,
                                   std::size_t item_len, std::uint32_t cluster_base,
                                   std::uint8_t level, UScriptCode script, const Face& face,
                                   float size, float spacing);
    const TextFormat& format(std::uint32_t section) const;
    std::uint32_t section_at(std::uint32_t byte) const;
    const std::vector<FaceId>& chain_of(std::uint32_t section) const;
    FaceId pick_face(std::size_t a, std::size_t b, std::uint32_t section) const;
    Piece slice(const Item& item, std::size_t a, std::size_t b, std::size_t line_begin,
                std::size_t line_end);
    void emit_row(const Line& line, std::vector<Piece> pieces, std::uint8_t para_level);
    bool rows_full() const {
        return job_.wrap.max_rows != 0 && galley_->rows.size() >= job_.wrap.max_rows;
    }

    Fonts::Impl& e_;
    const LayoutJob& job_;
    std::shared_ptr<Galley> galley_;
    // Used when a section index is out of range, as in a job with no sections.
    TextFormat default_format_;
    float y_ = 0;
    // Set when a row is elided or the row limit is reached. It ends both the row loop in paragraph
    // and the paragraph loop in run.
    bool stop_ = false;

    // The current paragraph.
    std::string_view ptext_;
    // Byte offset of the paragraph in the job. Tables and clusters are relative to the paragraph;
    // sections and galley offsets are relative to the job, so this is added when crossing over.
    std::uint32_t pbase_ = 0;
    // The tables from here on are indexed by code point and run in parallel. Those marked +end
    // hold one more entry, so a half-open range that ends at the paragraph's end can be read
    // without a special case.
    std::vector<char32_t> cps_;
    std::vector<std::uint32_t> bytes_; // byte offset (paragraph-relative) of each code point, +end
    std::vector<std::uint8_t> levels_;
    std::vector<UScriptCode> scripts_;
    std::vector<std::uint32_t> sections_;
    std::vector<FaceId> faces_;
    std::vector<bool> grapheme_start_; // +end
    // Kept in double because range widths are differences of running sums, where float would lose
    // fractions in a long paragraph.
    std::vector<double> prefix_;       // shaped width before each code point, +end
    std::vector<Item> items_;
    // For offsets {0, 1, 3, 4}, byte 1 gives 1 and byte 3 gives 2. A byte inside a character gives
    // the character after it.
    std::size_t cp_at_byte(std::uint32_t b) const {
        return static_cast<std::size_t>(std::lower_bound(bytes_.begin(), bytes_.end(), b) -
                                        bytes_.begin());
    }
};

const TextFormat& Layouter::format(std::uint32_t section) const {
    return section < job_.sections.size() ? job_.sections[section].format : default_format_;
}

std::uint32_t Layouter::section_at(std::uint32_t byte) const {
    const auto& s = job_.sections;
    // Sections ascend; a byte outside every section takes the one before it (or the first).
    auto it = std::upper_bound(s.begin(), s.end(), byte,
                               [](std::uint32_t b, const LayoutSection& sec) { return b < sec.begin; });
    // The bisection finds the first section that begins after the byte, so the one before it is
    // wanted. With sections beginning at 0, 5 and 9, byte 7 stops at index 2 and gives 1. Of
    // several sections with the same begin the last one wins, which passes over empty ones.
    if (it == s.begin()) return 0;
    return static_cast<std::uint32_t>(it - s.begin() - 1);
}

// An unknown or empty family falls back to kProportional, which may be empty as well, so callers
// still check.
const std::vector<FaceId>& Layouter::chain_of(std::uint32_t section) const {
    const auto& c = e_.chain(format(section).font.family);
    if (!c.empty()) return c;
    return e_.chain(kProportional);
}

// Chooses one face for the whole cluster [a, b), so a base and its marks are not drawn from
// different fonts. The first face in the chain that maps all of it wins.
FaceId Layouter::pick_face(std::size_t a, std::size_t b, std::uint32_t section) const {
    const auto& chain = chain_of(section);
    if (chain.empty()) return kNoFace;
    if (!e_.switches.fallback) return chain.front();
    auto maps_all = [&](FaceId id) {
        const Face* f = e_.face(id);
        if (!f) return false;
        for (std::size_t i = a; i < b; ++i)
            if (!is_ignorable(cps_[i]) && !f->has(cps_[i])) return false;
        return true;
    };
    for (FaceId id : chain)
        if (maps_all(id)) return id;
    return chain.front(); // draws the face's .notdef
}

// Returns glyphs in logical order for both directions. context is the text around the item:
// HarfBuzz reads it to choose joining forms at the item's edges but returns glyphs only for the
// item_len bytes. Clusters come back as offsets into context, and cluster_base moves them to the
// caller's frame.
std::vector<ShapedGlyph> Layouter::shape(std::string_view context, std::size_t item_offset,
                                         std::size_t item_len, std::uint32_t cluster_base,
                                         std::uint8_t level, UScriptCode script,
                                         const Face& face, float size, float spacing) {
    std::vector<ShapedGlyph> out;
    // Turns font units into points: at size 16 with 1000 units per em, an advance of 500 becomes
    // 8.
    const float scale = size / static_cast<float>(face.upem);
    const bool rtl = (level & 1) != 0;
    ++e_.shaped;
    if (!e_.switches.shaping) {
        // Nominal glyphs in logical order: what the text looks like without a shaper.
        std::size_t i = item_offset;
        const std::size_t end = item_offset + item_len;
        while (i < end) {
            const std::size_t at = i;
            const char32_t c = next_cp(context.data(), i, end);
            ShapedGlyph g;
            // Gives 0, the .notdef glyph, for a character that the face lacks.
            g.glyph = FT_Get_Char_Index(face.ft, c);
            g.cluster = cluster_base + static_cast<std::uint32_t>(at);
            g.advance = static_cast<float>(hb_font_get_glyph_h_advance(face.hb, g.glyph)) * scale;
            out.push_back(g);
        }
    } else {
        hb_buffer_t* buf = e_.buffer;
        // The buffer is shared by all layouts of the engine, so the text of the last run is
        // cleared and direction, script and language are set anew below.
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, context.data(), static_cast<int>(context.size()),
                           static_cast<unsigned>(item_offset), static_cast<int>(item_len));
        hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, to_hb(script));
        hb_buffer_set_language(buf, job_.language.empty()
                                        ? hb_language_get_default()
                                        : hb_language_from_string(job_.language.c_str(), -1));
        // Keeps the clusters in order and leaves graphemes whole. The bisection in slice and the
        // loops that group glyphs by cluster depend on that order.
        hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
        hb_shape(face.hb, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        out.resize(n);
        for (unsigned k = 0; k < n; ++k) {
            // HarfBuzz returns right-to-left runs in visual order, so they are turned round: of
            // three glyphs, the first goes to out[2].
            ShapedGlyph& g = out[rtl ? n - 1 - k : k];
            g.glyph = info[k].codepoint;
            g.cluster = cluster_base + info[k].cluster;
            g.advance = static_cast<float>(pos[k].x_advance) * scale;
            g.x_offset = static_cast<float>(pos[k].x_offset) * scale;
            g.y_offset = static_cast<float>(pos[k].y_offset) * scale;
            // A cut before such a glyph could change the shapes on either side of it; slice reads
            // this to decide whether to shape again.
            g.unsafe = (hb_glyph_info_get_glyph_flags(&info[k]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        }
    }
    // Spacing goes to clusters rather than glyphs, so marks stay on their base. For clusters 0, 0,
    // 1 and a spacing of 2, the second and third glyphs grow by 2 and the first does not.
    if (spacing != 0 && !out.empty()) {
        // After the last glyph of each cluster, in logical order.
        for (std::size_t k = 0; k < out.size(); ++k)
            if (k + 1 == out.size() || out[k + 1].cluster != out[k].cluster) out[k].advance += spacing;
    }
    return out;
}

// Gets the glyphs for [a, b) in the cheapest way that keeps the shapes right: a copy of the whole
// item, a copy of a range when both cuts are safe, or a new shaping call. line_begin and line_end
// matter only for the last.
Piece Layouter::slice(const Item& item, std::size_t a, std::size_t b, std::size_t line_begin,
                      std::size_t line_end) {
    Piece p;
    p.begin = a;
    p.end = b;
    p.level = item.level;
    p.face = item.face;
    p.section = item.section;
    p.script = item.script;
    if (a == item.begin && b == item.end) {
        p.glyphs = item.glyphs;
        return p;
    }
    const std::uint32_t ba = bytes_[a], bb = bytes_[b];
    // Glyphs are in logical order, so clusters ascend: bisect rather than scan a long item.
    auto first_at_or_after = [&](std::uint32_t byte) {
        return std::lower_bound(item.glyphs.begin(), item.glyphs.end(), byte,
                                [](const ShapedGlyph& g, std::uint32_t v) { return g.cluster < v; });
    };
    // A cut is safe only where a cluster starts exactly at the byte and its glyph is not marked. A
    // cut inside a ligature finds no such cluster and so leads to shaping again.
    auto safe_at = [&](std::uint32_t byte) {
        auto it = first_at_or_after(byte);
        return it != item.glyphs.end() && it->cluster == byte && !it->unsafe;
    };
    const bool safe = (a == item.begin || safe_at(ba)) && (b == item.end || safe_at(bb));
    if (safe) {
        p.glyphs.assign(first_at_or_after(ba), first_at_or_after(bb));
        return p;
    }
    const Face* face = e_.face(item.face);
    if (!face) return p;
    const TextFormat& f = format(item.section);
    // Shaped again with the row as its only context: a word cut by a row boundary takes the
    // forms a cut word has.
    const std::uint32_t lb = bytes_[line_begin], le = bytes_[line_end];
    // Offsets are rebased to the row and the clusters moved back by lb. For a row at bytes 10 to
    // 30 and a piece at 14 to 20, the item offset is 4, the length 6, and the clusters start again
    // at 14.
    p.glyphs = shape(ptext_.substr(lb, le - lb), ba - lb, bb - ba, lb, item.level, item.script,
                     *face, f.font.size, f.letter_spacing);
    return p;
}

// Handles one paragraph, given without its newline. The order matters: levels, scripts, sections,
// graphemes and faces come first because items are cut where they change; the items' glyphs give
// the widths, the widths give the rows, and the rows cut the items into pieces.
void Layouter::paragraph(std::uint32_t pstart, std::uint32_t pend, bool last_paragraph) {
    ptext_ = std::string_view(job_.text).substr(pstart, pend - pstart);
    pbase_ = pstart;
    cps_.clear();
    bytes_.clear();
    // A right-to-left base direction needs the bidi step even when the text holds no right-to-left
    // character.
    bool maybe_rtl = job_.direction == BaseDirection::RightToLeft;
    {
        std::size_t i = 0;
        const std::size_t n = ptext_.size();
        while (i < n) {
            bytes_.push_back(static_cast<std::uint32_t>(i));
            const char32_t c = next_cp(ptext_.data(), i, n);
            cps_.push_back(c);
            maybe_rtl = maybe_rtl || is_rtl_candidate(c);
        }
        bytes_.push_back(static_cast<std::uint32_t>(n));
    }
    const std::size_t n = cps_.size();

    // Levels.
    std::uint8_t para_level = 0;
    levels_.assign(n, 0);
    if (maybe_rtl && e_.switches.bidi_reordering) {
        std::vector<UChar> u16;
        // ICU's bidi code works on UTF-16, so each unit remembers its code point. A letter, an
        // emoji and a letter give {0, 1, 1, 2}, as the emoji takes two units.
        std::vector<std::size_t> cp_of_unit;
        u16.reserve(n + 8);
        for (std::size_t k = 0; k < n; ++k) {
            UChar32 c = static_cast<UChar32>(cps_[k]);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
            if (c > 0xFFFF) {
                u16.push_back(U16_LEAD(c));
                u16.push_back(U16_TRAIL(c));
                cp_of_unit.push_back(k);
                cp_of_unit.push_back(k);
            } else {
                u16.push_back(static_cast<UChar>(c));
                cp_of_unit.push_back(k);
            }
        }
        // Takes the direction of the first strong character, or left to right if there is none. An
        // explicit direction in the job replaces it.
        UBiDiLevel base = UBIDI_DEFAULT_LTR;
        if (job_.direction == BaseDirection::LeftToRight) base = 0;
        if (job_.direction == BaseDirection::RightToLeft) base = 1;
        UErrorCode err = U_ZERO_ERROR;
        ubidi_setPara(e_.bidi, u16.data(), static_cast<int32_t>(u16.size()), base, nullptr, &err);
        if (U_SUCCESS(err)) {
            para_level = ubidi_getParaLevel(e_.bidi) & 1;
            // ICU keeps a pointer to the UTF-16 text instead of copying it, so the levels are read
            // out while u16 is still alive.
            const UBiDiLevel* lv = ubidi_getLevels(e_.bidi, &err);
            if (U_SUCCESS(err) && lv) {
                for (std::size_t u = 0; u < u16.size(); ++u) levels_[cp_of_unit[u]] = lv[u];
            } else {
                std::fill(levels_.begin(), levels_.end(), para_level);
            }
        }
    }

    // Scripts: common and inherited characters take the script of the text before them (or,
    // at the start, of the first text after them).
    scripts_.assign(n, USCRIPT_COMMON);
    {
        UScriptCode last = USCRIPT_COMMON;
        std::size_t first_real = n;
        for (std::size_t k = 0; k < n; ++k) {
            UErrorCode err = U_ZERO_ERROR;
            UScriptCode s = uscript_getScript(static_cast<UChar32>(cps_[k]), &err);
            if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN) {
                // In "שלום, abc" the comma and the space count as Hebrew, so punctuation does not
                // split off an item of its own.
                scripts_[k] = last;
            } else {
                scripts_[k] = last = s;
                if (first_real == n) first_real = k;
            }
        }
        // Text with no character of a real script stays common throughout.
        if (first_real < n)
            for (std::size_t k = 0; k < first_real; ++k) scripts_[k] = scripts_[first_real];
    }

    // Sections.
    sections_.resize(n);
    for (std::size_t k = 0; k < n; ++k) sections_[k] = section_at(pbase_ + bytes_[k]);

    // Grapheme clusters and the face of each.
    grapheme_start_.assign(n + 1, false);
    // The end counts as a boundary, so scans for the next grapheme stop there.
    grapheme_start_[n] = true;
    {
        UErrorCode err = U_ZERO_ERROR;
        // Over a UTF-8 text ICU reports boundaries as byte offsets, which cp_at_byte turns into
        // code point indices.
        UText* ut = utext_openUTF8(nullptr, ptext_.data(), static_cast<int64_t>(ptext_.size()), &err);
        if (U_SUCCESS(err)) {
            e_.graphemes->setText(ut, err);
            for (int32_t b = e_.graphemes->first(); b != icu::BreakIterator::DONE;
                 b = e_.graphemes->next()) {
                const std::size_t k = cp_at_byte(static_cast<std::uint32_t>(b));
                if (k <= n) grapheme_start_[k] = true;
            }
        }
        utext_close(ut);
        // Holds even if ICU could not open the text; then the graphemes start only at the
        // paragraph's start and at section boundaries.
        if (n > 0) grapheme_start_[0] = true;
        // A section boundary is a cluster boundary too.
        for (std::size_t k = 1; k < n; ++k)
            if (sections_[k] != sections_[k - 1]) grapheme_start_[k] = true;
    }
    faces_.assign(n, kNoFace);
    {
        for (std::size_t a = 0; a < n;) {
            std::size_t b = a + 1;
            while (b < n && !grapheme_start_[b]) ++b;
            // The first code point's section speaks for the cluster, because a section boundary
            // also starts a cluster.
            const FaceId f = pick_face(a, b, sections_[a]);
            for (std::size_t k = a; k < b; ++k) faces_[k] = f;
            a = b;
        }
    }

    // Items, shaped whole within the paragraph.
    items_.clear();
    // Says whether an item must end before code point k, which has to be at least 1.
    auto shaping_break = [&](std::size_t k) {
        if (levels_[k] != levels_[k - 1] || scripts_[k] != scripts_[k - 1] ||
            faces_[k] != faces_[k - 1])
            return true;
        // A change of section alone does not end an item. When only the colour changes inside a
        // word, the word is still shaped in one piece and its joins and ligatures survive.
        if (sections_[k] == sections_[k - 1]) return false;
        const LayoutSection* s = sections_[k] < job_.sections.size() ? &job_.sections[sections_[k]] : nullptr;
        const TextFormat& fa = format(sections_[k - 1]);
        const TextFormat& fb = format(sections_[k]);
        // Font and letter spacing are passed to shape once per item, and leading space is added
        // only at an item's first code point, so a change in any of these needs a new item.
        return !(fa.font == fb.font) || fa.letter_spacing != fb.letter_spacing ||
               (s && s->leading_space != 0);
    };
    for (std::size_t a = 0; a < n;) {
        std::size_t b = a + 1;
        while (b < n && !shaping_break(b)) ++b;
        Item it;
        it.begin = a;
        it.end = b;
        it.level = levels_[a];
        it.script = scripts_[a];
        it.face = faces_[a];
        it.section = sections_[a];
        // An item without a face keeps its place in the text but has no glyphs and so no glyph
        // width.
        if (const Face* face = e_.face(it.face)) {
            const TextFormat& f = format(it.section);
            // The whole paragraph is the context and the cluster base is 0, so clusters are byte
            // offsets into the paragraph.
            it.glyphs = shape(ptext_, bytes_[a], bytes_[b] - bytes_[a], 0, it.level, it.script,
                              *face, f.font.size, f.letter_spacing);
        }
        items_.push_back(std::move(it));
        a = b;
    }

    // Widths per code point: a cluster's advance split evenly over its graphemes, put on each
    // grapheme's first code point.
    std::vector<double> width(n + 1, 0.0);
    for (const Item& it : items_) {
        std::size_t g = 0;
        while (g < it.glyphs.size()) {
            const std::uint32_t c = it.glyphs[g].cluster;
            double adv = 0;
            while (g < it.glyphs.size() && it.glyphs[g].cluster == c) adv += static_cast<double>(it.glyphs[g++].advance);
            // A cluster reaches to the next cluster in the item, or to the item's end. This works
            // because the glyphs are in logical order.
            const std::uint32_t c_end = g < it.glyphs.size() ? it.glyphs[g].cluster : bytes_[it.end];
            const std::size_t ka = cp_at_byte(c), kb = cp_at_byte(c_end);
            // An "ffi" ligature 18 points wide covers three graphemes, so each gets 6 and a row or
            // caret boundary can fall between them.
            std::size_t count = 0;
            for (std::size_t k = ka; k < kb; ++k) count += grapheme_start_[k] ? 1 : 0;
            if (count == 0) continue;
            for (std::size_t k = ka; k < kb; ++k)
                if (grapheme_start_[k]) width[k] += adv / static_cast<double>(count);
        }
        // Leading space of a section that starts this item.
        if (it.section < job_.sections.size() &&
            pbase_ + bytes_[it.begin] == job_.sections[it.section].begin)
            width[it.begin] += static_cast<double>(job_.sections[it.section].leading_space);
    }
    // Widths {5, 6, 4} give {0, 5, 11, 15}, so the width of the code points [1, 3) is 15 - 5 = 10
    // without another walk over the text.
    prefix_.assign(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) prefix_[k + 1] = prefix_[k] + width[k];
    auto span_width = [&](std::size_t a, std::size_t b) { return prefix_[b] - prefix_[a]; };
    // Returns a when the whole range is white space.
    auto trail_of = [&](std::size_t a, std::size_t b) {
        while (b > a && is_space(cps_[b - 1])) --b;
        return b;
    };

    // Break opportunities (code point indices), ascending, ending with n.
    const double max_width = job_.wrap.max_width;
    // An infinite width turns wrapping off, and the paragraph becomes one row.
    const bool wrap = std::isfinite(max_width);
    std::vector<std::size_t> opportunities;
    if (wrap) {
        if (job_.wrap.break_anywhere) {
            for (std::size_t k = 1; k <= n; ++k)
                if (grapheme_start_[k]) opportunities.push_back(k);
        } else {
            UErrorCode err = U_ZERO_ERROR;
            UText* ut = utext_openUTF8(nullptr, ptext_.data(), static_cast<int64_t>(ptext_.size()), &err);
            if (U_SUCCESS(err)) {
                e_.lines->setText(ut, err);
                // next, not first, skips the boundary at offset 0, which would make an empty row.
                for (int32_t b = e_.lines->next(); b != icu::BreakIterator::DONE; b = e_.lines->next()) {
                    const std::size_t k = cp_at_byte(static_cast<std::uint32_t>(b));
                    if (k > 0 && k <= n && (opportunities.empty() || opportunities.back() < k))
                        opportunities.push_back(k);
                }
            }
            utext_close(ut);
        }
        // The end must be in the list even if ICU failed, because the search for rows takes its
        // candidates from here.
        if (opportunities.empty() || opportunities.back() != n) opportunities.push_back(n);
    }

    // Rows.
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t op = 0;
    // The body runs at least once, so an empty paragraph still gets a row and its height. Each
    // further round starts later than the last, because a row takes at least one grapheme.
    do {
        Line line;
        line.begin = start;
        if (!wrap || n == 0) {
            line.end = n;
        } else {
            std::size_t best = start;
            while (op < opportunities.size() && opportunities[op] <= start) ++op;
            // Takes the furthest opportunity whose text fits without its trailing white space.
            // With opportunities at 4, 9 and 12 and room up to 9, best ends at 9.
            std::size_t k = op;
            while (k < opportunities.size() &&
                   span_width(start, trail_of(start, opportunities[k])) <= max_width)
                best = opportunities[k++];
            if (best == start) {
                // The first word alone is wider than the row: break inside it at graphemes.
                const std::size_t limit = op < opportunities.size() ? opportunities[op] : n;
                std::size_t g = start + 1;
                while (g < limit && !grapheme_start_[g]) ++g;
                // Taken without measuring, so that even a width of 0 makes progress. With
                // graphemes 8 wide and a width of 20, the loop below then extends the row to two,
                // as three need 24.
                best = g; // at least one grapheme
                for (std::size_t m = g + 1; m <= limit; ++m) {
                    if (!grapheme_start_[m]) continue;
                    if (span_width(start, m) > max_width) break;
                    best = m;
                }
            }
            line.end = best;
        }
        line.trail = trail_of(line.begin, line.end);
        line.last_of_paragraph = line.end >= n;
        lines.push_back(line);
        start = line.end;
    } while (start < n);

    for (std::size_t li = 0; li < lines.size() && !stop_; ++li) {
        Line line = lines[li];
        // Paragraphs still to come count too, so the last allowed row shows the overflow character
        // whenever text is left after it.
        const bool more_after = li + 1 < lines.size() || !last_paragraph;
        // Tests whether the row about to be made is the last one allowed: with a limit of 3 and 2
        // rows made, 3 >= 3 holds. A limit of 0 means no limit.
        if (job_.wrap.max_rows != 0 && galley_->rows.size() + 1 >= job_.wrap.max_rows &&
            more_after) {
            line.elided = true;
            stop_ = true;
        }
        // A single row that cannot hold its text even unwrapped is cut too.
        if (!line.elided && wrap && job_.wrap.max_rows == 1 &&
            span_width(line.begin, line.trail) > max_width) {
            line.elided = true;
            stop_ = true;
        }
        std::vector<Piece> ell;
        if (line.elided) {
            galley_->elided = true;
            // The overflow character, in the face of the last section that maps it.
            const std::size_t last_cp = line.end > line.begin ? line.end - 1 : line.begin;
            // An empty paragraph has no entry in sections_, so section 0 stands in.
            const std::uint32_t sec = n > 0 ? sections_[std::min(last_cp, n - 1)] : 0;
            double ell_w = 0;
            if (!job_.wrap.overflow_character.empty()) {
                const auto& chain = chain_of(sec);
                // The first face that maps the whole overflow string replaces this one. If none
                // does, the front face stays.
                FaceId fid = chain.empty() ? kNoFace : chain.front();
                for (FaceId id : chain) {
                    const Face* f = e_.face(id);
                    bool all = f != nullptr;
                    std::size_t i = 0;
                    const std::string& oc = job_.wrap.overflow_character;
                    while (all && i < oc.size()) {
                        all = f->has(next_cp(oc.data(), i, oc.size()));
                    }
                    if (all) {
                        fid = id;
                        break;
                    }
                }
                if (const Face* f = e_.face(fid)) {
                    Piece p;
                    p.ellipsis = true;
                    // At the paragraph's own level the overflow character lands at the row's
                    // logical end: on the right in left-to-right text, on the left in
                    // right-to-left text.
                    p.level = para_level;
                    p.face = fid;
                    p.section = sec;
                    const TextFormat& fm = format(sec);
                    p.glyphs = shape(job_.wrap.overflow_character, 0,
                                     job_.wrap.overflow_character.size(), 0, para_level,
                                     USCRIPT_COMMON, *f, fm.font.size, 0);
                    for (const ShapedGlyph& g : p.glyphs) ell_w += static_cast<double>(g.advance);
                    ell.push_back(std::move(p));
                }
            }
            if (wrap) {
                // Cut at the last grapheme that leaves room for the overflow character.
                std::size_t cut = line.begin;
                // With a limit of one row the cut may pass the wrap point, so part of the next
                // word can fill the row before the overflow character. With a higher limit, a row
                // that has room for both keeps its wrap point.
                const std::size_t limit = li + 1 < lines.size() || job_.wrap.max_rows == 1 ? n : line.end;
                if (span_width(line.begin, trail_of(line.begin, line.end)) + ell_w <= max_width &&
                    job_.wrap.max_rows != 1) {
                    cut = line.end;
                } else {
                    // With a width of 50, an overflow character 8 wide and graphemes of 10, four
                    // graphemes need 48 and five need 58, so the cut falls after the fourth. If
                    // not even one fits, only the overflow character remains.
                    for (std::size_t m = line.begin + 1; m <= limit; ++m) {
                        if (!grapheme_start_[m]) continue;
                        if (span_width(line.begin, trail_of(line.begin, m)) + ell_w > max_width) break;
                        cut = m;
                    }
                }
                line.end = cut;
            }
            // No white space before the overflow character.
            line.end = line.trail = trail_of(line.begin, line.end);
        }

        // Pieces: items cut at the row's ends and at its trailing white space.
        auto build = [&](const Line& l) {
            std::vector<Piece> pieces;
            for (const Item& it : items_) {
                // Each item is intersected with the row's text and then with its trailing white
                // space, so one item can give two pieces.
                for (auto [a, b] : {std::pair{l.begin, l.trail}, std::pair{l.trail, l.end}}) {
                    const std::size_t pa = std::max(a, it.begin), pb = std::min(b, it.end);
                    if (pa >= pb) continue;
                    Piece p = slice(it, pa, pb, l.begin, l.end);
                    // Unicode gives trailing white space the paragraph's level, so it moves to the
                    // row's end edge instead of staying inside a run of the other direction. The
                    // level changes after slice, so shaping still used the item's own.
                    if (pa >= l.trail) p.level = para_level; // trailing white space
                    pieces.push_back(std::move(p));
                }
            }
            // Copied rather than moved, because build may run again when the row is cut further.
            // Last in logical order puts it after the text.
            for (const Piece& p : ell) pieces.push_back(p);
            return pieces;
        };
        auto visible_width = [&](const std::vector<Piece>& pieces) {
            double w = 0;
            // Trailing white space is left out, as it may hang over. line is captured by
            // reference, so the test follows each further cut.
            for (const Piece& p : pieces)
                if (p.ellipsis || p.end <= line.trail)
                    for (const ShapedGlyph& g : p.glyphs) w += static_cast<double>(g.advance);
            return w;
        };
        std::vector<Piece> pieces = build(line);
        // A cut word is shaped again and may come out wider than measured: cut further.
        while (line.elided && wrap && line.end > line.begin && visible_width(pieces) > max_width + 0.01) {
            // Goes back one grapheme per round. The loop ends at the latest when the row holds no
            // text, and its tolerance of 0.01 keeps rounding in the sums from causing a cut.
            std::size_t m = line.end - 1;
            while (m > line.begin && !grapheme_start_[m]) --m;
            line.end = line.trail = trail_of(line.begin, m);
            pieces = build(line);
        }
        emit_row(line, std::move(pieces), para_level);
        if (job_.wrap.max_rows != 0 && galley_->rows.size() >= job_.wrap.max_rows) stop_ = true;
    }
}

// Places one row at y_ and moves y_ below it. Pieces come in logical order, and glyphs and caret
// stops are stored from left to right.
void Layouter::emit_row(const Line& line, std::vector<Piece> pieces, std::uint8_t para_level) {
    Row row;
    row.rtl = (para_level & 1) != 0;
    row.begin = pbase_ + bytes_[line.begin];
    row.end = pbase_ + bytes_[line.end];
    // An elided row does not count as the paragraph's end, since text after its cut is hidden.
    row.ends_paragraph = line.last_of_paragraph && !line.elided;
    row.elided = line.elided;

    // Visual order of the pieces.
    std::vector<int32_t> order(pieces.size());
    // Logical order, which stays in force when reordering is switched off.
    for (std::size_t i = 0; i < pieces.size(); ++i) order[i] = static_cast<int32_t>(i);
    if (e_.switches.bidi_reordering && !pieces.empty()) {
        std::vector<UBiDiLevel> lv(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) lv[i] = pieces[i].level;
        // Fills order with the logical index for each visual place: levels {0, 1, 1, 0} give {0,
        // 2, 1, 3}.
        ubidi_reorderVisual(lv.data(), static_cast<int32_t>(lv.size()), order.data());
    }

    // Vertical metrics: the tallest face on the row, or the section's own face when empty.
    float ascent = 0, descent = 0;
    auto take_metrics = [&](FaceId fid, std::uint32_t section) {
        const Face* f = e_.face(fid);
        const TextFormat& fm = format(section);
        const float size = fm.font.size;
        // Without a face, 0.8 and 0.2 of the size keep the row from having no height.
        float a = f ? f->ascent * size : 0.8f * size;
        float d = f ? f->descent * size : 0.2f * size;
        if (fm.line_height) {
            // The difference is shared evenly above and below: an ascent of 12 and descent of 4
            // with a line height of 20 give 14 and 6. A smaller line height makes extra negative
            // and tightens the row.
            const float extra = (*fm.line_height - (a + d)) / 2;
            a += extra;
            d += extra;
        }
        ascent = std::max(ascent, a);
        descent = std::max(descent, d);
    };
    for (const Piece& p : pieces) take_metrics(p.face, p.section);
    // An empty row takes the height it would have with text in its section's first face, so blank
    // lines keep their space.
    if (pieces.empty()) {
        const std::uint32_t sec = section_at(row.begin);
        const auto& chain = chain_of(sec);
        take_metrics(chain.empty() ? kNoFace : chain.front(), sec);
    }

    // Whole pixels above and below the baseline, so rows stack on the pixel grid and glyphs
    // keep their shape from row to row.
    const float ppp = e_.pixels_per_point > 0 ? e_.pixels_per_point : 1;
    // The small subtraction stops rounding noise from adding a pixel: at a scale of 1, 12.0004
    // stays 12 while 12.3 becomes 13. At a scale of 2, 12.3 becomes 12.5.
    ascent = std::ceil(ascent * ppp - 1e-3f) / ppp;
    descent = std::ceil(descent * ppp - 1e-3f) / ppp;
    const float baseline = y_ + ascent;
    float pen = 0;
    for (int32_t vi : order) {
        const Piece& p = pieces[static_cast<std::size_t>(vi)];
        const bool rtl = (p.level & 1) != 0;
        const TextFormat& fm = format(p.section);
        const LayoutSection* sec = p.section < job_.sections.size() ? &job_.sections[p.section] : nullptr;
        // Holds only for the piece that begins where its section begins, so a section that wraps
        // gets its leading space once. In a right-to-left piece the space is added after the
        // glyphs, on the right, where reading starts.
        const bool leads = !p.ellipsis && sec && sec->leading_space != 0 &&
                           pbase_ + bytes_[p.begin] == sec->begin;
        if (leads && !rtl) pen += sec->leading_space;
        const std::size_t first_glyph = row.glyphs.size();
        const float piece_x = pen;
        const std::size_t ng = p.glyphs.size();
        for (std::size_t k = 0; k < ng; ++k) {
            // Glyphs are kept in logical order, so a right-to-left piece is walked backwards to
            // place it from left to right.
            const ShapedGlyph& g = p.glyphs[rtl ? ng - 1 - k : k];
            PositionedGlyph out;
            out.face = p.face;
            out.glyph = g.glyph;
            out.x = pen + g.x_offset;
            // Font offsets point up while y runs down here, hence the subtraction.
            out.y = baseline - g.y_offset;
            out.advance = g.advance;
            // Clusters of the overflow character count bytes of its own string, so its glyphs are
            // tied to the point where the row was cut.
            out.cluster = p.ellipsis ? row.end : pbase_ + g.cluster;
            // Sections that shape alike share an item; each glyph keeps its own for painting.
            out.section = p.ellipsis ? p.section : section_at(pbase_ + g.cluster);
            out.size = fm.font.size;
            row.glyphs.push_back(out);
            pen += g.advance;
        }
        if (leads && rtl) pen += sec->leading_space;
        // No caret stops are made for the overflow character, as it stands for no text of its own.
        if (p.ellipsis) continue;

        // Caret stops: each shaped cluster's extent, split evenly over its graphemes.
        std::vector<CaretStop> stops;
        float start_x = piece_x;
        std::size_t k = first_glyph;
        while (k < row.glyphs.size()) {
            const std::uint32_t c = row.glyphs[k].cluster;
            float adv = 0;
            std::size_t m = k;
            while (m < row.glyphs.size() && row.glyphs[m].cluster == c) adv += row.glyphs[m++].advance;
            // The cluster's end: the next larger cluster value of the piece, or the piece's end.
            std::uint32_t c_end = pbase_ + bytes_[p.end];
            for (std::size_t q = first_glyph; q < row.glyphs.size(); ++q)
                if (row.glyphs[q].cluster > c && row.glyphs[q].cluster < c_end)
                    c_end = row.glyphs[q].cluster;
            const std::size_t ka = cp_at_byte(c - pbase_), kb = cp_at_byte(c_end - pbase_);
            std::vector<std::size_t> starts;
            for (std::size_t q = ka; q < kb; ++q)
                if (grapheme_start_[q]) starts.push_back(q);
            // A cluster in which no grapheme starts still gets one stop, which also keeps the
            // division below from dividing by zero.
            if (starts.empty()) starts.push_back(ka);
            const float part = adv / static_cast<float>(starts.size());
            for (std::size_t s = 0; s < starts.size(); ++s) {
                CaretStop st;
                st.begin = pbase_ + bytes_[starts[s]];
                st.end = pbase_ + (s + 1 < starts.size() ? bytes_[starts[s + 1]] : bytes_[kb]);
                st.rtl = rtl;
                // Graphemes run right to left inside a right-to-left cluster.
                const float i0 = static_cast<float>(rtl ? starts.size() - 1 - s : s);
                // For a cluster at x 10 that is 12 wide with three graphemes, the stops begin at
                // 10, 14 and 18. From right to left, the first grapheme gets 18.
                st.x0 = start_x + part * i0;
                st.x1 = st.x0 + part;
                stops.push_back(st);
            }
            start_x += adv;
            k = m;
        }
        if (rtl) {
            // Inside a right-to-left cluster the stops were made from right to left.
            // Galley::selection_rects joins neighbours whose edges meet, so it needs them
            // ascending in x.
            std::sort(stops.begin(), stops.end(),
                      [](const CaretStop& a, const CaretStop& b) { return a.x0 < b.x0; });
        }
        for (auto& s : stops) row.stops.push_back(s);
    }

    // The width is where the pen stopped, trailing white space included. Rows start at x 0 here;
    // run shifts them for alignment once all widths are known.
    row.rect = Box{0, y_, pen, y_ + ascent + descent};
    row.baseline = baseline;
    y_ += ascent + descent;
    galley_->rows.push_back(std::move(row));
}

std::shared_ptr<Galley> Layouter::run() {
    galley_ = std::make_shared<Galley>();
    // The galley owns a copy of the whole job, even when the text is cut below, because the cache
    // compares it with later jobs.
    galley_->job = std::make_shared<const LayoutJob>(job_);
    galley_->pixels_per_point = e_.pixels_per_point;
    if (!job_.sections.empty()) default_format_ = job_.sections.front().format;

    std::string_view text(job_.text);
    if (text.size() > kMaxJobBytes) {
        // Steps back over continuation bytes, those of the form 10xxxxxx, so the cut falls in
        // front of a character and not inside it.
        std::size_t cut = kMaxJobBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
        galley_->elided = true;
    }
    std::size_t p = 0;
    // Empty text and text ending in a newline both lead to a last, empty paragraph: "a\n" gives
    // two rows unless the row limit stops it sooner.
    while (!stop_) {
        std::size_t nl = text.find('\n', p);
        const bool last = nl == std::string_view::npos;
        std::size_t end = last ? text.size() : nl;
        std::size_t content_end = end;
        // Leaves the carriage return of "\r\n" out of the row. In "a\r\nb" the first row ends at
        // byte 1 and the next begins at byte 3.
        if (content_end > p && text[content_end - 1] == '\r') --content_end;
        paragraph(static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(content_end), last);
        if (last) break;
        p = nl + 1;
    }

    // Alignment inside the wrapping width, or inside the widest row.
    float width = 0;
    for (const Row& r : galley_->rows) width = std::max(width, r.rect.x1);
    const float avail = std::isfinite(job_.wrap.max_width) ? job_.wrap.max_width : width;
    Box rect{std::numeric_limits<float>::max(), 0, 0, 0};
    for (Row& r : galley_->rows) {
        float shift = 0;
        // A row wider than the space, for instance through hanging white space, gets no slack and
        // so is not shifted to the left.
        const float slack = std::max(0.f, avail - r.rect.x1);
        switch (job_.align) {
        case Align::Start:
            // Start follows each row's own direction, so paragraphs of different directions in one
            // galley align to opposite sides. With 100 available and a row of 60, a right-to-left
            // row moves by 40; Center would move it by 20.
            shift = r.rtl ? slack : 0;
            break;
        case Align::Left:
            break;
        case Align::Center:
            shift = slack / 2;
            break;
        case Align::Right:
            shift = slack;
            break;
        }
        // The row's box, glyphs and caret stops must move together, or clicks and selections would
        // miss the drawn text.
        if (shift != 0) {
            r.rect.x0 += shift;
            r.rect.x1 += shift;
            for (auto& g : r.glyphs) g.x += shift;
            for (auto& s : r.stops) {
                s.x0 += shift;
                s.x1 += shift;
            }
        }
        rect.x0 = std::min(rect.x0, r.rect.x0);
        rect.x1 = std::max(rect.x1, r.rect.x1);
        rect.y1 = std::max(rect.y1, r.rect.y1);
    }
    if (galley_->rows.empty()) rect.x0 = 0;
    // The galley's box starts at 0 even when all rows are shifted right, so x1 counts the gap on
    // the left as part of the width.
    rect.x0 = std::min(rect.x0, 0.f);
    galley_->rect = rect;
    return galley_;
}

} // namespace

// Uses a new Layouter per call, but the ICU iterators, the bidi object and the shaping buffer
// belong to the engine, so two layouts on one engine must not overlap in time.
std::shared_ptr<Galley> lay_out(Fonts::Impl& engine, const LayoutJob& job) {
    return Layouter(engine, job).run();
}

} // namespace quorvant_toolkit::text
