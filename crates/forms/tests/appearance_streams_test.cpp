// Frames, text-field appearance streams, push-button captions and the merge of /AP entries,
// checked by their content text and, on a real form, by qpdf and pdftotext.

#include "form_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace appearance_streams_test {

namespace {

namespace ap = quorvant_forms::appearance;
using quorvant_cos::Dict;
using quorvant_cos::Object;

// Decodes a stream for text searches, up to 1 MiB (1 << 20 bytes) of output. A stream that fails
// to decode reads as "", so a search for text that must be there fails as a test error and nothing
// empty is dereferenced.
std::string content_of(const quorvant_cos::Stream& s) {
    const auto bytes = s.decoded_within(1 << 20);
    if (!bytes) return "";
    return {bytes->begin(), bytes->end()};
}

// Steps on by one character after each hit, so overlapping matches count too. The needles used
// below include the operator and its newline (" l\n", " Tj\n") to keep the same letters inside
// other text from being counted.
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

// Each row draws the frame of one object for a box of w by h and compares the operators and the
// inset, the distance the frame takes up on each side. Object 1 has no /MK and object 2 has a
// colour but width 0, so both give no operators and inset 0.
TEST(AppearanceFrames, Table) {
    const auto doc = form_fixture::doc_of(
        "1 0 obj << /Type /Catalog >> endobj\n"
        "2 0 obj << /MK << /BC [0 0 1] >> /BS << /W 0 >> >> endobj\n"
        "3 0 obj << /MK << /BC [1 0 0] >> /BS << /W 1 /S /B >> >> endobj\n"
        "4 0 obj << /MK << /BC [0 1 0] /BG [0.5] >> /BS << /W 12 >> /QVXfaRound true >> endobj\n"
        "5 0 obj << /MK << /BC [0] >> /BS << /W 2 /S /U >> >> endobj\n"
        "6 0 obj << /MK << /BC [0] >> /BS << /W 1 /S /D >> >> endobj\n");
    // The inset is the line width for the underline (2) and the dashed frame (1), but twice the
    // width for the bevel, whose shaded edges lie inside the stroked line: width 1 gives 2.
    struct Row {
        std::uint32_t num;
        double w, h;
        std::string content;
        double inset;
    };
    // A stroke is centred on its path, so the path lies half a width inside the box: width 1 on
    // 100 by 20 gives "0.5 0.5 99 19 re", and the underline of width 2 runs at y = 1. The dash
    // pattern is set back with "[] 0 d" so that it does not carry over to what is drawn next.
    const Row rows[] = {
        {1, 100, 20, "", 0},
        {2, 100, 20, "", 0},
        {3, 100, 20,
         "1 0 0 RG\n1 w\n0.5 0.5 99 19 re S\n[] 0 d\n"
         "1 g\n1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l f\n"
         "0.5 g\n99 19 m 99 1 l 1 1 l 2 2 l 98 2 l 98 18 l f\n",
         2},
        {4, 10, 20, "", 10}, // checked below: a background disc, then one border disc
        {5, 50, 10, "0 G\n2 w\n0 1 m 50 1 l S\n", 2},
        {6, 50, 10, "0 G\n1 w\n[3] 0 d\n0.5 0.5 49 9 re S\n[] 0 d\n", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.num);
        const auto obj = doc.get(r.num);
        const auto f = ap::frame(doc, *obj->as_dict(), r.w, r.h);
        // Row 4's expected text is built from circle_path, which the table cannot hold as a plain
        // literal, so the loop checks just its inset. That is 10, the box's smaller side, although
        // /W asks for 12.
        if (r.num != 4) {
            EXPECT_EQ(f.content, r.content);
        }
        EXPECT_DOUBLE_EQ(f.inset, r.inset);
    }
    // The disc's centre is the middle of the 10 by 20 box, (5, 10), and its radius half the
    // smaller side, 5. With a border as wide as the box the border disc has the same radius as the
    // background disc and covers it, so no inner disc follows.
    const auto round = ap::frame(doc, *doc.get(4)->as_dict(), 10, 20);
    EXPECT_EQ(round.content, "0.5 g\n" + ap::circle_path(5, 10, 5) + "f\n0 1 0 rg\n" + ap::circle_path(5, 10, 5) + "f\n");
}

TEST(AppearanceCaptions, FallbackFontAndFixedDecimals) {
    const auto doc = form_fixture::doc_of("1 0 obj << /Type /Catalog >> endobj\n");
    // No /DR: Helvetica at the suggested size. "OK" is 13.005 wide at 9 points.
    const auto c = ap::button_caption(doc, "/Foo 0 Tf 0 0 1 rg", "OK", 100, 40, 9);
    // /Foo is in no resources and size 0 leaves the choice to the caller's 9 points, yet the
    // colour of the /DA is kept. The text starts at x = (100 - 13.005) / 2 = 43.4975, written
    // 43.498, and its baseline lies 3.15, or 0.35 of the size, below the middle at 20. The size is
    // written with two decimals and positions with three, trailing zeros included.
    EXPECT_EQ(c.font_name, "Helv");
    EXPECT_EQ(c.content, "BT /Helv 9.00 Tf 0 0 1 rg 1 0 0 1 43.498 16.850 Tm (OK) Tj ET\n");
    EXPECT_FALSE(c.undrawable);
    ASSERT_TRUE(c.font.as_dict());
    EXPECT_EQ(c.font.as_dict()->get("BaseFont")->as_name(), "Helvetica");
    // The bytes CE A9 are the UTF-8 form of U+03A9, which Helvetica's encoding lacks. The caption
    // reports that character and draws "?" in its place. A size given in the /DA, here 10, wins
    // over the suggested 9.
    const auto omega = ap::button_caption(doc, "/Helv 10 Tf 0 g", "\xCE\xA9", 20, 20, 9);
    EXPECT_EQ(omega.undrawable, U'\u03A9');
    EXPECT_NE(omega.content.find("10.00 Tf"), std::string::npos);
    EXPECT_NE(omega.content.find("(?) Tj"), std::string::npos);
}

// A widget's old /D and /R may name states that the new /N no longer has. The merge must drop
// those, or a viewer could show a pressed or hovered look for a state that cannot be selected.
TEST(AppearanceMerge, DownAndRolloverKeepOnlyStatesStillDrawn) {
    const auto doc = form_fixture::doc_of(
        "1 0 obj << /Type /Catalog >> endobj\n"
        "2 0 obj << /AP << /N << /On 5 0 R /Off 5 0 R /Other 5 0 R >> /D << /On 5 0 R /Off 5 0 R /Other 5 0 R >>"
        " /R << /Other 5 0 R >> >> >> endobj\n"
        "3 0 obj << /AP << /N 5 0 R /D 5 0 R /R 5 0 R >> >> endobj\n"
        "5 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    // The new /N has On and Off but not Other. The old /D therefore loses Other and keeps two
    // states, while the old /R, which held nothing but Other, goes away as a whole.
    Dict states;
    states.set("On", Object(quorvant_cos::ObjRef{5, 0}));
    states.set("Off", Object(quorvant_cos::ObjRef{5, 0}));
    Dict entries;
    entries.set("N", Object(states));
    const auto merged = quorvant_forms::values::merged_appearance(doc, {2, 0}, entries);
    ASSERT_TRUE(merged.get("D") && merged.get("D")->as_dict());
    std::vector<std::string> keys;
    // The keys are gathered in the dictionary's own order, so the comparison checks that pruning
    // leaves the remaining states in their places as well as which ones remain.
    for (const auto& [k, v] : *merged.get("D")->as_dict()) keys.emplace_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"On", "Off"}));
    EXPECT_FALSE(merged.get("R")); // nothing left of it
    // A single new stream drops the old /D and /R; a widget without /AP starts empty.
    Dict single;
    single.set("N", Object(quorvant_cos::ObjRef{5, 0}));
    // Object 3 has plain streams in all three entries. Once /N is a single new stream, an old /D
    // or /R would still show the former look while the button is pressed or hovered over.
    const auto flat = quorvant_forms::values::merged_appearance(doc, {3, 0}, single);
    EXPECT_FALSE(flat.get("D"));
    EXPECT_FALSE(flat.get("R"));
    EXPECT_TRUE(flat.get("N"));
    // New entries carrying /D leave /R pruned only; carrying /R leave both alone.
    Dict with_r = single;
    // Here the caller supplies /R itself, and the old /D of object 3 survives although /N is again
    // a single stream.
    with_r.set("R", Object(quorvant_cos::ObjRef{5, 0}));
    EXPECT_TRUE(quorvant_forms::values::merged_appearance(doc, {3, 0}, with_r).get("D"));
    // The document has no object 9, so there is no old /AP to merge with and the result holds the
    // new /N.
    EXPECT_TRUE(quorvant_forms::values::merged_appearance(doc, {9, 0}, single).get("N"));
}

// One widget for each case that the next test draws, with /Helv in the form's /DR and size 0 in
// its /DA, which asks for an automatic size. The raw literal passes backslashes through unchanged,
// so \316\251 is read as a PDF octal escape and yields the bytes CE A9. /Ff holds one flag each:
// 16777216 makes a comb, 131072 a combo box and 8192 a password field.
const char* const kFields = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >> endobj
4 0 obj << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >> endobj
6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
10 0 obj << /FT /Tx /T (comb) /Ff 16777216 /MaxLen 5 /V (123456) /Type /Annot /Subtype /Widget /Rect [10 10 110 30]
  /MK << /BC [0] >> /P 3 0 R >> endobj
11 0 obj << /FT /Ch /Ff 131072 /T (combo) /V (b) /Opt [[(a) (Apple)] [(b) (Banana)]] /Type /Annot /Subtype /Widget /Rect [10 40 110 60] /P 3 0 R >> endobj
12 0 obj << /FT /Tx /T (pw) /Ff 8192 /V (secret) /Type /Annot /Subtype /Widget /Rect [10 70 110 90] /P 3 0 R >> endobj
13 0 obj << /FT /Tx /T (omega) /V (a\316\251) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget /Rect [10 100 110 120] /P 3 0 R >> endobj
14 0 obj << /FT /Tx /T (turned) /V (up) /Type /Annot /Subtype /Widget /Rect [10 130 30 230] /MK << /R 90 >> /P 3 0 R >> endobj
15 0 obj << /FT /Ch /T (list) /V (b) /TI 5 /Opt [(a) (b)] /Type /Annot /Subtype /Widget /Rect [150 10 250 60] /P 3 0 R >> endobj
)";

TEST(AppearanceFieldStreams, WhatEachFieldDraws) {
    const auto doc = form_fixture::doc_of(kFields);
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    // Draws the first widget of the named field with the field's current value. The result is a
    // pair: the appearance stream and the first character that could not be drawn, empty when all
    // were.
    const auto draw = [&](const char* name) {
        const auto* f = form_fixture::named(fields, name);
        EXPECT_TRUE(f) << name;
        return ap::field_appearance_fit(doc, *f, f->widgets.at(0), f->value, true);
    };
    {
        // Five cells of 20: the first five characters, centred, and four dividers; the
        // automatic size is 14 / 1.15 clamped to 12.
        const auto [stream, bad] = draw("comb");
        const auto text = content_of(stream);
        EXPECT_EQ(count(text, " Tj\n"), 5u);
        // /MaxLen is 5 while the value has six characters, so the 6 has no cell and must be left
        // out.
        EXPECT_EQ(text.find("(6) Tj"), std::string::npos);
        EXPECT_NE(text.find("1 0 0 1 6.664 "), std::string::npos); // 12 points: (20 - 6.672) / 2
        // Five cells need four dividers between them. The field also has a border colour, but its
        // frame adds no line segments, so the count covers the dividers alone.
        EXPECT_EQ(count(text, " l\n"), 4u);
        EXPECT_FALSE(bad);
        EXPECT_EQ(stream.dict.get("Filter")->as_name(), "FlateDecode");
    }
    // The value is the export value "b"; what is drawn is the label paired with it in /Opt.
    EXPECT_NE(content_of(draw("combo").first).find("(Banana) Tj"), std::string::npos);
    // A password shows one asterisk for each character, six for "secret", so the value itself must
    // not reach the content stream.
    EXPECT_NE(content_of(draw("pw").first).find("(******) Tj"), std::string::npos);
    {
        // What Helvetica lacks goes to a covering face, named by a placeholder until the
        // stream is stored; nothing is left undrawn.
        const auto [stream, bad] = draw("omega");
        EXPECT_FALSE(bad);
        EXPECT_NE(content_of(stream).find("/Helv 10 Tf"), std::string::npos);
        // The two bytes CE A9 count as one character, hence a single code <0001>. The font is
        // switched in the middle of the line at the same size, and "a" stays in Helvetica.
        EXPECT_NE(content_of(stream).find("(a) Tj /QVCover0 10 Tf <0001> Tj"), std::string::npos)
            << content_of(stream);
        const auto* fonts = stream.dict.get("Resources")->as_dict()->get("Font")->as_dict();
        ASSERT_TRUE(fonts && fonts->get("QVCover0"));
        // The placeholder font carries the key QVCoverFace, which marks it as still to be replaced
        // by a real font when the stream is stored.
        EXPECT_TRUE(fonts->get("QVCover0")->as_dict()->get("QVCoverFace"));
    }
    {
        const auto [stream, bad] = draw("turned");
        // The widget is 20 wide and 100 high with /R 90. Its content is laid out upright in a box
        // of 100 by 20, and /Matrix turns that box to fit the rectangle.
        const auto* bbox = stream.dict.get("BBox")->as_array();
        ASSERT_TRUE(bbox);
        EXPECT_DOUBLE_EQ(*(*bbox)[2].as_f64(), 100);
        EXPECT_DOUBLE_EQ(*(*bbox)[3].as_f64(), 20);
        EXPECT_TRUE(stream.dict.get("Matrix"));
    }
    // /TI past the last option: no rows.
    EXPECT_EQ(content_of(draw("list").first).find("Tj"), std::string::npos);
}

// Every text and choice widget of a real form gets a drawn appearance; the result passes
// qpdf's check and pdftotext finds each drawn value.
TEST(AppearanceFieldStreams, RealFormDrawsEveryTextValue) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdftotext"))
        GTEST_SKIP() << "qpdf or pdftotext missing";
    auto doc = form_fixture::open_file(quorvant_testkit::corpus_dir() / "qpdf/appearances-1.pdf");
    ASSERT_TRUE(doc);
    // The fields are read once, before the loop starts replacing widget objects in the document,
    // so the loop walks a list that its own changes do not touch.
    const auto fields = quorvant_forms::read::fields_with_adopted(*doc).fields;
    std::vector<std::string> shown;
    for (const auto& f : fields) {
        if (f.kind != quorvant_forms::FieldKind::Text && f.kind != quorvant_forms::FieldKind::Combo &&
            f.kind != quorvant_forms::FieldKind::List)
            continue;
        for (const auto& w : f.widgets) {
            auto [stream, bad] = ap::field_appearance_fit(*doc, f, w, f.value, true);
            // The stream has to be added first, since /N refers to it by the number it gets here.
            const auto ref = doc->add(Object(std::move(stream)));
            Dict entries;
            entries.set("N", Object(ref));
            const auto merged = quorvant_forms::values::merged_appearance(*doc, w.reference, entries);
            // Works on a copy of the widget object, which is then stored under the same number and
            // generation, so the references from the page and the form still reach it.
            auto widget = *doc->get(w.reference.num);
            Dict* wd = widget.as_dict_mut();
            ASSERT_TRUE(wd);
            wd->set("AP", Object(merged));
            // /AS selects one of several states, and the new /N is a single stream without any, so
            // a leftover /AS would name a state that does not exist.
            wd->remove("AS");
            doc->set(w.reference.num, w.reference.generation, std::move(widget));
        }
        // The mask 0x3000 covers the multiline flag (0x1000) and the password flag (0x2000).
        // Wrapped text may be split over lines by pdftotext, and a password is drawn as asterisks,
        // so neither would be found as written.
        if (f.kind == quorvant_forms::FieldKind::Text && !f.value.empty() && !f.value[0].empty() &&
            (f.flags & 0x3000) == 0)
            shown.push_back(f.value[0]);
    }
    // Without this check the search loop at the end would pass on a form from which no value was
    // collected.
    ASSERT_FALSE(shown.empty());
    const auto bytes = quorvant_cos::writer::write_incremental(*doc, {});
    ASSERT_TRUE(bytes.has_value());
    const auto path = std::filesystem::temp_directory_path() / "qv-drawn-fields.pdf";
    quorvant_testkit::write_file(path.string(),
                                 std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // qpdf ends with a nonzero code for warnings as well as for errors, so even damage it can
    // repair fails here.
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", path.string()});
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const auto text = quorvant_testkit::run_tool({"pdftotext", "-layout", path.string(), "-"});
    for (const auto& v : shown) {
        if (v.find_first_of("\r\n") != std::string::npos) continue;
        // Looks for the first eight bytes alone, so a long value that runs past the edge of its
        // field still counts. A shorter value is sought whole.
        EXPECT_NE(text.out.find(v.substr(0, 8)), std::string::npos) << v;
    }
    // Setting QV_KEEP_DRAWN to any value leaves the file in the temporary directory for a look by
    // eye. The name is fixed, so the next run overwrites it.
    if (std::getenv("QV_KEEP_DRAWN") == nullptr) std::filesystem::remove(path);
}

TEST(AppearanceCheckMarks, AFontTheStreamCannotFindIsMissing) {
    // The form's /DR holds /Helv; each stream selects one font.
    const auto doc = form_fixture::doc_of(
        "1 0 obj << /Type /Catalog /AcroForm << /Fields [] /DR << /Font << /Helv 9 0 R >> >> >> >>"
        " endobj\n"
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n");
    // The font entry is a bare name instead of a font dictionary. The second row still expects it
    // to be found, so what counts here is that the resources have the key.
    Dict zadb;
    zadb.set("ZaDb", Object::name("ZapfDingbats"));
    Dict own;
    own.set("Font", Object(zadb));
    struct Row {
        const char* content;
        bool with_own;
        bool missing;
    } rows[] = {
        {"BT / 12 Tf (4) Tj ET", true, true},     // an empty name, as bug1669099's /DA writes
        {"BT /ZaDb 12 Tf (4) Tj ET", true, false},
        {"BT /ZaDb 12 Tf (4) Tj ET", false, true},
        {"BT /Helv 12 Tf (a) Tj ET", false, false},  // found in the form's resources
        {"0 0 5 5 re f", false, false},              // no text at all
    };
    for (const auto& r : rows) {
        Dict d;
        // A stream without its own /Resources falls back on the form's /DR. That holds /Helv but
        // not /ZaDb, so the same content is fine in row two and missing its font in row three.
        if (r.with_own) d.set("Resources", Object(own));
        const std::string_view text(r.content);
        const auto stream =
            quorvant_cos::Stream::from_raw(std::move(d), std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(ap::selects_missing_font(doc, stream), r.missing) << r.content << " " << r.with_own;
    }
}

// The darkest grey levels of a P5 image, one row after another.
std::vector<std::uint8_t> grey_pixels(const std::string& pgm, int& w, int& h) {
    // Reads the text header of a binary PGM (magic, width, height, maximum), then one byte for
    // each pixel. When the input is empty the extractions leave w and h untouched, so the caller
    // must start them at 0.
    std::istringstream in(pgm);
    std::string magic;
    int max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace character separates the header from the pixels. Left unread, it would
    // become the first pixel and shift all the others by one.
    in.get();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return out;
}

TEST(AppearanceCheckMarks, ATickedBoxWhoseOwnAppearanceNamesNoFontPrintsItsTick) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/bug1669099.pdf";
    auto doc = form_fixture::open_file(path);
    ASSERT_TRUE(doc);
    const auto before = quorvant_forms::read::fields_with_adopted(*doc).fields;
    const auto* field = form_fixture::named(before, "chk_werdeMitglied");
    ASSERT_TRUE(field != nullptr && field->widgets.size() == 1);
    const auto widget = field->widgets.front().reference;
    // Resolves at each step, since /AP and /N may be direct or references. The dictionary is
    // returned by value, so a snapshot taken before a change can be compared with the state after
    // it.
    const auto states_of = [&](const quorvant_cos::document::Document& d) {
        const auto w = d.get(widget.num);
        const auto apd = d.dict(*w->as_dict()->get("AP"));
        return *d.dict(*apd->get("N"));
    };
    const Dict old_states = states_of(*doc);
    // The file's own tick selects the font "", which no resources hold.
    const auto own_on = doc->resolve(*old_states.get("Yes"));
    ASSERT_TRUE(own_on->as_stream());
    EXPECT_TRUE(ap::selects_missing_font(*doc, *own_on->as_stream()));

    quorvant_forms::scripting::NoScripts none;
    // Ticking the box is what replaces the unusable tick; the checks below compare the new states
    // with the snapshot in old_states.
    ASSERT_TRUE(quorvant_forms::values::set_value_with(*doc, "chk_werdeMitglied",
                                                       quorvant_forms::FieldValue::Check{true}, none));
    const auto w = doc->get(widget.num);
    EXPECT_EQ(w->as_dict()->name("AS"), std::optional<std::string_view>("Yes"));
    const Dict states = states_of(*doc);
    EXPECT_EQ(*states.get("Off"), *old_states.get("Off"));  // the off look is the file's own
    const auto on = doc->resolve(*states.get("Yes"));
    ASSERT_TRUE(on->as_stream());
    EXPECT_FALSE(ap::selects_missing_font(*doc, *on->as_stream()));
    const std::string text = content_of(*on->as_stream());
    EXPECT_NE(text.find("/ZaDb 12 Tf"), std::string::npos) << text;
    // In ZapfDingbats the character "4" is the check mark, so the drawn tick appears as the string
    // (4).
    EXPECT_NE(text.find("(4) Tj"), std::string::npos) << text;
    const auto resources = doc->dict(*on->as_stream()->dict.get("Resources"));
    const auto fonts = doc->dict(*resources->get("Font"));
    const auto zadb = doc->dict(*fonts->get("ZaDb"));
    EXPECT_EQ(zadb->name("BaseFont"), std::optional<std::string_view>("ZapfDingbats"));
    // Turned off and on again, the mended tick stays and no other is added.
    ASSERT_TRUE(quorvant_forms::values::set_value_with(*doc, "chk_werdeMitglied",
                                                       quorvant_forms::FieldValue::Check{false}, none));
    ASSERT_TRUE(quorvant_forms::values::set_value_with(*doc, "chk_werdeMitglied",
                                                       quorvant_forms::FieldValue::Check{true}, none));
    // Compares the entries as stored, without resolving them, so a second tick kept under a new
    // object number would show up as a difference.
    EXPECT_EQ(*states_of(*doc).get("Yes"), *states.get("Yes"));

    // Printed as the print flattens it (the appearances drawn into the page), Poppler draws the
    // tick inside the frame, and the ticked box adds no complaint of an unknown font to those
    // the file's empty text fields already give.
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdftoppm"))
        GTEST_SKIP() << "qpdf or pdftoppm missing";
    // Opened afresh from the file because doc already carries the mended tick. This copy gives the
    // baseline for both the dark pixels and the complaints.
    auto untouched = form_fixture::open_file(path);
    ASSERT_TRUE(untouched);
    // The zeros also stand for a print that failed part way, so a run without output cannot pass
    // for a drawn tick.
    struct Printed {
        std::size_t complaints = 0;
        std::ptrdiff_t dark = 0;
    };
    quorvant_testkit::TempDir dir;
    const auto printed = [&](quorvant_cos::document::Document& d, const std::string& name) {
        Printed out;
        const auto root = d.trailer().reference("Root");
        if (!root) return out;
        Dict catalog = *d.get(root->num)->as_dict();
        Dict form = *d.dict(*catalog.get("AcroForm"));
        form.remove("NeedAppearances");  // so that qpdf flattens the appearances as they stand
        // An /AcroForm kept as an object of its own is replaced under its number. One written
        // inside the catalog has no number, so the whole catalog is stored again with the changed
        // form in it.
        if (const auto ref = catalog.get("AcroForm")->as_ref()) {
            d.set(ref->num, ref->generation, Object(std::move(form)));
        } else {
            catalog.set("AcroForm", Object(std::move(form)));
            d.set(root->num, root->generation, Object(std::move(catalog)));
        }
        const auto bytes = quorvant_cos::writer::write_incremental(d, {});
        if (!bytes) return out;
        quorvant_testkit::write_file(dir.file(name), std::string(bytes->begin(), bytes->end()));
        (void)quorvant_testkit::run_tool(
            {"qpdf", "--flatten-annotations=all", dir.file(name), dir.file("flat-" + name)});
        // The box is [60 669.89 72 681.89] on an A4 page: at 144 dpi, x 120…144 and y 320…344
        // from the top; the inside, away from the border, is looked at.
        const auto shown = quorvant_testkit::run_tool({"pdftoppm", "-r", "144", "-gray", "-x", "124",
                                                       "-y", "324", "-W", "16", "-H", "16",
                                                       dir.file("flat-" + name)});
        // Poppler reports a font it cannot find on the error stream, while the image goes to
        // standard output.
        out.complaints = count(shown.err, "Unknown font");
        int width = 0, height = 0;
        const auto pixels = grey_pixels(shown.out, width, height);
        // The crop is 16 by 16 pixels and starts 4 pixels, or 2 points, inside the box, which
        // keeps the border out of the count. An image of any other size leaves dark at 0.
        if (width != 16 || height != 16) return out;
        out.dark = std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v < 128; });
        return out;
    };
    const Printed off = printed(*untouched, "off.pdf");
    const Printed ticked = printed(*doc, "on.pdf");
    // The empty box has to be blank inside first; otherwise dark pixels in the ticked one would
    // prove nothing. The tick must then darken more than 20 of the 256 pixels.
    EXPECT_EQ(off.dark, 0);
    EXPECT_GT(ticked.dark, 20) << "no tick inside the box";
    EXPECT_EQ(ticked.complaints, off.complaints);
}

} // namespace

}  // namespace appearance_streams_test
