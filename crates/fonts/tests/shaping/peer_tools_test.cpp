// Shaped Arabic, Hebrew, Thai and Latin lines written into a small document through
// embed_mapping (one code per shaped glyph, its cluster text in the ToUnicode map), saved with
// the full writer and judged by peer tools: the file is well-formed, the fonts are listed as
// embedded, and each reader gives back the typed text in logical order.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/shaping.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace peer_tools_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_fonts::embedding::MappingEntry;
using quorvant_fonts::morvo::MorvoFont;
using quorvant_fonts::shaping::ShapedScript;
using quorvant_testkit::run_tool;
using quorvant_testkit::tool_exists;

const std::string kPage = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 120] /Contents 4 0 R >> endobj
4 0 obj << /Length {{len}} >> stream

endstream endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");

Document open(std::string_view file) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(r);
    return r ? std::move(*r) : Document::new_empty();
}

// A shaped glyph at its place on the line (em units from the line's start).
struct Placed {
    std::uint32_t glyph = 0;
    std::string text; // what the glyph's code extracts as
    double x = 0;
    double y = 0;
};

std::u32string icu_chars(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    std::u32string out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

std::string utf8_of(std::u32string_view s) {
    icu::UnicodeString u;
    for (char32_t c : s)
        u.append(static_cast<UChar32>(c));
    std::string out;
    u.toUTF8String(out);
    return out;
}

const MorvoFont* face_for(std::string_view tag) {
    for (const MorvoFont* f : quorvant_fonts::morvo::document_faces())
        if (std::find(f->scripts.begin(), f->scripts.end(), tag) != f->scripts.end()) return f;
    return nullptr;
}

// Glyphs in the order a reader should meet them. Readers that keep the content stream's order
// within a line (mutool) need the clusters in logical order, so a right-to-left run, shaped in
// visual order, is walked backwards; readers that sort by position (pdftotext) do not mind.
// Inside a cluster the glyphs go in logical order too, each taking the next character of the
// cluster's text and the last one what is left: a code mapped to empty text extracts as U+FFFD
// in mutool. Positions stay visual.
std::vector<Placed> place_clusters(const std::vector<quorvant_fonts::shaping::ShapedCluster>& cs,
                                   bool rtl) {
    std::vector<std::vector<Placed>> clusters;
    double pen = 0;
    for (const auto& c : cs) {
        std::vector<Placed> glyphs;
        for (const auto& g : c.glyphs)
            glyphs.push_back(Placed{g.glyph, "", pen + g.x, g.y});
        pen += c.advance;
        if (rtl) std::reverse(glyphs.begin(), glyphs.end());
        const std::u32string chars = icu_chars(c.text);
        std::size_t next = 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const std::size_t from = std::min(next, chars.size());
            const std::size_t take =
                i + 1 == glyphs.size() ? chars.size() - from : (from < chars.size() ? 1 : 0);
            glyphs[i].text = utf8_of(chars.substr(from, take));
            next = from + take;
        }
        clusters.push_back(std::move(glyphs));
    }
    if (rtl) std::reverse(clusters.begin(), clusters.end());
    std::vector<Placed> out;
    for (auto& c : clusters)
        for (auto& g : c)
            out.push_back(std::move(g));
    return out;
}

std::vector<Placed> place_run(const quorvant_fonts::source_shaping::ShapedRun& run) {
    std::vector<Placed> out;
    for (const auto& g : run.glyphs)
        out.push_back(Placed{g.glyph, g.text, g.x, g.y});
    return out;
}

// Embeds the glyphs' font with one code per distinct (text, glyph) pair and shows the line at
// 20 points, each glyph at its shaped position. Gives the page's content stream.
std::string show(Document& doc, Dict& fonts, std::span<const std::uint8_t> program,
                 std::string_view name, const std::vector<Placed>& line) {
    std::vector<MappingEntry> mapping;
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> code_of;
    for (const Placed& p : line) {
        if (code_of.emplace(std::make_pair(p.text, p.glyph), mapping.size() + 1).second)
            mapping.push_back(MappingEntry{p.text, p.glyph});
    }
    const auto resource =
        quorvant_fonts::embedding::embed_mapping(doc, fonts, program, name, mapping);
    EXPECT_TRUE(resource) << resource.error().message();
    if (!resource) return {};
    constexpr double kSize = 20;
    std::string content = fmt::format("BT /{} {} Tf\n", *resource, kSize);
    for (const Placed& p : line) {
        content += fmt::format("1 0 0 1 {:.4f} {:.4f} Tm <{:04X}> Tj\n", 20 + p.x * kSize,
                               50 + p.y * kSize, code_of.at({p.text, p.glyph}));
    }
    content += "ET\n";
    return content;
}

std::string nfc(std::string_view s) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
    if (U_FAILURE(err)) return std::string(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    icu::UnicodeString out = n->normalize(u, err);
    std::string r;
    out.toUTF8String(r);
    return U_FAILURE(err) ? std::string(s) : r;
}

std::string squeeze(std::string s) {
    std::string out;
    for (const char c : s)
        if (c != '\f' && c != '\n' && c != '\r') out.push_back(c);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

// Poppler wraps a right-to-left line in U+202B ... U+202C (embedding marks that only say how to
// display it); they are not part of the text.
std::string without_embeddings(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size() &&
            static_cast<unsigned char>(s[i + 2]) >= 0xAA &&
            static_cast<unsigned char>(s[i + 2]) <= 0xAE) {
            i += 3;
            continue;
        }
        out.push_back(s[i++]);
    }
    return out;
}

std::u32string sorted_chars(std::string_view s) {
    std::u32string c = icu_chars(s);
    std::sort(c.begin(), c.end());
    return c;
}

// pdffonts lists the font with yes in its "emb" and "uni" columns.
bool listed_embedded(std::string_view pdffonts, std::string_view family) {
    std::istringstream lines{std::string(pdffonts)};
    for (std::string line; std::getline(lines, line);) {
        if (line.find("CID TrueType") == std::string::npos) continue;
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        std::string name = std::string(family);
        std::erase(name, ' ');
        if (w.size() >= 6 && w[0] == name && w[w.size() - 5] == "yes" && w[w.size() - 3] == "yes")
            return true;
    }
    return false;
}

TEST(ShapedPeerTools, ShapedTextComesBackInLogicalOrder) {
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "mutool"})
        if (!tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!face_for("Arab") || !face_for("Hebr") || !face_for("Thai"))
        GTEST_SKIP() << "a build without the Arabic, Hebrew and Thai faces";

    enum class Shaper { Arabic, Hebrew, Thai, Inter };
    struct Row {
        const char* what;
        std::string text;
        Shaper shaper;
        // pdftotext gives the text back exactly; otherwise the same characters, reordered.
        bool poppler_exact;
    };
    const Row rows[] = {
        {"Arabic",
         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A "
         "\u0627\u0644\u0639\u0627\u0644\u0645",
         Shaper::Arabic, true},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", Shaper::Hebrew, true},
        {"Thai",
         "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A "
         "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",
         Shaper::Thai, true},
        {"Latin", "Kestrelon shapes fine text, 0123", Shaper::Inter, true},
        // pdftotext orders the points of a right-to-left line by where they are drawn, and
        // reverses the letters that one Arabic ligature glyph stands for.
        {"Hebrew points", "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", Shaper::Hebrew, false},
        {"Arabic ligature", "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647", Shaper::Arabic, false},
    };
    quorvant_testkit::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = open(kPage);
        Dict fonts;
        std::span<const std::uint8_t> program;
        std::string family;
        std::vector<Placed> line;
        if (row.shaper == Shaper::Inter) {
            program = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
            family = "Inter";
            const auto run = quorvant_fonts::source_shaping::shape(program, row.text);
            ASSERT_TRUE(run) << run.error();
            line = place_run(*run);
        } else {
            const bool rtl = row.shaper != Shaper::Thai;
            const ShapedScript script = row.shaper == Shaper::Arabic   ? ShapedScript::Arabic
                                        : row.shaper == Shaper::Hebrew ? ShapedScript::Hebrew
                                                                       : ShapedScript::Thai;
            const MorvoFont* f = face_for(row.shaper == Shaper::Arabic   ? "Arab"
                                          : row.shaper == Shaper::Hebrew ? "Hebr"
                                                                         : "Thai");
            program = f->data;
            family = std::string(f->family);
            const auto clusters = quorvant_fonts::shaping::shape_script(row.text, rtl, script);
            ASSERT_TRUE(clusters) << clusters.error().message();
            line = place_clusters(*clusters, rtl);
        }
        const std::string content = show(doc, fonts, program, family, line);
        ASSERT_FALSE(content.empty());

        // Embedding the same glyphs again into the same resources adds nothing.
        const auto objects = doc.object_numbers().size();
        Dict again = fonts;
        ASSERT_FALSE(show(doc, again, program, family, line).empty());
        EXPECT_EQ(doc.object_numbers().size(), objects);
        EXPECT_EQ(again.size(), fonts.size());

        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& page) {
            Dict res;
            res.set("Font", Object(fonts));
            page.set("Resources", Object(std::move(res)));
        }));
        doc.set(4, 0, Object(Stream::from_raw(Dict(), {content.begin(), content.end()})));
        const auto saved = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(saved);
        const std::string path = dir.file(std::string(row.what) + ".pdf");
        quorvant_testkit::write_file(path, std::string(saved->begin(), saved->end()));

        const auto check = run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto pdffonts = run_tool({"pdffonts", path});
        EXPECT_TRUE(listed_embedded(pdffonts.out, family)) << pdffonts.out;

        const std::string want = nfc(row.text);
        const auto mupdf = run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path});
        EXPECT_EQ(nfc(squeeze(mupdf.out)), want) << mupdf.err;
        const auto poppler = run_tool({"pdftotext", path, "-"});
        const std::string got = nfc(without_embeddings(squeeze(poppler.out)));
        if (row.poppler_exact) {
            EXPECT_EQ(got, want) << poppler.err;
        } else {
            EXPECT_EQ(sorted_chars(got), sorted_chars(want)) << got;
        }
    }
}

} // namespace

}  // namespace peer_tools_test
