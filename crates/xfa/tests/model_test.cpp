// The model's small value readers, SOM indices and deep copies.
#include "quorvant_xfa/model.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

namespace model_test {

namespace {

using namespace quorvant_xfa::model;

TEST(Color, ParsesThreeComponents) {
    // A component is its number divided by 255, so 128 becomes 128/255 and 255 becomes exactly 1.
    const auto c = Color::parse("0,128,255");
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->r, 0);
    EXPECT_DOUBLE_EQ(c->g, 128.0 / 255);
    EXPECT_DOUBLE_EQ(c->b, 1);
    // Out-of-range numbers are clamped before the division: 300 counts as 255 and gives 1, -5
    // counts as 0.
    EXPECT_EQ(Color::parse("300,-5,12"), (Color{1, 0, 12.0 / 255}));
    EXPECT_EQ(Color::parse("1,2,3,4"), Color::parse("1,2,3"));
    EXPECT_EQ(Color::parse(" 1 , 2 , 3e0 "), (Color{1.0 / 255, 2.0 / 255, 3.0 / 255}));
    // A number too large for a double reads as 0, not as a clamped 255, and the parse still
    // succeeds.
    EXPECT_EQ(Color::parse("1e999,0,0"), (Color{0, 0, 0}));
    for (const char* bad : {"1,2", "a,2,3", "", "1,,3", "1,2,x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Color::parse(bad));
    }
}

TEST(SmallReaders, AlignAnchorLayoutPresence) {
    EXPECT_EQ(parse_h_align("justifyAll"), HAlign::Justify);
    EXPECT_EQ(parse_h_align(" justify "), HAlign::Justify);
    EXPECT_EQ(parse_h_align("Center"), std::nullopt);
    EXPECT_EQ(parse_h_align(std::nullopt), std::nullopt);

    // Matching is case-sensitive and by part: "Right" alone sets x to 1, while "middlecenter"
    // keeps the y of "middle" but loses the x of "Center". Text with no known part, or no text,
    // gives the top left corner.
    const std::vector<std::pair<std::optional<std::string_view>, Anchor>> anchors = {
        {"topLeft", {0, 0}},        {"topCenter", {0.5, 0}}, {"middleRight", {1, 0.5}},
        {"bottomCenter", {0.5, 1}}, {"bottomRight", {1, 1}}, {"Right", {1, 0}},
        {"middle", {0, 0.5}},       {"abc", {0, 0}},         {std::nullopt, {0, 0}},
        {"middlecenter", {0, 0.5}},
    };
    for (const auto& [text, want] : anchors) {
        SCOPED_TRACE(text.value_or("(none)"));
        EXPECT_EQ(Anchor::parse(text), want);
    }
    EXPECT_EQ(parse_layout("lr-tb "), Layout::LrTb);
    // A layout in the wrong case falls back to Position; the trailing space above is trimmed
    // first.
    EXPECT_EQ(parse_layout("LR-TB"), Layout::Position);
    EXPECT_EQ(parse_layout("table"), Layout::Table);
    EXPECT_EQ(parse_presence(" hidden"), Presence::Hidden);
    EXPECT_EQ(parse_presence("Hidden"), Presence::Visible);
}

TEST(SomIndices, CountPerNameAcrossKinds) {
    std::vector<Node> nodes;
    const auto named = [](std::optional<std::string> n) {
        Draw d;
        d.common.name = std::move(n);
        return d;
    };
    nodes.emplace_back(named("A"));
    nodes.emplace_back(named("B"));
    Field f;
    f.common.name = "A";
    nodes.emplace_back(f);
    nodes.emplace_back(named(std::nullopt));
    nodes.emplace_back(named("A"));
    // The count runs per name, whatever the node kind: the field "A" gets 1 between the draws with
    // 0 and 2. The unnamed node gets 0 and leaves the count of "A" alone.
    const auto idx = SomIndices::of(nodes);
    EXPECT_EQ(std::vector<std::uint64_t>(idx.begin(), idx.end()),
              (std::vector<std::uint64_t>{0, 0, 1, 0, 2}));
}

TEST(Template, CopiesShareNothing) {
    auto p = xfa_test::parse_body(
        R"(<subform name="r"><subform name="s"><field name="f"><caption><value><text>c</text></value></caption></field></subform></subform>)");
    Template copy = p.form;
    EXPECT_EQ(copy, p.form);
    // Both edits sit below the root, so a copy that shared child nodes or captions would change
    // the original too.
    copy.root.children[0].subform()->children[0].field()->caption->value = Value::Text{"changed"};
    copy.root.children[0].common().presence = Presence::Hidden;
    const auto* f = p.form.root.children[0].subform()->children[0].field();
    EXPECT_EQ(f->caption->value.get<Value::Text>()->text, "c");
    EXPECT_EQ(p.form.root.children[0].common().presence, Presence::Visible);
    EXPECT_NE(copy, p.form);
    EXPECT_EQ(data_root_name(p.form), "r");
}

} // namespace

} // namespace model_test
