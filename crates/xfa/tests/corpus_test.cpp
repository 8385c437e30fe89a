// Every XFA form of the corpus through the library's service, beside qpdf's packet streams and
// an independent count of the template packet by Python's xml.etree.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace corpus_test {

namespace {

using namespace quorvant_xfa::model;
using quorvant_cos::document::Document;

// One row of the parameterized test: a path below the corpus directory and the two flags that both
// the packet reader and the shape must report for it.
struct Form {
    const char* file;
    bool needs_rendering;
    bool has_fields;
};

const Form kForms[] = {
    {"pdfjs/annotation-button-widget.pdf", false, true},
    {"pdfjs/annotation-choice-widget.pdf", false, true},
    {"pdfjs/annotation-text-widget.pdf", false, true},
    {"pdfjs/bug1815476.pdf", false, true},
    {"pdfjs/issue14130.pdf", true, false},
    {"pdfjs/xfa_filled_imm1344e.pdf", true, true},
    {"pdfjs/xfa_issue14315.pdf", true, false},
    {"verapdf/"
     "PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf",
     true, false},
    {"verapdf/"
     "PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf",
     false, false},
    {"verapdf/PDF_UA-1_7.15_XFA_7.15-t01-fail-a.pdf", true, false},
};

// Decides two things that must agree: whether open passes the empty password, and whether the
// oracle command gets an extra empty argument.
bool encrypted(const std::string& file) {
    return file == "pdfjs/bug1815476.pdf";
}

// Throws with the file name in the message, so a failure inside a loop or lambda still tells which
// form was at fault.
Document open(const std::string& file) {
    const auto path = quorvant_testkit::corpus_dir() / file;
    const auto text = quorvant_testkit::read_file(path.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    quorvant_cos::document::Credentials credentials;
    if (encrypted(file)) credentials.password = "";
    auto doc = Document::open_as(bytes, credentials, Document::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error(file + ": " + doc.error().message());
    return std::move(*doc);
}

// Totals gathered over a whole template. The functions below only add to it, so a fresh one is
// needed for each form.
struct Counts {
    std::uint64_t subforms = 0, fields = 0, draws = 0, groups = 0;
    std::vector<std::string> areas;
    std::map<std::string, int> images; // content type → count
    std::uint64_t empty_arcs = 0;
};

// Only images are tallied, by content type; other kinds of value leave the counts unchanged.
void count_value(const Value& v, Counts& c) {
    if (const auto* image = v.get<Value::Image>()) ++c.images[image->content_type];
}

// Declared ahead because subforms and node lists count each other recursively.
void count(const std::vector<Node>& nodes, Counts& c);

// Counts the subform itself, then its children, then its page areas. Starting at the root
// therefore includes the root in the total.
void count_subform(const Subform& s, Counts& c) {
    ++c.subforms;
    count(s.children, c);
    if (s.page_set)
        for (const auto& a : s.page_set->areas) {
            // An unnamed page area adds an empty string, so the list keeps one entry for each
            // area, in order.
            c.areas.push_back(a.name.value_or(""));
            count(a.nodes, c);
        }
}

void count_field(const Field& f, Counts& c) {
    ++c.fields;
    count_value(f.value, c);
    // A caption can hold an image of its own, so one field may add two images.
    if (f.caption) count_value(f.caption->value, c);
}

// Areas are passed through without being counted, though their contents are. A group counts once
// and its members count as fields: a group of three adds 1 to groups and 3 to fields.
void count(const std::vector<Node>& nodes, Counts& c) {
    for (const auto& n : nodes) {
        if (const auto* s = n.subform())
            count_subform(*s, c);
        else if (const auto* a = n.area())
            count(a->children, c);
        else if (const auto* f = n.field())
            count_field(*f, c);
        else if (const auto* d = n.draw()) {
            ++c.draws;
            count_value(d->value, c);
        } else if (const auto* g = n.excl_group()) {
            ++c.groups;
            for (const auto& gf : g->fields)
                count_field(gf, c);
        }
    }
}

// The oracle's answer for an XFA text.
std::string oracle_run(const char* command, const std::string& text) {
    // The directory object has to live until the tool has finished, since the script reads the
    // text from there.
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("xfa.xml"), text);
    const auto r =
        quorvant_testkit::run_tool({"python3", QV_XFA_ORACLE, command, dir.file("xfa.xml")});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed run the output still goes back to the caller.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

std::string oracle_counts(const std::string& text) { return oracle_run("counts", text); }

// Writes the flags in the oracle's format, as 0 or 1 with a closing line feed: rendering needed,
// no fields and not laid out gives "1 0 0".
std::string fmt_shape(const quorvant_xfa::XfaShape& s) {
    return std::to_string(int(s.needs_rendering)) + " " + std::to_string(int(s.has_fields)) + " " +
           std::to_string(int(s.laid_out)) + "\n";
}

// Looks at this one level only and returns the first match, as a pointer into the caller's list.
const Node* find(const std::vector<Node>& nodes, std::string_view name) {
    for (const auto& n : nodes)
        if (n.common().name == name) return &n;
    return nullptr;
}

// The node at a path of names below the root subform.
const Node* at(const Template& t, std::initializer_list<std::string_view> path) {
    // Each step searches one level of children. Only a subform offers a next level, so a path that
    // continues below a field gives null, and so does an empty path. Nodes inside an area are not
    // reached by naming what the area contains.
    const std::vector<Node>* list = &t.root.children;
    const Node* n = nullptr;
    for (auto name : path) {
        if (!list) return nullptr;
        n = find(*list, name);
        if (!n) return nullptr;
        list = n->subform() ? &n->subform()->children : nullptr;
    }
    return n;
}

// The first field of this name anywhere below `nodes`.
const Field* any_field(const std::vector<Node>& nodes, std::string_view name) {
    // Depth first in list order. It descends into subforms only, so fields inside areas or
    // exclusion groups are not found.
    for (const auto& n : nodes) {
        if (const auto* f = n.field(); f && f->common.name == name) return f;
        if (const auto* s = n.subform())
            if (const auto* f = any_field(s->children, name)) return f;
    }
    return nullptr;
}

class CorpusForm : public ::testing::TestWithParam<Form> {};

// Checks one form in four stages against external tools: the joined packet text, the node counts,
// the shape and the number of scripts. Later stages feed the text from the first stage to the
// oracle, so a mismatch there can cause failures further down.
TEST_P(CorpusForm, PacketsAndCountsAgreeWithPeers) {
    QV_REQUIRE_CORPUS();
    // A machine without the tools skips the comparison rather than failing it.
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("python3"))
        GTEST_SKIP() << "qpdf or python3 missing";
    const Form& form = GetParam();
    const auto doc = open(form.file);
    auto service = quorvant_xfa::default_service();
    auto packets = service->read_packets(doc);
    // The result has two layers: an error, or a value that may be empty when there is no XFA. Both
    // are checked before the double dereference.
    ASSERT_TRUE(packets) << packets.error().message();
    ASSERT_TRUE(packets->has_value());
    const auto& p = **packets;
    EXPECT_EQ(p.needs_rendering, form.needs_rendering);
    EXPECT_EQ(p.has_fields, form.has_fields);

    std::vector<std::string> args = {"python3", QV_XFA_ORACLE, "packets",
                                     (quorvant_testkit::corpus_dir() / form.file).string()};
    // Stands for the empty password. It stays in args, so the shape call further down passes it
    // too.
    if (encrypted(form.file)) args.push_back("");
    const auto qpdf = quorvant_testkit::run_tool(args);
    ASSERT_EQ(qpdf.exit_code, 0) << qpdf.err;
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not two whole packet
    // texts.
    EXPECT_TRUE(p.text == qpdf.out) << p.text.size() << " bytes beside qpdf's " << qpdf.out.size();

    auto tmpl = service->template_of(doc);
    ASSERT_TRUE(tmpl) << tmpl.error().message();
    ASSERT_TRUE(*tmpl);
    Counts c;
    count_subform((*tmpl)->root, c);
    std::string areas;
    for (const auto& a : c.areas)
        areas += (areas.empty() ? "" : ",") + a;
    std::ostringstream ours;
    // The line has to equal the oracle's output to the character. For imm1344e, with the numbers
    // KnownCounts expects, it reads "152 298 269 46 Page1,Overflow".
    ours << c.subforms << " " << c.fields << " " << c.draws << " " << c.groups << " " << areas
         << "\n";
    EXPECT_EQ(ours.str(), oracle_counts(p.text));

    // The shape from the catalog and the AcroForm, beside qpdf's JSON of them.
    const auto shape = service->xfa_shape(doc);
    ASSERT_TRUE(shape);
    // The last flag is false for every row: none of these forms is expected to be reported as laid
    // out.
    EXPECT_EQ(*shape, (quorvant_xfa::XfaShape{form.needs_rendering, form.has_fields, false}));
    // Only the subcommand changes; the path and any password argument are used again.
    args[2] = "shape";
    const auto theirs = quorvant_testkit::run_tool(args);
    ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
    EXPECT_EQ(fmt_shape(*shape), theirs.out);

    // Scripts: the walk of the root subform gathers as many as xml.etree finds, and
    // has_scripts agrees with the count that takes the page areas in.
    quorvant_xfa::script::Walker walker;
    // The walker keeps a pointer, so the template must outlive the walk. No data or overrides are
    // set, as only the scripts matter here.
    walker.form = &**tmpl;
    const Node root((*tmpl)->root);
    (void)walker.children(std::span(&root, 1), {}, 0);
    // A walk that was cut short could miss events, so this tells that case apart from a real
    // difference in the count.
    EXPECT_FALSE(walker.truncated);
    // The oracle prints two numbers, scripts below the root and scripts in page areas. The walk
    // covers just the first, has_scripts both: with 0 and 2, events must be empty and has_scripts
    // still true.
    std::istringstream counted(oracle_run("scripts", p.text));
    std::size_t below_root = 0, in_pages = 0;
    counted >> below_root >> in_pages;
    EXPECT_EQ(walker.events.size(), below_root);
    EXPECT_EQ(quorvant_xfa::script::has_scripts(**tmpl), below_root + in_pages > 0);
}

INSTANTIATE_TEST_SUITE_P(Xfa, CorpusForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& row) {
                             // Test names must be unique and alphanumeric. The index comes first
                             // so that it survives the cut to 40 characters; the fourth row
                             // becomes "3pdfjsbug1815476pdf".
                             std::string n = std::to_string(row.index);
                             for (const char* c = row.param.file; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                             return n.substr(0, 40);
                         });

// Pins exact totals without qpdf or Python, so it still checks the template reader where the
// comparison above is skipped.
TEST(CorpusForms, KnownCounts) {
    QV_REQUIRE_CORPUS();
    auto service = quorvant_xfa::default_service();
    // The lambda returns a value, so it uses EXPECT and a guard: a form that fails to read gives
    // zero counts. The document is a temporary, gone before the counting starts.
    const auto counts = [&](const char* file) {
        auto t = service->template_of(open(file));
        EXPECT_TRUE(t && *t);
        Counts c;
        if (t && *t) count_subform((*t)->root, c);
        return c;
    };
    auto imm = counts("pdfjs/xfa_filled_imm1344e.pdf");
    EXPECT_EQ(imm.subforms, 152u);
    EXPECT_EQ(imm.fields, 298u);
    EXPECT_EQ(imm.draws, 269u);
    EXPECT_EQ(imm.groups, 46u);
    // The order is checked as well as the names.
    EXPECT_EQ(imm.areas, (std::vector<std::string>{"Page1", "Overflow"}));
    EXPECT_EQ(imm.images, (std::map<std::string, int>{{"image/bmp", 3}, {"image/tif", 5}}));
    auto button = counts("pdfjs/annotation-button-widget.pdf");
    EXPECT_EQ(button.fields, 9u);
    EXPECT_EQ(button.groups, 3u);
    EXPECT_EQ(counts("pdfjs/bug1815476.pdf").fields, 25u);

    auto t = service->template_of(open("pdfjs/xfa_issue14315.pdf"));
    ASSERT_TRUE(t && *t);
    // These pointers lead into the template held by t, which has to stay alive until the last
    // loop.
    std::vector<const Draw*> draws;
    // A std::function, since the lambda has to call itself by name.
    std::function<void(const std::vector<Node>&)> walk = [&](const std::vector<Node>& nodes) {
        for (const auto& n : nodes) {
            if (n.draw()) draws.push_back(n.draw());
            if (n.subform()) walk(n.subform()->children);
        }
    };
    walk((*t)->root.children);
    // Page areas are stored apart from the root's children, so the walk would miss draws placed on
    // the page background without this step.
    if ((*t)->root.page_set)
        for (const auto& a : (*t)->root.page_set->areas)
            walk(a.nodes);
    ASSERT_EQ(draws.size(), 9u);
    for (const auto* d : draws)
        EXPECT_TRUE(d->value.get<quorvant_xfa::model::Value::Arc>()); // arcs, every one read
}

// Follows single properties of a large real form from the XML into the model: pictures, captions,
// limits, page roles and saved presence.
TEST(CorpusForms, Imm1344eReadsInDetail) {
    QV_REQUIRE_CORPUS();
    const auto doc = open("pdfjs/xfa_filled_imm1344e.pdf");
    auto service = quorvant_xfa::default_service();
    const auto packets = service->read_packets(doc);
    ASSERT_TRUE(packets && *packets);
    // The datasets packet holds bare "&": the strict reader refuses the text, the second
    // reading takes it.
    EXPECT_FALSE(quorvant_platform::xml::parse((*packets)->text, {}));
    auto t = service->template_of(doc);
    ASSERT_TRUE(t && *t) << (t ? "" : t.error().message());
    const Template& form = **t;

    const auto* date = at(form, {"Part1", "SponsorDetails", "q7New", "DateStatInCan"});
    ASSERT_TRUE(date && date->field());
    const Field& d = *date->field();
    EXPECT_EQ(d.ui, UiKind::DateTimeEdit);
    // The edit picture keeps all its alternatives, separated by bars, while display and data have
    // one each.
    EXPECT_EQ(d.edit_picture, "date{YYYY-MM-DD}|date{YYYYMMDD}|date{YYYY/MM/DD}");
    EXPECT_EQ(d.display_picture, "date{YYYY-MM-DD}");
    EXPECT_EQ(d.data_picture, "date{YYYY-MM-DD}");
    ASSERT_TRUE(d.caption);
    EXPECT_EQ(d.caption->placement, Placement::Top);
    EXPECT_EQ(d.caption->value, Value(Value::Text{"Date"}));
    ASSERT_TRUE(d.caption->reserve);
    // The model holds points and the expected value is given in millimetres: 3.4277 * 72 / 25.4 is
    // about 9.716. The tolerance allows for rounding in the conversion.
    EXPECT_NEAR(*d.caption->reserve, 3.4277 * 72 / 25.4, 1e-9);

    const auto* q1 = at(form, {"Part1", "SponsorDetails", "q1"});
    ASSERT_TRUE(q1 && q1->subform());
    const auto* family = any_field(q1->subform()->children, "FamilyName");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->max_chars, 100u);
    EXPECT_TRUE(family->multi_line);
    EXPECT_TRUE(family->no_scroll);
    EXPECT_EQ(family->tool_tip, "Family Name");
    EXPECT_EQ(family->validate_message, "1: Family Name");
    const auto* given = any_field(q1->subform()->children, "GivenName");
    ASSERT_TRUE(given && given->caption);
    const auto* rich = given->caption->value.get<Value::Rich>();
    ASSERT_TRUE(rich);
    // Only the beginning is compared, after the rich text is flattened to plain text; the full
    // string is printed on failure.
    EXPECT_TRUE(rich->text.plain().starts_with("Given Name(s)")) << rich->text.plain();

    // Looks for the exact pair, so an id listed with a different role does not count as found.
    const auto has = [&](const char* id, PageRole role) {
        return std::find(form.page_roles.begin(), form.page_roles.end(),
                         std::make_pair(std::string(id), role)) != form.page_roles.end();
    };
    EXPECT_TRUE(has("floatingField011894", PageRole::Number));
    EXPECT_TRUE(has("floatingField009429", PageRole::Count));

    // Visible in the template, hidden by the saved form state.
    const auto* message = at(form, {"Part1", "JavaScriptMessage"});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->common().presence, Presence::Hidden);
    const auto& text = (*packets)->text;
    // Shows that this declaration lies in the template packet: its position must fall between the
    // template's opening tag and the next closing one. If the opening tag were missing, start
    // would be npos, the largest value, and the first comparison would fail.
    const auto in_template = text.find("name=\"JavaScriptMessage\" w=\"200.66mm\"");
    ASSERT_NE(in_template, std::string::npos);
    const auto start = text.find("<template xmlns=\"http://www.xfa.org/schema/xfa-template");
    EXPECT_GT(in_template, start);
    EXPECT_LT(in_template, text.find("</template", start));
}

// The first node with this SOM path, fields before the subform instance of the same path.
const quorvant_xfa::script::FormNode* node_at(const std::vector<quorvant_xfa::script::FormNode>& nodes,
                                             const std::string& som) {
    for (const auto& n : nodes) {
        // A node of kind 0 is held back until its children have been searched, so a field below it
        // with the same path wins. Other kinds match at once.
        if (n.som == som && n.kind != 0) return &n;
        if (const auto* found = node_at(n.children, som)) return found;
        if (n.som == som) return &n;
    }
    return nullptr;
}

// Matches the bare name at any depth, parents before their children, and ignores kind and index.
// Use node_at where a name may occur more than once.
const quorvant_xfa::script::FormNode* named(const std::vector<quorvant_xfa::script::FormNode>& nodes,
                                           const std::string& name) {
    for (const auto& n : nodes) {
        if (n.name == name) return &n;
        if (const auto* found = named(n.children, name)) return found;
    }
    return nullptr;
}

// Runs the script walker with everything it can use, template, datasets and overrides, then checks
// both of its results: the events it gathers and the tree it returns.
TEST(CorpusForms, TheLargeFormsLiveTreeAndScripts) {
    QV_REQUIRE_CORPUS();
    const auto doc = open("pdfjs/xfa_filled_imm1344e.pdf");
    auto form = quorvant_xfa::script::template_of(doc);
    ASSERT_TRUE(form) << form.error().message();
    EXPECT_TRUE(quorvant_xfa::script::has_scripts(*form));
    auto text = quorvant_xfa::data::import::datasets_packet(doc);
    ASSERT_TRUE(text && *text);
    const auto data = quorvant_xfa::data::path::parse_datasets(**text);
    ASSERT_TRUE(data);
    quorvant_xfa::script::Walker walker;
    // Form and data are held by pointer, so both locals must outlive the walk. All three inputs
    // are set before children is called, which also fills events.
    walker.form = &*form;
    walker.data = &*data;
    walker.overrides = quorvant_xfa::script::overrides(doc);
    const Node root(form->root);
    const auto nodes = walker.children(std::span(&root, 1), {}, 0);
    EXPECT_EQ(walker.events.size(), 291u);
    const std::string family = "form1[0].Part1[0].SponsorDetails[0].q1[0].FamilyName[0]";
    std::vector<std::string> activities;
    for (const auto& e : walker.events) {
        // The full path with its indexes picks out one field among the 291 events.
        if (e.som != family) continue;
        activities.push_back(e.activity);
        // The message belongs to the validation only; the other events of the same field must
        // carry none, not even an empty one.
        if (e.activity == "validate") {
            EXPECT_EQ(e.message, "1: Family Name");
        } else {
            EXPECT_EQ(e.message, std::nullopt);
        }
    }
    // The sequence is compared in the order gathered, so a reordering fails as well as a missing
    // event.
    EXPECT_EQ(activities, (std::vector<std::string>{"change", "exit", "validate"}));
    const auto* field = node_at(nodes, family);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, 1);
    // The value comes from the datasets packet, which shows that the walker matched the field's
    // path to its data.
    EXPECT_EQ(field->value, "Gauss");
    EXPECT_EQ(field->access, "open");
    const auto* message = named(nodes, "JavaScriptMessage");
    ASSERT_NE(message, nullptr);
    // The live tree must report the same hidden state that the previous test finds in the template
    // model.
    EXPECT_EQ(message->presence, "hidden");
}

} // namespace

} // namespace corpus_test
