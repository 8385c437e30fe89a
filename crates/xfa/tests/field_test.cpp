// Fields, values, captions, borders, fonts, paragraphs and item lists.
#include "quorvant_core/base64.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace field_test {

namespace {

using namespace quorvant_xfa::model;
using xfa_test::field_of;
using xfa_test::parse_body;

// A table maps the child of `ui` to a UiKind, then whole fields check the settings read from that
// child. With no `ui`, or a `ui` holding just `picture` and `extras`, the kind falls back to
// TextEdit; an element with no kind of its own, such as `exObject`, becomes Other.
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
        // The trace prints the row's XML when a check fails, since the loop shares one line number
        // between the rows.
        SCOPED_TRACE(row.ui);
        EXPECT_EQ(field_of("<field>" + row.ui + "</field>").ui, row.kind);
    }
    // The picture is trimmed and kept apart from the widget kind. `ui_border` stays false because
    // no widget element is there to carry a border.
    auto f = field_of("<field><ui><picture> date{YYYY} </picture><extras/></ui></field>");
    EXPECT_EQ(f.edit_picture, "date{YYYY}");
    EXPECT_FALSE(f.ui_border);

    // Settings are read from the widget element even when its kind is Other. One scroll policy of
    // "off" is enough for `no_scroll`: here the vertical one is off while the horizontal one is
    // "on".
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

    // For a choice list, "multiSelect" also sets `open_always`, so `multi_select` implies it in
    // this case, while "always" in the next field sets `open_always` alone.
    f = field_of(
        R"(<field><ui><choiceList open="multiSelect" textEntry="true" hScrollPolicy="off"/></ui></field>)");
    EXPECT_TRUE(f.multi_select && f.open_always && f.text_entry && f.no_scroll);
    // Flags take "1" or "true", as shown above; "yes" is not accepted and leaves `text_entry`
    // false.
    f = field_of(R"(<field><ui><choiceList open="always" textEntry="yes"/></ui></field>)");
    EXPECT_TRUE(f.open_always);
    EXPECT_FALSE(f.multi_select || f.text_entry);
}

// `max_chars` comes from `maxChars` on the text, with `maxLength` on `exData` as the fallback. A
// zero counts as an answer meaning no limit, so "0" beside a maxLength of 40 gives nullopt, while
// the unreadable "ab" falls through to 40. Spaces and a plus sign are accepted, so " +12 " is 12,
// and a negative number gives no limit.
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
    // Either source makes a field numeric: a `decimal` in the value, even when a `text` comes
    // before it, or a `numericEdit` widget with no value at all.
    EXPECT_TRUE(field_of("<field><value><text/><decimal/></value></field>").numeric);
    EXPECT_TRUE(field_of("<field><ui><numericEdit/></ui></field>").numeric);
    EXPECT_FALSE(field_of("<field><value><text/></value></field>").numeric);

    // The three pictures have separate homes: the one under `bind` becomes `data_picture`, the one
    // under `format` becomes `display_picture`, and the one under `ui` was checked as
    // `edit_picture` above. The bind picture and the validate message are children of the field,
    // so one field can exercise them together.
    auto f = field_of(R"(<field access="nonInteractive"><assist><toolTip>  tip </toolTip></assist>
        <bind><picture>num{z9}</picture></bind><format><picture>  </picture></format>
        <calculate><script>1+1</script></calculate>
        <validate><script contentType="application/x-javascript">true</script>
          <message><text>first</text><text name="scriptTest"> chosen </text></message></validate></field>)");
    EXPECT_EQ(f.access, Access::NonInteractive);
    EXPECT_EQ(f.tool_tip, "tip");
    EXPECT_EQ(f.data_picture, "num{z9}");
    // A picture of nothing but spaces counts as absent, not as an empty string.
    EXPECT_EQ(f.display_picture, std::nullopt);
    // The last member of Script is true for the script without a contentType and false for the one
    // marked as JavaScript. The first member names the element that held the script.
    EXPECT_EQ(f.calculate, (Script{"calculate", "1+1", true}));
    EXPECT_EQ(f.validate, (Script{"validate", "true", false}));
    // The text named `scriptTest` wins over an earlier unnamed one. Without such a name, the next
    // field shows the first text being used.
    EXPECT_EQ(f.validate_message, "chosen");
    f = field_of(R"(<field><validate><message><text>first</text></message></validate></field>)");
    EXPECT_EQ(f.validate_message, "first");
    // A `validate` element with a message but no script yields the message and leaves `validate`
    // empty.
    EXPECT_FALSE(f.validate);
}

// `items` holds what is shown and `save_items` what is stored, paired by index. `saved_value`
// looks a text up in the first and returns its partner from the second.
TEST(Field, ItemListsAndSavedValues) {
    auto f = field_of(R"(<field><ui><choiceList/></ui>
        <items><text>A</text><text>B</text><text>C</text><text>D</text><text>E</text></items>
        <items save="1"><text>a</text><integer>2</integer><text>c</text></items></field>)");
    EXPECT_EQ(f.items, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    // The save list has three entries for five shown ones, so the missing tail is filled with the
    // shown texts D and E. This keeps both lists the same length, which lookup by index relies on.
    EXPECT_EQ(f.save_items, (std::vector<std::string>{"a", "2", "c", "D", "E"}));
    EXPECT_EQ(f.saved_value("B"), "2");
    // Without multi-select, the first line that is not blank is taken and trimmed: the blank lines
    // are skipped, " C " becomes "C" at index 2, which saves "c", and the later "A" is ignored.
    EXPECT_EQ(f.saved_value("\n  \n C \r\nA"), "c");
    // A text that is not among the shown ones comes back unchanged. That lets an already stored
    // code such as "c", or an unknown "Z", pass through without loss.
    EXPECT_EQ(f.saved_value("c"), "c");
    EXPECT_EQ(f.saved_value("Z"), "Z");

    // A lone list marked as the save list is used as the shown list, and `save_items` stays empty
    // rather than repeating it.
    f = field_of(R"(<field><items save="1"><text>x</text></items></field>)");
    EXPECT_EQ(f.items, std::vector<std::string>{"x"});
    EXPECT_TRUE(f.save_items.empty());
    // A hidden list takes the role of the save list even without a `save` attribute and even when
    // it comes first, so document order does not decide the roles.
    f = field_of(
        R"(<field><items presence="hidden"><text>h</text></items><items><text>s</text></items></field>)");
    EXPECT_EQ(f.items, std::vector<std::string>{"s"});
    EXPECT_EQ(f.save_items, std::vector<std::string>{"h"});

    f = field_of(R"(<field><ui><choiceList open="multiSelect"/></ui>
        <items><text>A</text><text>B</text></items><items save="1"><text>a</text><text>b</text></items></field>)");
    // With multi-select, the value is split into lines and mapped line by line. The second "A" and
    // the blank line are dropped, and so is "C", which is in neither list, leaving "a\nb". A
    // single-choice field would have kept an unknown text.
    EXPECT_EQ(f.saved_value("A\nB\nA\n\nC"), "a\nb");
    EXPECT_EQ(f.saved_value("B\nB"), "b");
    // A field with no items has nothing to match against, so its text is returned whole, line
    // break included.
    EXPECT_EQ(field_of("<field/>").saved_value("A\nB"), "A\nB");

    std::string many;
    // 1500 items are well past the limit of 1000, so the cut and its note must both show.
    for (int i = 0; i < 1500; ++i)
        many += "<text>" + std::to_string(i) + "</text>";
    quorvant_xfa::parse::Notes notes;
    f = field_of(R"(<field name="L"><items>)" + many + "</items></field>", &notes);
    EXPECT_EQ(f.items.size(), 1000u);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "the choice list L has more than 1000 items; the rest are left out"});
    // The same `notes` variable is passed again, and the exact match shows that it ends up holding
    // just this parse's note. An unnamed field is called "a choice list" instead of by its name.
    field_of("<field><items>" + many + "</items></field>", &notes);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "a choice list has more than 1000 items; the rest are left out"});
    // The item-list note stops at 100 notes.
    std::string fields;
    // 120 overfull lists would give 120 notes, so stopping at 100 is visible in the count.
    for (int i = 0; i < 120; ++i)
        fields += "<field><items>" + many + "</items></field>";
    auto p = parse_body("<subform>" + fields + "</subform>");
    EXPECT_EQ(p.notes.size(), 100u);
}

// A form whose one choice list holds `field_inner`, read with datasets holding `data` inside
// the data element and the code list `lov` beside it.
quorvant_xfa::model::Template bound_form(const std::string& fields, const std::string& data,
                                         const std::string& lov,
                                         quorvant_xfa::parse::Notes* notes = nullptr) {
    namespace t = quorvant_xfa::testing;
    // `lov` is placed next to `xfa:data`, not inside it, so it is reached from the datasets root
    // and not from the data record, which is `form1`.
    const std::string xdp = t::xdp_text(
        t::template_packet("<subform name=\"form1\">" + fields + "</subform>") +
        "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">" + lov +
        "<xfa:data><form1>" + data + "</form1></xfa:data></xfa:datasets>");
    auto r = quorvant_xfa::parse::parse(xdp);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    // After a failed parse the caller gets a default Template and its `notes` are left untouched;
    // the EXPECT above has already recorded the error.
    if (!r) return {};
    if (notes) *notes = r->second;
    return std::move(r->first);
}

TEST(Field, ItemsBoundToTheData) {
    // The first Lang has empty text and an empty `lic`, so a blank entry must survive as a real
    // item instead of being skipped.
    const std::string lov =
        R"(<LOV><Langs><Lang lic=""/><Lang lic="01">English</Lang><Lang lic="02">French</Lang>)"
        R"(</Langs></LOV>)";
    // Here label and code are child elements, while `lic` above is an attribute, so the rows
    // exercise references to both kinds.
    const std::string data =
        "<LangPref>01</LangPref><Codes><C><code>a</code><name>Alpha</name></C>"
        "<C><code>b</code><name>Beta</name></C></Codes>";
    struct Row {
        std::string bind;
        std::vector<std::string> items, saved;
    };
    const std::vector<std::string> shown{"", "English", "French"}, codes{"", "01", "02"};
    const std::vector<std::string> names{"Alpha", "Beta"}, letters{"a", "b"};
    const std::vector<std::string> own{"X", "Y"};
    // The first rows spell the same nodes in different ways: "!" stands for the datasets root, and
    // `$record` and `xfa.record` for the `form1` element. Indexes count from zero, so `Lang[2]` is
    // French; a step without an index takes the first match, which is the blank Lang, while `[*]`
    // takes them all.
    const std::vector<Row> rows = {
        {R"(ref="xfa.datasets.LOV.Langs.Lang[*]" labelRef="$" valueRef="lic")", shown, codes},
        {R"(ref="!LOV.Langs.Lang[*]" labelRef="$" valueRef="lic")", shown, codes},
        {R"(ref="$data.form1.Codes.C[*]" labelRef="name" valueRef="$.code")", names, letters},
        {R"(ref="$record.Codes.C[*]" labelRef="name" valueRef="code")", names, letters},
        {R"(ref="xfa.record.Codes.C[*]" labelRef="name" valueRef="code")", names, letters},
        // A relative reference starts at the data record.
        {R"(ref="Codes.C[*]" labelRef="name" valueRef="code")", names, letters},
        {R"(ref="Codes.*[*]" labelRef="name" valueRef="code")", names, letters},
        {R"(ref="!LOV.Langs.Lang[2]" labelRef="$" valueRef="lic")", {"French"}, {"02"}},
        {R"(ref="!LOV.Langs.Lang" labelRef="$" valueRef="lic")", {""}, {""}},
        // Without one of the two, both are the one named; without either, the node's text.
        {R"(ref="!LOV.Langs.Lang[*]" valueRef="lic")", codes, codes},
        {R"(ref="!LOV.Langs.Lang[*]" labelRef="$")", shown, shown},
        {R"(ref="!LOV.Langs.Lang[*]")", shown, shown},
        // A value that names nothing saves the shown text.
        {R"(ref="!LOV.Langs.Lang[*]" labelRef="$" valueRef="code")", shown, shown},
        // What finds no data node, or is not followed, keeps the template's items.
        {R"(ref="!LOV.Nothing[*]" labelRef="$" valueRef="lic")", own, {}},
        {R"(ref="!LOV.Langs.Lang[9]" labelRef="$" valueRef="lic")", own, {}},
        {R"(ref="!LOV.Langs.Lang[-1]" labelRef="$" valueRef="lic")", own, {}},
        {R"(ref="!LOV.Langs.Lang.[lic == '01']" labelRef="$")", own, {}},
        {R"(ref="!LOV..Lang[*]" labelRef="$")", own, {}},
        {R"(ref="$form.x[*]" labelRef="$")", own, {}},
        {R"(ref="xfa.template.x[*]")", own, {}},
        {R"(ref="!" labelRef="$")", own, {}},
        {R"(ref="  ")", own, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bind);
        quorvant_xfa::parse::Notes notes;
        // The field brings its own X and Y, so a row can tell a replaced list from a kept one. A
        // kept list has no save list either, which is why those rows expect an empty `saved`.
        const auto form = bound_form(R"(<field name="LangPref"><ui><choiceList/></ui>)"
                                     R"(<items><text>X</text><text>Y</text></items>)"
                                     "<bindItems " +
                                         row.bind + "/></field>",
                                     data, lov, &notes);
        // This assertion and the null check below end the test before a missing child or a node of
        // another kind is dereferenced.
        ASSERT_EQ(form.root.children.size(), 1u);
        const auto* f = form.root.children[0].field();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->items, row.items);
        EXPECT_EQ(f->save_items, row.saved);
        // A reference that finds nothing is passed over in silence; falling back to the template's
        // items adds no note.
        EXPECT_TRUE(notes.empty());
    }
    // The shown name saves its code; the code itself stays.
    const auto form = bound_form(R"(<field name="L"><ui><choiceList/></ui><items save="1"/>)"
                                 R"(<bindItems ref="!LOV.Langs.Lang[*]" labelRef="$" )"
                                 R"(valueRef="lic"/></field>)",
                                 data, lov);
    const auto& f = *form.root.children[0].field();
    // "French" sits at index 2 of the bound labels, so it saves "02". "01" is not a label and is
    // returned as it stands. The field's own empty save list does not get in the way of the bound
    // codes.
    EXPECT_EQ(f.saved_value("French"), "02");
    EXPECT_EQ(f.saved_value("01"), "01");
    // Fields in exclusion groups and page areas are bound too, and a form without datasets
    // keeps its items.
    const auto nested = bound_form(
        R"(<pageSet><pageArea><field name="P"><bindItems ref="!LOV.Langs.Lang[*]"/></field>)"
        R"(</pageArea></pageSet><exclGroup><field name="G"><bindItems ref="!LOV.Langs.Lang[1]"/>)"
        R"(</field></exclGroup>)",
        data, lov);
    ASSERT_TRUE(nested.root.page_set);
    EXPECT_EQ(nested.root.page_set->areas.at(0).nodes.at(0).field()->items, shown);
    EXPECT_EQ(nested.root.children.at(0).excl_group()->fields.at(0).items,
              std::vector<std::string>{"English"});
    const auto alone = xfa_test::field_of(
        R"(<field><items><text>X</text></items><bindItems ref="!LOV.Langs.Lang[*]"/></field>)");
    EXPECT_EQ(alone.items, std::vector<std::string>{"X"});
}

// Hostile data: a reference that matches a million nodes keeps a thousand items, and a form
// of many lists that each walk a million nodes for nothing stops looking once its budget is
// spent, saying so once; neither takes memory or time beyond those bounds.
TEST(Field, ItemsBoundToTheDataStopAtTheirLimits) {
    std::string lov = "<Big>";
    // A million entries of four characters need 4,000,000 bytes plus the outer tags, so the
    // reservation avoids regrowing the string.
    lov.reserve(4'100'000);
    for (int i = 0; i < 1'000'000; ++i)
        lov += "<I/>";
    lov += "</Big>";
    std::string fields = R"(<field name="All"><bindItems ref="!Big.I[*]"/></field>)";
    // Each list names a different text, so no list reuses another's lookup.
    for (int i = 0; i < 1000; ++i)
        fields += "<field name=\"N" + std::to_string(i) +
                  "\"><items><text>own</text></items><bindItems ref=\"!Big.J[*]\" labelRef=\"x" +
                  std::to_string(i) + "\"/></field>";
    quorvant_xfa::parse::Notes notes;
    const auto form = bound_form(fields, "", lov, &notes);
    ASSERT_EQ(form.root.children.size(), 1001u);
    const auto& all = *form.root.children[0].field();
    // The nodes have no text, yet they count as items. With neither a label nor a value reference,
    // the same thousand entries fill both lists.
    EXPECT_EQ(all.items.size(), 1000u);
    EXPECT_EQ(all.save_items.size(), 1000u);
    // The last list comes after the budget is spent and keeps the item from its template.
    EXPECT_EQ(form.root.children.back().field()->items, std::vector<std::string>{"own"});
    // The whole vector is compared, so a repeated budget note for the later lists would fail here.
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "the choice list All has more than 1000 items; the rest are left out",
                  "the choice lists take their items from more of the form's data than the "
                  "4000000 data nodes and 16 MB read for them; the lists past that keep the "
                  "template's items"}));

    // Long texts: the item text kept over the whole form is bounded too.
    std::string texts = "<Long>";
    // Three texts of 1,000,000 bytes, held both as labels and as saved values, make about 6 MB a
    // copy. The first list reaches 12 MB with its lookup, and another copy would bring the total
    // to 18 MB.
    for (int i = 0; i < 3; ++i)
        texts += "<T>" + std::string(1'000'000, 'a') + "</T>";
    texts += "</Long>";
    fields.clear();
    for (int i = 0; i < 100; ++i)
        fields += "<field name=\"L" + std::to_string(i) + "\"><bindItems ref=\"!Long.T[*]\"/></field>";
    const auto heavy = bound_form(fields, "", texts, &notes);
    // The first list's lookup and its copy take 12 MB; a second copy would pass 16.
    EXPECT_EQ(heavy.root.children.at(0).field()->items.size(), 3u);
    // These fields have no items in the template, so a list refused by the budget ends up empty.
    EXPECT_TRUE(heavy.root.children.at(1).field()->items.empty());
    std::uint64_t kept = 0;
    for (const auto& n : heavy.root.children)
        for (const auto& item : n.field()->items)
            kept += item.size();
    // `16u << 20` is 16,777,216 bytes, the 16 MB named in the note. The sum covers the shown items
    // and leaves out `save_items`.
    EXPECT_LE(kept, 16u << 20);
    // The plural prefix picks out the budget note; a note about one overfull list starts with "the
    // choice list" and a name, and does not match.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.starts_with("the choice lists"); }),
              1);
}

// Edges and corners are filled out to four by different rules. Given three edges, the fourth side
// copies the second, its opposite, so thicknesses 1, 2, 3 become 1, 2, 3, 2 and the red colour
// follows. Given two corners, the fourth takes after the second.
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
    // Stroke names are grouped into fewer kinds: "dashDot" is drawn as Dashed and "etched" as
    // Relief.
    EXPECT_EQ(b.edges[1].stroke, Stroke::Dashed);
    EXPECT_EQ(b.edges[3].color, (Color{1, 0, 0}));
    EXPECT_EQ(b.edges[2].stroke, Stroke::Relief);
    EXPECT_EQ(b.corners[0], (Corner{2, Presence::Visible, true}));
    // The negative radius becomes 0, and the inversion of the first corner is not carried over to
    // the others.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(b.corners[i], (Corner{0, Presence::Visible, false}));
    // A hidden border fill is dropped, unlike the font's fill below, whose colour is still read.
    EXPECT_FALSE(b.fill);
    // A size of 0 counts as not given, as does a line height of 0 further down, whereas a negative
    // space above is kept as it is.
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
    // Lengths are held in points, so one inch is 72.
    EXPECT_EQ(f.common.para.margin_left, 72);

    f = field_of(
        R"(<field><border><edge thickness="-2pt"/><edge thickness="abc"/><fill/></border><font underline=""/></field>)");
    // A negative thickness is clamped to 0, while one that cannot be read falls back to the
    // default of 0.5. A fill without a colour is white.
    EXPECT_EQ(f.common.border->edges[0].thickness, 0);
    EXPECT_EQ(f.common.border->edges[1].thickness, 0.5);
    EXPECT_EQ(f.common.border->fill, (Fill{{1, 1, 1}}));
    // An `underline` attribute that is present but empty turns underlining on; without the
    // attribute the setting stays unset, which is different from false.
    EXPECT_EQ(f.common.font.underline, true);
    EXPECT_EQ(field_of("<field><font/></field>").common.font.underline, std::nullopt);
    f = field_of(
        R"(<field><border><edge/><edge/><corner radius="1"/><corner radius="2"/></border></field>)");
    EXPECT_EQ(f.common.border->corners[3].radius, 2);
}

// The draws are checked by position, so the order of the XML and the indexes below must change
// together. A text is taken even after an `arc`, but between two text-like children the first
// wins, so `integer` gives "12" and the later "no" is ignored.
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
    // `exData` marked as plain text becomes Text, while the one with a `body` and no contentType
    // becomes Rich.
    EXPECT_EQ(c[1].draw()->value, Value(Value::Text{"plain"}));
    ASSERT_TRUE(c[2].draw()->value.get<Value::Rich>());
    EXPECT_EQ(c[2].draw()->value.get<Value::Rich>()->text.plain(), "rich");
    EXPECT_TRUE(c[3].draw()->value.get<Value::Line>()->rising);
    EXPECT_EQ(c[3].draw()->value.get<Value::Line>()->edge.thickness, 2);
    // The rectangle's single edge serves the other sides too, as the third one shows.
    EXPECT_EQ(c[4].draw()->value.get<Value::Rectangle>()->border->edges[2].thickness, 3);
    EXPECT_EQ(c[5].draw()->value, Value(Value::Arc{}));
    EXPECT_TRUE(c[6].draw()->value.is_empty());
    EXPECT_EQ(c[7].draw()->value, Value(Value::Text{"12"}));
}

TEST(Value, ArcsTheirAnglesEdgeAndFill) {
    struct Row {
        std::string arc;
        double start, sweep;
        bool circular;
        Hand hand;
    };
    // Bad or missing attributes end at the defaults: start 0, sweep 360, not circular, Hand::Even.
    // A start of 450 wraps to 90 and -90 to 270, but a sweep is clamped with its sign kept, so
    // -1000 becomes -360 and not -280. "1e400" is too large for a double and still gives 360.
    const std::vector<Row> rows = {
        {"<arc/>", 0, 360, false, Hand::Even},
        {R"(<arc startAngle="180" sweepAngle="90" hand="right" circular="1"/>)", 180, 90, true,
         Hand::Right},
        {R"(<arc startAngle=" 45.5 " sweepAngle="-90" hand="left"/>)", 45.5, -90, false, Hand::Left},
        // Angles past a turn: the start is taken modulo a turn, the sweep is at most one.
        {R"(<arc startAngle="450" sweepAngle="720"/>)", 90, 360, false, Hand::Even},
        {R"(<arc startAngle="-90" sweepAngle="-1000"/>)", 270, -360, false, Hand::Even},
        {R"(<arc startAngle="north" sweepAngle="1e400" hand="both" circular="yes"/>)", 0, 360,
         false, Hand::Even},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arc);
        const auto p = parse_body("<subform><draw><value>" + row.arc + "</value></draw></subform>");
        const auto* a = xfa_test::first_node(p).draw()->value.get<Value::Arc>();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->start_angle, row.start);
        EXPECT_EQ(a->sweep_angle, row.sweep);
        EXPECT_EQ(a->circular, row.circular);
        EXPECT_EQ(a->hand, row.hand);
        // An arc without an `edge` child still has the default edge, whereas a missing fill stays
        // absent.
        EXPECT_EQ(a->edge, Edge{});
        EXPECT_FALSE(a->fill);
    }
    // The edge and fill of the arc's own; a hidden fill is none.
    const auto p = parse_body(R"(<subform><draw><value><arc><edge thickness="2pt"><color
        value="255,0,0"/></edge><fill><color value="0,0,255"/></fill></arc></value></draw>
        <draw><value><arc><edge presence="hidden"/><fill presence="hidden"/></arc></value></draw>
        </subform>)");
    const auto* a = p.form.root.children[0].draw()->value.get<Value::Arc>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->edge.thickness, 2);
    EXPECT_EQ(a->edge.color, (Color{1, 0, 0}));
    EXPECT_EQ(a->fill, (Fill{{0, 0, 1}}));
    const auto* hidden = p.form.root.children[1].draw()->value.get<Value::Arc>();
    ASSERT_NE(hidden, nullptr);
    // A hidden edge is kept and marked as hidden, so code that draws the arc has to look at its
    // presence; a hidden fill is simply not there.
    EXPECT_EQ(hidden->edge.presence, Presence::Hidden);
    EXPECT_FALSE(hidden->fill);
}

TEST(Value, ImagesAndTheirLimits) {
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    const std::string b64 = quorvant_core::base64::encode(png);
    // The base64 text is broken by a line end and spaces after four characters, so the image
    // matches just if the decoder skips white space.
    auto p = parse_body(R"(<subform><draw><value><image contentType="image/png">)" +
                        b64.substr(0, 4) + "\n  " + b64.substr(4) + R"(</image></value></draw>
      <draw><value><image transferEncoding="none"> a b
c </image></value></draw>
      <draw><value><image>!!!!</image></value></draw></subform>)");
    const auto& c = p.form.root.children;
    EXPECT_EQ(c[0].draw()->value, Value(Value::Image{"image/png", png}));
    // With the transfer encoding "none" the characters are the bytes themselves, again with white
    // space removed, and a missing contentType stays an empty string.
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
    // 3 mm is converted at 25.4 mm and 72 points to the inch, about 8.504 points; the comparison
    // allows for rounding in that division.
    EXPECT_DOUBLE_EQ(*f.caption->reserve, 3 * 72 / 25.4);
    EXPECT_EQ(f.caption->presence, Presence::Hidden);
    EXPECT_EQ(f.caption->font.size, 8);
    EXPECT_EQ(f.caption->para.h_align, HAlign::Right);
    EXPECT_EQ(f.caption->value, Value(Value::Text{"Date"}));
    // Keywords are case-sensitive: "Top" is not recognised and the placement falls back to Left.
    EXPECT_EQ(
        field_of(R"(<field><caption placement="Top" reserve="0"/></field>)").caption->placement,
        Placement::Left);
}

// An exclusion group collects its direct `field` children. The draw and the subform are skipped,
// and the field inside that subform is not lifted into the group, so "b" ends up at index 1.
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
