// The live form's nodes and the scripts gathered while walking the template.
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/script.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace walker_test {

namespace {

namespace script = quorvant_xfa::script;
using quorvant_xfa::ScriptEvent;
using script::FormNode;
using script::Walker;
using namespace quorvant_xfa::model;

// What one walk leaves behind after its Walker is gone: the nested nodes, the flat script list,
// and whether a limit dropped nodes or scripts. The depth cut does not show in truncated, as
// Limits checks.
struct Walked {
    std::vector<FormNode> nodes;
    std::vector<ScriptEvent> events;
    bool truncated = false;
};

// Runs a Walker over the whole template. Empty data means a null data pointer, not an empty data
// tree, so a test without data exercises the template's own values. Other data is wrapped in a
// datasets packet first, so callers pass just the inner XML.
Walked walk(const Template& form, const std::string& data = {}, script::Overrides o = {}) {
    std::optional<quorvant_xfa::data::DataNode> tree;
    if (!data.empty())
        tree = quorvant_xfa::data::path::parse_datasets(
            "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + data +
            "</xfa:data></xfa:datasets>");
    Walker w;
    w.form = &form;
    w.overrides = std::move(o);
    // The walker gets a bare pointer into tree, so tree has to stay declared in this function and
    // outlive the children() call below.
    w.data = tree ? &*tree : nullptr;
    const Node root(form.root);
    // The root goes in as a span of one, so the result holds the root subform as nodes[0] and the
    // tests start from there. This call must come before the return reads w.events and
    // w.truncated, because the walk fills them.
    auto nodes = w.children(std::span(&root, 1), {}, 0);
    return {std::move(nodes), std::move(w.events), w.truncated};
}

// Flattens the events into short strings so a whole walk compares in one EXPECT_EQ, order
// included. The message is added in brackets when there is one, as in "form1[0].a[0] validate (Too
// big)"; otherwise the string ends after the activity.
std::vector<std::string> events_of(const Walked& w) {
    std::vector<std::string> out;
    for (const auto& e : w.events)
        out.push_back(e.som + " " + e.activity + (e.message ? " (" + *e.message + ")" : ""));
    return out;
}

const FormNode* find(const std::vector<FormNode>& nodes, const std::string& som) {
    for (const auto& n : nodes) {
        if (n.som == som && n.kind != 0) return &n;
        if (const auto* f = find(n.children, som)) return f;
        if (n.som == som) return &n;
    }
    return nullptr;
}

// The order is the subform's own event, then its fields as they stand, and within a field its
// events, then calculate, then validate. Of the seven scripts five are expected: docReady on a and
// click on b hold just whitespace and are not gathered.
TEST(Walker, ScriptsInOrderWithTheirMessage) {
    const auto form = xfa_test::parse_body(R"(<subform name="form1">
      <event activity="initialize"><script>x = 1</script></event>
      <field name="a">
        <event activity="enter"><script contentType="application/x-javascript">go()</script></event>
        <event activity="exit"><script>y</script></event>
        <event activity="docReady"><script>
        </script></event>
        <calculate><script>1 + 1</script></calculate>
        <validate><message><text name="scriptTest">Too big</text></message><script>$ lt 5</script></validate>
      </field>
      <field name="b"><event activity="click"><script>  </script></event></field>
    </subform>)").form;
    const auto w = walk(form);
    EXPECT_EQ(events_of(w), (std::vector<std::string>{
                                "form1[0] initialize", "form1[0].a[0] enter", "form1[0].a[0] exit",
                                "form1[0].a[0] calculate", "form1[0].a[0] validate (Too big)"}));
    // Language is 1 for the script whose contentType is JavaScript and 0 for the exit script,
    // which names no contentType.
    EXPECT_EQ(w.events[1].language, 1);
    EXPECT_EQ(w.events[1].script, "go()");
    EXPECT_EQ(w.events[2].language, 0);
    EXPECT_TRUE(script::has_scripts(form));
    // has_scripts has to agree with the walk on what counts as a script: a form whose one script
    // is a line break and spaces has none.
    const auto blank = xfa_test::parse_body(R"(<subform name="form1">
      <field name="b"><event activity="click"><script>
      </script></event></field></subform>)").form;
    EXPECT_FALSE(script::has_scripts(blank));
    EXPECT_TRUE(walk(blank).events.empty());
}

// The root has nine direct children: one unnamed subform, two fields, two groups, a draw, an area
// and two more fields. The indexes below follow that order.
TEST(Walker, PathsNamesAndValues) {
    const auto form = xfa_test::parse_body(R"(<subform name="form1">
      <subform><field name="inner"><value><text> dflt </text></value></field></subform>
      <field/><field/>
      <exclGroup><field><items><text>1</text></items></field><field><items><text>2</text></items></field></exclGroup>
      <exclGroup name="g"><field name="r1"><items><text>1</text></items></field><field name="r2"><items><text>2</text></items></field></exclGroup>
      <draw name="d"><value><text>Label</text></value></draw>
      <area><field name="inArea"/></area>
      <field name="date"><format><picture>date{DD/MM/YYYY}</picture></format><bind match="global"/></field>
      <field name="when"><ui><dateTimeEdit/></ui><bind match="once"><picture>date{DD.MM.YYYY}</picture></bind></field>
    </subform>)").form;
    // The date is written to match the bind picture DD.MM.YYYY of the field "when", and "inner"
    // carries outer spaces so that trimming shows.
    const auto w = walk(form, "<form1><inner>  Ann  </inner><g>2</g><when>31.12.2020</when></form1>");
    ASSERT_EQ(w.nodes.size(), 1u);
    const auto& root = w.nodes[0];
    ASSERT_EQ(root.children.size(), 9u);
    // An unnamed subform adds no step; the field's data value is trimmed.
    EXPECT_EQ(root.children[0].name, "#subform");
    // The unnamed subform has the same path as its parent, so a path does not identify a single
    // node. Its child's path is then form1[0].inner[0], with no step between.
    EXPECT_EQ(root.children[0].som, "form1[0]");
    EXPECT_EQ(root.children[0].children[0].som, "form1[0].inner[0]");
    EXPECT_EQ(root.children[0].children[0].value, "Ann");
    // Unnamed fields and groups are "field" and "group", both field[0].
    EXPECT_EQ(root.children[1].som, "form1[0].field[0]");
    EXPECT_EQ(root.children[2].som, "form1[0].field[0]");
    EXPECT_EQ(root.children[1].name, "field");
    EXPECT_EQ(root.children[3].som, "form1[0].group[0]");
    EXPECT_EQ(root.children[3].name, "group");
    EXPECT_EQ(root.children[3].children[1].som, "form1[0].group[0].field[0]");
    // The group's data value "2" picks the member whose first item is "2".
    const auto& g = root.children[4];
    // Kind 2 is an exclusive group; the draw below has 3, and the fields of the override test have
    // 1.
    EXPECT_EQ(g.kind, 2);
    EXPECT_EQ(g.value, "2");
    EXPECT_EQ(g.children[0].value, "");
    EXPECT_EQ(g.children[1].value, "2");
    // This member also has "2" as its first item, but its group is unnamed and the data for g must
    // not reach it.
    EXPECT_EQ(root.children[3].children[1].value, "");
    EXPECT_EQ(root.children[5].value, "Label");
    EXPECT_EQ(root.children[5].kind, 3);
    EXPECT_EQ(root.children[6].name, "#area");
    EXPECT_EQ(root.children[6].children[0].som, "form1[0].inArea[0]");
    // The display picture comes from the format element; the picture inside a bind is used to read
    // the data, as the next field shows.
    EXPECT_EQ(root.children[7].display_picture, "date{DD/MM/YYYY}");
    // A date in the data picture reads as scripts read it, in ISO form.
    EXPECT_EQ(root.children[8].value, "2020-12-31");
    EXPECT_EQ(root.children[8].ui, static_cast<std::uint8_t>(UiKind::DateTimeEdit));
    // Without data the template value, trimmed.
    const auto bare = walk(form);
    EXPECT_EQ(bare.nodes[0].children[0].children[0].value, "dflt");
    // With no data for the group no member is picked, so even the member whose item is "2" stays
    // empty.
    EXPECT_EQ(bare.nodes[0].children[4].children[1].value, "");
}

// A caption without a placement attribute reads as "left", while a field with no caption gives an
// empty string, so the two cases stay distinct.
TEST(Walker, CaptionPlacementsOfFields) {
    const auto form = xfa_test::parse_body(R"(<subform name="form1">
      <field name="a"><caption><value><text>A</text></value></caption></field>
      <field name="b"><caption placement="right"/></field>
      <field name="c"><caption placement="top"/></field>
      <field name="d"><caption placement="bottom"/></field>
      <field name="e"><caption placement="inline"/></field>
      <field name="f"/>
    </subform>)").form;
    const auto w = walk(form);
    ASSERT_EQ(w.nodes.size(), 1u);
    std::vector<std::string> got;
    for (const auto& n : w.nodes[0].children) got.push_back(n.caption_placement);
    EXPECT_EQ(got, (std::vector<std::string>{"left", "right", "top", "bottom", "inline", ""}));
}

// How many instances a repeating subform gets. Rows in the data decide first, up to the subform's
// maximum and up to 50 in total: 80 rows give 50, and 6 rows with a maximum of 4 give 4. Without
// data the count is initial, or 1. With no occur element the three rows still give one instance,
// and it is not repeatable.
TEST(Walker, InstancesOfARepeatingSubform) {
    struct Case {
        const char* what;
        const char* occur;
        int rows;
        std::size_t instances;
        bool repeatable;
    };
    const std::vector<Case> cases = {
        {"three rows", R"(<occur max="-1"/>)", 3, 3, true},
        {"eighty rows", R"(<occur max="-1"/>)", 80, 50, true},
        {"no data", R"(<occur max="-1"/>)", 0, 1, true},
        {"no data, initial 2", R"(<occur max="-1" initial="2"/>)", 0, 2, true},
        {"maximum 4", R"(<occur max="4"/>)", 6, 4, true},
        {"maximum 1", "", 3, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto form = xfa_test::parse_body(std::string(R"(<subform name="form1"><field name="before"/><subform name="row">)") +
                                               c.occur +
                                               R"(<field name="x"><event activity="exit"><script>1</script></event></field></subform></subform>)")
                              .form;
        std::string data = "<form1>";
        // Row i holds the number i, so a row bound to the wrong instance shows up in the value
        // check below.
        for (int i = 0; i < c.rows; ++i) data += "<row><x>" + std::to_string(i) + "</x></row>";
        data += "</form1>";
        const auto w = walk(form, c.rows ? data : std::string());
        const auto& kids = w.nodes.at(0).children;
        // The extra child is the field "before", which stands ahead of the rows; this is also why
        // row i is read at kids[i + 1].
        ASSERT_EQ(kids.size(), c.instances + 1);
        for (std::size_t i = 0; i < c.instances; ++i) {
            const auto& row = kids[i + 1];
            EXPECT_EQ(row.som, "form1[0].row[" + std::to_string(i) + "]");
            EXPECT_EQ(row.index, i);
            EXPECT_EQ(row.repeatable, c.repeatable);
            // The script is gathered once per instance under that instance's own path, so the
            // third row's event reads form1[0].row[2].x[0].
            EXPECT_EQ(w.events.at(i).som, row.som + ".x[0]");
            if (c.rows) {
                EXPECT_EQ(row.children.at(0).value, std::to_string(i));
            }
        }
        EXPECT_EQ(w.events.size(), c.instances);
    }
}

// Overrides are looked up by path, and unnamed nodes can share a path with others. The test fixes
// which nodes take them: named ones, and fields even when unnamed.
TEST(Walker, OverridesOnNamedNodesAndOnEveryField) {
    const auto form = xfa_test::parse_body(R"(<subform name="form1">
      <subform><field name="a"/></subform><field/><exclGroup><field name="m"/></exclGroup>
      <draw/><draw name="d"/><field name="locked" access="readOnly"/>
    </subform>)").form;
    script::Overrides o;
    o.presence = {{"form1[0]", "hidden"},           {"form1[0].field[0]", "invisible"},
                  {"form1[0].group[0]", "hidden"},  {"form1[0].group[0].m[0]", "inactive"},
                  {"form1[0].d[0]", "invisible"}};
    // The path of a leaves out the unnamed subform around it, so this key reaches the field
    // through that subform.
    o.access = {{"form1[0].a[0]", "protected"}, {"form1[0].group[0]", "readOnly"}};
    const auto w = walk(form, {}, o);
    const auto& root = w.nodes.at(0);
    // The root is named; the unnamed subform carries the root's path and takes nothing.
    EXPECT_EQ(root.presence, "hidden");
    EXPECT_EQ(root.children[0].presence, "visible");
    EXPECT_EQ(root.children[0].children[0].access, "protected");
    EXPECT_EQ(root.children[1].presence, "invisible");
    // An unnamed group takes no override; its named member does.
    EXPECT_EQ(root.children[2].presence, "visible");
    EXPECT_EQ(root.children[2].access, "open");
    EXPECT_EQ(root.children[2].children[0].presence, "inactive");
    EXPECT_EQ(root.children[3].presence, "visible");
    EXPECT_EQ(root.children[4].presence, "invisible");
    // No override mentions this field, so the access given in the template stands.
    EXPECT_EQ(root.children[5].access, "readOnly");
    // A field's kind code and access name.
    EXPECT_EQ(root.children[5].kind, 1);
    EXPECT_EQ(root.children[5].ui, 0);
}

TEST(Walker, Limits) {
    // 70 levels: cut at 64 without a mark.
    std::string body, close;
    for (int i = 0; i < 70; ++i) {
        body += "<subform name=\"s\">";
        close += "</subform>";
    }
    const auto deep = walk(xfa_test::parse_body(body + close).form);
    int levels = 0;
    // Counts steps down the first-child chain, not nodes: 64 steps mean 65 subforms one inside the
    // other.
    for (const FormNode* n = &deep.nodes.at(0); !n->children.empty(); n = &n->children[0]) ++levels;
    EXPECT_EQ(levels, 64);
    EXPECT_FALSE(deep.truncated);

    // 200,001 nodes: the last is left out.
    Template wide;
    wide.root.common.name = "form1";
    // The root counts towards the limit as well: with 200,000 draws there are 200,001 nodes, so
    // 199,999 children remain under the root.
    for (int i = 0; i < 200'000; ++i) wide.root.children.emplace_back(Draw{});
    const auto cut = walk(wide);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.nodes.at(0).children.size(), 199'999u);

    // 70,000 scripts: 20,000 gathered.
    Template many;
    many.root.common.name = "form1";
    Field f;
    f.events.push_back({"exit", "1", true});
    for (int i = 0; i < 70'000; ++i) many.root.children.emplace_back(f);
    const auto counted = walk(many);
    EXPECT_TRUE(counted.truncated);
    EXPECT_EQ(counted.events.size(), 20'000u);
    // Running out of scripts does not stop the walk over nodes: the 70,000 fields stay, well under
    // the node limit.
    EXPECT_EQ(counted.nodes.at(0).children.size(), 70'000u);

    // 100 MB of script text: what passes 64 MiB is left out, a short later script still fits.
    Template big;
    big.root.common.name = "form1";
    Field heavy;
    heavy.common.name = "h";
    heavy.events.push_back({"exit", std::string(30'000'000, 'x'), true});
    heavy.events.push_back({"enter", "after", true});
    // Two heavy fields hold 60,000,010 bytes of script, under 67,108,864; the third's exit script
    // would bring the total past it. That field's short enter script is left out along with it,
    // while the next field's script is gathered again.
    for (int i = 0; i < 3; ++i) big.root.children.emplace_back(heavy);
    Field light;
    light.common.name = "l";
    light.events.push_back({"exit", "1", true});
    big.root.children.emplace_back(light);
    const auto bytes = walk(big);
    EXPECT_TRUE(bytes.truncated);
    EXPECT_EQ(events_of(bytes),
              (std::vector<std::string>{"form1[0].h[0] exit", "form1[0].h[0] enter",
                                        "form1[0].h[1] exit", "form1[0].h[1] enter",
                                        "form1[0].l[0] exit"}));
}

// The check has to descend through nested subforms, areas, groups and page areas, and has to see
// calculate and validate as well as events. The fourth case puts the event on the group itself
// rather than on a member.
TEST(HasScripts, LooksEverywhereButDraws) {
    struct Case {
        const char* body;
        bool scripts;
    };
    const std::vector<Case> cases = {
        {R"(<subform name="f"><draw name="d"/></subform>)", false},
        {R"(<subform name="f"><subform><area><field><calculate><script>1</script></calculate></field></area></subform></subform>)", true},
        {R"(<subform name="f"><exclGroup><field><validate><script>1</script></validate></field></exclGroup></subform>)", true},
        {R"(<subform name="f"><exclGroup><event activity="change"><script>1</script></event></exclGroup></subform>)", true},
        {R"(<subform name="f"><pageSet><pageArea><contentArea w="1in" h="1in"/><field><event activity="click"><script>1</script></event></field></pageArea></pageSet></subform>)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(script::has_scripts(xfa_test::parse_body(c.body).form), c.scripts);
    }
}

} // namespace

} // namespace walker_test
