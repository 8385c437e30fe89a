// The data tree, SOM names as data paths, and the changes applied to the tree.
#include "quorvant_xfa/data/path.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace data_test {

namespace {

using namespace quorvant_xfa::data;
using namespace quorvant_xfa::data::path;

std::string datasets(const std::string& data) {
    return R"(<xfa:datasets xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/"><xfa:data>)" +
           data + "</xfa:data></xfa:datasets>";
}

// The node returned is the data element itself, so paths in the tests start at its children. A
// failed parse is reported and gives an empty node, and the test goes on with that.
DataNode tree_of(const std::string& data) {
    auto t = parse_datasets(datasets(data));
    EXPECT_TRUE(t.has_value());
    return t ? *t : DataNode{};
}

// nested(2) is two elements, one inside the other, with no text. The callers add the enclosing
// levels themselves.
std::string nested(std::size_t levels) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i)
        s += "<a>";
    for (std::size_t i = 0; i < levels; ++i)
        s += "</a>";
    return s;
}

} // namespace

TEST(SomToPath, Table) {
    struct Case {
        std::string som;
        DataPath path;
    };
    // Empty steps, "$record" and steps starting with "#" vanish. A step is trimmed at its ends
    // before the bracket is split off, so "x [1]" keeps the space in its name. Indexes are capped
    // at 100000: the largest 64-bit number still parses and is capped, while the 40-digit one does
    // not fit and falls back to 0, as signs without digits and letters do. Text after the bracket,
    // as in "x[2]y", also gives 0.
    const std::vector<Case> cases = {
        {"form1[0].#subform[0].name[2]", {{"form1", 0}, {"name", 2}}},
        {"a.b", {{"a", 0}, {"b", 0}}},
        {"", {}},
        {" .$record.x . ", {{"x", 0}}},
        // U+00A0 and U+2003 are Unicode white space too.
        {"\xC2\xA0x\xE2\x80\x83", {{"x", 0}}},
        {"x[+3]", {{"x", 3}}},
        {"x[-1]", {{"x", 0}}},
        {"x[abc]", {{"x", 0}}},
        {"x[]", {{"x", 0}}},
        {"x[+]", {{"x", 0}}},
        {"x[250000]", {{"x", 100000}}},
        {"x[3]]", {{"x", 3}}},
        {"x[3", {{"x", 3}}},
        {"[2]", {{"", 2}}},
        {"x[2]y", {{"x", 0}}},
        {"x [1]", {{"x ", 1}}},
        {"x[1234567890123456789012345678901234567890]", {{"x", 0}}},
        {"x[18446744073709551615]", {{"x", 100000}}},
        {"a..#b.c", {{"a", 0}, {"c", 0}}},
    };
    // The name is streamed so that a failing row can be told from the others.
    for (const auto& c : cases)
        EXPECT_EQ(som_to_path(c.som), c.path) << c.som;
}

TEST(SomToPath, HugeNamesStayLinear) {
    std::string som;
    // One round adds 44 bytes, so the loop makes 8.8 million. The resize fills the text up to ten
    // million with one long last name, which is the one step beyond the 200,000.
    for (int i = 0; i < 200'000; ++i)
        som += "n[1234567890123456789012345678901234567890].";
    som.resize(10'000'000, 'x');
    const auto path = som_to_path(som);
    ASSERT_EQ(path.size(), 200'001u);
    EXPECT_EQ(path.front(), (DataStep{"n", 0}));
}

TEST(ParseDatasets, FindsDataInAnyNamespace) {
    // A list element before the data, as some forms write it, and a second datasets later.
    const auto t = parse_datasets(
        R"(<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"><datasets><list/><d:data xmlns:d="x">)"
        R"(<form1><a>1</a></form1></d:data></datasets><xfa:datasets xmlns:xfa="y"><xfa:data>)"
        R"(<other/></xfa:data></xfa:datasets></xdp:xdp>)");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "data");
    // A single child shows that the second datasets element was not merged in; its "other" would
    // have been a second one.
    ASSERT_EQ(t->children.size(), 1u);
    EXPECT_EQ(t->children[0].name, "form1");
    EXPECT_EQ(t->text_at({{"form1", 0}, {"a", 0}}), "1");
}

TEST(ParseDatasets, NoTreeForWhatItRefuses) {
    // Refused in turn: empty text, datasets without data, datasets with some other child, tags
    // that do not match, and a document type that declares an entity.
    EXPECT_FALSE(parse_datasets(""));
    EXPECT_FALSE(parse_datasets("<datasets/>"));
    EXPECT_FALSE(parse_datasets("<datasets><x/></datasets>"));
    EXPECT_FALSE(parse_datasets("<datasets><data><a></data></datasets>"));
    EXPECT_FALSE(
        parse_datasets(R"(<!DOCTYPE d [<!ENTITY e "v">]><datasets><data>&e;</data></datasets>)"));
    // The datasets and data elements take two levels.
    EXPECT_TRUE(parse_datasets("<datasets><data>" + nested(1022) + "</data></datasets>"));
    // 1023 levels and the two around them make 1025, one more than is taken.
    EXPECT_FALSE(parse_datasets("<datasets><data>" + nested(1023) + "</data></datasets>"));
    // A text past 1 MiB is scanned before it is read, a smaller one measured after: the bound
    // is the same, and a deep packet other than the datasets counts too.
    const std::string pad(std::size_t{1} << 20, ' ');
    EXPECT_TRUE(parse_datasets("<datasets><data>" + pad + nested(1022) + "</data></datasets>"));
    EXPECT_FALSE(parse_datasets("<datasets><data>" + pad + nested(1023) + "</data></datasets>"));
    // Here the xdp and template elements are the two outer levels, so the same 1022 and 1023 mark
    // the limit, with short text and with long.
    for (const std::string& padding : {std::string(), pad}) {
        EXPECT_FALSE(parse_datasets("<xdp><template>" + padding + nested(1023) +
                                    "</template><datasets><data/></datasets></xdp>"));
        EXPECT_TRUE(parse_datasets("<xdp><template>" + padding + nested(1022) +
                                   "</template><datasets><data/></datasets></xdp>"));
    }
    // These elements are siblings, so depth plays no part in this refusal; it comes from their
    // number.
    std::string many = "<datasets><data>";
    for (int i = 0; i < 1'000'001; ++i)
        many += "<i/>";
    EXPECT_FALSE(parse_datasets(many + "</data></datasets>"));
}

TEST(ParseDatasets, BareAmpersandsAreReadOnceMoreEscaped) {
    // The bare ampersand makes the first reading fail. The second one must leave the references in
    // b as they are: escaped again, they would read back as the references' own spelling instead
    // of two ampersands.
    const auto t = parse_datasets(datasets("<f><a>Smith & Sons</a><b>&amp;&#38;</b></f>"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text_at({{"f", 0}, {"a", 0}}), "Smith & Sons");
    EXPECT_EQ(t->text_at({{"f", 0}, {"b", 0}}), "&&");
}

TEST(ParseDatasets, ValuesJoinTextsCommentsAndFirstChildTexts) {
    // The value of n is its text, the comment's text and the space after it, untrimmed. For g it
    // is "a", the "c" of its child, nothing from e, whose text sits one element further down, and
    // then "d".
    const auto t = tree_of("<n>  Ann <!--x--> </n><g>a<c>c</c><e><f>f</f></e>d</g>");

    EXPECT_EQ(t.text_at({{"n", 0}}), "  Ann x ");
    EXPECT_EQ(t.text_at({{"g", 0}}), "acd");
    // The data element's own value: the first text of each child.
    EXPECT_EQ(t.text_at({}), "  Ann a");
}

TEST(ParseDatasets, DeepNodesKeepTextButNoChildren) {
    std::string s;
    for (int i = 0; i < 64; ++i)
        s += "<a>";
    // The innermost a is the 64th level, so b would be a 65th. Its text is folded into the value
    // and no node is made for it.
    s += "t<b>u</b>";
    for (int i = 0; i < 64; ++i)
        s += "</a>";
    const auto t = tree_of(s);
    // The parentheses matter: they ask for 64 equal steps. The data element is not a step, so the
    // path ends at the innermost a.
    DataPath path(64, DataStep{"a", 0});
    const auto* deep = t.at(path);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->value, "tu");
    EXPECT_TRUE(deep->children.empty());
}

TEST(DataNode, ValueAtTable) {
    // m has no text of its own, so its value children are trimmed, the empty one is dropped, and
    // the rest are joined by a line feed. x has text of its own, which makes it a plain value:
    // "own", "v" and "y" run together.
    const auto t = tree_of("<m><value> a </value><value/><value>b</value></m>"
                           "<x>own<value>v</value><x>y</x></x><e><value> </value></e><p>p</p>");
    EXPECT_EQ(t.value_at({{"m", 0}}), "a\nb");
    EXPECT_EQ(t.value_at({{"x", 0}}), "ownvy");
    // A node that is there but blank gives an empty text; a path that leads nowhere gives no
    // value, as the last two checks show.
    EXPECT_EQ(t.value_at({{"e", 0}}), "");
    EXPECT_EQ(t.value_at({{"p", 0}}), "p");
    EXPECT_EQ(t.value_at({{"p", 1}}), std::nullopt);
    EXPECT_EQ(t.value_at({{"q", 0}}), std::nullopt);

    DataNode many{"m", {}, {}};
    for (int i = 0; i < 1'500; ++i)
        many.children.push_back({"value", std::to_string(i), {}});
    const auto joined = many.value_at({});
    ASSERT_TRUE(joined);
    // Of the 1,500 values the first 1,000 are joined, numbered 0 to 999, with 999 line feeds
    // between them.
    EXPECT_EQ(std::count(joined->begin(), joined->end(), '\n'), 999);
    EXPECT_TRUE(joined->ends_with("\n999"));
}

TEST(DataNode, CountAndTextAt) {
    const auto t = tree_of("<f><item>1</item><x/><item>2</item></f>");
    // Indexes count siblings of one name: item 1 is the third child, after x. A parent that does
    // not exist counts as 0 and is no error.
    EXPECT_EQ(t.count({{"f", 0}}, "item"), 2u);
    EXPECT_EQ(t.count({{"g", 0}}, "item"), 0u);
    EXPECT_EQ(t.text_at({{"f", 0}, {"item", 1}}), "2");
}

TEST(DataNode, EnsureMakesWhatIsMissing) {
    auto t = tree_of("<f><item>1</item></f>");
    // Index 2 with one item present means two new nodes: item 1 is made empty on the way to item
    // 2.
    auto* made = t.ensure({{"f", 0}, {"item", 2}});
    ASSERT_NE(made, nullptr);
    // The pointer leads into the tree itself, so this changes what text_at reads below.
    made->value = "3";
    EXPECT_EQ(t.count({{"f", 0}}, "item"), 3u);
    EXPECT_EQ(t.text_at({{"f", 0}, {"item", 0}}), "1");
    EXPECT_EQ(t.text_at({{"f", 0}, {"item", 1}}), "");
    EXPECT_EQ(t.text_at({{"f", 0}, {"item", 2}}), "3");
    EXPECT_EQ(t.ensure({}), &t);
    // Past index 9999 nothing is returned; the steps before it stay made.
    EXPECT_EQ(t.ensure({{"g", 0}, {"item", 10000}}), nullptr);
    EXPECT_EQ(t.count({}, "g"), 1u);
    EXPECT_EQ(t.count({{"g", 0}}, "item"), 0u);
    // 9999 is the highest index taken, and reaching it makes 10,000 nodes.
    EXPECT_NE(t.ensure({{"h", 9999}}), nullptr);
    EXPECT_EQ(t.count({}, "h"), 10000u);
}

TEST(DataNode, ApplyTable) {
    // The blocks below work on copies of this tree, so what one changes does not reach the next,
    // and it doubles as the expected result where nothing may change.
    const auto base = tree_of("<f><a>1</a><g><x>2</x></g><item/><item/></f>");
    const auto f = [](std::string name, std::uint64_t i = 0) {
        return DataStep{std::move(name), i};
    };
    {
        auto t = base;
        t.apply({DataOp::Set{{f("f"), f("a")}, "new"}});
        // Setting b[1] with no b present makes b[0] too, hence the count of two.
        t.apply({DataOp::Set{{f("f"), f("b", 1)}, "made"}});
        t.apply({DataOp::Set{{f("f"), f("g")}, "group"}});
        EXPECT_EQ(t.text_at({f("f"), f("a")}), "new");
        EXPECT_EQ(t.text_at({f("f"), f("b", 1)}), "made");
        EXPECT_EQ(t.count({f("f")}, "b"), 2u);
        EXPECT_EQ(t.text_at({f("f"), f("g")}), "2"); // a data group is left alone
        // Past the index limit the operation is dropped whole, with no z made on the way.
        t.apply({DataOp::Set{{f("f"), f("z", 10000)}, "no"}});
        EXPECT_EQ(t.count({f("f")}, "z"), 0u);
    }
    {
        auto t = base;
        // The number is a minimum, not a target: 0 and 1 leave both items in place, 5 adds three,
        // and 50,000 is held to 10,000.
        t.apply({DataOp::Instances{{f("f")}, "item", 0}});
        EXPECT_EQ(t, base);
        t.apply({DataOp::Instances{{f("f")}, "item", 1}});
        EXPECT_EQ(t, base); // extra instances stay
        t.apply({DataOp::Instances{{f("f")}, "item", 5}});
        EXPECT_EQ(t.count({f("f")}, "item"), 5u);
        t.apply({DataOp::Instances{{f("f")}, "row", 50000}});
        EXPECT_EQ(t.count({f("f")}, "row"), 10000u);
    }
    {
        auto t = base;
        // An empty path means the data element itself, which is not removed. An index past the
        // last item and a parent that is missing change nothing either.
        t.apply({DataOp::Remove{{}}});
        EXPECT_EQ(t, base);
        t.apply({DataOp::Remove{{f("f"), f("item", 2)}}});
        t.apply({DataOp::Remove{{f("q"), f("item")}}});
        EXPECT_EQ(t, base);
        t.apply({DataOp::Remove{{f("f"), f("a")}}});
        t.apply({DataOp::Remove{{f("f"), f("item", 0)}}});
        EXPECT_EQ(t.count({f("f")}, "a"), 0u);
        EXPECT_EQ(t.count({f("f")}, "item"), 1u);
        // With a gone, g has moved up to be the first child.
        EXPECT_EQ(t.at({f("f")})->children.front().name, "g");
    }
}

TEST(DataPathThroughTemplate, AreasUnnamedSubformsAndFields) {
    const auto p = xfa_test::parse_body(R"(
      <subform name="form1">
        <area name="area1"><field name="name"/></area>
        <subform><subform><field name="deep"/></subform></subform>
        <subform name="page"><field name="f"/></subform>
        <exclGroup name="grp"><field name="r"/></exclGroup>
        <field name="plain"/>
        <subform name="Page1"><bind match="none"/><field name="m"/></subform>
      </subform>)");
    const auto& form = p.form;
    struct Case {
        std::string som;
        DataPath path;
    };
    // Areas and unnamed subforms hold no data level, so their steps drop out. "deep" is found even
    // when the name leaves out the two unnamed subforms around it, and keeps its index 3. Indexes
    // are carried over as given and not checked against how often a subform may occur.
    const std::vector<Case> cases = {
        {"form1[0].area1[0].name[0]", {{"form1", 0}, {"name", 0}}},
        {"form1[0].#subform[0].#subform[0].deep[0]", {{"form1", 0}, {"deep", 0}}},
        {"form1[0].deep[3]", {{"form1", 0}, {"deep", 3}}},
        {"form1[0].page[2].f[1]", {{"form1", 0}, {"page", 2}, {"f", 1}}},
        // Past a field, draw or exclusion group, or a name not found, the rest stays as written.
        {"form1[0].plain[0].area1[0].x[0]", {{"form1", 0}, {"plain", 0}, {"area1", 0}, {"x", 0}}},
        {"form1[0].grp[0].r[0]", {{"form1", 0}, {"grp", 0}, {"r", 0}}},
        {"form1[0].nope[0].area1[0]", {{"form1", 0}, {"nope", 0}, {"area1", 0}}},
        {"other[0].area1[0].name[0]", {{"other", 0}, {"area1", 0}, {"name", 0}}},
        // A subform bound with match "none" holds no data level.
        {"form1[0].Page1[0].m[0]", {{"form1", 0}, {"m", 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_path(form, c.som), c.path) << c.som;
}

TEST(DataPathThroughTemplate, SearchStopsPastSixtyFourUnnamedLevels) {
    std::string open, close;
    // 70 levels lie beyond the 64 that are searched. Had the area been found its step would have
    // dropped out, so its presence in the result proves that the search gave up.
    for (int i = 0; i < 70; ++i) {
        open += "<subform>";
        close += "</subform>";
    }
    const auto p = xfa_test::parse_body(R"(<subform name="form1">)" + open +
                                        R"(<area name="ar"/>)" + close + "</subform>");
    // Not found: the area's step stays.
    EXPECT_EQ(data_path(p.form, "form1.ar.x"), (DataPath{{"form1", 0}, {"ar", 0}, {"x", 0}}));
}

// Lists long enough to be looked up by an index of their names give what a scan gives: the
// first of a repeated name, names under unnamed subforms, areas and data-less subforms, and a
// list parsed again after the first one is gone.
TEST(DataPathThroughTemplate, LongListsMatchAsShortOnes) {
    // Puts n fields named f0 up to n - 1 before the tail, so whatever the tail repeats, such as
    // f3, comes second in the list.
    const auto body = [](int n, const std::string& tail) {
        std::string fields;
        for (int i = 0; i < n; ++i) fields += "<field name=\"f" + std::to_string(i) + "\"/>";
        return R"(<subform name="form1"><subform name="body">)" + fields + tail +
               "</subform></subform>";
    };
    const std::string tail = R"(<subform name="f3"><field name="x"/></subform>)"
                             R"(<subform><field name="hid"/></subform>)"
                             R"(<area name="ar"><field name="inar"/></area>)"
                             R"(<subform name="pg"><bind match="none"/><field name="m"/></subform>)";
    struct Case {
        std::string som;
        DataPath path;
    };
    const std::vector<Case> cases = {
        {"form1[0].body[0].f0[0]", {{"form1", 0}, {"body", 0}, {"f0", 0}}},
        {"form1[0].body[0].f499[0]", {{"form1", 0}, {"body", 0}, {"f499", 0}}},
        // The field comes first: its step ends the walk, the subform of the same name is not seen.
        {"form1[0].body[0].f3[0].x[0]", {{"form1", 0}, {"body", 0}, {"f3", 0}, {"x", 0}}},
        {"form1[0].body[0].hid[2]", {{"form1", 0}, {"body", 0}, {"hid", 2}}},
        {"form1[0].body[0].ar[0].inar[0]", {{"form1", 0}, {"body", 0}, {"inar", 0}}},
        {"form1[0].body[0].pg[0].m[0]", {{"form1", 0}, {"body", 0}, {"m", 0}}},
        {"form1[0].body[0].nope[0].f0[0]", {{"form1", 0}, {"body", 0}, {"nope", 0}, {"f0", 0}}},
    };
    {
        // This form is gone at the end of the block, before the next ones are parsed. Lookup data
        // kept from it must not answer for a later form that happens to lie at the same address.
        const auto p = xfa_test::parse_body(body(500, tail));
        for (const auto& c : cases)
            EXPECT_EQ(data_path(p.form, c.som), c.path) << c.som;
    }
    // The same shape once more, its subform "f3" now first and the field "x" an area's: the
    // answers follow the new form, not the one read before.
    const auto again = xfa_test::parse_body(
        body(0, R"(<subform name="f3"><area name="x"><field name="y"/></area></subform>)") +
        "");
    std::string more;
    for (int i = 0; i < 500; ++i) more += "<field name=\"f" + std::to_string(i) + "\"/>";
    // A long list again, but with the subform f3 ahead of the field f3. An answer left over from
    // the first form would stop at the field and keep x as a step; the right one enters the
    // subform and drops x, which is an area here.
    const auto p2 = xfa_test::parse_body(
        R"(<subform name="form1"><subform name="body"><subform name="f3"><area name="x">)"
        R"(<field name="y"/></area></subform>)" + more + "</subform></subform>");
    for (const auto* form : {&again.form, &p2.form})
        EXPECT_EQ(data_path(*form, "form1[0].body[0].f3[0].x[0].y[0]"),
                  (DataPath{{"form1", 0}, {"body", 0}, {"f3", 0}, {"y", 0}}));
}

TEST(TemplateField, RepeatsExclusionGroupsAndUnnamed) {
    const auto p = xfa_test::parse_body(R"(
      <subform name="form1">
        <subform name="item"><occur max="-1"/><field name="qty" access="readOnly"/></subform>
        <subform name="once"><field name="a"/></subform>
        <subform><field name="hidden"/></subform>
        <exclGroup name="grp"><field name="r"/></exclGroup>
      </subform>)");
    const auto& form = p.form;
    // An occurrence maximum of -1 sets no upper limit, so item[3] leads to the one field in the
    // template.
    const auto* qty = template_field(form, "form1[0].item[3].qty[0]");
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->common.name, "qty");
    // The index on the root is not held against it, while once[1] below fails because that subform
    // may occur once.
    EXPECT_NE(template_field(form, "form1[7].once[0].a[0]"), nullptr);
    EXPECT_EQ(template_field(form, "form1[0].once[1].a[0]"), nullptr); // not repeatable
    // Found without a step for the unnamed subform around it.
    EXPECT_NE(template_field(form, "form1[0].hidden[0]"), nullptr);
    // Fields inside an exclusion group are not found, and neither is the group itself.
    EXPECT_EQ(template_field(form, "form1[0].grp[0].r[0]"), nullptr);
    EXPECT_EQ(template_field(form, "form1[0].grp[0]"), nullptr);
    EXPECT_EQ(template_field(form, "form1[0]"), nullptr);
    EXPECT_EQ(template_field(form, "other[0].once[0].a[0]"), nullptr);
    EXPECT_EQ(template_field(form, "form1[0].item[0]"), nullptr); // a subform, not a field
}

} // namespace data_test
