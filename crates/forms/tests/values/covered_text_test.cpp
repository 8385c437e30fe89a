// Text a field's font cannot show, typed into a small form with /DA Helv and into a real form:
// the appearance draws it with covering faces embedded as subsets, so peers read back what was
// typed and draw ink where Helvetica would have drawn "?", and only a character no face covers
// is marked as undrawn.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_testkit/tool.hpp"

#include "values_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace covered_text_test {

namespace {

using namespace values_fixture;
using quorvant_forms::FieldValue;
using quorvant_forms::scripting::NoScripts;
namespace tk = quorvant_testkit;

struct Row {
    const char* label;
    const char* text;
    bool shaped; // a peer may give joined or reordered forms back
};

const Row kRows[] = {
    {"Polish", "\xC5\x81\xC3\xB3" "d\xC5\xBA", false},
    {"Greek", "\xCE\xA9mega", false},
    {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", false},
    {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},
    {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", true},
    {"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", true},
    {"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", true},
    {"Japanese", "\xE6\x9D\xB1\xE4\xBA\xAC", false},
    {"emoji", "ok \xF0\x9F\x98\x80", false},
    {"one line of eight scripts",
     "Hello \xD0\xBC\xD0\xB8\xD1\x80 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 "
     "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
     "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
     "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
     "\xE6\x9D\xB1\xE4\xBA\xAC",
     true},
};

// Dark pixels of page 1 at 72 dpi within the box (points, y upwards), drawn by Poppler.
std::size_t ink(const std::string& path, const std::string& base, double x0, double y0, double x1,
                double y1) {
    tk::run_tool({"pdftoppm", "-q", "-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, base});
    const std::string data = tk::read_file(base + ".pgm");
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    std::size_t n = 0;
    for (int y = std::max(0, h - static_cast<int>(y1)); y < std::min(h, h - static_cast<int>(y0)); ++y)
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min(w, static_cast<int>(x1)); ++x)
            n += static_cast<unsigned char>(data[at + static_cast<std::size_t>(y * w + x)]) < 128;
    return n;
}

// Poppler's font listing finds the covering face as a font of its own: embedded, a subset, with
// a /ToUnicode map. (It also complains of an "xref num" it cannot find for a font dictionary
// written directly in a resource dictionary: it gives such a font a made-up number and then
// looks that number up. The file is sound; qpdf --check resolves every reference.)
void expect_covering_face_listed(const std::string& file) {
    if (!tk::tool_exists("pdffonts")) return;
    const auto fonts = tk::run_tool({"pdffonts", file});
    EXPECT_EQ(fonts.exit_code, 0) << fonts.err;
    bool listed = false;
    std::istringstream rows(fonts.out);
    for (std::string row; std::getline(rows, row);) {
        if (row.size() > 7 && row[6] == '+' && row.find("Identity-H") != std::string::npos)
            listed = listed || row.find("yes yes yes") != std::string::npos;
    }
    EXPECT_TRUE(listed) << fonts.out;
}

TEST(CoveredFieldText, TypedScriptsAreDrawnAndReadBack) {
    for (const char* tool : {"qpdf", "pdftotext", "mutool", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    tk::TempDir dir;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        Doc doc = form({"<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [100 600 400 630] "
                        "/DA (/Helv 0 Tf 0 g) /P 4 0 R >>"},
                       "", "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                           "/Encoding /WinAnsiEncoding >> >> >> /DA (/Helv 0 Tf 0 g)");
        NoScripts none;
        const auto set = quorvant_forms::values::set_value_with(doc, "name", FieldValue::Text{row.text}, none);
        ASSERT_TRUE(set) << set.error().message();
        EXPECT_EQ(value_of(doc, "name"), std::vector<std::string>{row.text});
        // Only what no face covers is marked; the emoji may have no face on this machine.
        const auto widget = doc.get(10);
        const auto mark = quorvant_fonts::undrawn_mark(*widget->as_dict());
        if (mark) {
            EXPECT_EQ(*mark, U'\U0001F600');
        }

        const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(bytes) << bytes.error().message();
        const std::string file = dir.file("filled.pdf");
        tk::write_file(file, std::string(bytes->begin(), bytes->end()));
        const auto check = tk::run_tool({"qpdf", "--check", file});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        if (!mark) expect_covering_face_listed(file);
        const auto poppler = tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", file, "-"}).out;
        const auto mupdf = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"}).out;
        EXPECT_EQ(poppler.find('?'), std::string::npos) << poppler;
        EXPECT_EQ(mupdf.find('?'), std::string::npos) << mupdf;
        if (!row.shaped && !mark) {
            EXPECT_NE(poppler.find(row.text), std::string::npos) << poppler;
            EXPECT_NE(mupdf.find(row.text), std::string::npos) << mupdf;
        }
        // Every typed character draws: at least a few dark pixels per character.
        const std::size_t chars = quorvant_fonts::detail::chars_of(row.text).size();
        EXPECT_GT(ink(file, dir.file("page"), 100, 600, 400, 630), 8 * chars);
    }
}

// The same in a real form whose /DA font is an embedded TrueType subset.
TEST(CoveredFieldText, RealFormFieldShowsWhatWasTyped) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    auto opened = form_fixture::open_file(tk::corpus_dir() / "pdfjs/160F-2019.pdf");
    ASSERT_TRUE(opened);
    Doc doc = std::move(*opened);
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto field = std::find_if(fields.begin(), fields.end(), [](const auto& f) {
        return f.kind == quorvant_forms::FieldKind::Text && !f.widgets.empty() &&
               (f.flags & 0x3000) == 0 && f.actions.format_script == std::nullopt;
    });
    ASSERT_NE(field, fields.end());
    const std::string typed = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xCE\xA9mega \xE6\x9D\xB1\xE4\xBA\xAC";
    NoScripts none;
    const auto set = quorvant_forms::values::set_value_with(doc, field->name, FieldValue::Text{typed}, none);
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_FALSE(quorvant_fonts::undrawn_mark(*doc.get(field->widgets[0].reference.num)->as_dict()));
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    tk::TempDir dir;
    const std::string file = dir.file("filled.pdf");
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));
    const auto check = tk::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    expect_covering_face_listed(file);
    const auto mupdf = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"}).out;
    EXPECT_NE(mupdf.find(typed), std::string::npos) << field->name;
}

} // namespace

} // namespace covered_text_test
