// Text boxes typed in scripts WinAnsi lacks: drawn with a face that has the characters,
// embedded as a subset, and read back by the peer tools as typed; a character no face has is
// refused when the comment is posted, with the character named.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_fonts/covering.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace covered_text_test {

namespace {

using namespace annot_test;
namespace create = quorvant_annot::create;
namespace lookup = quorvant_annot::lookup;
namespace shape = quorvant_annot::shape;
namespace tk = quorvant_testkit;
using quorvant_annot::AnnotError;
using quorvant_annot::NewAnnotation;
using ::testing::HasSubstr;
using ::testing::Not;

Doc blank_page() {
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >> endobj");
}

NewAnnotation text_box(std::string text, quorvant_annot::Rect box = {20, 150, 380, 280}) {
    NewAnnotation a;
    a.shape = shape::TextBox{18, box};
    a.contents = std::move(text);
    return a;
}

// The appearance stream's dictionary and decoded content of the page's first comment.
std::pair<Dict, std::string> appearance_of(const Doc& doc) {
    const ObjRef page = lookup::page_refs(doc)->at(0);
    const auto annots = lookup::annots(doc, page);
    const Dict annot = lookup::annot_dict(doc, *annots.at(0).as_ref());
    const auto n = doc.resolve(*doc.dict(*annot.get("AP"))->get("N"));
    const auto* s = n->as_stream();
    if (s == nullptr) return {};
    return {s->dict, content_of(*s)};
}

std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name) {
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes.has_value());
    const std::string path = dir.file(name);
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return path;
}

std::string collapse(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\f') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(CoveredText, ScriptsOutsideWinAnsiAreDrawnAndReadBackAsTyped) {
    for (const char* tool : {"qpdf", "mutool", "pdftotext", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* text;
    };
    const Row rows[] = {
        {"Привет мир"},
        {"Γειά σου"},
        {"你好"},
        // No compiled-in face has Armenian: an installed one is found through fontconfig.
        {"Բարեւ"},
        // Latin keeps /DA's Helvetica; the rest goes to the faces that have it.
        {"café Привет 你好 Γειά"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Doc doc = blank_page();
        ASSERT_TRUE(create::add_annotation(doc, text_box(row.text), {}));
        const auto [dict, content] = appearance_of(doc);
        EXPECT_THAT(content, Not(HasSubstr("?")));
        const auto fonts = doc.dict(*doc.dict(*dict.get("Resources"))->get("Font"));
        ASSERT_TRUE(fonts.has_value());
        // Each covering face is a Type0 subset (a six-letter tag before its name), not a
        // placeholder.
        bool any_subset = false;
        for (const auto& [name, value] : *fonts) {
            if (name == "Helv") continue;
            const auto font = doc.dict(value);
            ASSERT_TRUE(font.has_value());
            EXPECT_EQ(font->get("QVCoverFace"), nullptr);
            EXPECT_EQ(font->name("Subtype"), std::string_view("Type0"));
            const auto base = font->name("BaseFont");
            ASSERT_TRUE(base.has_value());
            EXPECT_EQ(base->size() > 7 ? base->at(6) : ' ', '+') << *base;
            any_subset = true;
        }
        EXPECT_TRUE(any_subset);

        tk::TempDir dir;
        const std::string saved = save(doc, dir, "saved.pdf");
        if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
            tk::write_file(std::string(keep) + "/covered-" + std::to_string(&row - rows) + ".pdf",
                           tk::read_file(saved));
        const auto check = tk::run_tool({"qpdf", "--check", saved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        // MuPDF runs the comments with the page.
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
        EXPECT_EQ(collapse(mu.out), row.text) << mu.err;
        // Poppler's text extraction reads page content only: flatten the comment into it.
        const std::string flat = dir.file("flat.pdf");
        const auto flattened = tk::run_tool({"qpdf", "--flatten-annotations=all", saved, flat});
        ASSERT_EQ(flattened.exit_code, 0) << flattened.err;
        const auto pt = tk::run_tool({"pdftotext", "-q", flat, "-"});
        EXPECT_EQ(collapse(pt.out), row.text);
        // And poppler draws the glyphs: the box is not left blank.
        const auto ppm =
            tk::run_tool({"pdftoppm", "-q", "-r", "36", "-gray", saved, dir.file("page")});
        ASSERT_EQ(ppm.exit_code, 0) << ppm.err;
        const std::string picture = tk::read_file(dir.file("page-1.pgm"));
        EXPECT_NE(picture.find_first_not_of('\xFF', picture.size() - 200 * 150), std::string::npos);
    }
}

TEST(CoveredText, OneSubsetPerFaceHoldsOnlyTheTypedCharacters) {
    Doc doc = blank_page();
    ASSERT_TRUE(create::add_annotation(doc, text_box("мир мир мир"), {}));
    const auto [dict, content] = appearance_of(doc);
    // One code per distinct character, in the order they were first typed.
    EXPECT_THAT(content, HasSubstr("<000100020003> Tj"));
    const auto fonts = doc.dict(*doc.dict(*dict.get("Resources"))->get("Font"));
    ASSERT_TRUE(fonts.has_value());
    EXPECT_EQ(fonts->size(), 2u); // Helvetica for the spaces, one face for the Cyrillic
    const auto type0 = doc.dict(*fonts->get("QVCover0"));
    const auto descendant = doc.dict(type0->get("DescendantFonts")->as_array()->at(0));
    const auto descriptor = doc.dict(*descendant->get("FontDescriptor"));
    const Object* file = descriptor->get("FontFile2");
    if (file == nullptr) file = descriptor->get("FontFile3");
    ASSERT_NE(file, nullptr);
    const auto program = doc.resolve(*file);
    const auto bytes = program->as_stream()->decoded_within(1 << 26);
    ASSERT_TRUE(bytes.has_value());
    // The whole compiled-in face is several hundred kilobytes; three glyphs are a few.
    const auto* face = quorvant_fonts::covering::face_for(U'м');
    ASSERT_NE(face, nullptr);
    EXPECT_LT(bytes->size() * 4, face->file.size());
    EXPECT_EQ(program->as_stream()->dict.get("QVFullFont"), nullptr);
}

TEST(CoveredText, ACharacterNoFaceHasIsRefusedAtPostWithItsName) {
    Doc doc = blank_page();
    const auto before = doc.next_num();
    // U+0378 is an unassigned character: no installed or compiled-in face draws it.
    const auto refused = create::add_annotation(doc, text_box("мир \xCD\xB8"), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AnnotError::Kind::Undrawable);
    EXPECT_THAT(refused.error().message(), HasSubstr("(U+0378) in the comment's text"));
    EXPECT_EQ(doc.next_num(), before);
    EXPECT_TRUE(lookup::annots(doc, lookup::page_refs(doc)->at(0)).empty());
}

TEST(CoveredText, AnEditedTextBoxIsSizedForTheFaceThatDrawsIt) {
    // The box keeps its 40-point width and grows to hold every row; measured as Helvetica's "?"
    // (half an em) it grew too little and the drawing left the last rows out.
    const std::string han = "你好世界你好世界你好世界";
    Doc doc = blank_page();
    ASSERT_TRUE(create::add_annotation(doc, text_box("x", {20, 250, 60, 280}), {}));
    ASSERT_TRUE(quorvant_annot::modify::set_contents(doc, 0, 0, han, {}));
    const auto [dict, content] = appearance_of(doc);
    std::size_t codes = 0;
    std::size_t rows = 0;
    for (std::size_t at = content.find('<'); at != std::string::npos;
         at = content.find('<', at + 1)) {
        const std::size_t end = content.find('>', at);
        codes += (end - at - 1) / 4;
    }
    for (std::size_t at = content.find(" Tm "); at != std::string::npos;
         at = content.find(" Tm ", at + 1))
        ++rows;
    EXPECT_EQ(codes, 12u) << content;
    const auto bbox = dict.get("BBox")->as_array();
    const double h = (*bbox)[3].as_f64().value() - (*bbox)[1].as_f64().value();
    EXPECT_GE(h, static_cast<double>(rows) * 1.2 * 18) << rows << " rows";
}

TEST(CoveringFaces, TheFirstFaceThatHasTheCharacter) {
    namespace covering = quorvant_fonts::covering;
    const auto* inter = covering::face_for(U'Ж');
    ASSERT_NE(inter, nullptr);
    EXPECT_EQ(inter->id, "inter");
    // The same face object every time, found again by its id.
    EXPECT_EQ(covering::face_for(U'Ω'), inter);
    EXPECT_EQ(covering::face_by_id("inter"), inter);
    EXPECT_EQ(covering::face_by_id("no such face"), nullptr);
    const auto g = covering::glyph(*inter, U'Ж');
    ASSERT_TRUE(g.has_value());
    EXPECT_GT(g->id, 0u);
    EXPECT_GT(g->advance, 0.3);
    EXPECT_LT(g->advance, 2.0);
    EXPECT_FALSE(covering::glyph(*inter, U'\u0378').has_value());
    for (const char32_t none : {U'\u0378', U'\n', U'\x01', char32_t{0xD800}, char32_t{0x110000}})
        EXPECT_EQ(covering::face_for(none), nullptr) << static_cast<std::uint32_t>(none);
    // Han characters Inter lacks come from another face.
    const auto* han = covering::face_for(U'你');
    ASSERT_NE(han, nullptr);
    EXPECT_NE(han->id, "inter");
    EXPECT_TRUE(covering::glyph(*han, U'好').has_value());
}

TEST(CoveringFaces, ShapingGivesJoinedGlyphsInDisplayOrderWithTheirText) {
    namespace covering = quorvant_fonts::covering;
    const auto* face = covering::face_for(U'ب');
    ASSERT_NE(face, nullptr);
    const auto lone = covering::glyph(*face, U'ب');
    ASSERT_TRUE(lone.has_value());
    // "بب": right to left, so the second letter (bytes 2-3) comes first, left of the first.
    const auto glyphs = covering::shape(*face, "بب", true);
    ASSERT_TRUE(glyphs.has_value());
    ASSERT_EQ(glyphs->size(), 2u);
    EXPECT_EQ((*glyphs)[0].cluster, 2u);
    EXPECT_EQ((*glyphs)[1].cluster, 0u);
    for (const auto& g : *glyphs) {
        EXPECT_EQ(g.text, "ب");
        EXPECT_NE(g.id, lone->id); // final and initial forms, not the lone one
        EXPECT_GT(g.advance, 0);
        EXPECT_GT(g.width, 0);
    }
    // A mark has no advance of its own and its own text.
    const auto marked = covering::shape(*face, "بَ", true);
    ASSERT_TRUE(marked.has_value());
    ASSERT_EQ(marked->size(), 2u);
    const auto mark =
        std::find_if(marked->begin(), marked->end(),
                     [](const covering::ShapedGlyph& g) { return g.text == "\u064E"; });
    ASSERT_NE(mark, marked->end());
    EXPECT_EQ(mark->advance, 0);
    // Only one bounded line at a time.
    EXPECT_FALSE(covering::shape(*face, "ب\nب", true).has_value());
    EXPECT_FALSE(covering::shape(*face, std::string(70000, 'a'), false).has_value());
    EXPECT_TRUE(covering::shape(*face, "", true).value().empty());
}

// The glyphs MuPDF shows for the page, left to right as drawn: glyph id and the text its code
// extracts as.
struct Shown {
    double x = 0;
    double y = 0;
    std::uint32_t glyph = 0;
    std::string text;
};

std::vector<Shown> traced_glyphs(const std::string& pdf) {
    const auto trace = tk::run_tool({"mutool", "trace", pdf, "1"});
    std::vector<Shown> out;
    const auto attr = [](std::string_view line, std::string_view key) -> std::string {
        const std::string k = " " + std::string(key) + "=\"";
        const std::size_t at = line.find(k);
        if (at == std::string_view::npos) return {};
        const std::size_t from = at + k.size();
        return std::string(line.substr(from, line.find('"', from) - from));
    };
    std::string_view rest = trace.out;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        if (line.find("<g ") != std::string_view::npos) {
            Shown s;
            s.x = std::atof(attr(line, "x").c_str());
            s.y = std::atof(attr(line, "y").c_str());
            s.glyph = static_cast<std::uint32_t>(std::atoi(attr(line, "glyph").c_str()));
            s.text = attr(line, "unicode");
            out.push_back(std::move(s));
        }
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return out;
}

// Extracted text with the direction controls a peer adds taken out and spaces squeezed: the
// peers mark embedded runs and guess spaces from gaps, which says nothing of the drawing.
std::string plain_text(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            continue;
        const bool space = c == U' ' || c == U'\n' || c == U'\r' || c == U'\f';
        if (space) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.append(text.substr(at, pos - at));
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The text without its combining marks and spaces.
std::string letters_of(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        const bool mark =
            (c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F) || c == 0x0670;
        if (!mark && c != U' ') out.append(text.substr(at, pos - at));
    }
    return out;
}

std::u32string sorted_chars(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c != U' ') out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sorted_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t to = std::min(text.find(' ', from), text.size());
        if (to > from) words.emplace_back(text.substr(from, to - from));
        from = to + 1;
    }
    std::sort(words.begin(), words.end());
    return words;
}

TEST(CoveredText, RightToLeftAndJoiningTextIsShapedAndShownInDisplayOrder) {
    for (const char* tool : {"qpdf", "mutool", "pdftotext"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* text;
        bool mixed;
        bool marks = false;
        bool ligature = false;
    };
    const Row rows[] = {
        {"مرحبا بالعالم", false},
        {"שלום עולם", false},
        // Latin and digits inside a right-to-left line keep their own order, and the other
        // way round.
        {"مرحبا hello 2026 بالعالم", true},
        {"abc שלום 42 def", true},
        // A ligature of two letters, and brackets that turn round in a right-to-left run.
        {"لا إله (١٢٣)", false, false, true},
        // Thai marks stand over and under their consonants.
        {"สวัสดี", false, true},
        // Marks stand over their letters and go with them into the text.
        {"مَرْحَبًا", false, true},
        {"שָׁלוֹם", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Doc doc = blank_page();
        ASSERT_TRUE(create::add_annotation(doc, text_box(row.text), {}));
        tk::TempDir dir;
        const std::string saved = save(doc, dir, "saved.pdf");
        if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
            tk::write_file(std::string(keep) + "/shaped-" + std::to_string(&row - rows) + ".pdf",
                           tk::read_file(saved));
        const auto check = tk::run_tool({"qpdf", "--check", saved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        // MuPDF reads the glyphs in content order: they are shown in typed order.
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
        EXPECT_EQ(plain_text(mu.out), row.text) << mu.err;
        // Poppler rebuilds the order from the glyphs' places; for a line of one direction
        // that is the typed text, and a mixed line has every typed word in typed order (it
        // moves a space where the direction changes).
        const std::string flat = dir.file("flat.pdf");
        ASSERT_EQ(tk::run_tool({"qpdf", "--flatten-annotations=all", saved, flat}).exit_code, 0);
        const std::string poppler = plain_text(tk::run_tool({"pdftotext", "-q", flat, "-"}).out);
        if (row.ligature) {
            // Poppler spreads a ligature's letters over its width and orders them by place: the
            // same characters come back.
            EXPECT_EQ(sorted_chars(poppler), sorted_chars(row.text)) << poppler;
        } else if (row.marks) {
            // Poppler puts a mark that has no width of its own before its letter: the letters
            // come in typed order.
            EXPECT_EQ(letters_of(poppler), letters_of(row.text)) << poppler;
        } else if (row.mixed) {
            for (const std::string& word : sorted_words(row.text))
                EXPECT_THAT(poppler, HasSubstr(word));
        } else {
            EXPECT_EQ(poppler, row.text);
        }
        const auto shown = traced_glyphs(saved);
        ASSERT_FALSE(shown.empty());
        // Right-to-left words run leftwards on the page: the line's first typed letter of
        // Hebrew or Arabic stands right of its last one. Thai runs rightwards.
        const auto is_rtl = [](const Shown& s) {
            const auto lead = s.text.empty() ? 0 : static_cast<unsigned char>(s.text[0]);
            return lead >= 0xD6 && lead <= 0xDB;
        };
        const auto first_rtl = std::find_if(shown.begin(), shown.end(), is_rtl);
        if (first_rtl == shown.end()) {
            EXPECT_LT(shown.front().x, shown.back().x);
            continue;
        }
        const auto last_rtl = std::find_if(shown.rbegin(), shown.rend(), is_rtl);
        EXPECT_GT(first_rtl->x, last_rtl->x) << first_rtl->text;
    }
}

TEST(CoveredText, TextWinAnsiHasStaysInHelveticaAsItWas) {
    // Several lines, a wrapped one among them, and a right-aligned box: no shaping, no face.
    Doc doc = blank_page();
    NewAnnotation a =
        text_box("Hello, world \xE2\x80\x94 caf\xC3\xA9 (1)\nA second line that is long "
                 "enough to wrap inside the box");
    ASSERT_TRUE(create::add_annotation(doc, a, {}));
    const auto [dict, content] = appearance_of(doc);
    EXPECT_THAT(content, HasSubstr("(Hello, world \x97 caf\xE9 \\(1\\)) Tj\n"));
    EXPECT_THAT(content, Not(HasSubstr("TJ")));
    EXPECT_THAT(content, Not(HasSubstr("BDC")));
    const auto fonts = doc.dict(*doc.dict(*dict.get("Resources"))->get("Font"));
    ASSERT_TRUE(fonts.has_value());
    EXPECT_EQ(fonts->size(), 1u);
    if (const char* keep = std::getenv("QV_KEEP_RENDERS")) {
        tk::TempDir dir;
        tk::write_file(std::string(keep) + "/latin.pdf", tk::read_file(save(doc, dir, "l.pdf")));
    }
}

TEST(CoveredText, AShapedScriptsCharacterNoFaceHasIsShownAsAQuestionMark) {
    // U+0A00 lies in a script that needs shaping, yet no face has it: the line is still
    // shown, that character as Helvetica's "?", alone, after a covered word and in a
    // right-to-left paragraph alike.
    const std::string none = "\xE0\xA8\x80";
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    for (const auto& [line, rtl] : std::vector<std::pair<std::string, bool>>{
             {none, false}, {"ab " + none, false}, {hebrew + " " + none, true}}) {
        SCOPED_TRACE(line);
        quorvant_annot::appearance::covered::Writer writer;
        const std::string out = writer.show(line, 12, rtl);
        EXPECT_THAT(out, HasSubstr("?) Tj"));
    }
}

TEST(CoveredText, AWrappedLineKeepsItsParagraphsDirection) {
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool is not installed";
    // A right-to-left paragraph wraps before "hello": the second line starts with Latin in
    // typed order but still reads right to left, so the Latin word stands at its right end.
    Doc doc = blank_page();
    ASSERT_TRUE(
        create::add_annotation(doc, text_box("مرحبا بك hello بالعالم", {20, 150, 120, 280}), {}));
    tk::TempDir dir;
    const std::string saved = save(doc, dir, "saved.pdf");
    const auto shown = traced_glyphs(saved);
    const auto h =
        std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.text == "h"; });
    ASSERT_NE(h, shown.end());
    double arabic_right = -1;
    const double line_y = h->y;
    for (const Shown& s : shown) {
        if (s.y == line_y && !s.text.empty() && static_cast<unsigned char>(s.text[0]) >= 0xD6)
            arabic_right = std::max(arabic_right, s.x);
    }
    if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
        tk::write_file(std::string(keep) + "/wrapped.pdf", tk::read_file(saved));
    ASSERT_GE(arabic_right, 0) << "the Latin word did not start a line with Arabic after it";
    EXPECT_GT(h->x, arabic_right);
    const auto mu = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
    EXPECT_EQ(plain_text(mu.out), "مرحبا بك hello بالعالم");
}

TEST(CoveredText, MeasurementLabelsAndByLinesInOtherScriptsAreDrawnAsTyped) {
    for (const char* tool : {"qpdf", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* dict; // the comment, its text in UTF-16
        const char* text;
    };
    const Row rows[] = {
        // "12 м" and "١٢ متر" as measurement labels.
        {"/Subtype /Line /C [0 0 1] /L [20 100 380 100] /Rect [20 90 380 130] /QVMeasureValue "
         "<FEFF003100320020043C>",
         "12 м"},
        {"/Subtype /Line /C [0 0 1] /L [20 100 380 100] /Rect [20 90 380 130] /QVMeasureValue "
         "<FEFF0661066200200645062A0631>",
         "١٢ متر"},
        // "By" line "بواسطة سارة" under an approval stamp.
        {"/Subtype /Stamp /Name /Approved /QVStamp true /Rect [20 100 380 200] /QVByLine "
         "<FEFF06280648062706330637062900200633062706310629>",
         "بواسطة سارة"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] "
                         "/Annots [4 0 R] >> endobj\n"
                         "4 0 obj << " +
                         std::string(row.dict) + " >> endobj");
        EXPECT_FALSE(
            quorvant_annot::appearance::undrawable_text(lookup::annot_dict(doc, ObjRef{4, 0}))
                .has_value());
        namespace draw = quorvant_annot::draw;
        const Dict annot = lookup::annot_dict(doc, ObjRef{4, 0});
        auto stream = draw::build_appearance(doc, annot);
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE(draw::apply_appearance(doc, ObjRef{4, 0}, annot, std::move(*stream)));
        const Doc* copy = &doc;
        const auto [dict, content] = appearance_of(*copy);
        EXPECT_THAT(content, Not(HasSubstr("?")));
        tk::TempDir dir;
        const std::string saved = save(*copy, dir, "saved.pdf");
        if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
            tk::write_file(std::string(keep) + "/label-" + std::to_string(&row - rows) + ".pdf",
                           tk::read_file(saved));
        const auto check = tk::run_tool({"qpdf", "--check", saved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
        EXPECT_THAT(plain_text(mu.out), HasSubstr(row.text)) << mu.err;
    }
}


TEST(CoveredText, LineCaptionsInOtherScriptsAreDrawnAsTyped) {
    for (const char* tool : {"qpdf", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* contents; // UTF-16
        const char* text;
    };
    const Row rows[] = {
        {"<FEFF041F04400438043204350442>", "Привет"},
        {"<FEFF06450631062D0628062700200628062706440639062706440645>", "مرحبا بالعالم"},
        {"<FEFF4F60597D>", "你好"},
        {"<FEFF05E905DC05D505DD00200032003000320036>", "שלום 2026"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] "
                         "/Annots [4 0 R] >> endobj\n"
                         "4 0 obj << /Subtype /Line /C [0 0 1] /L [20 100 380 100] "
                         "/Rect [20 80 380 120] /Cap true /Contents " +
                         std::string(row.contents) + " >> endobj");
        const Dict annot = lookup::annot_dict(doc, ObjRef{4, 0});
        EXPECT_FALSE(quorvant_annot::appearance::undrawable_text(annot).has_value());
        namespace draw = quorvant_annot::draw;
        auto stream = draw::build_appearance(doc, annot);
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE(draw::apply_appearance(doc, ObjRef{4, 0}, annot, std::move(*stream)));
        const auto [dict, content] = appearance_of(doc);
        EXPECT_THAT(content, Not(HasSubstr("?")));
        // The line is cut round the caption: the gap is as wide as the drawn text.
        EXPECT_THAT(content, HasSubstr(" l S\n")) << content;
        tk::TempDir dir;
        const std::string saved = save(doc, dir, "saved.pdf");
        if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
            tk::write_file(std::string(keep) + "/caption-" + std::to_string(&row - rows) + ".pdf",
                           tk::read_file(saved));
        const auto check = tk::run_tool({"qpdf", "--check", saved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
        EXPECT_EQ(plain_text(mu.out), row.text) << mu.err;
        if (tk::tool_exists("pdftotext")) {
            const std::string flat = dir.file("flat.pdf");
            ASSERT_EQ(tk::run_tool({"qpdf", "--flatten-annotations=all", saved, flat}).exit_code,
                      0);
            const std::string poppler =
                plain_text(tk::run_tool({"pdftotext", "-q", flat, "-"}).out);
            for (const std::string& word : sorted_words(row.text))
                EXPECT_THAT(poppler, HasSubstr(word));
        }
    }
    // A character no face has is still refused, by name.
    Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] "
                     "/Annots [4 0 R] >> endobj\n"
                     "4 0 obj << /Subtype /Line /L [20 100 380 100] /Rect [20 80 380 120] "
                     "/Cap true /Contents <FEFF043C0378> >> endobj");
    const auto u = quorvant_annot::appearance::undrawable_text(lookup::annot_dict(doc, ObjRef{4, 0}));
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->character, U'\u0378');
    EXPECT_EQ(u->words, "the line's caption");
}

TEST(CoveredText, AnEditWithACharacterNoFaceHasIsRefusedAndChangesNothing) {
    Doc doc = blank_page();
    ASSERT_TRUE(create::add_annotation(doc, text_box("мир"), {}));
    const ObjRef annot = *lookup::annots(doc, lookup::page_refs(doc)->at(0)).at(0).as_ref();
    const Dict before = lookup::annot_dict(doc, annot);
    const auto next = doc.next_num();
    const auto refused = quorvant_annot::modify::set_contents(doc, 0, 0, "мир \xCD\xB8", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AnnotError::Kind::Undrawable);
    EXPECT_THAT(refused.error().message(), HasSubstr("(U+0378) in the comment's text"));
    EXPECT_EQ(lookup::annot_dict(doc, annot), before);
    EXPECT_EQ(doc.next_num(), next);
    // A text the faces draw is taken as before.
    EXPECT_TRUE(quorvant_annot::modify::set_contents(doc, 0, 0, "мир", {}));
    EXPECT_THAT(appearance_of(doc).second, Not(HasSubstr("?")));
}

// The width of a line at the text box's 18 points as the drawing measures it.
double covered_width(std::string_view line) {
    return quorvant_annot::appearance::covered::Writer().width(line, 18);
}

// The x of every line's text matrix, top line first.
std::vector<double> line_starts(const std::string& content) {
    std::vector<double> out;
    for (std::size_t at = content.find("1 0 0 1 "); at != std::string::npos;
         at = content.find("1 0 0 1 ", at + 1))
        out.push_back(std::atof(content.c_str() + at + 8));
    return out;
}

TEST(CoveredText, ARightToLeftParagraphStartsAtTheRightMargin) {
    // Box [20 150 380 280] with its 1-point border: margins at 23 and 377. Every box is made left
    // aligned; that is where a left-to-right paragraph starts and a right-to-left one ends.
    const std::string text = "שלום עולם\nhello\nمرحبا hello";
    for (const int q : {0, 1, 2}) {
        SCOPED_TRACE(q);
        Doc doc = blank_page();
        ASSERT_TRUE(create::add_annotation(doc, text_box(text), {}));
        const ObjRef annot = *lookup::annots(doc, lookup::page_refs(doc)->at(0)).at(0).as_ref();
        ASSERT_TRUE(doc.update_dict(annot.num, annot.generation,
                                    [&](Dict& d) { d.set("Q", Object::integer(q)); }));
        const Dict dict = lookup::annot_dict(doc, annot);
        auto stream = quorvant_annot::draw::build_appearance(doc, dict);
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE(quorvant_annot::draw::apply_appearance(doc, annot, dict, std::move(*stream)));
        const std::vector<double> x = line_starts(appearance_of(doc).second);
        ASSERT_EQ(x.size(), 3u);
        const double hebrew = covered_width("שלום עולם");
        const double arabic = covered_width("مرحبا hello");
        const double latin = covered_width("hello");
        if (q == 1) {
            EXPECT_NEAR(x[0], 200 - hebrew / 2, 0.01);
            EXPECT_NEAR(x[1], 200 - latin / 2, 0.01);
            EXPECT_NEAR(x[2], 200 - arabic / 2, 0.01);
            continue;
        }
        EXPECT_NEAR(x[0] + hebrew, 377, 0.01);
        EXPECT_NEAR(x[2] + arabic, 377, 0.01);
        if (q == 2) {
            EXPECT_NEAR(x[1] + latin, 377, 0.01);
        } else {
            EXPECT_NEAR(x[1], 23, 0.01);
        }
    }
}

TEST(CoveredText, ArabicLettersTakeTheirJoiningForms) {
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool is not installed";
    Doc doc = blank_page();
    // Every letter but the final alif joins a neighbour, so none is drawn in its lone form.
    ASSERT_TRUE(create::add_annotation(doc, text_box("محمد بحر"), {}));
    tk::TempDir dir;
    const auto shown = traced_glyphs(save(doc, dir, "saved.pdf"));
    const auto* face = quorvant_fonts::covering::face_for(U'م');
    ASSERT_NE(face, nullptr);
    std::size_t letters = 0;
    for (const Shown& s : shown) {
        if (s.text == " ") continue;
        std::size_t pos = 0;
        const char32_t c = quorvant_fonts::detail::next_char(s.text, pos);
        const auto lone = quorvant_fonts::covering::glyph(*face, c);
        ASSERT_TRUE(lone.has_value()) << s.text;
        EXPECT_NE(s.glyph, lone->id) << s.text << " is drawn in its lone form";
        ++letters;
    }
    EXPECT_EQ(letters, 7u);
}

} // namespace

}  // namespace covered_text_test
