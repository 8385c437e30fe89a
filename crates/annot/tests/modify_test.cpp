// Flags, the modification date, line endings and the rich text of text boxes.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/modify.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace modify_test {

namespace {

using namespace annot_test;
namespace modify = quorvant_annot::modify;
using quorvant_annot::LineEnding;
using quorvant_annot::Meta;

// A flag word that is missing or not a whole number reads as 0 instead of failing. A real counts
// when it has no fraction, so 128.0 gives 128 but 128.5 gives 0, and 1e300 is clamped to the
// largest 64-bit value rather than overflowing.
TEST(Flags, ReadFromF) {
    const std::pair<const char*, std::int64_t> rows[] = {
        {"<< /F 128 >>", 128},
        {"<< /F 128.0 >>", 128},
        {"<< /F 128.5 >>", 0},
        {"<< /F (128) >>", 0},
        {"<< >>", 0},
        {"<< /F 5 0 R >>", 132}, // resolved
        {"<< /F 1e300 >>", INT64_MAX},
    };
    for (const auto& [annot, expected] : rows) {
        SCOPED_TRACE(annot);
        // Object 5 is in the document for every row so that the row with /F 5 0 R has a target.
        const Doc doc = doc_of(std::string("1 0 obj << /Type /Catalog >> endobj\n4 0 obj ") +
                               annot + " endobj\n5 0 obj 132 endobj");
        EXPECT_EQ(modify::flags(doc, {4, 0}), expected);
    }
    const Doc doc = doc_of("1 0 obj << /Type /Catalog >> endobj\n5 0 obj 132 endobj");
    // Object 5 is a number, not a dictionary, and object 9 does not exist. Both read as no flags.
    EXPECT_EQ(modify::flags(doc, {5, 0}), 0);
    EXPECT_EQ(modify::flags(doc, {9, 0}), 0);
}

TEST(Touch, StampsTheDateAsGiven) {
    Dict d = dict_of("<< /M (D:2020) /Subtype /Square >>");
    // Without a date in the Meta the old /M must survive; touch does not fall back to the current
    // time.
    modify::touch(d, Meta{"n", std::nullopt});
    EXPECT_EQ(*d.get("M"), Object::string("D:2020"));
    modify::touch(d, Meta{"n", "D:20260102030405Z"});
    EXPECT_EQ(*d.get("M"), Object::string("D:20260102030405Z"));
    EXPECT_EQ(d.entries().front().first, "M"); // replaced in place
    // A dictionary with no /M gets one added, and an empty name in the Meta does not prevent it.
    Dict fresh;
    modify::touch(fresh, Meta{"", "D:2026"});
    EXPECT_EQ(*fresh.get("M"), Object::string("D:2026"));
}

TEST(LineEndings, ReadBack) {
    using E = std::vector<LineEnding>;
    // No value means the endings can't be stated, which differs from None. A missing /LE gives the
    // default: two None for a line, one for a text box with /CL. On a line, a wrong count, an
    // unknown name or a non-name spoils the result. On a text box a string counts as missing, but
    // an unknown name does not. The reference 4 0 R can't be followed, as the function gets only
    // the dictionary.
    const std::pair<const char*, std::optional<E>> rows[] = {
        {"<< /Subtype /Line >>", E{LineEnding::None, LineEnding::None}},
        {"<< /Subtype /PolyLine /LE [/Circle /OpenArrow] >>",
         E{LineEnding::Circle, LineEnding::OpenArrow}},
        {"<< /Subtype /Line /LE [/OpenArrow] >>", std::nullopt},
        {"<< /Subtype /Line /LE [/OpenArrow /Spiral] >>", std::nullopt},
        {"<< /Subtype /Line /LE [/OpenArrow (None)] >>", std::nullopt},
        {"<< /Subtype /Line /LE 4 0 R >>", std::nullopt},
        {"<< /Subtype /FreeText /CL [0 0 10 10] >>", E{LineEnding::None}},
        {"<< /Subtype /FreeText /CL [0 0 10 10] /LE /ClosedArrow >>", E{LineEnding::ClosedArrow}},
        {"<< /Subtype /FreeText /CL [0 0 10 10] /LE (Slash) >>", E{LineEnding::None}},
        {"<< /Subtype /FreeText /CL [0 0 10 10] /LE /Spiral >>", std::nullopt},
        {"<< /Subtype /FreeText /LE /ClosedArrow >>", std::nullopt},
        {"<< /Subtype /Square /LE [/Circle /Circle] >>", std::nullopt},
        {"<< /LE [/Circle /Circle] >>", std::nullopt},
    };
    for (const auto& [annot, expected] : rows) {
        SCOPED_TRACE(annot);
        EXPECT_EQ(quorvant_annot::info::line_endings_of(dict_of(annot)), expected);
    }
}

// A missing key and one that holds no string look the same here. The text is decoded, so a
// comparison does not depend on how the string is stored.
std::string text_of(const Dict& d, const char* key) {
    const Object* v = d.get(key);
    return v && v->as_string() ? v->as_string()->to_text() : "<absent>";
}

// The paragraphs go in as they are, so a caller has to pass them already escaped.
std::string rc_of(std::string_view paragraphs, std::string_view style) {
    return "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"" +
           std::string(style) + "\">" + std::string(paragraphs) + "</body>";
}

TEST(RichText, TheFourCases) {
    const std::string kBlack12Left =
        "font-size:12pt;text-align:left;color:#000000;font-weight:normal;font-style:normal;"
        "font-family:Helvetica;font-stretch:normal";
    struct Row {
        const char* annot;
        std::string paragraphs;
        std::string style;
        std::string ds;
    };
    // A colour part is scaled by 255 and rounded: 0.5 gives 127.5 and so 80 in hex, 0.002 gives
    // 0.51 and so 01. In the second row CR CR LF is a single break, while the lone CR stays inside
    // its paragraph. A final newline opens an empty last paragraph. /Q 2.0 counts as 2, but 1.5
    // falls back to left.
    const Row rows[] = {
        {"<< /Contents (one\\ntwo <&> \"it's\"\\n) >>",
         "<p dir=\"ltr\">one</p><p dir=\"ltr\">two &lt;&amp;&gt; &quot;it's&quot;</p>"
         "<p dir=\"ltr\"></p>",
         kBlack12Left, "font: Helvetica 12pt; text-align:left; color:#000000"},
        {"<< /Contents (a\\r\\r\\nb\\rc) >>", "<p dir=\"ltr\">a</p><p dir=\"ltr\">b\rc</p>",
         kBlack12Left, "font: Helvetica 12pt; text-align:left; color:#000000"},
        {"<< /Contents (x) /DA (1 0 0 rg /Helv 12 Tf) /Q 1 >>", "<p dir=\"ltr\">x</p>",
         "font-size:12pt;text-align:center;color:#FF0000;font-weight:normal;font-style:normal;"
         "font-family:Helvetica;font-stretch:normal",
         "font: Helvetica 12pt; text-align:center; color:#FF0000"},
        {"<< /DA (0.5 0 0.002 rg /Helv 10.5 Tf) /Q 2.0 >>", "<p dir=\"ltr\"></p>",
         "font-size:10.5pt;text-align:right;color:#800001;font-weight:normal;font-style:normal;"
         "font-family:Helvetica;font-stretch:normal",
         "font: Helvetica 10.5pt; text-align:right; color:#800001"},
        {"<< /Contents 4 0 R /Q 1.5 >>", "<p dir=\"ltr\"></p>", kBlack12Left,
         "font: Helvetica 12pt; text-align:left; color:#000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.annot);
        Dict d = dict_of(row.annot);
        modify::rich_text(d);
        EXPECT_EQ(text_of(d, "DS"), row.ds);
        EXPECT_EQ(text_of(d, "RC"), rc_of(row.paragraphs, row.style));
    }
}

TEST(RichText, ReplacesInPlaceAndKeepsOtherText) {
    Dict d = dict_of("<< /RC (old) /Subtype /FreeText /DS (old) /Contents <FEFF00E9> >>");
    modify::rich_text(d);
    std::vector<std::string> keys;
    for (const auto& [k, v] : d)
        keys.push_back(k);
    // Setting an existing key keeps its place, so /DS stays behind /Subtype and nothing is
    // appended.
    EXPECT_EQ(keys, (std::vector<std::string>{"RC", "Subtype", "DS", "Contents"}));
    // A text outside ASCII is stored as UTF-16.
    EXPECT_THAT(d.get("RC")->as_string()->bytes, testing::StartsWith("\xFE\xFF"));
    EXPECT_THAT(text_of(d, "RC"), testing::HasSubstr("<p dir=\"ltr\">\xC3\xA9</p>"));
}

// Pasted text can carry control characters that XML does not allow; the rich text leaves them
// out so that it stays well-formed, while the plain text keeps them.
TEST(RichText, ControlCharactersStayOutOfTheMarkup) {
    // In UTF-16 this is a, U+0001, b, tab, c, U+001B, d, U+007F, e, U+FFFF. U+0001, U+001B and
    // U+FFFF must go; tab and U+007F are legal in XML 1.0 and stay.
    const Dict before = dict_of("<< /Contents <FEFF00610001006200090063001B0064007F0065FFFF> >>");
    Dict d = before;
    modify::rich_text(d);
    // The literal is split after 7F because a hex escape takes in the hex digits that follow, and
    // the e would become part of it.
    EXPECT_THAT(text_of(d, "RC"), testing::HasSubstr("<p dir=\"ltr\">ab\tcd\x7F"
                                                     "e</p>"));
    EXPECT_EQ(*d.get("Contents"), *before.get("Contents"));

    // The checks above need no tool and have run by now; only the parse by xmllint is skipped.
    if (!quorvant_testkit::tool_exists("xmllint")) GTEST_SKIP() << "xmllint missing";
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("rc.xml"), text_of(d, "RC"));
    const auto check = quorvant_testkit::run_tool({"xmllint", "--noout", dir.file("rc.xml")});
    EXPECT_EQ(check.exit_code, 0) << check.err;
}

} // namespace

}  // namespace modify_test
