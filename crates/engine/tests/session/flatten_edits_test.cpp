// Flattening through the engine on real files: form fields are baked in as the display shows
// them (also where the file asks viewers to draw the appearances), comments leave the page
// looking the same, and the saved files stay sound for peer tools.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace flatten_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// The subtypes of the annotations every page of the saved file lists.
std::vector<std::string> listed_subtypes(const doc_state::Bytes& bytes) {
    using StoreDoc = quorvant_cos::document::Document;
    std::vector<std::string> out;
    auto doc = StoreDoc::open_as(bytes, {}, StoreDoc::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    if (!doc) return out;
    for (const auto& page : quorvant_model::pages(*doc)) {
        const auto* annots = page.dict.get("Annots");
        const auto list = annots ? doc->resolve(*annots) : nullptr;
        if (!list || !list->as_array()) continue;
        for (const auto& a : *list->as_array()) {
            const auto d = doc->dict(a);
            out.emplace_back(d ? d->name("Subtype").value_or("") : "");
        }
    }
    return out;
}

json acroform(const std::string& path) {
    const auto out = tk::run_tool({"qpdf", "--json", "--json-key=acroform", path});
    return json::parse(out.out, nullptr, false);
}

// The text values qpdf reads, without its "u:" prefix, with the characters the standard fonts
// lack shown as "?" (as the drawn appearances show them).
std::vector<std::string> text_values(const json& form) {
    std::vector<std::string> out;
    for (const auto& f : form["acroform"]["fields"]) {
        if (f.value("fieldtype", "") != "/Tx" || !f["value"].is_string()) continue;
        std::string v = f["value"].get<std::string>();
        if (v.rfind("u:", 0) == 0) v = v.substr(2);
        // Text the field font cannot show is drawn with a covering face, so every character
        // of the value is baked in as it was typed.
        if (!v.empty()) out.push_back(v);
    }
    return out;
}

TEST(FlattenEdits, FormFieldsAreBakedInAsTheDisplayShowsThem) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftotext"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "qpdf/need-appearances-more3.pdf",
                            "qpdf/default-da-q.pdf"}) {
        SCOPED_TRACE(rel);
        const auto values = text_values(acroform(corpus(rel)));
        ASSERT_FALSE(values.empty());
        Session session;
        const auto id = session.open("f.pdf", {}, as_bytes(tk::read_file(corpus(rel))), {}).value();
        const auto applied = session.apply(id, edit::Flatten{false, true});
        ASSERT_TRUE(applied) << applied.error().message();
        auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved) << saved.error().message();
        tk::TempDir dir;
        const auto path = dir.file("flat.pdf");
        tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
        const auto check = tk::run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto text = tk::run_tool({"pdftotext", "-raw", path, "-"}).out;
        for (const auto& v : values) EXPECT_NE(text.find(v), std::string::npos) << v << "\n" << text;
        const json after = acroform(path);
        EXPECT_TRUE(after["acroform"]["fields"].empty()) << after.dump();
        for (const auto& sub : listed_subtypes(*saved)) EXPECT_NE(sub, "Widget");
    }
}

// A field filled with one line of eight scripts and flattened: the page draws each script from
// a face that has it, shaped where it needs it, and peers read the left-to-right words back.
TEST(FlattenEdits, AFieldOfEightScriptsIsBakedInAsTyped) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftotext", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const std::string typed = "Hello мир κόσμος שלום مرحبا नमस्ते สวัสดี 東京";
    Session session;
    const auto id = session
                        .open("f.pdf", {}, as_bytes(tk::read_file(corpus("qpdf/need-appearances-utf8.pdf"))),
                              {})
                        .value();
    ASSERT_TRUE(session.apply(id, edit::FillIn{"text", quorvant_forms::FieldValue::Text{typed}}));
    const auto applied = session.apply(id, edit::Flatten{false, true});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    const auto path = dir.file("flat.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto poppler = tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", path, "-"}).out;
    const auto mupdf = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", path}).out;
    for (const std::string& out : {poppler, mupdf}) {
        // The page asks "Where's my form?" itself; the field's line has no "?".
        const auto at = out.find("Hello");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_EQ(line.find('?'), std::string::npos) << line;
        // Right-to-left and shaped words come back in the order their glyphs stand.
        for (const char* word : {"Hello", "мир", "κόσμος", "สวัสดี", "東京"})
            EXPECT_NE(out.find(word), std::string::npos) << word << "\n" << out;
    }
    EXPECT_TRUE(acroform(path)["acroform"]["fields"].empty());
}

TEST(FlattenEdits, CommentsLeaveThePageWithTheirLook) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const std::string rel = "pdfjs/tracemonkey_with_editable_annotations.pdf";
    Session session;
    const auto id = session.open("t.pdf", {}, as_bytes(tk::read_file(corpus(rel))), {}).value();
    const auto applied = session.apply(id, edit::Flatten{true, false});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    const auto path = dir.file("flat.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Every comment went into the page; nothing but the file's links could stay.
    for (const auto& sub : listed_subtypes(*saved)) EXPECT_EQ(sub, "Link");
    // The two pages with comments render as before: at most 1 % of pixels off by more than 24
    // levels.
    for (const char* page : {"13", "14"}) {
        SCOPED_TRACE(page);
        const auto render = [&](const std::string& file, const std::string& stem) {
            tk::run_tool({"pdftoppm", "-r", "72", "-f", page, "-l", page, "-gray", "-singlefile", file,
                          dir.file(stem)});
            return tk::read_file(dir.file(stem + ".pgm"));
        };
        const std::string before = render(corpus(rel), "before");
        const std::string after = render(path, "after");
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(before.size(), after.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const int d = static_cast<unsigned char>(before[i]) - static_cast<unsigned char>(after[i]);
            if (d > 24 || d < -24) ++off;
        }
        EXPECT_LE(off * 100, before.size()) << off << " of " << before.size();
    }
}

// A page carrying two fill-and-sign marks (a typed text flagged as one, and a check mark
// stamp), an ordinary comment and a filled form field, each with a drawn appearance.
std::string fill_sign_fixture() {
    return tk::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /FreeText /QVFillSign true /Rect [20 150 120 170] /Contents (Ann)
   /DA (/Helv 12 Tf 0 g) /AP << /N 8 0 R >> >> endobj
5 0 obj << /Type /Annot /Subtype /Stamp /Name /QVCheck /Rect [140 150 160 170] /AP << /N 9 0 R >> >> endobj
6 0 obj << /Type /Annot /Subtype /Square /Rect [20 20 80 80] /AP << /N 10 0 R >> >> endobj
7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Bo) /Rect [150 20 250 50] /P 3 0 R
   /AP << /N 11 0 R >> >> endobj
8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length {{len}} >>
stream
0 0 1 rg 0 0 100 20 re f
endstream
endobj
9 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length {{len}} >>
stream
0 0.6 0 rg 0 0 20 20 re f
endstream
endobj
10 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 60 60] /Length {{len}} >>
stream
1 0 0 rg 0 0 60 60 re f
endstream
endobj
11 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 100 30] /Length {{len}} >>
stream
0.5 g 0 0 100 30 re f
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// "Flatten Fill & Sign" draws the fill-and-sign marks into the page and takes them off the
// list; the comment and the field stay as they were, and the page looks the same.
TEST(FlattenEdits, FillAndSignMarksAloneGoIntoThePage) {
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const std::string original = fill_sign_fixture();
    Session session;
    const auto id = session.open("marks.pdf", {}, as_bytes(original), {}).value();
    const auto applied = session.apply(id, edit::FlattenFillSign{});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(listed_subtypes(*saved), (std::vector<std::string>{"Square", "Widget"}));
    tk::TempDir dir;
    const auto before = dir.file("before.pdf");
    const auto after = dir.file("after.pdf");
    tk::write_file(before, original);
    tk::write_file(after, std::string((*saved)->begin(), (*saved)->end()));
    const auto check = tk::run_tool({"qpdf", "--check", after});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(acroform(after)["acroform"]["fields"].size(), 1u);
    const auto render = [&](const std::string& file, const std::string& stem) {
        tk::run_tool({"pdftoppm", "-r", "72", "-gray", "-singlefile", file, dir.file(stem)});
        return tk::read_file(dir.file(stem + ".pgm"));
    };
    const std::string a = render(before, "a");
    const std::string b = render(after, "b");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Undone, the marks are back on the list.
    ASSERT_TRUE(session.undo(id));
    auto undone = session.save_bytes(id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(listed_subtypes(*undone), (std::vector<std::string>{"FreeText", "Stamp", "Square", "Widget"}));
}

}  // namespace

}  // namespace flatten_edits_test
