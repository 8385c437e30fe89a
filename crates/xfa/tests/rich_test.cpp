// Rich text read from a value's XHTML, and the bounded element text.
#include "helpers.hpp"

#include <gtest/gtest.h>

namespace rich_test {

namespace {

using namespace quorvant_xfa::model;

// Parses the markup as the exData value of a single draw and hands back its rich text. A value of
// another kind fails the expectation and yields an empty RichText, so the null pointer isn't
// dereferenced.
RichText rich(const std::string& xhtml) {
    auto p = xfa_test::parse_body("<subform><draw><value><exData contentType=\"text/html\">" +
                                  xhtml + "</exData></value></draw></subform>");
    const auto* r = xfa_test::first_node(p).draw()->value.get<Value::Rich>();
    EXPECT_NE(r, nullptr);
    // Returned by value, because the text belongs to `p`, which is destroyed on return.
    return r ? r->text : RichText{};
}

// One string per paragraph, its runs joined with nothing between them. An embed run appears as its
// name in braces in place of its text, so "{total}x" shows an embed followed by plain text.
std::vector<std::string> texts(const RichText& r) {
    std::vector<std::string> out;
    for (const auto& p : r.paragraphs) {
        std::string s;
        for (const auto& run : p.runs)
            s += run.embed ? "{" + *run.embed + "}" : run.text;
        out.push_back(s);
    }
    return out;
}

TEST(RichText, Paragraphs) {
    // A break ends a paragraph: "a", two breaks, "b" give "a", "", "b". A break after a closed p
    // adds nothing, blank paragraphs at either end are dropped, and div and li don't split the
    // text at all.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"<body>Hello</body>", {"Hello"}},
        {"<body><p>a</p><p>b</p></body>", {"a", "b"}},
        {"<body><p>a<br/><br/>b</p></body>", {"a", "", "b"}},
        {"<body><p>a</p>  <br/></body>", {"a"}},
        {"<body><div>a</div><div>b</div></body>", {"ab"}},
        {"<body><p>a</p>tail</body>", {"a", "tail"}},
        {"<body><p> </p><p>x</p><p/></body>", {"x"}},
        {"<body><span embed=\"##total\">x</span></body>", {"{total}x"}},
        {"<body><ol><li>one</li><li>two</li></ol><!-- c --><?pi x?></body>", {"onetwo"}},
        {"<exData>no body</exData>", {"no body"}},
    };
    for (const auto& [xhtml, want] : rows) {
        SCOPED_TRACE(xhtml);
        EXPECT_EQ(texts(rich(xhtml)), want);
    }
    // A weight set on body itself doesn't reach the runs: bold stays unset, which is distinct from
    // false.
    EXPECT_EQ(rich(R"(<body style="font-weight:bold">x</body>)").paragraphs[0].runs[0].bold,
              std::nullopt);
    const auto r = rich("<body><p>a<span>b</span></p><p>c</p></body>");
    EXPECT_EQ(r.plain(), "ab\nc");
    EXPECT_EQ(RichText{}.plain(), "");
}

TEST(RichText, Styles) {
    const auto r = rich(R"(<body>
      <p style="text-align:middle; text-align:center;font-size:12pt"><span style="font-weight:600">w6</span><span style="font-weight:599">w5</span></p>
      <p><b><span style="font-weight:normal">n</span></b><b style="font-weight:normal">b</b></p>
      <p style="font-size:10pt"><span style="font-size:big">s</span><i style="font-style:normal">i</i><span style="font-style:oblique;text-decoration:line-through">o</span></p>
      <p><a href="http://x"><a href="  ">inner</a></a><u style="xfa-font-horizontal-scale:50%">u</u><span style="text-decoration: underline overline">d</span></p>
      <p style="text-align:right"><font style="font-size:9pt" size="40">f</font></p></body>)");
    // The white space between the p elements makes no paragraphs of its own. The assertion is
    // fatal because the lines below index all five.
    ASSERT_EQ(r.paragraphs.size(), 5u);
    const auto& p0 = r.paragraphs[0];
    EXPECT_EQ(p0.align, HAlign::Center);
    // Bold starts at weight 600. 599 gives an explicit false, not an unset value.
    EXPECT_EQ(p0.runs[0].bold, true);
    EXPECT_EQ(p0.runs[1].bold, false);
    EXPECT_EQ(p0.runs[0].size, 12);
    const auto& p1 = r.paragraphs[1];
    // The span's own weight overrides the b around it, but a b element stays bold despite a normal
    // weight in its own style. The i element below behaves alike.
    EXPECT_EQ(p1.runs[0].bold, false);
    EXPECT_EQ(p1.runs[1].bold, true);
    const auto& p2 = r.paragraphs[2];
    EXPECT_EQ(p2.runs[0].size, std::nullopt); // an unreadable size drops the inherited one
    EXPECT_EQ(p2.runs[1].size, 10);
    EXPECT_EQ(p2.runs[1].italic, true);
    EXPECT_EQ(p2.runs[2].italic, true);
    // A text-decoration without underline reads as false; "underline overline" further down still
    // counts as underlined.
    EXPECT_EQ(p2.runs[2].underline, false);
    const auto& p3 = r.paragraphs[3];
    ASSERT_TRUE(p3.runs[0].link);
    // The inner anchor has a blank href, so the outer link stays in force.
    EXPECT_EQ(*p3.runs[0].link, "http://x");
    EXPECT_EQ(p3.runs[1].underline, true);
    EXPECT_EQ(p3.runs[1].horizontal_scale, 0.5);
    EXPECT_EQ(p3.runs[2].underline, true);
    EXPECT_EQ(r.paragraphs[4].align, HAlign::Right);
    // The style's 9pt wins over both the size attribute and any inherited size.
    EXPECT_EQ(r.paragraphs[4].runs[0].size, 9);
}

TEST(RichText, ColoursOfTheStyleSheet) {
    // Channels are divided by 255, and the expected values are written as the same division so
    // that exact comparison works. Short hex doubles each digit: #f80 is ff, 88, 00, and hex 88 is
    // 136. Numbers out of range are clamped: 300 becomes 1 and -5 becomes 0.
    const std::vector<std::pair<std::string, std::optional<Color>>> rows = {
        {"#ff0000", Color{1, 0, 0}},
        {" #00FF80 ", Color{0, 1, 128 / 255.0}},
        {"#f80", Color{1, 136 / 255.0, 0}},
        {"rgb(0, 128, 255)", Color{0, 128 / 255.0, 1}},
        {"RGB(100%,50%,0%)", Color{1, 0.5, 0}},
        {"rgb(300, -5, 0)", Color{1, 0, 0}},
        {"Blue", Color{0, 0, 1}},
        {"grey", Color{128 / 255.0, 128 / 255.0, 128 / 255.0}},
        {"#ff00", std::nullopt},
        {"#gg0000", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3, 4)", std::nullopt},
        {"rgb(a, b, c)", std::nullopt},
        {"ff0000", std::nullopt},
        {"lightseagreen", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [css, want] : rows) {
        SCOPED_TRACE(css);
        EXPECT_EQ(quorvant_xfa::parse::css_color(css), want);
    }
    // A colour holds for what the element holds; an unreadable one leaves the one in force.
    const auto r = rich(R"(<body><p style="color:#ff0000">a<span style="color:blue">b</span>)"
                        R"(<span style="color:nonsense;font-weight:bold">c</span></p><p>d</p></body>)");
    ASSERT_EQ(r.paragraphs.size(), 2u);
    const auto& runs = r.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].color, (Color{1, 0, 0}));
    EXPECT_EQ(runs[1].color, (Color{0, 0, 1}));
    EXPECT_EQ(runs[2].color, (Color{1, 0, 0}));
    // Only the unreadable declaration is dropped; the weight beside it still applies.
    EXPECT_EQ(runs[2].bold, true);
    EXPECT_EQ(r.paragraphs[1].runs[0].color, std::nullopt);
}

TEST(RichText, DeepNestingIsLeftOut) {
    std::string open, close;
    // Span i begins with the number i and then holds span i + 1, so the numbers that survive show
    // how deep the reader went.
    for (int i = 1; i <= 70; ++i) {
        open += "<span>" + std::to_string(i);
        close += "</span>";
    }
    const auto r = rich("<body>" + open + close + "</body>");
    ASSERT_EQ(r.paragraphs.size(), 1u);
    std::string want;
    // With body as the root, the text of span i lies i + 1 levels down: 64 is at level 65 and
    // kept, 65 is at level 66 and cut.
    for (int i = 1; i <= 64; ++i)
        want += std::to_string(i);
    EXPECT_EQ(r.plain(), want); // text 66 or more levels below the root is gone
}

TEST(TextOf, CutsAtOneMebibyteOnACharacterBoundary) {
    // 1 MiB less one byte of ASCII, then "é" straddling the limit, then more.
    const std::string text = std::string(1'048'575, 'a') + "\xC3\xA9" + "tail";
    // The XML comment splits the text into pieces of 600,000 and 448,581 bytes. Neither reaches
    // the limit alone, so the cut happens only if the length is counted across both.
    auto p =
        xfa_test::parse_body("<subform><draw><value><text>" + text.substr(0, 600'000) + "<!--c-->" +
                             text.substr(600'000) + "</text></value></draw></subform>");
    const auto* t = xfa_test::first_node(p).draw()->value.get<Value::Text>();
    ASSERT_TRUE(t);
    // The result is 1,048,577 bytes, one over the limit: the two-byte character that straddles it
    // is kept whole and "tail" is dropped.
    EXPECT_EQ(t->text, std::string(1'048'575, 'a') + "\xC3\xA9");
}

} // namespace

} // namespace rich_test
