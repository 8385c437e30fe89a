// The live form scripts see, one value refreshed in it, and a form laid out again over the
// pages and fields of its earlier layout, over small generated forms.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "helpers.hpp"
#include "lay_out.hpp"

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

// Wraps a data fragment in the datasets and data elements that the parser expects, so a test
// writes just the form's own data, such as "<form1><a>one</a></form1>". The result is optional,
// and callers assert on it before they take its address.
std::optional<quorvant_xfa::data::DataNode> data_tree(const std::string& data) {
    return quorvant_xfa::data::path::parse_datasets(
        "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + data +
        "</xfa:data></xfa:datasets>");
}

// Depth-first search that tests a node before its children and returns the first match in tree
// order. Path and kind must both fit. Two nodes can share a path, as the twin "a" fields of
// kRefresh do, and then the earlier one is returned. The pointer leads into the caller's tree and
// is good only while that tree lives unchanged; nullptr means no match.
const FormNode* find(const FormNode& node, const std::string& som, std::uint8_t kind) {
    if (node.som == som && node.kind == kind) return &node;
    for (const auto& c : node.children)
        if (const auto* f = find(c, som, kind)) return f;
    return nullptr;
}

// Every field's path and value, in tree order.
void values_of(const FormNode& node, std::vector<std::string>& out) {
    // Kind 1 is a field. Other nodes are walked through but add no entry, so a draw's text is left
    // out although the draw node has a value too. Fields sharing a path give one entry each.
    if (node.kind == 1) out.push_back(node.som + "=" + node.value);
    for (const auto& c : node.children) values_of(c, out);
}

// Convenience form of the walk above: starts with an empty list and hands back the whole tree's
// entries in one call.
std::vector<std::string> values_of(const FormNode& root) {
    std::vector<std::string> out;
    values_of(root, out);
    return out;
}

using xfa_test::dynamic_form;

// Three page areas cover three outcomes: a named one with a scripted field, an unnamed one with
// just a draw, and a named one with no content of its own. The repeating "rows" subform has no
// upper limit, so the data decides how many instances there are, and its "qty" default of 0 shows
// when no data is bound.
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

// Three rows with the values 1, 2 and 3, all different from the default 0, so a value taken from
// the template instead of the data would show up.
constexpr std::string_view kRowsData =
    "<form1><rows><qty>1</qty></rows><rows><qty>2</qty></rows><rows><qty>3</qty></rows></form1>";

TEST(FormTree, RowsOfTheDataAndPageAreasWithContent) {
    const auto doc = fx::open_xfa_pdf(dynamic_form(kRows, kRowsData));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form) << form.error().message();
    const auto data = script::data_of(doc);
    ASSERT_TRUE(data);
    // Data is passed by pointer because it may be absent; the last argument, the overrides, is
    // empty here, so presence and access are the template's own.
    const auto live = script::form_tree(*form, &*data, {});
    EXPECT_FALSE(live.truncated);
    EXPECT_EQ(live.root.som, "form1[0]");
    EXPECT_EQ(live.root.kind, 0);
    // The body's fields come first and the page area's field last, although the page set stands
    // first in the template. "agree" has neither data nor a default and gives an empty value. The
    // draw's "page foot" is not listed, since only fields are collected.
    EXPECT_EQ(values_of(live.root),
              (std::vector<std::string>{"form1[0].rows[0].qty[0]=1", "form1[0].rows[1].qty[0]=2",
                                        "form1[0].rows[2].qty[0]=3", "form1[0].agree[0]=",
                                        "P[0].stamp[0]="}));
    // Instance numbers count from zero, so rows[1] is the second row, the one holding 2.
    const auto* qty = find(live.root, "form1[0].rows[1].qty[0]", 1);
    ASSERT_NE(qty, nullptr);
    // The numeric flag and the kind of control are both read from the field's ui element: a
    // numericEdit sets the flag and a checkButton does not.
    EXPECT_TRUE(qty->numeric);
    EXPECT_EQ(qty->ui, static_cast<std::uint8_t>(quorvant_xfa::model::UiKind::NumericEdit));
    const auto* agree = find(live.root, "form1[0].agree[0]", 1);
    ASSERT_NE(agree, nullptr);
    EXPECT_FALSE(agree->numeric);
    EXPECT_EQ(agree->ui, static_cast<std::uint8_t>(quorvant_xfa::model::UiKind::CheckButton));

    // The root's own children, then one node per page area with content: the named one by its
    // name, the unnamed one by its place in the page set; the empty one adds nothing.
    const auto& kids = live.root.children;
    // Three row instances, "agree", "P" and "#pageArea" make six; "Empty" would have been the
    // seventh. The check is fatal because the entries at 4 and 5 are indexed below.
    ASSERT_EQ(kids.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(kids[i].som, "form1[0].rows[" + std::to_string(i) + "]");
    const FormNode& named = kids[4];
    EXPECT_EQ(named.name, "P");
    EXPECT_EQ(named.som, "P[0]");
    // Page areas have a kind of their own, 4, apart from 0 for the root subform and 1 for fields.
    EXPECT_EQ(named.kind, 4);
    EXPECT_EQ(named.presence, "visible");
    EXPECT_EQ(named.access, "open");
    EXPECT_EQ(named.index, 0u);
    // "P" has no occur element, so both bounds are expected to be one.
    EXPECT_EQ(named.max_occur, std::optional<std::uint64_t>(1));
    EXPECT_EQ(named.min_occur, 1u);
    const FormNode& unnamed = kids[5];
    EXPECT_EQ(unnamed.name, "#pageArea");
    // The number is the place among all page areas, not among the unnamed ones: "P" takes place 0,
    // so the first unnamed area is already [1].
    EXPECT_EQ(unnamed.som, "#pageArea[1]");
    ASSERT_EQ(unnamed.children.size(), 1u);
    EXPECT_EQ(unnamed.children[0].som, "#pageArea[1].foot[0]");
    EXPECT_EQ(unnamed.children[0].value, "page foot");

    // The page area's script is gathered after the root's; the service gives the same list.
    ASSERT_FALSE(live.scripts.empty());
    EXPECT_EQ(live.scripts.back().som, "P[0].stamp[0]");
    EXPECT_EQ(quorvant_xfa::default_service()->script_events(doc, *form), live.scripts);
}

// Covers both ways of having no data, a form without any and a document that is no form, and then
// checks that overrides reach the node they name.
TEST(FormTree, OverridesAndNoData) {
    const auto doc = fx::open_xfa_pdf(dynamic_form(kRows));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form);
    // Either answer is accepted for a form without data: no tree at all, or a tree without
    // children. What must not come back is a tree with content.
    EXPECT_FALSE(script::data_of(doc) && !script::data_of(doc)->children.empty());
    EXPECT_FALSE(script::data_of(Document::new_empty()));
    script::Overrides o;
    // Overrides are keyed by the full path with its instance numbers, the same text a node carries
    // as its som. The template itself is left as it is; the values appear in the tree built with
    // them.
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

// Each case starts from a tree built on the same data, refreshes one path against the case's own
// data, and then compares all field values before and after. That catches a wrong value as well as
// a change to a field that was not asked for.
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
        // Three answers are told apart: true when a value changed, false when nothing in the tree
        // had to change, and nullopt when the path does not lead to a field and a refresh cannot
        // serve it.
        std::optional<bool> result;
        std::vector<std::string> changed; // the values that differ afterwards
    };
    // The row case changes both rows in the data, to 9 and 8, yet expects just row[1] to become 8:
    // row[0] keeps its old 0, because a refresh touches the named path alone. In the blank case
    // the data is two spaces, so "  dflt  " from the template is used, trimmed to "dflt".
    // "form1[1]" names the template's root but no node of this tree, which gives false, while
    // "other[0]" is not in the template and gives nullopt.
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
        // A new tree for each case, because the refresh writes into it and one case's values would
        // otherwise leak into the next.
        auto live = script::form_tree(form, &*before, {});
        const auto was = values_of(live.root);
        const auto data = data_tree(c.data);
        ASSERT_TRUE(data);
        EXPECT_EQ(script::refresh_value(live.root, form, &*data, c.som), c.result);
        std::vector<std::string> changed;
        const auto now = values_of(live.root);
        // The loop below pairs old and new values by position, which works only if the refresh
        // neither adds nor drops fields. The check is fatal so that the loop cannot index past the
        // shorter list.
        ASSERT_EQ(now.size(), was.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != was[i]) changed.push_back(now[i]);
        EXPECT_EQ(changed, c.changed);
    }
}

// The template given to the refresh and the one the tree was built from may differ. Where they
// disagree on what a path is, the answer has to be nullopt and not a value written to the wrong
// kind of node.
TEST(RefreshValue, AStaleTreeAsksToBeBuiltAgain) {
    const auto form = xfa_test::parse_body(std::string(kRefresh)).form;
    // The tree was built when "c" was a draw: the field the path names is not a field there.
    auto stale = xfa_test::parse_body(R"(<subform name="form1"><subform name="sub">
        <draw name="c"/></subform></subform>)")
                     .form;
    auto live = script::form_tree(stale, nullptr, {});
    // The template has a field at this path but the tree holds a draw there, so there is no field
    // node to write to.
    EXPECT_EQ(script::refresh_value(live.root, form, nullptr, "form1[0].sub[0].c[0]"), std::nullopt);
    // Without data the template's default is taken, for every node the path matches: the
    // twin in the unnamed subform is matched by its path, not by its own definition.
    const auto data = data_tree("<form1><a>one</a></form1>");
    // Built with data first, so that the node holds "one" and going back to the default is a real
    // change, reported as true.
    auto bound = script::form_tree(form, &*data, {});
    EXPECT_EQ(script::refresh_value(bound.root, form, nullptr, "form1[0].a[0]"), true);
    EXPECT_EQ(values_of(bound.root).at(0), "form1[0].a[0]=dflt");
    // The values run a, b, a, so the entry at 2 is the field in the unnamed subform. Its own
    // definition has no default; "dflt" comes from the other definition under the same path.
    EXPECT_EQ(values_of(bound.root).at(2), "form1[0].a[0]=dflt");
}

// ---- laying a form out again ----

std::vector<ObjRef> top_fields(const Document& doc) {
    // Collects the references in the form's top field list, in list order. An entry that is not a
    // reference is skipped, since the tests below follow fields by object number.
    std::vector<ObjRef> out;
    for (const Object& f : script::current_fields(doc))
        if (const auto r = f.as_ref()) out.push_back(*r);
    return out;
}

// The returned dictionary lives inside the object that hold keeps alive, so the caller must keep
// hold for as long as it uses the pointer. A stream yields its dictionary, and anything else, a
// freed object's null included, yields nullptr. Lookup goes by number alone; the generation is not
// looked at.
const Dict* dict_at(const Document& doc, ObjRef ref, std::shared_ptr<const Object>& hold) {
    hold = doc.get(ref.num);
    if (const auto* d = hold->as_dict()) return d;
    return hold->as_stream() ? &hold->as_stream()->dict : nullptr;
}

// An object that is no dictionary, or one without a string under T, gives an empty title instead
// of failing, so a list of titles keeps one entry per field.
std::string title_of(const Document& doc, ObjRef ref) {
    std::shared_ptr<const Object> hold;
    const Dict* d = dict_at(doc, ref, hold);
    const Object* t = d ? d->get("T") : nullptr;
    return t && t->as_string() ? t->as_string()->to_text() : "";
}

std::vector<std::string> titles(const Document& doc) {
    std::vector<std::string> out;
    for (const ObjRef r : top_fields(doc)) out.push_back(title_of(doc, r));
    return out;
}

// Saved as the program saves an edit (an update after the bytes as opened) and read again.
Document saved_and_reopened(const Document& doc) {
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    // A non-fatal check, because gtest's fatal ones return without a value and cannot be used in a
    // function that returns a Document.
    EXPECT_TRUE(bytes) << bytes.error().message();
    auto reopened = Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), {},
        Document::kMaxDecodeLimit);
    EXPECT_TRUE(reopened) << reopened.error().message();
    return std::move(*reopened);
}

// A top text field, a top signature field and a named subform's container.
constexpr std::string_view kSigned = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="Name" w="2in" h="0.3in"><ui><textEdit/></ui></field>
  <field name="Sig" w="2in" h="0.5in"><ui><signature/></ui></field>
  <subform name="part" layout="tb"><field name="Inner" w="2in" h="0.3in"/></subform>
  <exclGroup name="Pick" layout="tb">
    <field name="One" w="0.3in" h="0.3in"><ui><checkButton shape="round"/></ui><items><text>1</text></items></field>
    <field name="Two" w="0.3in" h="0.3in"><ui><checkButton shape="round"/></ui><items><text>2</text></items></field>
  </exclGroup>
</subform>)";

// Top fields of an earlier layout as a hand-made form might hold them: a signature field, and a
// field whose kids are a widget with its own appearance stream and a signature widget.
struct HandMade {
    ObjRef signature, field, widget, appearance, signature_kid;
};

// Adds the objects from the leaves up, since a parent can refer to a child only once the child has
// its number. The form must already have an AcroForm held as an object of its own, because its
// reference is used to write the list back; rendering first sees to that.
HandMade add_hand_made(Document& doc) {
    auto text = [](std::string_view t) { return Object(quorvant_cos::PdfString::text(t)); };
    HandMade h;
    Dict sig;
    sig.set("FT", Object::name("Sig"));
    sig.set("T", text("Signed"));
    sig.set("QVSom", text("form1[0].Signed[0]"));
    // Copied here and moved on the next line, so the same content becomes two separate objects:
    // one listed as a top field, the other a kid of "Made".
    h.signature = doc.add(Object(sig));
    h.signature_kid = doc.add(Object(std::move(sig)));
    h.appearance = doc.add(Object(quorvant_cos::Stream{}));
    Dict normal;
    normal.set("N", Object(h.appearance));
    Dict widget;
    widget.set("AP", Object(std::move(normal)));
    h.widget = doc.add(Object(std::move(widget)));
    // No FT entry is set, so "Made" itself does not count as a signature field; only its second
    // kid does.
    Dict field;
    field.set("T", text("Made"));
    field.set("QVSom", text("form1[0].Made[0]"));
    field.set("Kids", Object(quorvant_cos::Array{Object(h.widget), Object(h.signature_kid)}));
    h.field = doc.add(Object(std::move(field)));
    auto form = script::acroform(doc);
    // The hand-made fields are appended to a copy of the current list, and the changed AcroForm is
    // then stored under its old reference. The fields of the rendered layout therefore stay listed
    // beside them.
    auto fields = script::current_fields(doc);
    fields.emplace_back(h.signature);
    fields.emplace_back(h.field);
    form->second.set("Fields", Object(std::move(fields)));
    doc.set(form->first->num, form->first->generation, Object(std::move(form->second)));
    return h;
}

// What a test needs to know about a field after it is gone. It is taken before the form is laid
// out again, since a freed object reads as null and can no longer tell its title, type or kids.
struct Earlier {
    ObjRef ref;
    std::string title;
    bool signature = false;
    bool container = false;
    std::vector<ObjRef> kids;
};

std::vector<Earlier> earlier_of(const Document& doc) {
    std::vector<Earlier> out;
    for (const ObjRef r : top_fields(doc)) {
        std::shared_ptr<const Object> hold;
        const Dict* d = dict_at(doc, r, hold);
        if (!d) continue;
        Earlier e{r, title_of(doc, r)};
        const Object* ft = d->get("FT");
        // Only a name written directly in FT is recognised here, which is how add_hand_made writes
        // it.
        e.signature = ft && ft->as_name() == std::optional<std::string_view>("Sig");
        // A container is told by its QVXfaNode entry, not by its title or its kids.
        e.container = d->get("QVXfaNode") != nullptr;
        if (const Object* kids = d->get("Kids"); kids && kids->as_array())
            for (const Object& k : *kids->as_array())
                if (const auto kid = k.as_ref()) e.kids.push_back(*kid);
        out.push_back(std::move(e));
    }
    return out;
}

// The same steps run twice. Without a save, the earlier layout's objects were made since the open
// and can be freed. After a save and reopen they belong to the file, so laying out again takes
// them off the list but leaves the objects in place.
TEST(Rerender, FieldsLaidOutSinceTheOpenAreFreedThoseOfTheFileStay) {
    for (const bool saved_first : {false, true}) {
        SCOPED_TRACE(saved_first ? "the earlier layout is in the file" : "laid out since the open");
        auto doc = fx::open_xfa_pdf(dynamic_form(kSigned));
        ASSERT_TRUE(quorvant_xfa::render_into(doc));
        const HandMade hand = add_hand_made(doc);
        // Object numbers in an HandMade stay usable after this, because an incremental update
        // keeps the numbers of the objects it writes.
        if (saved_first) doc = saved_and_reopened(doc);
        const auto earlier = earlier_of(doc);
        std::vector<std::string> seen;
        for (const auto& e : earlier) seen.push_back(e.title);
        // The emitter's text fields, the container holding its signature field, its radio
        // group with two widgets; the hand-made two.
        ASSERT_EQ(seen, (std::vector<std::string>{"Name", "form1[0]", "Inner", "Pick", "Signed", "Made"}));
        const auto form = script::template_of(doc);
        ASSERT_TRUE(form);

        const auto report = script::rerender(doc, *form);
        ASSERT_TRUE(report) << report.error().message();
        EXPECT_EQ(report->pages, 1u);
        EXPECT_GT(report->xfa_bytes, 0u);
        // The new layout's top fields alone are listed.
        const auto now = top_fields(doc);
        EXPECT_EQ(titles(doc), (std::vector<std::string>{"Name", "form1[0]", "Inner", "Pick"}));
        // A freed object reads as null, and so does a number the reopened file does not define,
        // which lets one test serve both documents.
        auto gone = [&](const Document& d, ObjRef r) { return d.get(r.num)->is_null(); };
        auto check = [&](const Document& d) {
            for (const auto& e : earlier) {
                SCOPED_TRACE(e.title);
                EXPECT_EQ(std::find(now.begin(), now.end(), e.ref), now.end());
                // Signature fields and containers stay, with their kids.
                const bool keep = saved_first || e.signature || e.container;
                EXPECT_EQ(gone(d, e.ref), !keep);
                // The kids of "Made" do not share one fate: its plain widget goes with it, but its
                // signature widget stays. They are checked one by one after the loop.
                if (e.title != "Made") {
                    for (const ObjRef k : e.kids) EXPECT_EQ(gone(d, k), !keep);
                }
            }
            EXPECT_EQ(gone(d, hand.widget), !saved_first);
            // The appearance is reachable only through the widget's AP entry, so this shows that
            // freeing follows that entry as well as Kids.
            EXPECT_EQ(gone(d, hand.appearance), !saved_first);
            EXPECT_FALSE(gone(d, hand.signature_kid));
        };
        check(doc);
        // Freed objects are not saved; the file's own are.
        const auto reopened = saved_and_reopened(doc);
        check(reopened);
        EXPECT_EQ(titles(reopened), (std::vector<std::string>{"Name", "form1[0]", "Inner", "Pick"}));
    }
}

// Freeing follows the references of an old field, and a damaged field can refer to anything. The
// field must go, but the catalog, the AcroForm and the page tree must survive, or the document
// could not be opened again.
TEST(Rerender, AnEarlierFieldPointingAtTheFormsStructureFreesNoneOfIt) {
    auto doc = fx::open_xfa_pdf(dynamic_form(kSigned));
    ASSERT_TRUE(quorvant_xfa::render_into(doc));
    const ObjRef catalog = *doc.root();
    const auto acro = script::acroform(doc);
    ASSERT_TRUE(acro && acro->first);
    const ObjRef pages = *doc.get(catalog.num)->as_dict()->get("Pages")->as_ref();
    // A damaged field of the earlier layout: its kids and its appearance are the catalog, the
    // AcroForm and the page tree, all changed by the layouts since the open.
    Dict normal;
    normal.set("N", Object(*acro->first));
    Dict field;
    field.set("T", Object(quorvant_cos::PdfString::text("Odd")));
    field.set("QVSom", Object(quorvant_cos::PdfString::text("form1[0].Odd[0]")));
    field.set("AP", Object(std::move(normal)));
    field.set("Kids", Object(quorvant_cos::Array{Object(catalog), Object(*acro->first), Object(pages)}));
    const ObjRef odd = doc.add(Object(std::move(field)));
    // A copy, so that acro keeps its reference and its dictionary for the checks at the end.
    Dict form = acro->second;
    auto fields = script::current_fields(doc);
    fields.emplace_back(odd);
    form.set("Fields", Object(std::move(fields)));
    doc.set(acro->first->num, acro->first->generation, Object(std::move(form)));
    // The catalog as changed since the open too, as a layout that drops usage rights leaves it.
    doc.set(catalog.num, catalog.generation, Object(*doc.get(catalog.num)));
    // Objects that the file brought and nobody changed stay in any case, as the test above shows.
    // The check means something only if these count as edited, so that is made certain first.
    ASSERT_TRUE(doc.is_edited(pages.num));

    const auto parsed = script::template_of(doc);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(script::rerender(doc, *parsed));
    EXPECT_TRUE(doc.get(odd.num)->is_null());
    for (const ObjRef r : {catalog, *acro->first, pages}) EXPECT_FALSE(doc.get(r.num)->is_null()) << r.num;
    const auto reopened = saved_and_reopened(doc);
    EXPECT_EQ(titles(reopened), (std::vector<std::string>{"Name", "form1[0]", "Inner", "Pick"}));
    // Walks from the reopened catalog to the page tree, which proves that both were written whole.
    // A count of 1 shows that the new layout replaced the earlier page and did not add to it.
    const auto* tree = reopened.resolve(*reopened.get(reopened.root()->num)->as_dict()->get("Pages"))->as_dict();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(*tree->get("Count"), Object(1));
}

TEST(Rerender, EarlierFieldsNumberedFarApartOrListedTwice) {
    // Hand-made fields of an earlier layout: one under a number far past the rest, one listed
    // under two generations, a signature typed through a reference, an appearance dictionary
    // held as an object of its own. Each leaves the list; what was made since the open is
    // freed, except the signature.
    for (const bool far_apart : {false, true}) {
        SCOPED_TRACE(far_apart ? "numbers far apart" : "numbers close together");
        auto doc = fx::open_xfa_pdf(dynamic_form(kSigned));
        ASSERT_TRUE(quorvant_xfa::render_into(doc));
        auto text = [](std::string_view t) { return Object(quorvant_cos::PdfString::text(t)); };
        auto field = [&](std::string_view title) {
            // The three hand-made fields share this shape and differ in title and path; what makes
            // each of them special is set afterwards.
            Dict d;
            d.set("T", text(title));
            d.set("QVSom", text("form1[0]." + std::string(title) + "[0]"));
            return d;
        };
        const ObjRef appearance = doc.add(Object(quorvant_cos::Stream{}));
        Dict normal;
        normal.set("N", Object(appearance));
        const ObjRef ap = doc.add(Object(std::move(normal)));
        Dict far = field("Far");
        far.set("AP", Object(ap));
        // With numbers far apart the object is stored straight under 5,000,000, well beyond the
        // others. In the other pass the number is replaced by the next one the document hands out,
        // so both passes run the same checks.
        ObjRef far_ref{5'000'000, 0};
        if (far_apart)
            doc.set(far_ref.num, far_ref.generation, Object(std::move(far)));
        else
            far_ref = doc.add(Object(std::move(far)));
        Dict typed = field("Typed");
        // FT holds a reference to an object that is the name Sig, so the type is seen only when
        // the reference is followed. The field must still be kept as a signature.
        typed.set("FT", Object(doc.add(Object::name("Sig"))));
        const ObjRef typed_ref = doc.add(Object(std::move(typed)));
        const ObjRef twice = doc.add(Object(field("Twice")));
        // Same number, other generation: two different entries in the list that lead to one
        // object. Both must leave the list, and the object must be freed without trouble from
        // being met twice.
        const ObjRef twice_again{twice.num, 1};

        auto acro = script::acroform(doc);
        ASSERT_TRUE(acro && acro->first);
        auto fields = script::current_fields(doc);
        for (const ObjRef r : {far_ref, typed_ref, twice, twice_again}) fields.emplace_back(r);
        acro->second.set("Fields", Object(std::move(fields)));
        doc.set(acro->first->num, acro->first->generation, Object(std::move(acro->second)));
        const auto form = script::template_of(doc);
        ASSERT_TRUE(form);

        ASSERT_TRUE(script::rerender(doc, *form));
        EXPECT_EQ(titles(doc), (std::vector<std::string>{"Name", "form1[0]", "Inner", "Pick"}));
        const auto now = top_fields(doc);
        for (const ObjRef r : {far_ref, typed_ref, twice, twice_again})
            EXPECT_EQ(std::find(now.begin(), now.end(), r), now.end()) << r.num;
        auto gone = [&](ObjRef r) { return doc.get(r.num)->is_null(); };
        EXPECT_TRUE(gone(far_ref));
        EXPECT_TRUE(gone(appearance));
        // The appearance dictionary held as its own object is expected to stay, although the
        // stream under its N entry is freed. It is the path through the dictionary that is tested
        // here.
        EXPECT_FALSE(gone(ap));
        EXPECT_FALSE(gone(typed_ref));
        EXPECT_TRUE(gone(twice));
    }
}

// Hides one of two fields and follows the override all the way: through a new layout, a save, a
// reopening and one more layout. At the end other programs read the saved file as well.
TEST(Rerender, AFieldHiddenByAnOverrideStaysAway) {
    const std::string body = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="Keep" w="3in" h="0.4in"><value><text>visible words</text></value></field>
  <field name="Gone" w="3in" h="0.4in"><value><text>hidden words</text></value></field>
</subform>)";
    auto doc = fx::open_xfa_pdf(dynamic_form(body));
    ASSERT_TRUE(quorvant_xfa::render_into(doc));
    EXPECT_EQ(titles(doc), (std::vector<std::string>{"Keep", "Gone"}));
    script::Overrides o;
    o.presence["form1[0].Gone[0]"] = "hidden";
    // The overrides are stored in the document itself, not handed to rerender, which is why they
    // can be read back after reopening.
    ASSERT_TRUE(script::set_overrides(doc, o));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form);
    ASSERT_TRUE(script::rerender(doc, *form));
    EXPECT_EQ(titles(doc), std::vector<std::string>{"Keep"});

    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes);
    const auto reopened = saved_and_reopened(doc);
    EXPECT_EQ(titles(reopened), std::vector<std::string>{"Keep"});
    EXPECT_EQ(script::overrides(reopened), o);
    // Laid out once more after reopening, the override still holds.
    auto again = reopened;
    ASSERT_TRUE(script::rerender(again, *form));
    EXPECT_EQ(titles(again), std::vector<std::string>{"Keep"});
    EXPECT_EQ(script::fields_by_som(again).count("form1[0].Gone[0]"), 0u);

    // Everything above has been checked by now. What follows needs both tools, and on a machine
    // lacking either one the test ends here as passed.
    if (!quorvant_testkit::tool_exists("pdftotext") || !quorvant_testkit::tool_exists("qpdf")) return;
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("f.pdf"), std::string(bytes->begin(), bytes->end()));
    const auto text = quorvant_testkit::run_tool({"pdftotext", dir.file("f.pdf"), "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // The kept field's words must be found too; without that, an empty page would also satisfy the
    // check on the hidden ones.
    EXPECT_NE(text.out.find("visible words"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("hidden words"), std::string::npos) << text.out;
    // The page's widgets as a peer reads them: the one field alone.
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", dir.file("f.pdf")});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"fullname\": \"Keep\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"fullname\": \"Gone\""), std::string::npos) << json.out;
}

// Lays out through the service with no render_into call before it, on a document that claims usage
// rights, and compares the report with what the document then holds.
TEST(Rerender, RowsOfTheDataAndTheReport) {
    auto doc = fx::open_xfa_pdf(dynamic_form(kRows, kRowsData));
    auto cat = *doc.get(doc.root()->num)->as_dict();
    Dict perms;
    // Only the presence of a UR3 entry under Perms matters here; the reference it holds is just a
    // filler.
    perms.set("UR3", Object(ObjRef{1, 0}));
    cat.set("Perms", Object(perms));
    doc.set(doc.root()->num, 0, Object(cat));
    const auto form = script::template_of(doc);
    ASSERT_TRUE(form);
    const auto service = quorvant_xfa::default_service();
    const auto report = service->rerender(doc, *form);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->warnings.back(),
              "the form's usage rights were removed: laying it out voids them, and a form with "
              "void usage rights can open with every field locked");
    // The warning stands last and exactly once, and the next check makes sure that no warning is
    // directly followed by its own copy.
    EXPECT_EQ(std::count(report->warnings.begin(), report->warnings.end(), report->warnings.back()), 1);
    EXPECT_EQ(std::adjacent_find(report->warnings.begin(), report->warnings.end()), report->warnings.end());
    const auto packets = quorvant_xfa::packets::read_packets(doc);
    ASSERT_TRUE(packets && *packets);
    // The reported size is that of the form's packets as they stand after the layout, so they are
    // read again from the document and not taken from earlier.
    EXPECT_EQ(report->xfa_bytes, (*packets)->text.size());
    // One field per data row, each under its instance's path.
    const auto map = script::fields_by_som(doc);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(map.count("form1[0].rows[" + std::to_string(i) + "].qty[0]"), 1u) << i;
    // Three data rows must give three fields and no spare instance after them.
    EXPECT_EQ(map.count("form1[0].rows[3].qty[0]"), 0u);
}

// Two refusals, each with its exact message: a document that is no XFA form, and a form that needs
// too many pages.
TEST(Rerender, Failures) {
    const auto form = xfa_test::parse_body(std::string(kRows)).form;
    auto empty = Document::new_empty();
    const auto none = script::rerender(empty, form);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "the document is not an XFA form");
    // A layout that fails writes nothing.
    auto doc = fx::open_xfa_pdf(dynamic_form(kRows));
    // The page area must occur at least 501 times, one more than the limit of 500, so a small form
    // is enough to cross it. The template passed in is the one laid out, not the one inside the
    // document.
    const auto many = xfa_test::parse_body(R"(<subform name="form1"><pageSet><pageArea name="P">
        <occur min="501"/><contentArea x="0" y="0" w="8in" h="10in"/></pageArea></pageSet>
        <field name="f"/></subform>)")
                          .form;
    // Taken before the attempt and compared afterwards: the set of changed objects must be the
    // same, so a refused layout leaves nothing half done to be saved.
    const auto edited = doc.modified_objects();
    const auto refused = script::rerender(doc, many);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the form lays out to more than 500 pages");
    EXPECT_EQ(doc.modified_objects(), edited);
}

// The AcroForm may also be a dictionary written directly in the catalog, without a reference of
// its own. Rendering leaves it as a separate object, so the test moves it into the catalog by
// hand.
TEST(Rerender, AnAcroFormHeldInTheCatalog) {
    auto doc = fx::open_xfa_pdf(dynamic_form(kSigned));
    ASSERT_TRUE(quorvant_xfa::render_into(doc));
    const auto form = script::acroform(doc);
    ASSERT_TRUE(form && form->first);
    const ObjRef cat = *doc.root();
    ASSERT_TRUE(doc.update_dict(cat.num, cat.generation,
                                [&](Dict& d) { d.set("AcroForm", Object(form->second)); }));
    const auto earlier = top_fields(doc);
    const auto parsed = script::template_of(doc);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(script::rerender(doc, *parsed));
    const auto after = script::acroform(doc);
    ASSERT_TRUE(after);
    // No reference means that the AcroForm is still held in the catalog: the new layout updated it
    // in place and did not turn it into a separate object.
    EXPECT_FALSE(after->first);
    const auto now = top_fields(doc);
    // The four are "Name", the container "form1[0]", "Inner" and "Pick". None of them reuses an
    // earlier field's reference.
    EXPECT_EQ(now.size(), 4u);
    for (const ObjRef r : earlier) EXPECT_EQ(std::find(now.begin(), now.end(), r), now.end());
}

// The paths the emitter stores with each field are the live form's, node for node: unnamed
// fields and groups take "field" and "group", unnamed subforms and areas add no step, instances
// count on from the subform's index, an unnamed page area is named by its place.
TEST(SomPaths, TheEmitterAndTheLiveFormAgree) {
    // The name "x" is used by a field and by a repeating subform on purpose. The field takes x[0],
    // so the two instances from the data become x[1] and x[2], and the row with "b" is found at
    // x[2].v[0].
    const std::string body = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="1in" w="8in" h="9in"/>
    <medium stock="letter" short="8.5in" long="11in"/>
    <field name="head" x="0.25in" y="0.25in" w="1in" h="0.3in"/></pageArea>
  <pageArea><occur min="1"/><contentArea x="0.25in" y="1in" w="8in" h="9in"/><medium stock="letter" short="8.5in" long="11in"/>
    <field x="0.25in" y="0.25in" w="1in" h="0.3in"/></pageArea></pageSet>
  <field w="1in" h="0.3in"/><field w="1in" h="0.3in"/>
  <subform layout="tb"><field name="inner" w="1in" h="0.3in"/></subform>
  <area><field name="placed" x="0" y="0" w="1in" h="0.3in"/></area>
  <exclGroup layout="tb">
    <field name="r" w="0.3in" h="0.3in"><ui><checkButton shape="round"/></ui><items><text>1</text></items></field>
    <field w="0.3in" h="0.3in"><ui><checkButton shape="round"/></ui><items><text>2</text></items></field>
  </exclGroup>
  <field name="x" w="1in" h="0.3in"/>
  <subform name="x" layout="tb"><occur max="-1"/><field name="v" w="1in" h="0.3in"/></subform>
  <draw w="1in" h="0.3in"><value><text>t</text></value></draw>
</subform>)";
    auto doc = fx::open_xfa_pdf(dynamic_form(body, "<form1><x><v>a</v></x><x><v>b</v></x></form1>"));
    const auto report = quorvant_xfa::render_into(doc);
    ASSERT_TRUE(report) << report.error().message();
    std::set<std::string> emitted;
    for (const auto& [som, name] : script::fields_by_som(doc)) emitted.insert(som);
    const auto form = script::template_of(doc);
    const auto data = script::data_of(doc);
    ASSERT_TRUE(form && data);
    const auto live = script::form_tree(*form, &*data, {});
    // Fields and groups carry a path of their own; a group's buttons are its widgets.
    std::set<std::string> fields;
    // Walks the tree with a stack of its own instead of recursion. The order of visits does not
    // matter, because the paths go into a set.
    std::vector<const FormNode*> todo{&live.root};
    while (!todo.empty()) {
        const FormNode* n = todo.back();
        todo.pop_back();
        if (n->kind == 1 || n->kind == 2) fields.insert(n->som);
        // A group, kind 2, is recorded but not entered: its buttons have nodes in the live form
        // but no field of their own in the emitted one, and would make the two sets differ.
        if (n->kind != 2)
            for (const auto& c : n->children) todo.push_back(&c);
    }
    // Both page areas have to be laid out for their fields, P[0].head[0] and
    // #pageArea[1].field[0], to be emitted.
    EXPECT_EQ(report->pages, 2u);
    EXPECT_TRUE(emitted.contains("form1[0].group[0]"));
    EXPECT_TRUE(emitted.contains("form1[0].field[0]"));
    EXPECT_TRUE(emitted.contains("form1[0].x[2].v[0]"));
    EXPECT_TRUE(emitted.contains("#pageArea[1].field[0]"));
    EXPECT_TRUE(emitted.contains("P[0].head[0]"));
    // Equality works both ways: no emitted path is unknown to the live form, and no live field or
    // group was left without one. The single checks above make sure that the sets hold the
    // difficult paths and are not equal by both lacking them.
    EXPECT_EQ(emitted, fields);

    // An override on an unnamed group reaches the layout by the same path.
    script::Overrides o;
    o.presence["form1[0].group[0]"] = "hidden";
    ASSERT_TRUE(script::set_overrides(doc, o));
    ASSERT_TRUE(script::rerender(doc, *form));
    EXPECT_EQ(script::fields_by_som(doc).count("form1[0].group[0]"), 0u);
    // The first unnamed field is still there, so the override removed the group alone and not its
    // unnamed neighbours.
    EXPECT_EQ(script::fields_by_som(doc).count("form1[0].field[0]"), 1u);
}

TEST(LayoutReport, RunsOfOneWarningBecomeOne) {
    constexpr const char* kVoid = "the form's usage rights were removed: laying it out voids them, "
                                  "and a form with void usage rights can open with every field locked";
    struct Case {
        const char* what;
        // The layout's own warnings come first in the report and the writer's notes after them;
        // the cases rely on that order.
        std::vector<std::string> layout, notes;
        bool rights_removed;
        std::vector<std::string> report;
    };
    // Only neighbours are merged, and the two lists are joined before that happens: a, b and b, c
    // run together as a, b, b, c and become a, b, c. In a, b, a the two equal ones are not
    // neighbours, so both stay.
    const std::vector<Case> cases = {
        {"the layout's last is the writer's first", {"a", "b"}, {"b", "c"}, false, {"a", "b", "c"}},
        {"apart they stay twice", {"a", "b"}, {"a"}, false, {"a", "b", "a"}},
        {"a run inside one list", {"a", "a", "a"}, {}, false, {"a"}},
        {"the usage-rights sentence comes last", {}, {"n"}, true, {"n", kVoid}},
        {"nothing to say", {}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pages, fields and bytes are given as 2, 7 and 99, all different, so a report that mixed
        // up two of them would fail the checks below.
        quorvant_xfa::pdf::Written written{c.notes, 2, 7, c.rights_removed};
        const auto r = quorvant_xfa::relayout::report_of(c.layout, written, 99);
        EXPECT_EQ(r.warnings, c.report);
        EXPECT_EQ(r.pages, 2u);
        EXPECT_EQ(r.fields, 7u);
        EXPECT_EQ(r.xfa_bytes, 99u);
    }
}

} // namespace

} // namespace live_form_test
