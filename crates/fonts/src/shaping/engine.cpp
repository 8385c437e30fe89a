#include "shaping/engine.hpp"

#include <algorithm>
#include <limits>

namespace quorvant_fonts::shaping_engine {

namespace {

std::uint32_t be32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

std::uint16_t be16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Glyphs a thread's reused buffer may hold on to between texts.
constexpr unsigned kKeptBufferGlyphs = 4096;

bool is_boundary(std::string_view text, std::size_t pos) {
    return pos == text.size() ||
           (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80);
}

} // namespace

bool sfnt_header_ok(Bytes program) {
    if (program.size() < 12) return false;
    const std::uint32_t v = be32(program, 0);
    return v == 0x00010000u || v == 0x4F54544Fu /* OTTO */ || v == 0x74727565u /* true */;
}

std::optional<Bytes> raw_table(Bytes program, std::uint32_t tag) {
    if (program.size() < 12) return std::nullopt;
    const std::size_t count = be16(program, 4);
    // ISO/IEC 14496-22 §4.5.2: 16-byte table records follow the 12-byte offset table.
    if (12 + 16 * count > program.size()) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (be32(program, rec) != tag) continue;
        const std::uint64_t off = be32(program, rec + 8);
        const std::uint64_t len = be32(program, rec + 12);
        if (off + len > program.size()) return std::nullopt;
        return program.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
    }
    return std::nullopt;
}

unsigned head_units_per_em(Bytes program) {
    const auto head = raw_table(program, HB_TAG('h', 'e', 'a', 'd'));
    if (!head || head->size() < 20) return 0;
    return be16(*head, 18);
}

FacePtr make_face(Bytes program) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(program.data()),
                                     static_cast<unsigned>(program.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob); // the face keeps its own reference
    return FacePtr(face);
}

FontPtr make_font(hb_face_t* face) {
    // hb_font_create scales to the face's units per em, so positions are in font units.
    return FontPtr(hb_font_create(face));
}

std::optional<std::vector<RawGlyph>> shape_text(hb_font_t* font, std::string_view text,
                                                const Request& req) {
    std::vector<RawGlyph> out;
    if (!shape_into(font, text, req, out)) return std::nullopt;
    return out;
}

bool shape_into(hb_font_t* font, std::string_view text, const Request& req,
                std::vector<RawGlyph>& out) {
    out.clear();
    // HarfBuzz counts text lengths and cluster values in 32-bit integers.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4)) return false;
    // One buffer per thread, reset for every text: its arrays keep their room between lines.
    // A buffer whose allocation failed is replaced, since reset keeps it in the failed state.
    thread_local std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buf(
        hb_buffer_create(), &hb_buffer_destroy);
    hb_buffer_reset(buf.get());
    if (!hb_buffer_allocation_successful(buf.get())) buf.reset(hb_buffer_create());
    const int len = static_cast<int>(text.size());
    hb_buffer_add_utf8(buf.get(), text.data(), len, 0, len);
    hb_buffer_set_direction(buf.get(), req.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buf.get(), req.cluster_level);
    if (req.script == HB_SCRIPT_INVALID) {
        hb_buffer_guess_segment_properties(buf.get());
    } else {
        hb_buffer_set_script(buf.get(), req.script);
    }
    if (!hb_buffer_allocation_successful(buf.get())) return false;
    hb_shape(font, buf.get(), nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), nullptr);
    if (!hb_buffer_allocation_successful(buf.get())) return false;
    if (!info || !pos) return true;
    out.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        out[i] = RawGlyph{info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset,
                          pos[i].y_offset};
    }
    // A thread that once shaped a very long text does not keep that much room for good.
    if (n > kKeptBufferGlyphs) buf.reset(hb_buffer_create());
    return true;
}

std::vector<std::uint32_t> sorted_clusters(const std::vector<RawGlyph>& glyphs) {
    std::vector<std::uint32_t> out;
    out.reserve(glyphs.size());
    for (const RawGlyph& g : glyphs)
        out.push_back(g.cluster);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string_view cluster_text(std::string_view text, const std::vector<std::uint32_t>& clusters,
                              std::uint32_t value) {
    const auto it = std::upper_bound(clusters.begin(), clusters.end(), value);
    return text_between(text, value, it == clusters.end() ? text.size() : std::size_t{*it});
}

std::string_view text_between(std::string_view text, std::size_t from, std::size_t to) {
    if (from > to || to > text.size() || !is_boundary(text, from) || !is_boundary(text, to))
        return {};
    return text.substr(from, to - from);
}

} // namespace quorvant_fonts::shaping_engine
