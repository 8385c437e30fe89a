/*
 * Turns text boxes and images into PDF content-stream operators, along with the font resources
 * that shaped text needs. Plain text goes through standard_text, which returns one BT/ET block.
 * Text that needs shaping goes through draw_shaped, which wraps and lays out the lines and hands
 * them to draw_laid_shaped; that numbers the distinct glyph clusters, builds Type 3 fonts from
 * their outlines and only then appends the operators that refer to those fonts. Runs outside
 * WinAnsi pass through covered_line to a covering-face writer when the caller supplies one.
 * Nothing here saves or restores the graphics state, so callers must wrap the output in q and Q.
 */
#include "quorvant_edit/added/draw.hpp"

#include "quorvant_edit/marks.hpp"
#include "quorvant_fonts/std14.hpp"

#include "text_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace quorvant_edit::added::draw {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_fonts::shaping::ShapedCluster;
using quorvant_fonts::shaping::ShapedScript;
using Doc = quorvant_cos::document::Document;
using M = std::array<double, 6>;

using marks::n;

double clamp01(double v) {
    if (!(v >= 0.0)) return 0.0; // NaN too
    return std::min(v, 1.0);
}

std::string colour(const TextBox& box) {
    return n(clamp01(box.colour[0])) + " " + n(clamp01(box.colour[1])) + " " +
           n(clamp01(box.colour[2])) + " rg\n";
}

// Counting bytes is enough for UTF-8 as well as WinAnsi, because no byte of a multi-byte UTF-8
// character equals 0x20.
std::size_t spaces(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

struct Span {
    double left;
    double right;
    double top;
};

// The corners of a rectangle may come in either order, so the edges are sorted here. The bottom
// edge is dropped: lines run down from the top and are not limited by the height of the box.
Span span_of(const types::Rect& r) {
    return {std::min(r[0], r[2]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

double baseline(const Span& s, const TextBox& box, std::size_t i) {
    return s.top - (static_cast<double>(i) * 1.2 + 0.95) * box.size;
}

// First m, then k, in the row-vector convention: the product m × k.
M then(const M& m, const M& k) {
    // The six numbers are the first two columns of a 3×3 matrix whose third column is 0, 0, 1, so
    // only the last row, the translation, picks up k[4] and k[5].
    return {m[0] * k[0] + m[1] * k[2],        m[0] * k[1] + m[1] * k[3],
            m[2] * k[0] + m[3] * k[2],        m[2] * k[1] + m[3] * k[3],
            m[4] * k[0] + m[5] * k[2] + k[4], m[4] * k[1] + m[5] * k[3] + k[5]};
}

// UTF-16BE code units of the text as four upper-case hexadecimal digits each.
std::string utf16_hex(std::string_view text) {
    std::string out;
    for (const text_order::Char& ch : text_order::decode(text)) {
        const std::uint32_t c = ch.c;
        if (c > 0xFFFF) {
            // Characters above U+FFFF become a surrogate pair. For U+1F600, v is 0xF600, its upper
            // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
            const std::uint32_t v = c - 0x10000;
            out += fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            out += fmt::format("{:04X}", c);
        }
    }
    return out;
}

// The identity of a cluster: script, source text, glyph ids with the exact bits of their
// offsets, and the exact bits of the advance.
std::string cluster_key(const ShapedCluster& c) {
    // Each part of variable length is preceded by its length, so two different clusters can't run
    // together into the same key. Offsets and advance are compared bit for bit, with no rounding:
    // clusters that differ in the last bit get separate glyphs.
    std::string key;
    key.push_back(static_cast<char>(c.script));
    const auto put = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            key.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(c.text.size());
    key += c.text;
    put(c.glyphs.size());
    for (const auto& g : c.glyphs) {
        put(g.glyph);
        put(std::bit_cast<std::uint64_t>(g.x));
        put(std::bit_cast<std::uint64_t>(g.y));
    }
    put(std::bit_cast<std::uint64_t>(c.advance));
    return key;
}

std::string_view face_name(ShapedScript s) {
    switch (s) {
    case ShapedScript::Arabic:
        return "Arabic";
    case ShapedScript::Hebrew:
        return "Hebrew";
    case ShapedScript::Thai:
        return "Thai";
    }
    return "Quorvant Shaped Text";
}

Array reals(std::initializer_list<double> values) {
    Array a;
    for (double v : values)
        a.push_back(Object::real(v));
    return a;
}

struct Box {
    double llx = 0, lly = 0, urx = 0, ury = 0;
};

// Fetches each outline from the source once and keeps it for later clusters. The returned pointers
// stay valid while more outlines are added, since std::map doesn't move its nodes, but they end
// with this object. The source is held by reference and must outlive it. Failures are not kept;
// they are reported with the text of the cluster that asked.
class Outlines {
  public:
    explicit Outlines(const GlyphSource& source) : source_(source) {}
    Result<const GlyphOutline*> get(const ShapedCluster& c, std::uint32_t glyph) {
        const auto key = std::make_pair(static_cast<int>(c.script), glyph);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            auto got = source_(c.script, glyph);
            if (!got)
                return std::unexpected(layout::script_error(c.script, got.error().kind, c.text));
            it = cache_.emplace(key, std::move(*got)).first;
        }
        return &it->second;
    }

  private:
    const GlyphSource& source_;
    std::map<std::pair<int, std::uint32_t>, GlyphOutline> cache_;
};

struct Built {
    std::string proc;
    Box box;
};

// Writes the whole cluster as a single Type 3 glyph procedure: every glyph outline is shifted by
// its offset inside the cluster, and the d1 line in front states the advance and the box that
// encloses them all. The first outline that can't be fetched ends the work with its error.
Result<Built> glyph_procedure(const ShapedCluster& c, Outlines& outlines) {
    std::string paths;
    std::optional<Box> bounds;
    for (const auto& g : c.glyphs) {
        const GlyphOutline* o = QV_TRY(outlines.get(c, g.glyph));
        // Blank glyphs such as a space add no path, and skipping them here also keeps their box
        // from stretching the bounds.
        if (o->contours.empty()) continue;
        // Outlines and offsets are in units of the font size, and the factor 1000 takes them to
        // glyph space. A min_x of 0.05 with an offset of 0.1 gives 150.
        const Box b{(o->min_x + g.x) * 1000, (o->min_y + g.y) * 1000, (o->max_x + g.x) * 1000,
                    (o->max_y + g.y) * 1000};
        if (!bounds) {
            bounds = b;
        } else {
            bounds->llx = std::min(bounds->llx, b.llx);
            bounds->lly = std::min(bounds->lly, b.lly);
            bounds->urx = std::max(bounds->urx, b.urx);
            bounds->ury = std::max(bounds->ury, b.ury);
        }
        for (const auto& contour : o->contours) {
            // The first point starts the subpath and the others are joined to it by straight
            // lines; h then closes it back to the first point.
            for (std::size_t i = 0; i < contour.size(); ++i) {
                paths += n((contour[i].x + g.x) * 1000) + " " + n((contour[i].y + g.y) * 1000) +
                         (i == 0 ? " m\n" : " l\n");
            }
            paths += "h\n";
        }
    }
    // A cluster without any outline keeps the all-zero box. Otherwise the edges are rounded
    // outwards, so that the whole-number box still holds every point: 12.3 to 480.2 becomes 12 to
    // 481.
    Box box;
    if (bounds)
        box = {std::floor(bounds->llx), std::floor(bounds->lly), std::ceil(bounds->urx),
               std::ceil(bounds->ury)};
    Built out;
    out.box = box;
    // With d1 a glyph gives only its shape and is painted in the fill colour of the text, so the
    // colour set after BT applies to shaped glyphs too.
    out.proc = n(c.advance * 1000) + " 0 " + n(box.llx) + " " + n(box.lly) + " " + n(box.urx) +
               " " + n(box.ury) + " d1\n" + paths;
    // One fill closes the procedure for all contours together. Under the nonzero winding rule an
    // inner contour wound the other way then stays open as a hole; filling contours one by one
    // would paint it over.
    if (!paths.empty()) out.proc += "f\n";
    return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// Builds the ToUnicode CMap that maps one-byte codes back to characters. The entries arrive as
// finished lines, each with its own line end.
std::string to_unicode(const std::vector<std::string>& entries) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
        "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n";
    // A beginbfchar block may hold at most 100 entries, so 250 entries are written as blocks of
    // 100, 100 and 50. No entries means no block at all.
    for (std::size_t at = 0; at < entries.size(); at += 100) {
        const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
        out += fmt::format("{} beginbfchar\n", count);
        for (std::size_t i = at; i < at + count; ++i)
            out += entries[i];
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// A font name must be free in three places: the fonts the caller reserves, those already collected
// for this item, and those made earlier in the same call.
bool taken(const Dict& reserved, const Dict& fonts, const std::vector<std::string>& made,
           const std::string& name) {
    return reserved.get(name) != nullptr || fonts.get(name) != nullptr ||
           std::find(made.begin(), made.end(), name) != made.end();
}

// One Type 3 font of the clusters; its resource name goes into `fonts` and `made`.
Result<void> build_font(Doc& doc, std::span<const ShapedCluster* const> chunk, Outlines& outlines,
                        const Dict& reserved, Dict& fonts, std::vector<std::string>& made) {
    // The arrays, glyph procedures and CMap lines are filled in one loop so that they agree on the
    // codes: cluster i has code i + 1. Codes are single bytes starting at 1, so a chunk may hold
    // at most 255 clusters, and it must not be empty because its first cluster is read for the
    // face name.
    Array widths;
    Array differences;
    // The leading 1 is the code of the first name that follows; each further name takes the next
    // code.
    differences.push_back(Object::integer(1));
    Dict procs;
    std::vector<std::string> cmap;
    // The box starts as the point 0, 0, so the font's box includes the origin even where no glyph
    // reaches it.
    Box font_box;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const ShapedCluster& c = *chunk[i];
        const unsigned code = static_cast<unsigned>(i + 1);
        const std::string glyph_name = fmt::format("g{:02X}", code);
        Built built = QV_TRY(glyph_procedure(c, outlines));
        const ObjRef proc = doc.add(Object(Stream::flate(Dict{}, bytes_of(built.proc))));
        procs.set(glyph_name, Object(proc));
        differences.push_back(Object::name(glyph_name));
        // Rounding the width can't shift the text, since draw_laid_shaped sets the position anew
        // before every cluster from the unrounded advance.
        widths.push_back(Object::real(std::round(c.advance * 1000)));
        font_box.llx = std::min(font_box.llx, built.box.llx);
        font_box.lly = std::min(font_box.lly, built.box.lly);
        font_box.urx = std::max(font_box.urx, built.box.urx);
        font_box.ury = std::max(font_box.ury, built.box.ury);
        // A cluster without text gets no CMap entry, while the ActualText around the line still
        // carries the full wording.
        if (!c.text.empty())
            cmap.push_back(fmt::format("<{:02X}> <{}>\n", code, utf16_hex(c.text)));
    }
    const ObjRef unicode = doc.add(Object(Stream::flate(Dict{}, bytes_of(to_unicode(cmap)))));

    // The face is named after the script only when all clusters of the chunk share it; a mixed
    // chunk takes the general name.
    std::string face(face_name(chunk.front()->script));
    for (const ShapedCluster* c : chunk)
        if (c->script != chunk.front()->script) face = "Quorvant Shaped Text";
    std::string plain = face;
    std::erase(plain, ' ');
    Dict descriptor;
    descriptor.set("Type", Object::name("FontDescriptor"));
    descriptor.set("FontName", Object::name(plain));
    descriptor.set("FontFamily", Object::string(face));
    descriptor.set("Flags", Object::integer(4));
    descriptor.set("ItalicAngle", Object::integer(0));
    const ObjRef descriptor_ref = doc.add(Object(std::move(descriptor)));

    Dict encoding;
    encoding.set("Type", Object::name("Encoding"));
    encoding.set("Differences", Object(std::move(differences)));
    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type3"));
    font.set("FontDescriptor", Object(descriptor_ref));
    font.set("FontBBox", Object(reals({font_box.llx, font_box.lly, font_box.urx, font_box.ury})));
    // Undoes the factor 1000 used in glyph_procedure. An advance of 0.5 is written as 500 and
    // comes out as 6 units at size 12.
    font.set("FontMatrix", Object(reals({0.001, 0, 0, 0.001, 0, 0})));
    font.set("FirstChar", Object::integer(1));
    font.set("LastChar", Object::integer(static_cast<std::int64_t>(chunk.size())));
    font.set("Widths", Object(std::move(widths)));
    font.set("Encoding", Object(std::move(encoding)));
    font.set("CharProcs", Object(std::move(procs)));
    font.set("ToUnicode", Object(unicode));
    const ObjRef font_ref = doc.add(Object(std::move(font)));

    // The object number makes the name distinct in most cases; if it is taken, suffixes _1, _2 and
    // so on are tried. The QVAr prefix must stay as it is, because own_fonts in store.cpp finds an
    // item's fonts by it.
    std::string name = fmt::format("QVAr{}", font_ref.num);
    for (std::uint64_t k = 1; taken(reserved, fonts, made, name); ++k)
        name = fmt::format("QVAr{}_{}", font_ref.num, k);
    fonts.set(name, Object(font_ref));
    // The position in made is the chunk number, by which draw_laid_shaped later looks the name up.
    made.push_back(std::move(name));
    return {};
}

} // namespace

// The source lives until the program ends, so references to it, like the one Outlines keeps, don't
// dangle.
const GlyphSource& compiled_glyphs() {
    static const GlyphSource source = [](ShapedScript script, std::uint32_t glyph) {
        return quorvant_fonts::shaping::shaped_glyph(script, glyph);
    };
    return source;
}

// Gives the resource name under which the standard font is selected, without the hyphen:
// Helvetica-Bold becomes QVFHelveticaBold. The caller must register the font under this same name,
// since the drawing methods only refer to it.
std::string standard_font_name(const TextBox& box) {
    std::string name = "QVF" + std::string(types::base_font(box.family, box.bold, box.italic));
    std::erase(name, '-');
    return name;
}

namespace {

// One line's text in the standard font, the runs of characters it lacks in their covering faces;
// the font in use on entry is `font` when `standard` says so, and says so again on return. A
// shaped run is marked with its text unless the line is inside a span of its own already.
std::string covered_line(std::string_view font, const TextBox& box, std::string_view line,
                         quorvant_annot::appearance::covered::Writer& cover, bool& standard,
                         bool in_span = false) {
    std::string out;
    std::string run;
    bool run_standard = true;
    // Writes the collected run and empties it. Both standard and covered runs pass through here,
    // so the font flag is kept up to date in one place.
    const auto flush = [&] {
        if (run.empty()) return;
        if (run_standard) {
            // Tf is repeated only after a covered run has switched fonts; consecutive standard
            // text goes on with the font already set.
            if (!standard) out += "/" + std::string(font) + " " + n(box.size) + " Tf ";
            standard = true;
            out += quorvant_fonts::literal(quorvant_fonts::win_ansi(run)) + " Tj\n";
        } else {
            cover.restart();
            // Shaped glyphs stand where the shaping put them, a vowel sign before its
            // consonant: the span gives extraction the characters as typed.
            const bool shaped =
                !in_span && quorvant_annot::appearance::covered::needs_shaping(run);
            if (shaped) out += "/Span <</ActualText <FEFF" + utf16_hex(run) + ">>> BDC ";
            out += cover.show(run, box.size);
            out += shaped ? " EMC\n" : "\n";
            standard = false;
        }
        run.clear();
    };
    for (const text_order::Char& ch : text_order::decode(line)) {
        // A tab counts as standard text, so it doesn't break a run. all_win_ansi makes the same
        // exception, and the two tests must stay alike.
        const bool plain = ch.c == U'\t' || quorvant_fonts::win_ansi_byte(ch.c).has_value();
        // The pending run has to be written before run_standard changes, because flush reads it to
        // pick the font. The line "Hi д!" is split into "Hi ", "д" and "!".
        if (plain != run_standard) flush();
        run_standard = plain;
        run.append(line.substr(ch.begin, ch.end - ch.begin));
    }
    flush();
    return out;
}

bool all_win_ansi(std::string_view line) {
    for (const text_order::Char& ch : text_order::decode(line))
        if (ch.c != U'\t' && !quorvant_fonts::win_ansi_byte(ch.c)) return false;
    return true;
}

} // namespace

std::string standard_text(std::string_view font, const TextBox& box,
                          std::span<const std::string> lines,
                          quorvant_annot::appearance::covered::Writer* cover) {
    // True from the start, because the BT line below already selects the standard font. The flag
    // carries over from line to line.
    bool standard = true;
    const Span s = span_of(box.rect);
    const double width = s.right - s.left;
    std::string out = "BT /" + std::string(font) + " " + n(box.size) + " Tf " + colour(box);
    if (box.char_spacing != 0) out += n(box.char_spacing) + " Tc\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string bytes = quorvant_fonts::win_ansi(lines[i]);
        const double w = layout::standard_width(box, lines[i]);
        double x = s.left;
        if (box.align == 1) x = s.left + (width - w) * 0.5;
        if (box.align == 2) x = s.right - w;
        double tw = 0;
        // Only a justified line that isn't the last is stretched. In a box 200 wide, a line of 180
        // with 4 spaces gets a word spacing of 5; the last line keeps 0 and stays at the left
        // edge.
        const std::size_t gaps = spaces(bytes);
        if (box.align == 3 && i + 1 < lines.size() && gaps > 0)
            tw = std::max(width - w, 0.0) / static_cast<double>(gaps);
        // Tm is absolute, so no line depends on where the one before ended. Tw is written even
        // when it is 0, since the spacing of a justified line would otherwise carry on into the
        // next.
        out += "1 0 0 1 " + n(x) + " " + n(baseline(s, box, i)) + " Tm " + n(tw) + " Tw ";
        if (cover && !all_win_ansi(lines[i])) {
            out += covered_line(font, box, lines[i], *cover, standard);
            continue;
        }
        if (!standard) out += "/" + std::string(font) + " " + n(box.size) + " Tf ";
        standard = true;
        out += quorvant_fonts::literal(bytes) + " Tj\n";
    }
    out += "ET\n";
    return out;
}

// Cleans the crop fractions and makes sure that some of the image stays visible, which also keeps
// image_matrix from dividing by zero. Negative and non-finite values count as 0. Entries 0 and 2
// are opposite sides, as are 1 and 3.
std::array<double, 4> effective_crop(const std::array<double, 4>& crop) {
    std::array<double, 4> c = crop;
    for (double& v : c)
        if (!std::isfinite(v) || v < 0) v = 0;
    for (std::size_t a : {0u, 1u}) {
        const std::size_t b = a + 2;
        // A pair adding up to more than about 0.95 is scaled down in proportion: 0.6 and 0.6
        // become 0.475 each, leaving 5 percent. The limit lies a hair above 0.95, so a pair
        // already scaled isn't scaled again because of rounding.
        if ((c[a] + c[b]) * 0.5 > 0.47500000049999996) {
            const double k = 0.95 / (c[a] + c[b]);
            c[a] *= k;
            c[b] *= k;
        }
    }
    return c;
}

// PDF draws an image into the unit square. The crop, flips and turns are all done within that
// square, and the last step stretches it onto the rectangle; the order matters because flips and
// turns don't commute.
std::array<double, 6> image_matrix(const ImageBox& image) {
    const auto& r = image.rect;
    const double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
    const double bottom = std::min(r[1], r[3]), top = std::max(r[1], r[3]);
    const auto c = effective_crop(image.crop);
    const double fx = 1 - c[0] - c[2];
    const double fy = 1 - c[1] - c[3];
    // Enlarges the image until the kept part fills the unit square. With 0.2 cropped at the left,
    // fx is 0.8, the scale 1.25 and the shift -0.25, so x = 0.2 lands on 0 and x = 1 stays at 1.
    M m{1 / fx, 0, 0, 1 / fy, -c[0] / fx, -c[1] / fy};
    if (image.flip_h) m = then(m, {-1, 0, 0, 1, 1, 0});
    if (image.flip_v) m = then(m, {1, 0, 0, -1, 0, 1});
    // Each step is a counterclockwise quarter turn about the centre of the square: (x, y) goes to
    // (1 - y, x), so the corner (1, 0) moves to (1, 1). Four turns cancel out, hence the
    // remainder.
    for (unsigned q = 0; q < image.quarter_turns % 4u; ++q)
        m = then(m, {0, 1, -1, 0, 1, 0});
    return then(m, {right - left, 0, 0, top - bottom, left, bottom});
}

// The clip is what hides the cropped parts, which the matrix places outside the rectangle. It has
// to come before cm, as its numbers are in the outer coordinates. Clip and matrix stay in force
// until the caller's Q.
std::string image_ops(const ImageBox& image, std::string_view name) {
    const auto& r = image.rect;
    const double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
    const double bottom = std::min(r[1], r[3]), top = std::max(r[1], r[3]);
    const M m = image_matrix(image);
    return n(left) + " " + n(bottom) + " " + n(right - left) + " " + n(top - bottom) + " re W n " +
           n(m[0]) + " " + n(m[1]) + " " + n(m[2]) + " " + n(m[3]) + " " + n(m[4]) + " " + n(m[5]) +
           " cm /" + std::string(name) + " Do\n";
}

// Lays out every line before drawing starts, so a layout error returns with out and fonts
// untouched. The laid lines must live through the call below, which keeps pointers to their
// clusters.
Result<void> draw_shaped(Doc& doc, const TextBox& box, const Dict& reserved, Dict& fonts,
                         std::string& out, const layout::Faces& faces, const GlyphSource& glyphs,
                         quorvant_annot::appearance::covered::Writer* cover) {
    std::vector<LaidLine> laid;
    for (const layout::WrappedLine& line : layout::wrapped(box, faces)) {
        LaidLine l = QV_TRY(layout::shaped_layout(box, line.text, line.rtl, faces));
        laid.push_back(std::move(l));
    }
    return draw_laid_shaped(doc, box, laid, reserved, fonts, out, glyphs, cover);
}

Result<void> draw_laid_shaped(Doc& doc, const TextBox& box, std::span<const LaidLine> lines,
                              const Dict& reserved, Dict& fonts, std::string& out,
                              const GlyphSource& glyphs,
                              quorvant_annot::appearance::covered::Writer* cover) {
    // The cluster table, first seen first.
    std::vector<const ShapedCluster*> table;
    // Maps each cluster key to its index in table. Equal clusters keep the number of the first
    // one, so a repeated letter form is stored once. The later lookup with at() can't miss,
    // because every cluster in the lines is entered here.
    std::unordered_map<std::string, std::size_t> numbers;
    const auto number_of = [&](const ShapedCluster& c) { return numbers.at(cluster_key(c)); };
    for (const LaidLine& line : lines)
        for (const layout::Piece& piece : line.pieces)
            if (const auto* shaped = piece.shaped())
                for (const ShapedCluster& c : shaped->clusters)
                    if (numbers.emplace(cluster_key(c), table.size()).second) table.push_back(&c);

    // Shared by all chunks, so a glyph that occurs in several fonts is fetched only once.
    Outlines outlines(glyphs);
    std::vector<std::string> made;
    for (std::size_t at = 0; at < table.size(); at += kClustersPerFont) {
        const std::size_t count = std::min(kClustersPerFont, table.size() - at);
        // All fonts are built before the first operator is appended, so an error here leaves out
        // as it was.
        QV_TRY(
            build_font(doc, std::span(table).subspan(at, count), outlines, reserved, fonts, made));
    }

    const std::string standard = standard_font_name(box);
    const Span s = span_of(box.rect);
    const double width = s.right - s.left;
    out += "BT " + colour(box);
    if (box.char_spacing != 0) out += n(box.char_spacing) + " Tc\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LaidLine& line = lines[i];
        // The glyph codes mean nothing outside their fonts, so the line is enclosed in a span that
        // gives its text as a whole. covered_line is told of this span and doesn't open another
        // inside it.
        out += "/Span <</ActualText <FEFF" + utf16_hex(line.text) + ">>> BDC\n";
        const std::size_t gaps = spaces(line.text);
        double ws = 0;
        if (box.align == 3 && i + 1 < lines.size() && gaps > 0)
            ws = std::max(width - line.width, 0.0) / static_cast<double>(gaps);
        double x = s.left;
        switch (box.align) {
        case 1:
            x = s.left + (width - line.width) * 0.5;
            break;
        case 2:
            x = s.right - line.width;
            break;
        case 3:
            if (line.rtl) x = s.right - line.width - static_cast<double>(gaps) * ws;
            break;
        default:
            break;
        }
        const std::string y = n(baseline(s, box, i));
        std::optional<std::size_t> current; // the font in use: kStandard or a Type 3 index
        constexpr std::size_t kStandard = SIZE_MAX;
        for (const layout::Piece& piece : line.pieces) {
            if (const auto* text = piece.text()) {
                out += "/" + standard + " " + n(box.size) + " Tf " + n(ws) + " Tw 1 0 0 1 " + n(x) +
                       " " + y + " Tm ";
                // Neither kStandard nor an empty value equals a Type 3 index, so the next shaped
                // cluster writes its own Tf after standard or covered text.
                current = kStandard;
                if (cover != nullptr && !all_win_ansi(text->text)) {
                    bool in_standard = true;
                    out += covered_line(standard, box, text->text, *cover, in_standard, true);
                    if (!in_standard) current.reset();
                } else {
                    out += quorvant_fonts::literal(quorvant_fonts::win_ansi(text->text)) + " Tj\n";
                }
                // Follows by hand what Tw does to the spaces, since the next piece is placed at an
                // absolute x.
                x += layout::piece_width(box, piece) + ws * static_cast<double>(spaces(text->text));
                continue;
            }
            for (const ShapedCluster& c : piece.shaped()->clusters) {
                const std::size_t number = number_of(c);
                const std::size_t font = number / kClustersPerFont;
                if (current != font) {
                    out += "/" + made[font] + " " + n(box.size) + " Tf ";
                    current = font;
                }
                // The inverse of the numbering in build_font: the place within the chunk plus 1.
                const char code = static_cast<char>(number - font * kClustersPerFont + 1);
                out += "1 0 0 1 " + n(x) + " " + y + " Tm " +
                       quorvant_fonts::literal(std::string_view(&code, 1)) + " Tj\n";
                // The advance is in units of the font size. Character spacing is added here
                // because the next Tm discards whatever movement Tj and Tc produced.
                x += c.advance * box.size + box.char_spacing;
                // Tw acts on byte 32, not on the code that a shaped space happens to have, so the
                // extra gap is added to x instead.
                if (c.text == " ") x += ws;
            }
        }
        out += "EMC\n";
    }
    out += "ET\n";
    return {};
}

} // namespace quorvant_edit::added::draw
