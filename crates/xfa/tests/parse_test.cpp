// The template parser: its readers, the tree it builds, its failures, saved form state and page
// roles.
#include "quorvant_xfa/parse.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace parse_test {

namespace {

using namespace quorvant_xfa::model;
namespace ps = quorvant_xfa::parse;
using xfa_test::parse_body;

TEST(Measure, UnitsAndRefusals) {
    // Lengths come out in points: 8.5in is 8.5 times 72, a pica is 12 points, a pixel three
    // quarters of one, and a bare number is already points. 5000in would be 360000 and is held to
    // 100000, with the same bound below zero. Units are case-sensitive, and exponents, percentages
    // and trailing text are refused.
    const std::vector<std::pair<std::string_view, std::optional<double>>> rows = {
        {"8.5in", 612},
        {"10mm", 28.34645669291339},
        {"1cm", 28.346456692913385},
        {"12", 12},
        {" 3 pt ", 3},
        {"2pc", 24},
        {"4px", 3},
        {"-2in", -144},
        {"5000in", 100'000},
        {"-5000in", -100'000},
        {"3PT", std::nullopt},
        {"3 in x", std::nullopt},
        {"50%", std::nullopt},
        {"in", std::nullopt},
        {"", std::nullopt},
        {"1e2pt", std::nullopt},
        {"1.5.2", std::nullopt},
        {"+.5", 0.5},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        const auto got = ps::measure(text);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (got) {
            // Compares with a tolerance of a few units in the last place, because millimetre and
            // centimetre conversions do not round to the same double.
            EXPECT_DOUBLE_EQ(*got, *want);
        }
    }
}

TEST(Scale, PercentagesAsFactors) {
    // The number is divided by 100 whether or not a percent sign follows. Results are held between
    // 0.01 and 10: "0.5%" would be 0.005 and is raised, "5000" would be 50 and is lowered. Zero
    // and negative values are refused instead of being raised to the minimum.
    const std::vector<std::pair<std::string_view, std::optional<double>>> rows = {
        {"150%", 1.5}, {"50 %", 0.5},        {"0.5%", 0.01},         {"5000", 10},
        {"100%%", 1},  {"0%", std::nullopt}, {"-20%", std::nullopt}, {"x%", std::nullopt},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ps::scale(text), want);
    }
}

TEST(Common, GeometryPresenceAndColSpan) {
    // A span is held between 1 and 64, and text that is no number counts as 1, so a caller never
    // gets a zero span.
    const std::vector<std::pair<std::string, std::uint64_t>> spans = {
        {"3", 3}, {"100", 64}, {"-1", 1}, {"0", 1}, {"x", 1}, {"+2", 2}, {"", 1}};
    for (const auto& [span, want] : spans) {
        SCOPED_TRACE(span);
        auto p = parse_body(R"(<subform><draw colSpan=")" + span + R"("/></subform>)");
        EXPECT_EQ(xfa_test::first_node(p).common().col_span, want);
    }
    auto p = parse_body(
        R"(<subform><draw name="d" id="i" x="1in" y="2" w="bad" minH="3mm" anchorType="bottomRight" presence=" invisible "><margin topInset="1pt" leftInset="2in" rightInset="x"/></draw></subform>)");
    const auto& c = xfa_test::first_node(p).common();
    EXPECT_EQ(c.name, "d");
    EXPECT_EQ(c.id, "i");
    EXPECT_EQ(c.x, 72);
    EXPECT_EQ(c.y, 2);
    // An unreadable length leaves the width unset, as if the attribute were missing, and does not
    // fail the parse.
    EXPECT_EQ(c.w, std::nullopt);
    EXPECT_DOUBLE_EQ(*c.min_h, 3 * 72 / 25.4);
    EXPECT_EQ(c.anchor, (Anchor{1, 1}));
    EXPECT_EQ(c.presence, Presence::Invisible);
    // The top inset comes first and the left one last, 2in being 144 points. The unreadable right
    // inset and the absent bottom one are both 0.
    EXPECT_EQ(c.margin, (Margin{1, 0, 0, 144}));
    EXPECT_FALSE(c.border);
    EXPECT_EQ(c.font, Font{});
}

TEST(Subform, OccurBreaksWidthsAndLeader) {
    struct Row {
        std::string occur;
        Occur want;
    };
    // The first three members are min, max and initial. A missing initial follows min and a
    // missing max is at least min, so min 2 alone gives 2, 2, 2. Initial 5 under max 3 drops to 3,
    // a max below min is raised to it, and -1 removes the upper limit. The fourth member tells
    // apart two rows that both read 0, 1, 0: true when initial is missing, false when it is
    // written as 0.
    const std::vector<Row> rows = {
        {"", {1, 1, 1}},
        {R"(<occur min="2"/>)", {2, 2, 2}},
        {R"(<occur max="-1"/>)", {1, std::nullopt, 1}},
        {R"(<occur initial="5" max="3"/>)", {1, 3, 3}},
        {R"(<occur min="5000"/>)", {1000, 1000, 1000}},
        {R"(<occur min="0" max="x"/>)", {0, 1, 0, true}},
        {R"(<occur min="0" initial="0"/>)", {0, 1, 0, false}},
        {R"(<occur min="3" max="1"/>)", {3, 3, 3}},
        {R"(<occur min="-4" initial="-2"/>)", {0, 1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.occur);
        auto p = parse_body("<subform><subform>" + row.occur + "</subform></subform>");
        EXPECT_EQ(xfa_test::first_node(p).subform()->occur, row.want);
    }
    auto p = parse_body(
        R"(<subform><subform columnWidths="10 x -5 1in" layout="table"><breakBefore targetType="pageArea"/><breakAfter targetType="other"/><overflow leader="Head"/></subform><subformSet layout="lr-tb"><break before="contentArea" after="pageArea"/><overflow leader=""/></subformSet></subform>)");
    const auto* s = p.form.root.children[0].subform();
    // Four tokens give three widths: 10, a single 0 and 72. One of the two middle tokens is
    // therefore dropped, so a column's index need not match its token's place in the attribute.
    EXPECT_EQ(s->column_widths, (std::vector<double>{10, 0, 72}));
    EXPECT_EQ(s->layout, Layout::Table);
    EXPECT_TRUE(s->break_before);
    // A target other than a page or content area asks for no break.
    EXPECT_FALSE(s->break_after);
    EXPECT_EQ(s->overflow_leader, "Head");
    // A subformSet is stored as a Subform too, hence the same accessor. Its "lr-tb" layout comes
    // out as Tb, an empty leader name counts as none, and the after attribute of its break element
    // sets no break here.
    const auto* set = p.form.root.children[1].subform();
    EXPECT_EQ(set->layout, Layout::Tb);
    EXPECT_TRUE(set->break_before);
    EXPECT_FALSE(set->break_after);
    EXPECT_EQ(set->overflow_leader, std::nullopt);

    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "1 ";
    p = parse_body(R"(<subform columnWidths=")" + many + R"("/>)");
    // Of the 300 widths written, the first dimension kept is the count limit of 256; the rest are
    // dropped without an error.
    EXPECT_EQ(p.form.root.column_widths.size(), 256u);
}

TEST(PageSets, AreasMediaAndNesting) {
    // Three cases in one set: a medium out of range with a content area that has no size, a nested
    // set with a landscape page, and a page area with neither a name nor a medium.
    auto p = parse_body(R"(<subform name="root">
      <pageSet>
        <pageArea name="A"><medium short="0.5" long="20000"/><contentArea x="1in" y="1in"/><draw name="d"/><field name="f"/></pageArea>
        <pageSet><pageArea name="Nested"><occur min="2" max="-1"/><medium short="612" long="792" orientation="landscape"/></pageArea></pageSet>
        <pageArea name=""><contentArea w="10000" h="0"/></pageArea>
      </pageSet></subform>)");
    ASSERT_TRUE(p.form.root.page_set);
    const auto& areas = p.form.root.page_set->areas;
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].name, "A");
    EXPECT_EQ(areas[0].width, 1);
    EXPECT_EQ(areas[0].height, 14'400);
    // A content area without a size takes the whole page's size, not what is left after its
    // offset: the height stays 14400 although y is 72. Page sides are held between 1 and 14400,
    // which turned 0.5 into 1 and 20000 into 14400.
    EXPECT_EQ(areas[0].content_areas, (std::vector<Rect>{{72, 72, 1, 14'400}}));
    EXPECT_EQ(areas[0].nodes.size(), 2u);
    // A page area without an occur element may be used from zero times up to any number, unlike a
    // subform, which defaults to exactly once.
    EXPECT_EQ(areas[0].min, 0u);
    EXPECT_EQ(areas[0].max, std::nullopt);
    EXPECT_EQ(areas[1].name, ""); // the set's own areas come before the nested ones
    // Width 10000 is cut to the default page width of 612, and height 0 is raised to 1.
    EXPECT_EQ(areas[1].content_areas, (std::vector<Rect>{{0, 0, 612, 1}}));
    EXPECT_EQ(areas[2].name, "Nested");
    // Landscape makes the long side the width, so 612 by 792 turns into 792 by 612. With no
    // content area written, the whole page serves as one.
    EXPECT_EQ(areas[2].width, 792);
    EXPECT_EQ(areas[2].height, 612);
    EXPECT_EQ(areas[2].content_areas, (std::vector<Rect>{{0, 0, 792, 612}}));
    EXPECT_EQ(areas[2].min, 2u);
    EXPECT_EQ(areas[2].max, std::nullopt);

    // The template's own page set serves a root subform without one.
    auto q = parse_body(R"(<subform name="r"/><pageSet><pageArea name="P"/></pageSet>)");
    ASSERT_TRUE(q.form.root.page_set);
    EXPECT_EQ(q.form.root.page_set->areas[0].name, "P");
    EXPECT_EQ(q.form.root.page_set->areas[0].width, 612);
}

TEST(Parse, FindsTheTemplateElement) {
    // A template in a foreign namespace is accepted only if it holds a subform, so the second text
    // skips its first template and takes the next. A template without any namespace is accepted as
    // well.
    const std::vector<std::pair<std::string, std::string>> ok = {
        {R"(<xdp><template xmlns="http://www.xfa.org/schema/xfa-template/3.0/"><subform name="a"/></template></xdp>)",
         "a"},
        {R"(<xdp><template xmlns="urn:other"><x/></template><template xmlns="urn:other"><subform name="b"/></template></xdp>)",
         "b"},
        {R"(<template><subform name="c"/></template>)", "c"},
    };
    for (const auto& [text, name] : ok) {
        SCOPED_TRACE(text);
        auto r = ps::parse(text);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->first.root.common.name, name);
    }
    // The first two differ by namespace: a foreign template without a subform is not taken for a
    // template at all, while one in the XFA namespace is found and then refused for lacking its
    // root.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"(<xdp><template xmlns="urn:other"><x/></template></xdp>)", "no <template> element"},
        {R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.0/"><pageSet/></template>)",
         "the template has no root subform"},
        {"<!DOCTYPE t [<!ENTITY a \"aaaa\">]><template><subform/></template>",
         "template XML: document type declarations are not allowed"},
    };
    for (const auto& [text, message] : bad) {
        SCOPED_TRACE(text);
        auto r = ps::parse(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, quorvant_xfa::XfaError::Kind::Template);
        // message() puts a fixed sentence in front of the error's own text. Tests that compare the
        // text member leave that sentence out.
        EXPECT_EQ(r.error().message(), "the XFA template could not be read: " + message);
    }
}

TEST(Parse, BoundsNestingAndNodes) {
    // The levels count includes the template element and the first subform, and for that reason
    // the loops start at 2: nested(1025) writes 1023 more subforms.
    const auto nested = [](int levels) {
        std::string s =
            R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.0/"><subform>)";
        for (int i = 2; i < levels; ++i)
            s += "<subform>";
        for (int i = 2; i < levels; ++i)
            s += "</subform>";
        return s + "</subform></template>";
    };
    auto r = ps::parse(nested(1025));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "the template nests XML elements 1025 deep, past the 1024 the reader accepts");
    r = ps::parse(nested(1024));
    ASSERT_TRUE(r);
    // Nodes past depth 64 are dropped without a note.
    std::uint64_t depth = 0;
    // Follows the single chain of subforms down from the root, which is not counted itself. 1024
    // XML levels are accepted, but the model stops at 64 below the root.
    for (const Subform* s = &r->first.root; !s->children.empty(); s = s->children[0].subform())
        ++depth;
    EXPECT_EQ(depth, 64u);

    std::string wide = R"(<template><subform>)";
    // These elements are siblings, so the nesting limit is not met and the node limit has to stop
    // the text. The error carries the "template XML:" prefix because it comes from the XML reader.
    for (int i = 0; i < 2'000'001; ++i)
        wide += "<a/>";
    wide += "</subform></template>";
    r = ps::parse(wide);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "template XML: more than 2000000 XML nodes");
}

// Form objects past what the layout's pages can hold are refused before the model is built;
// the nodes of other packets don't count.
TEST(Parse, RefusesMoreFormObjectsThanPagesHold) {
    // Writes count copies of element inside the root subform and puts after behind the template,
    // where another packet may stand.
    const auto form = [](std::string_view element, int count, std::string_view after = {}) {
        std::string s = R"(<xdp><template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="f">)";
        for (int i = 0; i < count; ++i)
            s += element;
        s += "</subform></template>";
        s += after;
        return s + "</xdp>";
    };
    auto r = ps::parse(form("<draw/>", 400'000));
    ASSERT_FALSE(r);
    // The root subform is a form object too.
    EXPECT_EQ(r.error().text,
              "the template holds 400001 form objects, more than the 400000 its 500 pages can lay out");
    // Fields and subforms count alike: 200000 pairs make 400000 objects, and the root makes one
    // more. The limit works out to 800 objects for each of the 500 pages.
    r = ps::parse(form("<field/><subform/>", 200'000));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "the template holds 400001 form objects, more than the 400000 its 500 pages can lay out");
    std::string spread;
    for (int i = 0; i < 200'001; ++i)
        spread += "<draw/>";
    // The form packet holds 400002 draws, over the limit by itself, yet the parse succeeds because
    // just the template's own few objects are counted.
    r = ps::parse(form("<exclGroup/><area/>", 1, "<form>" + spread + spread + "</form>"));
    ASSERT_TRUE(r) << r.error().message();
}

TEST(Parse, BareAmpersandsAndBrokenText) {
    auto r = ps::parse(quorvant_xfa::testing::template_packet(
        R"(<subform><draw><value><text>Ts&Cs</text></value></draw></subform>)"));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->first.root.children[0].draw()->value.get<Value::Text>()->text, "Ts&Cs");
    const std::string cut = quorvant_xfa::testing::template_packet("<subform><draw");
    // Eleven characters is the length of "</template>", so the cut leaves the text ending inside
    // the draw tag. The parser then has to report the XML reader's own message behind its prefix.
    const auto first = quorvant_platform::xml::parse(cut.substr(0, cut.size() - 11), {});
    r = ps::parse(cut.substr(0, cut.size() - 11));
    ASSERT_FALSE(r);
    ASSERT_FALSE(first);
    EXPECT_EQ(r.error().text, "template XML: " + first.error());
}

TEST(Events, ActivitiesAndLanguages) {
    std::string events;
    for (int i = 0; i < 70; ++i)
        events += R"(<event activity="e"><script>s</script></event>)";
    // The four leading events cover the defaults: no activity means "click", and no content type
    // means FormCalc, the true flag. The JavaScript type is matched without regard to case, and
    // script text is trimmed.
    auto p = parse_body(
        R"(<subform><event><script contentType="application/X-JavaScript"> a </script></event><event activity="enter"><script contentType="application/x-formcalc">b</script></event><event activity="exit"/><event activity="x"><script>c</script></event>)" +
        events + "</subform>");
    const auto& e = p.form.root.events;
    // The limit of 64 applies to event elements, not to scripts. The scriptless "exit" event uses
    // up one place, so 63 scripts remain of the 74 events written.
    ASSERT_EQ(e.size(), 63u); // the first 64 event elements, one without a script
    EXPECT_EQ(e[0], (Script{"click", "a", false}));
    EXPECT_EQ(e[1], (Script{"enter", "b", true}));
    EXPECT_EQ(e[2], (Script{"x", "c", true}));
}

TEST(Events, ScriptObjectsOfEveryVariablesElement) {
    const std::string text =
        R"(<xdp><template><subform name="f"><variables><script contentType="application/x-javascript" name="val">function ok() { return 1; }</script><script name="empty"/><script contentType="application/x-javascript">var x;</script><text name="t">a &lt;b&gt;</text><text>nameless</text></variables>)"
        R"(<subform name="s"><variables><script name="calc">func f() do 1 endfunc</script><script contentType="application/x-javascript" name="val">var later;</script></variables></subform></subform></template>)"
        R"(<form><variables><script name="outside" contentType="application/x-javascript">x</script></variables></form></xdp>)";
    auto r = ps::parse(text);
    ASSERT_TRUE(r) << r.error().message();
    // Entries follow document order and the first use of a name wins, so the nested "val" is
    // dropped. Scripts and texts without a name are left out, but a named empty script stays. The
    // fourth member marks a text element, whose content arrives with its entities decoded.
    const std::vector<ScriptObject> want = {
        {"val", "function ok() { return 1; }", false},
        {"empty", "", true},
        {"t", "a <b>", false, true},
        {"calc", "func f() do 1 endfunc", true},
    };
    EXPECT_EQ(r->first.script_objects, want);
}

TEST(PageRoles, FirstReadyEventWithAnId) {
    // A role comes from the first ready or layoutReady event alone. L gets none, because its first
    // such event says just "x" and the later one is not consulted. A keeps its role, since the
    // click event before it is passed over. A field without an id has nothing to record, and one
    // inside an exclGroup is not looked at.
    auto p = parse_body(R"(<subform>
      <field id="P"><event activity="layoutReady"><script>this.rawValue = xfa.layout.pageCount()</script></event></field>
      <field id="N"><event activity="ready"><script>xfa.layout.page(this)</script></event></field>
      <field><event activity="ready"><script>xfa.layout.page(this)</script></event></field>
      <field id="L"><event activity="ready"><script>x</script></event><event activity="layoutReady"><script>layout.page(</script></event></field>
      <field id="A"><event activity="click"><script>layout.page(</script></event><event activity="ready"><script>layout.absPage(this)</script></event></field>
      <area><field id="InArea"><event activity="ready"><script>pageCount</script></event></field></area>
      <exclGroup><field id="G"><event activity="ready"><script>pageCount</script></event></field></exclGroup>
      <pageSet><pageArea><field id="OnPage"><event activity="ready"><script>layout.page(</script></event></field></pageArea></pageSet>
    </subform>)");
    EXPECT_EQ(p.form.page_roles,
              (std::vector<std::pair<std::string, PageRole>>{{"P", PageRole::Count},
                                                             {"N", PageRole::Number},
                                                             {"A", PageRole::Number},
                                                             {"InArea", PageRole::Count},
                                                             {"OnPage", PageRole::Number}}));
}

// A template with a form packet after it.
ps::Notes no_notes;
// With wrap off, saved is placed as it stands, which lets a caller supply several form packets or
// one in another namespace.
Template with_state(const std::string& body, const std::string& saved, bool wrap = true) {
    const std::string form =
        wrap ? R"(<form xmlns="http://www.xfa.org/schema/xfa-form/2.8/">)" + saved + "</form>"
             : saved;
    auto r = ps::parse("<xdp>" + quorvant_xfa::testing::template_packet(body) + form + "</xdp>");
    EXPECT_TRUE(r) << r.error().message();
    return r ? r->first : Template{};
}

TEST(SavedState, PresenceAccessAndCaptions) {
    const std::string body = R"(<subform name="r">
      <subform name="S" presence="hidden"/><subform name="Row"/><subform name="Row"/>
      <field name="F"><caption><value><text>old</text></value></caption></field>
      <field name="NoCaption"/><field name="Locked" access="protected"/>
      <draw/><field name="Sub"/></subform>)";
    // Saved nodes are matched by name and, among equal names, by order: the first two saved Rows
    // go to the two template Rows and the third has no partner. The saved root carries no name and
    // still applies to the root.
    auto t = with_state(body, R"(<subform presence="hidden">
      <subform name="S" presence="visible"/>
      <subform name="Row" presence="hidden"/><subform name="Row" presence="invisible"/><subform name="Row" presence="hidden"/>
      <field name="F" access="readOnly"><caption><value><text> new </text></value></caption></field>
      <field name="NoCaption"><caption><value><text>x</text></value></caption></field>
      <field name="Locked" access="bogus"/>
      <draw presence="hidden"/><draw name="" presence="hidden"/>
      <subform name="Sub" presence="inactive" access="nonInteractive"/></subform>)");
    const auto& c = t.root.children;
    EXPECT_EQ(t.root.common.presence, Presence::Hidden);
    EXPECT_EQ(c[0].common().presence, Presence::Visible);
    EXPECT_EQ(c[1].common().presence, Presence::Hidden);
    EXPECT_EQ(c[2].common().presence, Presence::Invisible);
    EXPECT_EQ(c[3].field()->access, Access::ReadOnly);
    // Saved caption text keeps its spaces, unlike script text, which the parser trims.
    EXPECT_EQ(c[3].field()->caption->value.get<Value::Text>()->text, " new ");
    // Saved state changes a caption that the template has but does not create one.
    EXPECT_FALSE(c[4].field()->caption);
    // An unknown access value leaves the template's own setting in place.
    EXPECT_EQ(c[5].field()->access, Access::Protected);
    EXPECT_EQ(c[6].common().presence, Presence::Visible); // unnamed saved nodes change nothing
    // A saved subform matches a template field of its name.
    EXPECT_EQ(c[7].common().presence, Presence::Inactive);
    EXPECT_EQ(c[7].field()->access, Access::NonInteractive);
}

TEST(SavedState, WhichPacketAndHowDeep) {
    // A comment before the saved caption text leaves the caption.
    auto t = with_state(
        R"(<subform><field name="F"><caption><value><text>old</text></value></caption></field></subform>)",
        R"(<subform><field name="F"><caption><value><text><!--c-->new</text></value></caption></field></subform>)");
    // The saved text element starts with a comment instead of text, and that is enough for its
    // caption to be ignored.
    EXPECT_EQ(t.root.children[0].field()->caption->value.get<Value::Text>()->text, "old");
    // Only the first form packet counts, even without a subform.
    t = with_state(
        R"(<subform name="r"/>)",
        R"(<form xmlns="http://www.xfa.org/schema/xfa-form/2.8/"/><form xmlns="http://www.xfa.org/schema/xfa-form/2.8/"><subform presence="hidden"/></form>)",
        false);
    // The first form packet is empty, so the hidden presence in the second one never reaches the
    // root.
    EXPECT_EQ(t.root.common.presence, Presence::Visible);
    // Another namespace is no form packet.
    t = with_state(R"(<subform name="r"/>)",
                   R"(<form xmlns="urn:x"><subform presence="hidden"/></form>)", false);
    EXPECT_EQ(t.root.common.presence, Presence::Visible);

    std::string tmpl, saved;
    for (int i = 0; i < 70; ++i) {
        // The same name is used at each level, so the saved state can reach a node only by
        // descending through matched parents. A lookup by name alone would not tell the levels
        // apart.
        tmpl += R"(<subform name="n">)";
        saved += R"(<subform name="n" presence="hidden">)";
    }
    for (int i = 0; i < 70; ++i)
        tmpl += "</subform>", saved += "</subform>";
    t = with_state("<subform>" + tmpl + "</subform>", "<subform>" + saved + "</subform>");
    int hidden = 0, depth = 0;
    // Looks at the child of each level before stepping into it, so depth and hidden both count
    // nodes below the root and must agree. A lower hidden count would mean that applying saved
    // state stops before the model does.
    for (const Subform* s = &t.root; !s->children.empty(); s = s->children[0].subform(), ++depth)
        if (s->children[0].common().presence == Presence::Hidden) ++hidden;
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(hidden, 64); // every level the node reader kept
}

} // namespace

} // namespace parse_test
