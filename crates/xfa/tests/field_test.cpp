// Fields, values, captions, borders, fonts, paragraphs and item lists.
#include "quorvant_core/base64.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

namespace field_test {

namespace {

using namespace quorvant_xfa::model;
using xfa_test::field_of;
using xfa_test::parse_body;

TEST(Field, UiElementAndItsSettings) {
    struct Row {
        std::string ui;
        UiKind kind;
    };
    const std::vector<Row> rows = {
        {"", UiKind::TextEdit},
        {"<ui><picture>date{YYYY}</picture><extras/></ui>", UiKind::TextEdit},
        {"<ui><extras/><numericEdit/></ui>", UiKind::NumericEdit},
        {"<ui><dateTimeEdit/></ui>", UiKind::DateTimeEdit},
        {"<ui><checkButton/></ui>", UiKind::CheckButton},
        {"<ui><choiceList/></ui>", UiKind::ChoiceList},
        {"<ui><button/></ui>", UiKind::Button},
        {"<ui><signature/></ui>", UiKind::Signature},
        {"<ui><imageEdit/></ui>", UiKind::ImageEdit},
        {"<ui><barcode/></ui>", UiKind::Barcode},
        {"<ui><passwordEdit/></ui>", UiKind::PasswordEdit},
        {"<ui><exObject/></ui>", UiKind::Other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ui);
        EXPECT_EQ(field_of("<field>" + row.ui + "</field>").ui, row.kind);
    }
    auto f = field_of("<field><ui><picture> date{YYYY} </picture><extras/></ui></field>");
    EXPECT_EQ(f.edit_picture, "date{YYYY}");
    EXPECT_FALSE(f.ui_border);

    f = field_of(
        R"(<field><ui><exObject size="9pt" shape="round" multiLine="1" vScrollPolicy="off" hScrollPolicy="on" open="always"><border/><margin topInset="2"/></exObject></ui></field>)");
    EXPECT_EQ(f.ui, UiKind::Other);
    EXPECT_TRUE(f.ui_border);
    EXPECT_EQ(f.ui_margin.top, 2);
    EXPECT_EQ(f.check_size, 9);
    EXPECT_TRUE(f.round);
    EXPECT_TRUE(f.multi_line);
    EXPECT_TRUE(f.no_scroll);
    EXPECT_FALSE(f.open_always); // choice lists only

    f = field_of(
        R"(<field><ui><choiceList open="multiSelect" textEntry="true" hScrollPolicy="off"/></ui></field>)");
    EXPECT_TRUE(f.multi_select && f.open_always && f.text_entry && f.no_scroll);
    f = field_of(R"(<field><ui><choiceList open="always" textEntry="yes"/></ui></field>)");
    EXPECT_TRUE(f.open_always);
    EXPECT_FALSE(f.multi_select || f.text_entry);
}

TEST(Field, MaxCharsNumericAndTexts) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> rows = {
        {R"(<text maxChars="0"/><exData maxLength="40"/>)", std::nullopt},
        {R"(<text maxChars="ab"/><exData maxLength="40"/>)", 40},
        {R"(<text maxChars=" +12 "/>)", 12},
        {R"(<text maxChars="-3"/>)", std::nullopt},
        {R"(<exData maxLength="7"/>)", 7},
        {R"(<text/>)", std::nullopt},
    };
    for (const auto& [value, want] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(field_of("<field><value>" + value + "</value></field>").max_chars, want);
    }
    EXPECT_TRUE(field_of("<field><value><text/><decimal/></value></field>").numeric);
    EXPECT_TRUE(field_of("<field><ui><numericEdit/></ui></field>").numeric);
    EXPECT_FALSE(field_of("<field><value><text/></value></field>").numeric);

    auto f = field_of(R"(<field access="nonInteractive"><assist><toolTip>  tip </toolTip></assist>
        <bind><picture>num{z9}</picture></bind><format><picture>  </picture></format>
        <calculate><script>1+1</script></calculate>
        <validate><script contentType="application/x-javascript">true</script>
          <message><text>first</text><text name="scriptTest"> chosen </text></message></validate></field>)");
    EXPECT_EQ(f.access, Access::NonInteractive);
    EXPECT_EQ(f.tool_tip, "tip");
    EXPECT_EQ(f.data_picture, "num{z9}");
    EXPECT_EQ(f.display_picture, std::nullopt);
    EXPECT_EQ(f.calculate, (Script{"calculate", "1+1", true}));
    EXPECT_EQ(f.validate, (Script{"validate", "true", false}));
    EXPECT_EQ(f.validate_message, "chosen");
    f = field_of(R"(<field><validate><message><text>first</text></message></validate></field>)");
    EXPECT_EQ(f.validate_message, "first");
    EXPECT_FALSE(f.validate);
}

TEST(Field, ItemListsAndSavedValues) {
    auto f = field_of(R"(<field><ui><choiceList/></ui>
        <items><text>A</text><text>B</text><text>C</text><text>D</text><text>E</text></items>
        <items save="1"><text>a</text><integer>2</integer><text>c</text></items></field>)");
    EXPECT_EQ(f.items, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(f.save_items, (std::vector<std::string>{"a", "2", "c", "D", "E"}));
    EXPECT_EQ(f.saved_value("B"), "2");
    EXPECT_EQ(f.saved_value("\n  \n C \r\nA"), "c");
    EXPECT_EQ(f.saved_value("c"), "c");
    EXPECT_EQ(f.saved_value("Z"), "Z");

    f = field_of(R"(<field><items save="1"><text>x</text></items></field>)");
    EXPECT_EQ(f.items, std::vector<std::string>{"x"});
    EXPECT_TRUE(f.save_items.empty());
    f = field_of(
        R"(<field><items presence="hidden"><text>h</text></items><items><text>s</text></items></field>)");
    EXPECT_EQ(f.items, std::vector<std::string>{"s"});
    EXPECT_EQ(f.save_items, std::vector<std::string>{"h"});

    f = field_of(R"(<field><ui><choiceList open="multiSelect"/></ui>
        <items><text>A</text><text>B</text></items><items save="1"><text>a</text><text>b</text></items></field>)");
    EXPECT_EQ(f.saved_value("A\nB\nA\n\nC"), "a\nb");
    EXPECT_EQ(f.saved_value("B\nB"), "b");
    EXPECT_EQ(field_of("<field/>").saved_value("A\nB"), "A\nB");

    std::string many;
    for (int i = 0; i < 1500; ++i)
        many += "<text>" + std::to_string(i) + "</text>";
    quorvant_xfa::parse::Notes notes;
    f = field_of(R"(<field name="L"><items>)" + many + "</items></field>", &notes);
    EXPECT_EQ(f.items.size(), 1000u);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "the choice list L has more than 1000 items; the rest are left out"});
    field_of("<field><items>" + many + "</items></field>", &notes);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "a choice list has more than 1000 items; the rest are left out"});
    // The item-list note stops at 100 notes.
    std::string fields;
    for (int i = 0; i < 120; ++i)
        fields += "<field><items>" + many + "</items></field>";
    auto p = parse_body("<subform>" + fields + "</subform>");
    EXPECT_EQ(p.notes.size(), 100u);
}

TEST(Border, EdgesCornersAndFill) {
    auto f = field_of(R"(<field><border presence="invisible">
        <edge thickness="1"/><edge thickness="2" stroke="dashDot" presence="hidden"><color value="255,0,0"/></edge><edge thickness="3" stroke="etched"/>
        <corner radius="2" inverted="1"/><corner radius="-1"/>
        <fill presence="hidden"><color value="1,2,3"/></fill></border>
        <font size="0" weight=" bold" posture="italic" underline="2" typeface=" Arial " fontHorizontalScale="150%"><fill presence="hidden"><color value="0,0,255"/></fill></font>
        <para vAlign=" middle " hAlign="justifyAll" lineHeight="0" spaceAbove="-2" marginLeft="1in"/></field>)");
    const auto& b = *f.common.border;
    EXPECT_EQ(b.presence, Presence::Invisible);
    const std::array<double, 4> thick = {1, 2, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.edges[i].thickness, thick[i]);
    EXPECT_EQ(b.edges[1].stroke, Stroke::Dashed);
    EXPECT_EQ(b.edges[3].color, (Color{1, 0, 0}));
    EXPECT_EQ(b.edges[2].stroke, Stroke::Relief);
    EXPECT_EQ(b.corners[0], (Corner{2, Presence::Visible, true}));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(b.corners[i], (Corner{0, Presence::Visible, false}));
    EXPECT_FALSE(b.fill);
    EXPECT_EQ(f.common.font.size, std::nullopt);
    EXPECT_EQ(f.common.font.bold, false); // weight is compared untrimmed
    EXPECT_EQ(f.common.font.italic, true);
    EXPECT_EQ(f.common.font.underline, true);
    EXPECT_EQ(f.common.font.typeface, "Arial");
    EXPECT_EQ(f.common.font.horizontal_scale, 1.5);
    EXPECT_EQ(f.common.font.color, (Color{0, 0, 1})); // the font reads a hidden fill's colour
    EXPECT_EQ(f.common.para.v_align, VAlign::Middle);
    EXPECT_EQ(f.common.para.h_align, HAlign::Justify);
    EXPECT_EQ(f.common.para.line_height, std::nullopt);
    EXPECT_EQ(f.common.para.space_above, -2);
    EXPECT_EQ(f.common.para.margin_left, 72);

    f = field_of(
        R"(<field><border><edge thickness="-2pt"/><edge thickness="abc"/><fill/></border><font underline=""/></field>)");
    EXPECT_EQ(f.common.border->edges[0].thickness, 0);
    EXPECT_EQ(f.common.border->edges[1].thickness, 0.5);
    EXPECT_EQ(f.common.border->fill, (Fill{{1, 1, 1}}));
    EXPECT_EQ(f.common.font.underline, true);
    EXPECT_EQ(field_of("<field><font/></field>").common.font.underline, std::nullopt);
    f = field_of(
        R"(<field><border><edge/><edge/><corner radius="1"/><corner radius="2"/></border></field>)");
    EXPECT_EQ(f.common.border->corners[3].radius, 2);
}

TEST(Value, KindsAndFirstListedChild) {
    auto p = parse_body(R"(<subform>
      <draw><value><arc/><text>after arc</text></value></draw>
      <draw><value><exData contentType="text/plain">plain</exData></value></draw>
      <draw><value><exData><body><p>rich</p></body></exData></value></draw>
      <draw><value><line slope="/"><edge thickness="2"/></line></value></draw>
      <draw><value><rectangle><edge thickness="3"/></rectangle></value></draw>
      <draw><value><arc/></value></draw>
      <draw/>
      <draw><value><integer>12</integer><text>no</text></value></draw></subform>)");
    const auto& c = p.form.root.children;
    EXPECT_EQ(c[0].draw()->value, Value(Value::Text{"after arc"}));
    EXPECT_EQ(c[1].draw()->value, Value(Value::Text{"plain"}));
    ASSERT_TRUE(c[2].draw()->value.get<Value::Rich>());
    EXPECT_EQ(c[2].draw()->value.get<Value::Rich>()->text.plain(), "rich");
    EXPECT_TRUE(c[3].draw()->value.get<Value::Line>()->rising);
    EXPECT_EQ(c[3].draw()->value.get<Value::Line>()->edge.thickness, 2);
    EXPECT_EQ(c[4].draw()->value.get<Value::Rectangle>()->border->edges[2].thickness, 3);
    EXPECT_TRUE(c[5].draw()->value.is_empty());
    EXPECT_TRUE(c[6].draw()->value.is_empty());
    EXPECT_EQ(c[7].draw()->value, Value(Value::Text{"12"}));
}

TEST(Value, ImagesAndTheirLimits) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    const std::string b64 = quorvant_core::base64::encode(png);
    auto p = parse_body(R"(<subform><draw><value><image contentType="image/png">)" +
                        b64.substr(0, 4) + "\n  " + b64.substr(4) + R"(</image></value></draw>
      <draw><value><image transferEncoding="none"> a b
c </image></value></draw>
      <draw><value><image>!!!!</image></value></draw></subform>)");
    const auto& c = p.form.root.children;
    EXPECT_EQ(c[0].draw()->value, Value(Value::Image{"image/png", png}));
    EXPECT_EQ(c[1].draw()->value, Value(Value::Image{"", {'a', 'b', 'c'}}));
    EXPECT_TRUE(c[2].draw()->value.is_empty());
    EXPECT_EQ(p.notes, std::vector<std::string>{
                           "an image's base64 data could not be decoded; it is left out"});

    // 50 MB of picture text is refused before it is decoded.
    p = parse_body("<subform><draw><value><image>" + std::string(50'000'000, 'A') +
                   "</image></value></draw><field name=\"after\"/></subform>");
    EXPECT_TRUE(p.form.root.children[0].draw()->value.is_empty());
    EXPECT_EQ(p.notes, std::vector<std::string>{"an image is larger than 32 MB; it is left out"});
    EXPECT_EQ(p.form.root.children.size(), 2u);
}

TEST(Caption, ReadWithItsField) {
    auto f = field_of(
        R"(<field><caption placement="top" reserve="3mm" presence="hidden"><font size="8pt"/><para hAlign="right"/><value><text>Date</text></value></caption></field>)");
    ASSERT_TRUE(f.caption);
    EXPECT_EQ(f.caption->placement, Placement::Top);
    EXPECT_DOUBLE_EQ(*f.caption->reserve, 3 * 72 / 25.4);
    EXPECT_EQ(f.caption->presence, Presence::Hidden);
    EXPECT_EQ(f.caption->font.size, 8);
    EXPECT_EQ(f.caption->para.h_align, HAlign::Right);
    EXPECT_EQ(f.caption->value, Value(Value::Text{"Date"}));
    EXPECT_EQ(
        field_of(R"(<field><caption placement="Top" reserve="0"/></field>)").caption->placement,
        Placement::Left);
}

TEST(ExclGroup, OnlyItsFields) {
    auto p = parse_body(
        R"(<subform><exclGroup name="g" layout="tb"><assist><toolTip> pick </toolTip></assist>
        <field name="a"/><subform><field name="hidden"/></subform><draw/><field name="b"/>
        <event activity="change"><script>x</script></event></exclGroup></subform>)");
    const auto* g = p.form.root.children[0].excl_group();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->fields.size(), 2u);
    EXPECT_EQ(g->fields[1].common.name, "b");
    EXPECT_EQ(g->layout, Layout::Tb);
    EXPECT_EQ(g->tool_tip, "pick");
    EXPECT_EQ(g->events.size(), 1u);
}

} // namespace

} // namespace field_test
