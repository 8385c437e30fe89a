// A page of vertical Japanese in an embedded CJK face (Type0, Identity-V) reads as vertical runs
// whose start and end points are the glyph origins mutool finds.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace vertical_peer_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;

// Reads four bytes as a big-endian number, the byte order of font files: 00 01 02 03 gives
// 0x00010203. The inner casts to uint8_t matter because char may be signed, and a byte of 0x80 or
// more would otherwise spread its sign over the higher bits. The caller must keep at + 3 inside
// the string.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}
std::uint16_t be16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>((std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]));
}
// Overwrites four bytes in place, highest byte first, and never grows the string, so all four must
// already exist.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// The first face of a font collection as a font file of its own.
std::vector<std::uint8_t> first_face(const std::string& ttc) {
    // 16 bytes reach just past the first entry of the collection's offset list, which sits at byte
    // 12. An empty result tells the caller that this is no collection.
    if (ttc.size() < 16 || ttc.compare(0, 4, "ttcf") != 0) return {};
    const std::size_t face = be32(ttc, 12);
    const std::size_t tables = be16(ttc, face + 4);
    // Copies the 12-byte header and the 16-byte table records. Tags, checksums and lengths stay as
    // they are; only the offsets are rewritten below.
    std::string out = ttc.substr(face, 12 + 16 * tables);
    for (std::size_t i = 0; i < tables; ++i) {
        // Counted from the start of the directory, so the same value finds the record in the
        // collection (after adding the face's offset) and in the new file, where the directory
        // starts at 0.
        const std::size_t rec = 12 + 16 * i;
        // Table offsets in a collection count from the start of the whole file, so the face's
        // offset is not added to this value.
        const std::size_t from = be32(ttc, face + rec + 8);
        const std::size_t length = be32(ttc, face + rec + 12);
        while (out.size() % 4 != 0) out.push_back('\0');
        // Must run after the padding and before the append, when the size of the output is exactly
        // where the table will start. With 10 tables the first one lands at 12 + 160 = 172.
        put32(out, rec + 8, static_cast<std::uint32_t>(out.size()));
        out += ttc.substr(from, length);
    }
    return {out.begin(), out.end()};
}

struct Origin {
    double x, y;
};

// The origins of the characters mutool reads on page 1 (points, y down).
std::vector<Origin> mutool_origins(const std::string& path) {
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", path, "1"});
    std::vector<Origin> out;
    std::size_t pos = 0;
    while ((pos = r.out.find("<char ", pos)) != std::string::npos) {
        const auto end = r.out.find('>', pos);
        const auto value = [&](const char* key) {
            // The leading space keeps the key x from matching the tail of a longer attribute name
            // such as bbox.
            const std::string k = std::string(" ") + key + "=\"";
            const auto at = r.out.find(k, pos);
            double v = NAN;
            // The bound stops a missing attribute from being taken from a later character. The
            // value then stays NaN, which fails every EXPECT_NEAR it reaches.
            if (at != std::string::npos && at < end) {
                std::from_chars(r.out.data() + at + k.size(), r.out.data() + end, v);
            }
            return v;
        };
        out.push_back({value("x"), value("y")});
        pos = end;
    }
    return out;
}

TEST(VerticalPeer, RunsStartAndEndAtMutoolsOrigins) {
    const std::string face_path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (!std::filesystem::exists(face_path) || !tk::tool_exists("mutool")) {
        GTEST_SKIP() << "fonts-noto-cjk or mutool missing";
    }
    const auto program = first_face(tk::read_file(face_path));
    ASSERT_FALSE(program.empty());
    Doc doc = edit_test::one_page();
    Dict fonts;
    const auto name = quorvant_fonts::embedding::embed(doc, fonts, program, "NotoSansCJK");
    ASSERT_TRUE(name) << name.error().message();
    const auto ref = fonts.get(*name)->as_ref();
    ASSERT_TRUE(ref);
    // The same font written top to bottom.
    auto font = *doc.dict(Object(*ref));
    // This changes a local copy of the font dictionary; the document sees it only once doc.set
    // stores the copy under the same reference.
    font.set("Encoding", Object::name("Identity-V"));
    const auto descendants = doc.resolve(*font.get("DescendantFonts"));
    const auto desc_ref = (*descendants->as_array())[0].as_ref();
    ASSERT_TRUE(desc_ref);
    // DW2 belongs to the descendant font, not the Type0 font. Its numbers are thousandths of the
    // font size: at 20 points, 880 puts the vertical origin 17.6 above the horizontal one and
    // -1000 moves the pen 20 down per glyph.
    ASSERT_TRUE(doc.update_dict(desc_ref->num, desc_ref->generation, [](Dict& d) {
        d.set("DW2", Object(obj("[880 -1000]")));
    }));
    doc.set(ref->num, ref->generation, Object(font));
    const auto metrics = quorvant_fonts::pdf::Metrics::from_dict(doc, font);
    const auto codes = metrics.encode("縦書きの日本語");
    ASSERT_TRUE(codes);
    std::string hex;
    // The loop variable is unsigned so that bytes from 0x80 up format as two digits, and the 02
    // keeps leading zeros that the hex string needs.
    for (unsigned char c : *codes) hex += fmt::format("{:02X}", c);
    const auto content = edit_test::add_stream(
        doc, "BT /" + *name + " 20 Tf 1 0 0 1 300 700 Tm <" + hex + "> Tj ET");
    Dict resources;
    resources.set("Font", Object(fonts));
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(resources));
        d.set("Contents", Object(content));
    }));

    const auto got = lines::text_lines(doc, 0);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().text, "縦書きの日本語");

    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    tk::TempDir dir;
    const std::string path = dir.file("vertical.pdf");
    tk::write_file(path, std::string(written->begin(), written->end()));
    const auto origins = mutool_origins(path);
    // One origin for each character of the text; this also makes front() and back() valid below.
    ASSERT_EQ(origins.size(), 7u);

    // The interpreter's run, read again for its points.
    const auto page = lines::page_dict(doc, 0);
    ASSERT_TRUE(page);
    const auto ops = ops_of("BT /" + *name + " 20 Tf 1 0 0 1 300 700 Tm <" + hex + "> Tj ET");
    interp::FontCache cache;
    interp::Carry carry;
    const auto runs = interp::interpret(doc, ops, resources, cache, carry, nullptr, nullptr);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 1u);
    const auto& run = runs->front();
    ASSERT_TRUE(run.state->vertical.has_value());
    const double height = 792;
    // mutool gives each glyph's horizontal origin; the vertical origin (the pen) lies the
    // position vector (half the width, DW2's 880) from it (ISO 32000-1 §9.7.4.3). These glyphs
    // are one em wide.
    const double vx = 0.5 * 20.0;
    // Worked through for the first glyph: the pen at (300, 700) puts the horizontal origin at
    // (290, 682.4), which is y = 109.6 counted down from 792. Back again, 290 + 10 = 300 and 792 -
    // 109.6 + 17.6 = 700.
    const double vy = 0.88 * 20.0;
    EXPECT_NEAR(run.start[0], origins.front().x + vx, 1.0);
    EXPECT_NEAR(run.start[1], height - origins.front().y + vy, 1.0);
    // The end is one advance (one em here) below the last glyph's origin.
    EXPECT_NEAR(run.end[0], origins.back().x + vx, 1.0);
    // The seventh origin lies at 109.6 + 6 * 20 = 229.6, so the run should end at 792 - 229.6 +
    // 17.6 - 20 = 560, which is 700 less seven advances.
    EXPECT_NEAR(run.end[1], height - origins.back().y + vy - 20.0, 1.0);
    for (std::size_t i = 1; i < origins.size(); ++i) {
        EXPECT_NEAR(origins[i - 1].y + 20.0, origins[i].y, 1.0) << i;
    }
}

}  // namespace

}  // namespace vertical_peer_test
