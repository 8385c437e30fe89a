// The live form scripts see, one value refreshed in it, and a form laid out again over the
// pages and fields of its earlier layout, over small generated forms.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace live_form_test {

namespace {

namespace fx = quorvant_xfa::testing;
namespace script = quorvant_xfa::script;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;
using script::FormNode;

std::optional<quorvant_xfa::data::DataNode> data_tree(const std::string& data) {
    return quorvant_xfa::data::path::parse_datasets(
        "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + data +
        "</xfa:data></xfa:datasets>");
}

const FormNode* find(const FormNode& node, const std::string& som, std::uint8_t kind) {
    if (node.som == som && node.kind == kind) return &node;
    for (const auto& c : node.children)
        if (const auto* f = find(c, som, kind)) return f;
    return nullptr;
}

// Every field's path and value, in tree order.
void values_of(const FormNode& node, std::vector<std::string>& out) {
    if (node.kind == 1) out.push_back(node.som + "=" + node.value);
    for (const auto& c : node.children) values_of(c, out);
}

std::vector<std::string> values_of(const FormNode& root) {
    std::vector<std::string> out;
    values_of(root, out);
    return out;
}

fx::XfaPdf dynamic_form(std::string_view body, std::string_view data = {}) {
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(body, data);
    pdf.needs_rendering = Object::boolean(true);
    return pdf;
}

constexpr std::string_view kRows = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/>
    <field name="stamp" w="1in" h="0.3in"><event activity="initialize"><script>1</script></event></field>
  </pageArea>
  <pageArea><contentArea x="0" y="0" w="8in" h="10in"/><medium stock="letter" short="8.5in" long="11in"/>
    <draw name="foot" w="1in" h="0.3in"><value><text>page foot</text></value></draw></pageArea>
  <pageArea name="Empty"><contentArea x="0" y="0" w="8in" h="10in"/><medium stock="letter" short="8.5in" long="11in"/></pageArea>
  </pageSet>
  <subform name="rows" layout="tb"><occur max="-1"/>
    <field name="qty" w="1in" h="0.3in"><ui><numericEdit/></ui><value><integer>0</integer></value></field>
  </subform>
  <field name="agree" w="0.3in" h="0.3in"><ui><checkButton/></ui></field>
</subform>)";

constexpr std::string_view kRowsData =
    "<form1><rows><qty>1</qty></rows><rows><qty>2</qty></rows><rows><qty>3</qty></rows></form1>";

TEST(FormTree, RowsOfTheDataAndPageAreasWithContent) {
    const auto doc = fx::open_xfa_pdf(dynamic_form(kRows, kRowsData));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form) << form.error().message();
    const auto data = script::data_of(doc);
    ASSERT_TRUE(data);
    const auto live = script::form_tree(*form, &*data, {});
    EXPECT_FALSE(live.truncated);
    EXPECT_EQ(live.root.som, "form1[0]");
    EXPECT_EQ(live.root.kind, 0);
    EXPECT_EQ(values_of(live.root),
              (std::vector<std::string>{"form1[0].rows[0].qty[0]=1", "form1[0].rows[1].qty[0]=2",
                                        "form1[0].rows[2].qty[0]=3", "form1[0].agree[0]=",
                                        "P[0].stamp[0]="}));
    const auto* qty = find(live.root, "form1[0].rows[1].qty[0]", 1);
    ASSERT_NE(qty, nullptr);
    EXPECT_TRUE(qty->numeric);
    EXPECT_EQ(qty->ui, static_cast<std::uint8_t>(quorvant_xfa::model::UiKind::NumericEdit));
    const auto* agree = find(live.root, "form1[0].agree[0]", 1);
    ASSERT_NE(agree, nullptr);
    EXPECT_FALSE(agree->numeric);
    EXPECT_EQ(agree->ui, static_cast<std::uint8_t>(quorvant_xfa::model::UiKind::CheckButton));

    // The root's own children, then one node per page area with content: the named one by its
    // name, the unnamed one by its place in the page set; the empty one adds nothing.
    const auto& kids = live.root.children;
    ASSERT_EQ(kids.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(kids[i].som, "form1[0].rows[" + std::to_string(i) + "]");
    const FormNode& named = kids[4];
    EXPECT_EQ(named.name, "P");
    EXPECT_EQ(named.som, "P[0]");
    EXPECT_EQ(named.kind, 4);
    EXPECT_EQ(named.presence, "visible");
    EXPECT_EQ(named.access, "open");
    EXPECT_EQ(named.index, 0u);
    EXPECT_EQ(named.max_occur, std::optional<std::uint64_t>(1));
    EXPECT_EQ(named.min_occur, 1u);
    const FormNode& unnamed = kids[5];
    EXPECT_EQ(unnamed.name, "#pageArea");
    EXPECT_EQ(unnamed.som, "#pageArea[1]");
    ASSERT_EQ(unnamed.children.size(), 1u);
    EXPECT_EQ(unnamed.children[0].som, "#pageArea[1].foot[0]");
    EXPECT_EQ(unnamed.children[0].value, "page foot");

    // The page area's script is gathered after the root's; the service gives the same list.
    ASSERT_FALSE(live.scripts.empty());
    EXPECT_EQ(live.scripts.back().som, "P[0].stamp[0]");
    EXPECT_EQ(quorvant_xfa::default_service()->script_events(doc, *form), live.scripts);
}

TEST(FormTree, OverridesAndNoData) {
    const auto doc = fx::open_xfa_pdf(dynamic_form(kRows));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form);
    EXPECT_FALSE(script::data_of(doc) && !script::data_of(doc)->children.empty());
    EXPECT_FALSE(script::data_of(Document::new_empty()));
    script::Overrides o;
    o.presence["form1[0].agree[0]"] = "hidden";
    o.access["form1[0].agree[0]"] = "readOnly";
    const auto live = script::form_tree(*form, nullptr, o);
    // Without data one instance of the rows, with the template's default.
    EXPECT_EQ(values_of(live.root),
              (std::vector<std::string>{"form1[0].rows[0].qty[0]=0", "form1[0].agree[0]=",
                                        "P[0].stamp[0]="}));
    const auto* agree = find(live.root, "form1[0].agree[0]", 1);
    ASSERT_NE(agree, nullptr);
    EXPECT_EQ(agree->presence, "hidden");
    EXPECT_EQ(agree->access, "readOnly");
}

// A form for refreshing: fields in an area, in an unnamed subform, beside a same-named one,
// in a repeating subform, and one with a default.
constexpr std::string_view kRefresh = R"(<subform name="form1">
  <field name="a"><value><text>  dflt  </text></value></field>
  <area><field name="b"/></area>
  <subform><field name="a"/></subform>
  <subform name="row"><occur max="-1"/><field name="x"/></subform>
  <subform name="sub"><field name="c"/></subform>
  <draw name="d"><value><text>t</text></value></draw>
</subform>)";

TEST(RefreshValue, EdgeCases) {
    const auto form = xfa_test::parse_body(std::string(kRefresh)).form;
    const std::string before_data =
        "<form1><a>one</a><b>bee</b><row><x>0</x></row><row><x>1</x></row><sub><c>c0</c></sub></form1>";
    const auto before = data_tree(before_data);
    ASSERT_TRUE(before);
    struct Case {
        const char* what;
        std::string som;
        std::string data;
        std::optional<bool> result;
        std::vector<std::string> changed; // the values that differ afterwards
    };
    const std::vector<Case> cases = {
        {"unchanged data", "form1[0].a[0]", before_data, false, {}},
        {"a field and its unnamed-subform twin both take the value", "form1[0].a[0]",
         "<form1><a>two</a><b>bee</b><row><x>0</x></row><row><x>1</x></row><sub><c>c0</c></sub></form1>",
         true, {"form1[0].a[0]=two", "form1[0].a[0]=two"}},
        {"blank data gives the trimmed default", "form1[0].a[0]",
         "<form1><a>  </a><b>bee</b><row><x>0</x></row><row><x>1</x></row><sub><c>c0</c></sub></form1>",
         true, {"form1[0].a[0]=dflt", "form1[0].a[0]=dflt"}},
        {"through an area", "form1[0].b[0]",
         "<form1><a>one</a><b>new</b><row><x>0</x></row><row><x>1</x></row><sub><c>c0</c></sub></form1>",
         true, {"form1[0].b[0]=new"}},
        {"only the instance named", "form1[0].row[1].x[0]",
         "<form1><a>one</a><b>bee</b><row><x>9</x></row><row><x>8</x></row><sub><c>c0</c></sub></form1>",
         true, {"form1[0].row[1].x[0]=8"}},
        {"in a named subform", "form1[0].sub[0].c[0]",
         "<form1><a>one</a><b>bee</b><row><x>0</x></row><row><x>1</x></row><sub><c>c1</c></sub></form1>",
         true, {"form1[0].sub[0].c[0]=c1"}},
        {"first step is not the root's", "form1[1].a[0]", before_data, false, {}},
        {"path ends at a subform", "form1[0].sub[0]", before_data, std::nullopt, {}},
        {"path ends at a draw", "form1[0].d[0]", before_data, std::nullopt, {}},
        {"path in no template", "other[0].a[0]", before_data, std::nullopt, {}},
        {"root alone", "form1[0]", before_data, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto live = script::form_tree(form, &*before, {});
        const auto was = values_of(live.root);
        const auto data = data_tree(c.data);
        ASSERT_TRUE(data);
        EXPECT_EQ(script::refresh_value(live.root, form, &*data, c.som), c.result);
        std::vector<std::string> changed;
        const auto now = values_of(live.root);
        ASSERT_EQ(now.size(), was.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != was[i]) changed.push_back(now[i]);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(RefreshValue, AStaleTreeAsksToBeBuiltAgain) {
    const auto form = xfa_test::parse_body(std::string(kRefresh)).form;
    // The tree was built when "c" was a draw: the field the path names is not a field there.
    auto stale = xfa_test::parse_body(R"(<subform name="form1"><subform name="sub">
        <draw name="c"/></subform></subform>)")
                     .form;
    auto live = script::form_tree(stale, nullptr, {});
    EXPECT_EQ(script::refresh_value(live.root, form, nullptr, "form1[0].sub[0].c[0]"), std::nullopt);
    // Without data the template's default is taken, for every node the path matches: the
    // twin in the unnamed subform is matched by its path, not by its own definition.
    const auto data = data_tree("<form1><a>one</a></form1>");
    auto bound = script::form_tree(form, &*data, {});
    EXPECT_EQ(script::refresh_value(bound.root, form, nullptr, "form1[0].a[0]"), true);
    EXPECT_EQ(values_of(bound.root).at(0), "form1[0].a[0]=dflt");
    EXPECT_EQ(values_of(bound.root).at(2), "form1[0].a[0]=dflt");
}

} // namespace

} // namespace live_form_test
