// The font new text is shown in and replacing one line's text, on small pages made for the case.

#include "quorvant_edit/service.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace replace_line_test {

namespace {

using namespace text_test;
namespace fallback = quorvant_edit::text::fallback;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
using quorvant_edit::added::types::Family;
using quorvant_fonts::pdf::Metrics;

// Gives no /Widths, so glyph widths have to come from the standard metrics for Helvetica.
// WinAnsiEncoding bounds what the tests can write in it: Latin letters encode, Cyrillic does not.
constexpr const char* kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// A Times-Bold subset that draws only a and b.
constexpr const char* kTimesBoldSubset =
    "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Bold /FirstChar 97 /LastChar 98 "
    "/Widths [500 556] /Encoding << /Differences [97 /a /b] >> >>";

// Runs choose_font through three outcomes for the same key F1: the line's own font, a refusal, and
// a Type 3 fallback. The blocks share `fonts`, so the refusal must leave it unchanged for the
// block after it.
TEST(ChooseFont, FirstMatchWins) {
    const Doc doc = edit_test::one_page();
    const Metrics helv = Metrics::from_dict(doc, dict(kHelvetica));
    Dict fonts = dict(std::string("<< /F1 ") + kHelvetica + " >>");
    {
        // Own metrics are given and cover all of "abc", so the own font wins and no label is set:
        // a label names a substitute.
        rewrite::FontRequest r{.resource = "F1", .text = "abc", .own = helv};
        const auto c = rewrite::choose_font(r, fonts);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, "F1");
        EXPECT_FALSE(c->label);
        // Encoding yields runs, each a font key paired with the bytes to show in that font.
        EXPECT_EQ(*c->encode("ab"), (rewrite::Runs{{"F1", "ab"}}));
        // These two bytes are U+0416, a Cyrillic letter. One character the font cannot encode
        // makes the whole result empty; it is not dropped from the output.
        EXPECT_FALSE(c->encode("\xd0\x96"));
    }
    {
        // No own metrics and a fallback without any codes: nothing can show the "x", so an error
        // is expected instead of a choice.
        rewrite::FontRequest r{
            .resource = "F1", .text = "x", .fallback = fallback::Type3Fallback{}};
        // choose_font may add entries to the dictionary it is handed, so a copy is kept to prove
        // that a refusal adds none.
        const Dict before = fonts;
        const auto c = rewrite::choose_font(r, fonts);
        ASSERT_FALSE(c);
        EXPECT_TRUE(c.error().message().starts_with("this text needs Quorvant's Japanese"));
        EXPECT_EQ(fonts, before);
    }
    {
        fallback::Type3Fallback fb;
        fb.names = {"QVLat2", "QVLat3"};
        fb.family = "Inter";
        // A code is an index into `names` and a byte. {1, 7} means byte 0x07 in names[1], which is
        // why the run below selects QVLat3 while the choice itself is named after names[0],
        // QVLat2.
        fb.codes[U'x'] = {1, 7};
        rewrite::FontRequest r{.resource = "F1", .text = "x", .fallback = fb};
        const auto c = rewrite::choose_font(r, fonts);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, "QVLat2");
        EXPECT_EQ(c->label, "Inter Type3");
        EXPECT_EQ(*c->encode("x"), (rewrite::Runs{{"QVLat3", "\x07"}}));
    }
}

// With neither own metrics nor a fallback, the choice comes from family, bold and italic. The key
// is QVEd plus the face's name without its hyphen, so Times with bold gives QVEdTimesBold and the
// label Times-Bold.
TEST(ChooseFont, StandardFourteen) {
    // `chosen` marks a family that was asked for; the label is then expected to be absent, since
    // the face is no surprise substitute. `bytes` is the expected encoded text, one byte per
    // character.
    struct Case {
        const char* text;
        Family family;
        bool bold, italic, chosen;
        const char* name;
        std::optional<std::string> label;
        const char* bytes;
    };
    // The rows also pin conversions: a tab becomes a space, the two UTF-8 bytes of é become the
    // single WinAnsi byte E9, and Family value 7 ends up as Courier.
    const Case cases[] = {
        {"a\tb", Family::Helvetica, false, false, false, "QVEdHelvetica", "Helvetica", "a b"},
        {"why?", Family::Times, true, false, false, "QVEdTimesBold", "Times-Bold", "why?"},
        {"caf\xc3\xa9", Family::Courier, true, true, true, "QVEdCourierBoldOblique", std::nullopt,
         "caf\xe9"},
        {"x", static_cast<Family>(7), false, true, false, "QVEdCourierOblique", "Courier-Oblique",
         "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Dict fonts;
        // `own` stays unset, so F1 is not a candidate even though `resource` names it.
        rewrite::FontRequest r{.resource = "F1",
                               .text = c.text,
                               .font_name = "Foo",
                               .family = c.family,
                               .bold = c.bold,
                               .italic = c.italic,
                               .family_chosen = c.chosen};
        const auto got = rewrite::choose_font(r, fonts);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->name, c.name);
        EXPECT_EQ(got->label, c.label);
        EXPECT_EQ(got->encode(c.text)->front().second, c.bytes);
        const Object* stored = fonts.get(c.name);
        ASSERT_NE(stored, nullptr);
        ASSERT_NE(stored->as_dict(), nullptr); // direct, not an object of its own
        EXPECT_EQ(stored->as_dict()->name("Encoding"), "WinAnsiEncoding");
        // Entry order matters here: Type must be the first key of the new dictionary.
        EXPECT_EQ(stored->as_dict()->entries().front().first, "Type");
    }
    // Two rewrites to Times bold share one entry.
    Dict fonts;
    rewrite::FontRequest r{.resource = "F1", .text = "a", .family = Family::Times, .bold = true};
    ASSERT_TRUE(rewrite::choose_font(r, fonts));
    // Taken after the first call has added its entry; the second call must find that entry and
    // change nothing.
    const Dict once = fonts;
    ASSERT_TRUE(rewrite::choose_font(r, fonts));
    EXPECT_EQ(fonts, once);
    EXPECT_EQ(fonts.size(), 1u);
    // A character WinAnsi lacks is refused, naming both fonts.
    r.text = "a\xd0\x96";
    // The refusal quotes this name as the first font; the second, Times-Bold, follows from the
    // family and bold still set in `r`.
    r.font_name = "Foo";
    // The "a" could be shown, but one missing character refuses the whole text, and the message
    // quotes all of it.
    const auto refused = rewrite::choose_font(r, fonts);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "\"a\xd0\x96\" has characters neither Foo nor Times-Bold can show");
}

// source_font looks a key up in the font dictionary and reports its metrics, whether it encodes
// the text, and the width of its space.
TEST(ChooseFont, SourceFont) {
    const Doc doc = edit_test::one_page();
    const Dict fonts = dict(std::string("<< /F1 ") + kHelvetica + " >>");
    const auto plain = rewrite::source_font(doc, fonts, "F1", false, "abc", false, false);
    ASSERT_TRUE(plain.metrics);
    EXPECT_TRUE(plain.encodes);
    // Helvetica's space is 278 thousandths of the font size.
    EXPECT_NEAR(plain.space, 0.278, 1e-9);
    // Bold (or a standard face) in the style: the own font is not tested at all.
    EXPECT_FALSE(rewrite::source_font(doc, fonts, "F1", false, "abc", false, true).encodes);
    EXPECT_FALSE(rewrite::source_font(doc, fonts, "F1", false, "abc", true, false).encodes);
    // An unknown key is no error: the result has no metrics, encodes nothing and carries the fixed
    // space width 0.33.
    const auto missing = rewrite::source_font(doc, fonts, "F9", false, "abc", false, false);
    EXPECT_FALSE(missing.metrics);
    EXPECT_FALSE(missing.encodes);
    EXPECT_EQ(missing.space, 0.33);
}

// The index counts operators, and only those before it are searched. Here 0, 2 and 4 are Tf and 1,
// 3 and 5 are Tj, so index 2 sees the 12 of operator 0 and not the Tf at 2 itself.
TEST(FontSizeBefore, NearestTf) {
    const auto ops = ops_of("/F1 12 Tf (a) Tj /F2 /x Tf (b) Tj /F3 9.5 Tf (c) Tj");
    // Nothing precedes the first operator, so there is no size to report.
    EXPECT_FALSE(rewrite::font_size_before(ops, 0));
    EXPECT_EQ(rewrite::font_size_before(ops, 2), 12.0);
    // A size that is not a number ends the walk.
    EXPECT_FALSE(rewrite::font_size_before(ops, 4));
    // Index 6 is one past the last operator and still valid: the walk starts from the end and
    // meets the 9.5 of operator 4.
    EXPECT_EQ(rewrite::font_size_before(ops, 6), 9.5);
    EXPECT_EQ(rewrite::font_size_before(ops, ops.size()), 9.5);
}

// A page of two lines in /F1 and one in /F2, the content in one stream object.
Doc two_lines(std::string_view f1 = kHelvetica, std::string_view content = "") {
    Doc doc = edit_test::one_page(
        fmt::format("/Resources << /Font << /F1 {} /F2 {} >> >>", f1, kTimesBoldSubset));
    const std::string c = content.empty() ? "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET\n"
                                            "BT /F1 12 Tf 72 650 Td (Second line) Tj ET\n"
                                            "BT /F2 10 Tf 72 600 Td (abba) Tj ET\n"
                                          : std::string(content);
    edit_test::set_contents(doc, {edit_test::add_stream(doc, c)});
    return doc;
}

// Joins the page's content streams in order, so a search does not depend on how many streams an
// edit leaves. Page 0 must be readable, as the results are used unchecked.
std::string content_of(const Doc& doc) {
    const auto page = lines::page_dict(doc, 0);
    const auto streams = lines::content_streams(doc, *page);
    std::string out;
    for (const auto& s : *streams)
        out.append(s.bytes.begin(), s.bytes.end());
    return out;
}

// Returns the keys in the dictionary's own order. Tests below rely on added fonts coming last.
std::vector<std::string> font_keys(const Doc& doc) {
    std::vector<std::string> out;
    const auto page = lines::page_dict(doc, 0);
    const auto res = doc.dict(*page->dict.get("Resources"));
    const auto fonts = doc.dict(*res->get("Font"));
    for (const auto& [k, v] : *fonts)
        out.push_back(k);
    return out;
}

// Reads the page afresh. Positions match the line numbers replace_line takes, so entry n is the
// text of line n.
std::vector<std::string> line_texts(const Doc& doc) {
    std::vector<std::string> out;
    const auto read = lines::text_lines(doc, 0);
    for (const auto& l : *read)
        out.push_back(l.text);
    return out;
}

TEST(ReplaceLine, OwnFontKeepsTheResources) {
    Doc doc = two_lines();
    // Object 3 is the page. The copy lets the test show that text the line's own font covers
    // leaves the resources alone.
    const auto resources_before = *doc.get(3)->as_dict()->get("Resources");
    // CR LF gives two spaces.
    const auto label = rewrite::replace_line(doc, 0, 0, "Hi\r\nthere");
    // Two layers: the outer result says whether the edit succeeded, the inner optional names a
    // substitute font and is empty when the own font was kept.
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_FALSE(*label);
    EXPECT_NE(content_of(doc).find("(Hi  there) Tj"), std::string::npos) << content_of(doc);
    EXPECT_EQ(content_of(doc).find("Hello"), std::string::npos);
    EXPECT_EQ(*doc.get(3)->as_dict()->get("Resources"), resources_before);
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"Hi  there", "Second line", "abba"}));
}

TEST(ReplaceLine, SubstitutesAndTheirFonts) {
    // An empty `label` here does not mean no substitute: it marks the Type 3 case, where only the
    // label's ending is checked.
    struct Case {
        const char* name;
        std::uint64_t line;
        std::string text;
        std::optional<std::string> label;
        const char* content; // a piece of the new content
    };
    const Case cases[] = {
        {"a letter the subset lacks gets the family's standard face", 2, "abc", "Times-Bold",
         "/QVEdTimesBold 10 Tf(abc)Tj/F2 10 Tf"},
        {"Cyrillic gets Type 3 glyphs and the line's font back", 1, "\xd0\x96 ok", std::nullopt,
         "Tj/F1 12 Tf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = two_lines();
        const auto label = rewrite::replace_line(doc, 0, c.line, c.text);
        ASSERT_TRUE(label) << label.error().message();
        ASSERT_TRUE(*label);
        if (c.label) {
            EXPECT_EQ(**label, *c.label);
        } else {
            EXPECT_TRUE(label->value().ends_with(" Type3")) << **label;
        }
        const std::string content = content_of(doc);
        // Spaces and newlines are stripped so the match does not depend on how operators are laid
        // out. This also strips spaces inside strings, so the wanted piece gets the same
        // treatment.
        std::string flat = content;
        std::erase(flat, ' ');
        std::erase(flat, '\n');
        std::string want = c.content;
        std::erase(want, ' ');
        EXPECT_NE(flat.find(want), std::string::npos) << content;
        EXPECT_EQ(line_texts(doc)[c.line], c.text);
        // The page starts with F1 and F2, so more than two keys means the substitute was added.
        EXPECT_GT(font_keys(doc).size(), 2u);
    }
}

// The double quote operator sets word and character spacing, moves to the next line and shows; the
// single quote moves and shows. Replacing either with Tj must write those effects out, or the line
// would land on the one above.
TEST(ReplaceLine, QuoteOperatorsKeepTheirMoveAndSpacing) {
    // With 14 TL the baselines are 700, 686 and 672, which makes three lines out of one text
    // object.
    const char* content = "BT /F1 12 Tf 14 TL 72 700 Td (first) Tj 1 2 (second) \" (third) ' ET\n";
    Doc doc = two_lines(kHelvetica, content);
    ASSERT_EQ(line_texts(doc), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 1, "two"));
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 2, "three"));
    std::string flat = content_of(doc);
    std::erase(flat, ' ');
    std::erase(flat, '\n');
    // The operands 1 and 2 become Tw and Tc, in that order, before the T* move. The third line
    // needs only its T*, because the spacing stays in force.
    EXPECT_NE(flat.find("1Tw2TcT*(two)Tj"), std::string::npos) << content_of(doc);
    EXPECT_NE(flat.find("T*(three)Tj"), std::string::npos) << content_of(doc);
    EXPECT_EQ(line_texts(doc), (std::vector<std::string>{"first", "two", "three"}));
}

TEST(ReplaceLine, Refusals) {
    Doc doc = two_lines();
    // Copy of the page object, compared after the three refusals to show that none of them altered
    // it.
    const auto before = *doc.get(3);
    const auto stale = rewrite::replace_line(doc, 0, 3, "x");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message(), "page 1 has no line 4");
    {
        // An empty face list for this block only, so the Hebrew word has no fallback to use and
        // the outcome does not depend on which faces are available.
        const fallback::ScopedFaces none({});
        const auto hebrew = rewrite::replace_line(doc, 0, 0, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
        ASSERT_FALSE(hebrew);
        EXPECT_TRUE(hebrew.error().message().starts_with(
            "this text needs Quorvant's Hebrew fallback font"));
    }
    // The text is the point U+05B0 followed by the letter shin. Points are refused with a message
    // of their own.
    const auto point = rewrite::replace_line(doc, 0, 0, "\xd6\xb0\xd7\xa9");
    ASSERT_FALSE(point);
    EXPECT_TRUE(point.error().message().starts_with("Hebrew points (niqqud)"));
    EXPECT_EQ(*doc.get(3), before);
    // The service answers for real.
    const auto service = quorvant_edit::library_service();
    EXPECT_EQ(service->replace_line(doc, 0, 9, "x").error().message(), "page 1 has no line 10");
    // The same document still takes an edit after the refusals.
    ASSERT_TRUE(service->replace_line(doc, 0, 0, "Changed"));
    EXPECT_EQ(line_texts(doc)[0], "Changed");
}

TEST(ReplaceLine, FontKeyMissingFromTheResources) {
    // The content selects F9 but the resources hold only F1 and F2. Even unchanged text then needs
    // a substitute, and Helvetica is chosen.
    Doc doc = two_lines(kHelvetica, "BT /F9 12 Tf 72 700 Td (Hello) Tj ET\n");
    const auto label = rewrite::replace_line(doc, 0, 0, "Hello");
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_EQ(*label, "Helvetica");
}

TEST(ReplaceLine, IndicFontShowsVisualOrder) {
    // Code A is KA, code B the pre-base vowel sign I: the font stores visual order.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
        "<00> <FF> endcodespacerange 3 beginbfchar <41> <0915> <42> <093F> <20> <0020> "
        "endbfchar endcmap end end";
    Doc doc = edit_test::one_page();
    // Added before the font is written, because the font refers to this stream by its object
    // number.
    const auto to_unicode = edit_test::add_stream(doc, cmap);
    // Codes 32 to 66 need 66 - 32 + 1 = 35 widths, all 500 here.
    const std::string font = fmt::format(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Deva /FirstChar 32 /LastChar 66 /Widths [{}] "
        "/ToUnicode {} 0 R >>",
        fmt::format("{}", fmt::join(std::vector<int>(35, 500), " ")), to_unicode.num);
    // Replaces the page's whole resource dictionary, so F1 is its only font.
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", obj(fmt::format("<< /Font << /F1 {} >> >>", font)));
    }));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, "BT /F1 12 Tf 72 700 Td (BA) Tj ET")});
    // "कि कि" in logical order.
    const auto label =
        rewrite::replace_line(doc, 0, 0, "\xe0\xa4\x95\xe0\xa4\xbf \xe0\xa4\x95\xe0\xa4\xbf");
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_FALSE(*label);
    // The typed order is KA then I, codes A and B. The vowel sign is drawn before its consonant,
    // so each syllable is written as BA and the space between them stays.
    EXPECT_NE(content_of(doc).find("(BA BA) Tj"), std::string::npos) << content_of(doc);
}

// Follows the font keys through three edits. Each edit that needs Type 3 glyphs adds one key: two
// at the start, three after the first, four after the second.
TEST(ReplaceLine, UnusedFallbackFontsGoAfterTheNextEdit) {
    Doc doc = two_lines();
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 0, "\xd0\x96\xd0\xb8\xd0\xb2"));
    const auto with_type3 = font_keys(doc);
    ASSERT_EQ(with_type3.size(), 3u);
    // The new key comes last, so back() is the fallback font just added.
    const std::string first = with_type3.back();
    // A second Type 3 line keeps the first one's fonts (still used) and adds the next name.
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 1, "\xd0\x96"));
    auto keys = font_keys(doc);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[2], first);
    // The base name is taken by the first edit, so the second gets it with 1 appended.
    EXPECT_EQ(keys[3], first + "1");
    // Replacing a line again keeps the fonts its earlier text selected: the operators that
    // select them stay in the content.
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 0, "Plain"));
    keys = font_keys(doc);
    // Exactly one: the key is neither dropped nor entered twice.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), first), 1);
    EXPECT_EQ(line_texts(doc)[0], "Plain");
}

TEST(ReplaceLine, DropsFallbackFontsNothingSelects) {
    // A fallback font left over from an earlier edit whose text has gone.
    Doc doc = two_lines();
    // Swaps in resources with F1 and a Type 3 font that no operator in the content selects.
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources",
              obj(fmt::format("<< /Font << /F1 {} /QVLat << /Type /Font /Subtype /Type3 /Name "
                              "/QVLatin >> >> >>",
                              kHelvetica)));
    }));
    // F1 covers this text, so the edit adds no font, and the missing QVLat afterwards is purely
    // the clean-up at work.
    ASSERT_TRUE(rewrite::replace_line(doc, 0, 0, "Hello there"));
    EXPECT_EQ(font_keys(doc), std::vector<std::string>{"F1"});
}

} // namespace

}  // namespace replace_line_test
