// Whole faces embedded into a small document, saved with the full writer and judged by peer
// tools: the file is well-formed, the font is listed as embedded, and the shown text comes back.
// Reopening the saved file and embedding the face again finds the saved font.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <hb.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace peer_tools_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_testkit::run_tool;
using quorvant_testkit::tool_exists;

// The span points into the string, so the string must stay alive while it is used.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies the bytes, then reports a failure without stopping: fatal assertions need a function that
// returns void. The empty document lets the caller carry on.
Document open(std::string_view file) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    auto r = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(r);
    return r ? std::move(*r) : Document::new_empty();
}

// One small page, parsed anew for each row so that rows don't share fonts. Object 3 is the page
// and object 4 its empty content; the helpers below replace both by number.
const std::string kPage = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 500 120] /Contents 4 0 R >> endobj
4 0 obj << /Length {{len}} >> stream

endstream endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");

// The page's font resources after embedding, and the page's text in the font's codes.
std::string embed_and_show(Document& doc, std::string_view program, std::string_view name,
                           std::string_view text) {
    Dict fonts;
    const auto resource = quorvant_fonts::embedding::embed(doc, fonts, bytes(program), name);
    EXPECT_TRUE(resource) << resource.error().message();
    // An empty name tells the caller that nothing was embedded; the test asserts against it.
    if (!resource) return {};
    const auto type0 = doc.dict(*fonts.get(*resource));
    // The codes come from reading back the dictionary just written, so this also checks that the
    // embedded font's encoding can be understood by the metrics reader.
    const auto metrics = quorvant_fonts::pdf::Metrics::from_dict(doc, *type0);
    const auto codes = metrics.encode(text);
    EXPECT_TRUE(codes) << "the embedded font has no code for some of: " << text;
    std::string hex;
    // If the text has no codes, the failure is already recorded and an empty string is shown.
    for (const char c : codes.value_or("")) {
        // Two hex digits per byte. Without the cast a byte such as 0xE9 would be negative where
        // char is signed and print with a minus sign.
        hex += fmt::format("{:02X}", static_cast<unsigned char>(c));
    }
    const std::string content = fmt::format("BT /{} 24 Tf 20 50 Td <{}> Tj ET\n", *resource, hex);
    // Replaces the page's resources as a whole, so this font dictionary is what the content
    // stream's font name is looked up in.
    EXPECT_TRUE(doc.update_dict(3, 0, [&](Dict& page) {
        Dict res;
        res.set("Font", Object(fonts));
        page.set("Resources", Object(std::move(res)));
    }));
    doc.set(4, 0, Object(Stream::from_raw(Dict(), {content.begin(), content.end()})));
    return *resource;
}

std::string squeeze(std::string s) {
    // Peer tools end pages with form feeds and line breaks and may pad with spaces.
    std::string out;
    // Line breaks are removed anywhere, not just at the end, so this suits a page with a single
    // line of text; lines would run together.
    for (const char c : s) {
        if (c != '\f' && c != '\n' && c != '\r') out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

// Each face is embedded whole, saved, judged by four tools, then reopened to show that embedding
// it again reuses the saved font. One row has TrueType outlines and one CFF, since the two are
// stored as different kinds of CID font.
TEST(PeerTools, EmbeddedFacesShowTheirText) {
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "mutool"}) {
        if (!tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    std::ifstream in("/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf",
                     std::ios::binary);
    // Empty braces make the end-of-stream iterator. A missing file gives an empty string, which
    // the loop below takes as a reason to skip the row.
    const std::string dancing{std::istreambuf_iterator<char>(in), {}};
    const auto inter_data = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    // The built-in face is copied into a string because the rows point at strings. Both strings
    // must outlive the rows.
    const std::string inter(reinterpret_cast<const char*>(inter_data.data()), inter_data.size());
    struct Row {
        const char* what;
        const std::string* program;
        std::string name;
        std::string text;
        std::string type; // pdffonts' type column
    };
    // The first text mixes accented letters, punctuation, digits and the pair fi, so a wrong or
    // missing ToUnicode entry shows up when it is read back.
    const std::vector<Row> rows = {
        {"TrueType outlines", &inter, "Inter", "Grüße, Kestrelon! 0123 fi", "CID TrueType"},
        {"CFF outlines", &dancing, "Dancing Script", "Sphinx of black quartz", "CID Type 0C"},
    };
    quorvant_testkit::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.program->empty()) continue; // fonts-dancingscript missing
        // A fresh document per row keeps the object counts and the font list to one font.
        Document doc = open(kPage);
        const std::string resource = embed_and_show(doc, *row.program, row.name, row.text);
        ASSERT_FALSE(resource.empty());
        const auto saved = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(saved);
        const std::string file(saved->begin(), saved->end());
        const std::string path = dir.file(resource + row.name + ".pdf");
        quorvant_testkit::write_file(path, file);

        const auto check = run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto fonts = run_tool({"pdffonts", path});
        EXPECT_EQ(fonts.exit_code, 0) << fonts.err;
        // The font's row ends with embedded, subset, ToUnicode, object number, generation.
        bool listed = false;
        std::istringstream lines(fonts.out);
        for (std::string line; std::getline(lines, line);) {
            // The type column picks out the font's line and skips the table's heading.
            if (line.find(row.type) == std::string::npos) continue;
            std::istringstream words(line);
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            // Columns are counted from the right because names and types may contain spaces. A
            // line ending in "yes no yes 5 0" means embedded, not a subset, with ToUnicode.
            listed = w.size() >= 5 && w[w.size() - 5] == "yes" && w[w.size() - 4] == "no" &&
                     w[w.size() - 3] == "yes";
        }
        EXPECT_TRUE(listed) << fonts.out;
        const auto poppler = run_tool({"pdftotext", path, "-"});
        // Extraction goes through the font's ToUnicode map, so equal text means codes and
        // characters agree.
        EXPECT_EQ(squeeze(poppler.out), row.text) << poppler.err;
        const auto mupdf = run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path});
        EXPECT_EQ(squeeze(mupdf.out), row.text) << mupdf.err;

        // The saved font is found again through the page's resources: nothing new is added.
        Document reopened = open(file);
        const auto page = reopened.dict(Object(quorvant_cos::ObjRef{3, 0}));
        ASSERT_TRUE(page);
        const auto resources = reopened.dict(*page->get("Resources"));
        ASSERT_TRUE(resources);
        const auto fonts_dict = reopened.dict(*resources->get("Font"));
        ASSERT_TRUE(fonts_dict);
        // Embedding takes a dictionary it may add to, so it works on a copy of the saved one.
        Dict copy = *fonts_dict;
        // Taken before embedding; an equal count afterwards proves that no second copy of the font
        // was written.
        const auto before = reopened.object_numbers().size();
        const auto again =
            quorvant_fonts::embedding::embed(reopened, copy, bytes(*row.program), row.name);
        ASSERT_TRUE(again) << again.error().message();
        EXPECT_EQ(*again, resource);
        EXPECT_EQ(reopened.object_numbers().size(), before);
    }
}

// The glyph HarfBuzz finds for each character of face `index`; 0 where it finds none.
std::vector<std::uint32_t> glyphs_of(const std::string& file, unsigned index,
                                     const std::u32string& chars) {
    // Read-only mode lets HarfBuzz use the string's bytes in place, so file must outlive the blob,
    // and no destroy callback is needed.
    hb_blob_t* blob = hb_blob_create(file.data(), static_cast<unsigned>(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // The index picks a face within a collection; a single-face file uses 0.
    hb_face_t* face = hb_face_create(blob, index);
    hb_font_t* font = hb_font_create(face);
    std::vector<std::uint32_t> out;
    for (const char32_t c : chars) {
        hb_codepoint_t g = 0;
        // Nominal lookup maps one character to one glyph with no shaping, which fits a mapping of
        // one entry per character.
        out.push_back(hb_font_get_nominal_glyph(font, c, &g) ? g : 0);
    }
    // HarfBuzz objects are reference counted, so each create above needs its own destroy.
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// Returns an empty string if the file can't be opened, which callers use to skip a missing font.
std::string read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Here the caller chooses the glyphs: entry i of the mapping gets code i + 1. The test follows
// those codes through saving, extraction and drawing, once for a single face and once for a face
// inside a collection.
TEST(PeerTools, SubsetsShowTheirTextFromSingleFacesAndCollections) {
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "mutool"}) {
        if (!tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const auto inter_data = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    const std::string inter(reinterpret_cast<const char*>(inter_data.data()), inter_data.size());
    const std::string cjk = read_all("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    struct Row {
        const char* what;
        const std::string* file;
        unsigned index;
        std::u32string chars; // distinct, in code order
        std::string text;     // shown with codes 1, 2, ...
        std::string type;     // pdffonts' type column
    };
    // In each row chars and text are the same characters in the same order, one as code points for
    // the glyph lookup and one as UTF-8 to compare with the tools' output.
    const std::vector<Row> rows = {
        {"TrueType outlines", &inter, 0, U"Привет", "Привет", "CID TrueType"},
        // The third face of the collection, with CFF outlines.
        {"a face of a collection", &cjk, 2, U"你好世界", "你好世界", "CID Type 0C"},
    };
    quorvant_testkit::TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.file->empty()) continue; // fonts-noto-cjk missing
        const auto glyphs = glyphs_of(*row.file, row.index, row.chars);
        std::vector<quorvant_fonts::embedding::MappingEntry> mapping;
        std::string hex;
        for (std::size_t i = 0; i < row.chars.size(); ++i) {
            // Glyph 0 means the face lacks the character, and the row would then test a missing
            // glyph.
            ASSERT_NE(glyphs[i], 0u);
            std::string text;
            quorvant_fonts::detail::append_utf8(text, row.chars[i]);
            mapping.push_back({text, glyphs[i]});
            // Codes are two bytes wide and start at 1, so the six letters of the first row give
            // 000100020003000400050006.
            hex += fmt::format("{:04X}", i + 1);
        }
        Document doc = open(kPage);
        Dict fonts;
        const auto done = quorvant_fonts::embedding::embed_subset(
            doc, fonts, "F1", bytes(*row.file), row.index, "Test Face", mapping);
        ASSERT_TRUE(done) << done.error().message();
        const auto type0 = doc.dict(*fonts.get("F1"));
        ASSERT_TRUE(type0);
        const auto base = type0->name("BaseFont");
        ASSERT_TRUE(base);
        // A subset's name has a tag of six letters and a plus sign: 6 + 1 + 8 for TestFace makes
        // 15.
        EXPECT_EQ(base->size(), 15u) << *base; // six letters, "+", the name without spaces
        EXPECT_EQ(base->substr(6), "+TestFace");
        const std::string content = fmt::format("BT /F1 24 Tf 20 50 Td <{}> Tj ET\n", hex);
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& page) {
            Dict res;
            res.set("Font", Object(fonts));
            page.set("Resources", Object(std::move(res)));
        }));
        doc.set(4, 0, Object(Stream::from_raw(Dict(), {content.begin(), content.end()})));
        const auto saved = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(saved);
        // The row's address minus the start of the vector is its index, giving subset-0.pdf and
        // subset-1.pdf. This works because row is a reference into the vector.
        const std::string path =
            dir.file(std::string("subset-") + std::to_string(&row - rows.data()) + ".pdf");
        quorvant_testkit::write_file(path, std::string(saved->begin(), saved->end()));
        // The subset is far smaller than the face it came from.
        EXPECT_LT(saved->size() * 20, row.file->size());

        const auto check = run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto listed = run_tool({"pdffonts", path});
        // Stays false if no line has the expected type, so a font stored as the wrong kind fails
        // as well.
        bool subset = false;
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(row.type) == std::string::npos) continue;
            std::istringstream words(line);
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            // The same columns as for whole faces, but here the subset column must say yes.
            subset = w.size() >= 5 && w[w.size() - 5] == "yes" && w[w.size() - 4] == "yes" &&
                     w[w.size() - 3] == "yes";
        }
        EXPECT_TRUE(subset) << listed.out;
        EXPECT_EQ(squeeze(run_tool({"pdftotext", path, "-"}).out), row.text);
        EXPECT_EQ(squeeze(run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path}).out),
                  row.text);
        // Both rasterisers draw the glyphs.
        for (const std::vector<std::string>& draw :
             {std::vector<std::string>{"pdftoppm", "-q", "-r", "30", "-gray", path, dir.file("p")},
              std::vector<std::string>{"mutool", "draw", "-q", "-r", "30", "-c", "gray", "-o",
                                       dir.file("p-1.pgm"), path}}) {
            // Extraction reads the ToUnicode map and would pass with broken outlines, so the
            // glyphs are drawn too. Both tools write p-1.pgm, which is why the picture is read
            // before the next one runs.
            ASSERT_EQ(run_tool(draw).exit_code, 0) << draw[0];
            const std::string picture = quorvant_testkit::read_file(dir.file("p-1.pgm"));
            // At 30 dpi the width is 500 × 30 / 72 = 208.3, rounded up to 209, and the height is
            // exactly 50. In 8-bit grey that makes 10450 bytes.
            const std::size_t pixels = 209 * 50; // 500 x 120 pt at 30 dpi
            // The file must be longer than its pixels, because a PGM has a header before them;
            // this also keeps the subtraction below from wrapping.
            ASSERT_GT(picture.size(), pixels);
            // Searches the last 10450 bytes, past the header, for one that isn't white. A blank
            // page has none.
            EXPECT_NE(picture.find_first_not_of('\xFF', picture.size() - pixels), std::string::npos)
                << draw[0];
        }
    }
}

// Tries three kinds of bad request on one document and one font dictionary, then checks that
// neither was changed by them.
TEST(Subset, RefusesGlyphsTheFaceLacksAndAddsNothing) {
    const auto inter_data = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    Document doc = open(kPage);
    // Counted once, before the first attempt, so the comparison at the end covers the three calls
    // together.
    const auto before = doc.object_numbers().size();
    Dict fonts;
    // Glyph numbers in a font file are 16 bits wide, so no face can have this one.
    const std::vector<quorvant_fonts::embedding::MappingEntry> beyond = {{"a", 4'000'000}};
    const auto refused =
        quorvant_fonts::embedding::embed_subset(doc, fonts, "F1", inter_data, 0, "Inter", beyond);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, quorvant_fonts::embedding::EmbedError::Kind::UnavailableGlyph);
    // A face the file does not have, and bytes that are no font.
    const std::vector<quorvant_fonts::embedding::MappingEntry> one = {{"a", 5}};
    EXPECT_FALSE(
        quorvant_fonts::embedding::embed_subset(doc, fonts, "F1", inter_data, 7, "Inter", one));
    EXPECT_FALSE(quorvant_fonts::embedding::embed_subset(doc, fonts, "F1", bytes("not a font"), 0,
                                                         "Inter", one));
    // A refusal must come before anything is written: a leftover object or resource would end up
    // in the saved file.
    EXPECT_EQ(doc.object_numbers().size(), before);
    EXPECT_TRUE(fonts.empty());
}

} // namespace

}  // namespace peer_tools_test
