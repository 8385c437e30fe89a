/*
 * Checks the shared helpers of the form data formats: the XML depth check, the choice of format by
 * extension, error texts, XML escaping and the walk over XFDF fields. Most tests run a table of
 * cases, with SCOPED_TRACE naming the one that fails. The depth check is given raw text, much of
 * it not well formed, while the field walk works on a parsed tree. Both have a limit that is
 * tested on its last accepted level and the first refused one.
 */
#include "quorvant_xfdf/common.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common_test {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_xfdf::DataError;
using quorvant_xfdf::Format;
using quorvant_xfdf::Values;
using quorvant_xfdf::common::check_form_xml_depth;
using quorvant_xfdf::common::esc;
using quorvant_xfdf::common::walk_xfdf;

// nest(2, "x") gives "<a><a>x</a></a>", so anything in inner sits one level below depth.
std::string nest(std::size_t depth, std::string_view inner = "") {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<a>";
    s += inner;
    for (std::size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
}

// The number in the message is the level that first went past the limit, not the full depth of the
// text.
std::string depth_message(std::size_t depth) {
    return "the file can't be read: the file nests XML elements " + std::to_string(depth) +
           " deep, past the 1024 the reader accepts";
}

TEST(FormXmlDepth, CountsOnlyRealElementNesting) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t refused_at;  // 0: passes
    };
    // At 2000 levels this would be refused if any of it were counted, which is what the comment,
    // CDATA and processing instruction cases rely on.
    const std::string hidden = nest(2000);
    // An empty-element tag counts as a level of its own: inside 1023 levels it is the 1024th and
    // passes, inside 1024 it is refused at 1025. A slash or ">" within quotes neither ends a tag
    // nor makes it empty. In the unclosed start tag case the first 1024 levels close again; the
    // second 1024 plus the open tag make 1025, and its open quote swallows the end tags after it.
    const std::vector<Case> cases = {
        {"1024 levels", nest(1024), 0},
        {"1025 levels", nest(1025), 1025},
        {"an empty-element tag at the 1024th level", nest(1023, "<b/>"), 0},
        {"an empty-element tag at the 1025th level", nest(1024, "<b/>"), 1025},
        {"empty-element tags side by side deepen nothing",
         nest(1023, std::string(5000, ' ') + [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) s += "<b x='1' />";
             return s;
         }()),
         0},
        {"a quoted \"/\" and \">\" inside a tag", nest(1023, "<b x=\"/>\" y='/'>t</b>"), 0},
        {"the same tag, not empty, one level deeper", nest(1024, "<b x=\"/>\"></b>"), 1025},
        {"nesting inside a comment", nest(1000, "<!--" + hidden + "-->"), 0},
        {"nesting inside CDATA", nest(1000, "<![CDATA[" + hidden + "]]>"), 0},
        {"nesting inside a processing instruction", nest(1000, "<?pi " + hidden + "?>"), 0},
        {"nesting inside a declaration", "<!DOCTYPE " + std::string(3000, '<') + "><a/>", 0},
        {"end tags never go below 0", [] {
             std::string s;
             for (int i = 0; i < 3000; ++i) s += "</x>";
             return s + nest(1024);
         }(),
         0},
        {"an unclosed comment ends the scan", "<!--" + hidden, 0},
        {"an unclosed start tag counts as opened", nest(1024) + nest(1024, "<b x='"), 1025},
        {"a start tag without end at the end", nest(1023) + std::string(1024, 'x') + "<a", 0},
        {"empty text", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = check_form_xml_depth(c.text);
        if (c.refused_at == 0) {
            // The message is read only on failure, since an expected that holds a value has no
            // error to ask for.
            EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().kind, DataError::Kind::Unreadable);
            EXPECT_EQ(r.error().message(), depth_message(c.refused_at));
        }
    }
}

// Case is ignored, but the rest must match as a whole: a leading dot, a trailing space or an extra
// character gives no format. TSV, Tab and txt all mean the text format.
TEST(FormFormat, FromExtension) {
    const std::vector<std::pair<std::string, std::optional<Format>>> cases = {
        {"xfdf", Format::Xfdf}, {"XfDf", Format::Xfdf}, {"XFDF", Format::Xfdf},
        {"fdf", Format::Fdf},   {"xml", Format::Xml},   {"CSV", Format::Csv},
        {"TSV", Format::Text},  {"Tab", Format::Text},  {"txt", Format::Text},
        {"xdp", Format::Xdp},   {"xfd", std::nullopt},  {"fdf2", std::nullopt},
        {"", std::nullopt},     {"pdf", std::nullopt},  {"xfdf ", std::nullopt},
        {".xfdf", std::nullopt}, {"x\xC3\xA9", std::nullopt},
    };
    for (const auto& [ext, want] : cases) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(Format::from_extension(ext), want);
    }
}

TEST(FormDataError, Texts) {
    EXPECT_EQ(DataError::not_form_data().message(),
              "this file isn't XFDF, FDF, XML or text form data");
    EXPECT_EQ(DataError::unreadable("bad").message(), "the file can't be read: bad");
    EXPECT_EQ(DataError::nothing_matches().message(), "nothing in the file matches this document");
    EXPECT_EQ(DataError::export_limit("100,000 values").message(),
              "FDF export exceeds the 100,000 values limit; no data was exported");
    // An error from the document layer keeps its own message, without the "can't be read" prefix.
    const auto cos = quorvant_cos::CosError::missing(12);
    EXPECT_EQ(DataError(cos).message(), cos.message());
    EXPECT_EQ(DataError(cos).kind, DataError::Kind::Cos);
}

// Tab, LF and CR are written as numeric references because an XML reader would otherwise normalise
// them, above all in attributes. Other control characters, U+FFFE and U+FFFF cannot stand in XML
// 1.0 and are dropped: "x\fy\x01z\x1F" leaves "xyz". The apostrophe stays as it is.
TEST(FormXmlEscape, EscapesReferencesAndDropsWhatXmlCannotHold) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"\"&<>'", "&quot;&amp;&lt;&gt;'"},
        {"x\fy\x01z\x1F", "xyz"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD stays
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(esc(in), want);
    }
}

// Uses EXPECT and an early return because the fatal ASSERT macros work only in functions that
// return void. Text that does not parse fails the test and gives an empty list.
Values walk(std::string_view fields_xml) {
    auto tree = xml::parse(fields_xml, {});
    EXPECT_TRUE(tree.has_value());
    if (!tree) return {};
    Values out;
    const auto r = walk_xfdf(*tree, tree->root(), "", out, 0);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return out;
}

TEST(XfdfFields, WalkReadsNamesAndValuesInPreOrder) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* xml;
        Values want;
    };
    // A field that has a value is entered before the fields inside it. One without a value is
    // entered with an empty list only if it holds neither inner fields nor rich text. A field
    // without a name hides everything within it, and so does an element that is not a field,
    // including "Field", as case counts. The namespace does not: the field in urn:other is read.
    // For "v", the text inside <b> is left out and the rest is joined.
    const std::vector<Case> cases = {
        {"a group appends nothing", R"(<fields><field name="a"><field name="b"><value>x</value></field></field></fields>)",
         {{"a.b", V{"x"}}}},
        {"a group with a value, then an empty leaf",
         R"(<fields><field name="a"><value>1</value><field name="b"/></field></fields>)",
         {{"a", V{"1"}}, {"a.b", V{}}}},
        {"rich text alone gives nothing", R"(<fields><field name="r"><value-richtext><p>x</p></value-richtext></field></fields>)",
         {}},
        {"rich text beside values: the values only",
         R"(<fields><field name="r"><value-richtext>rich</value-richtext><value>plain</value></field></fields>)",
         {{"r", V{"plain"}}}},
        {"an empty field element", R"(<fields><field name="t"></field></fields>)", {{"t", V{}}}},
        {"several values, an empty one, spaces kept",
         R"(<fields><field name="l"><value>Red</value><value/><value>  Blue </value></field></fields>)",
         {{"l", V{"Red", "", "  Blue "}}}},
        {"direct text only, references decoded",
         R"(<fields><field name="v"><value>a&amp;<b>no</b>&#x3A9;<![CDATA[<c>]]></value></field></fields>)",
         {{"v", V{"a&\u03A9<c>"}}}},
        {"a field without a name is passed over whole",
         R"(<fields><field><value>x</value><field name="in"><value>y</value></field></field><field name="z"><value>1</value></field></fields>)",
         {{"z", V{"1"}}}},
        {"other elements are not descended into",
         R"(<fields><group><field name="hidden"><value>x</value></field></group><Field name="case"><value>y</value></Field><field name="n" xmlns="urn:other"><value>1</value></field></fields>)",
         {{"n", V{"1"}}}},
        {"the name attribute by local name, the same name twice",
         R"(<fields><field name="d"><value>1</value></field><field name="d"><value>2</value></field></fields>)",
         {{"d", V{"1"}}, {"d", V{"2"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk(c.xml), c.want);
    }
}

TEST(XfdfFields, WalkReadsSixtyFourLevelsAndRefusesTheSixtyFifth) {
    auto levels = [](int n) {
        std::string s = "<fields>";
        for (int i = 0; i < n; ++i) s += "<field name=\"f\">";
        s += "<value>deep</value>";
        for (int i = 0; i < n; ++i) s += "</field>";
        return s + "</fields>";
    };
    auto tree = xml::parse(levels(64), {});
    ASSERT_TRUE(tree.has_value());
    Values out;
    ASSERT_TRUE(walk_xfdf(*tree, tree->root(), "", out, 0).has_value());
    ASSERT_EQ(out.size(), 1u);
    // 64 one-letter names joined by 63 dots make 127 characters.
    EXPECT_EQ(out[0].first.size(), 64 * 2 - 1u);
    EXPECT_EQ(out[0].second, std::vector<std::string>{"deep"});

    // The XML parser itself accepts 65 levels, so the refusal below comes from the walk.
    tree = xml::parse(levels(65), {});
    ASSERT_TRUE(tree.has_value());
    out.clear();
    const auto r = walk_xfdf(*tree, tree->root(), "", out, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the file can't be read: XFDF fields nest more than 64 deep");
}

}  // namespace

}  // namespace common_test
