// The reader, tab ranks, calculation order and field actions on real forms of the corpus,
// checked against qpdf's view of the same files and against tables read off the pages.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace real_forms_test {

namespace {

namespace actions = quorvant_forms::actions;
namespace calc = quorvant_forms::calc_order;
namespace read = quorvant_forms::read;
using form_fixture::named;
using quorvant_forms::af::ButtonAction;
using Json = nlohmann::json;
using Names = std::vector<std::string>;

std::filesystem::path corpus(const char* rel) { return quorvant_testkit::corpus_dir() / rel; }

// Throws on a file that does not open, so the test fails with the file's path instead of reading
// through an empty optional.
form_fixture::Doc open(const char* rel) {
    auto doc = form_fixture::open_file(corpus(rel));
    if (!doc) throw std::runtime_error(std::string("cannot open ") + rel);
    return std::move(*doc);
}

// qpdf's objects, by "N G R", and its per-widget field list.
struct Qpdf {
    // Maps keys such as "obj:10 0 R", plus "trailer", to qpdf's description of the object. Both
    // JSON members stay null when the output is not JSON.
    Json objects;
    // One entry per widget, so a field with several widgets appears several times under the same
    // full name.
    Json fields;
    std::string path;

    explicit Qpdf(const std::filesystem::path& p) : path(p.string()) {
        // The two --json-key arguments limit the output to the form fields and the object table,
        // which are the parts read below.
        const auto run = quorvant_testkit::run_tool(
            {"qpdf", "--json=2", "--json-key=acroform", "--json-key=qpdf", path});
        // With exceptions turned off, unreadable output gives a discarded value. The constructor
        // then returns early and names() comes back empty.
        auto j = Json::parse(run.out, nullptr, false);
        if (j.is_discarded()) return;
        // In version 2 of qpdf's JSON, "qpdf" is an array: a header at index 0 and the object map
        // at index 1.
        objects = j["qpdf"][1];
        fields = j["acroform"]["fields"];
    }
    // A value, through a reference; streams give their dictionary.
    Json get(const Json& v) const {
        // Values that are not references come back unchanged, so callers can pass an entry without
        // knowing whether it is written in place. Only one step is followed: "10 0 R" looks up
        // "obj:10 0 R" and returns what is stored there.
        if (!v.is_string() || !v.get<std::string>().ends_with(" R")) return v;
        const std::string key = "obj:" + v.get<std::string>();
        // A reference to an object that qpdf does not list reads as null, as PDF itself treats it.
        if (!objects.contains(key)) return nullptr;
        const auto& o = objects[key];
        if (o.contains("value")) return o["value"];
        if (o.contains("stream")) return o["stream"]["dict"];
        return nullptr;
    }
    // The trailer's /Root leads to the catalog, and form() goes on from there to /AcroForm. Both
    // return copies, so a caller can index the result without changing the object table.
    Json catalog() const { return get(objects["trailer"]["value"]["/Root"]); }
    Json form() const { return get(catalog()["/AcroForm"]); }
    // The /JS of an action: a text string, or a stream's bytes through qpdf.
    std::optional<std::string> script(const Json& action_ref) const {
        const Json action = get(action_ref);
        if (!action.is_object() || !action.contains("/JS")) return std::nullopt;
        const Json& js = action["/JS"];
        const std::string s = js.get<std::string>();
        // qpdf marks text strings with "u:" and binary strings with "b:". What remains is taken as
        // a reference to a stream: "12 0 R" gives the object number "12".
        if (s.starts_with("u:")) return s.substr(2);
        // Binary strings are not decoded. The calculation test then leaves such a field out of its
        // expectation.
        if (s.starts_with("b:")) return std::nullopt;
        const auto num = s.substr(0, s.find(' '));
        // The JSON entry for a stream gives get() only its dictionary, so the script's bytes need
        // a second qpdf run, with the stream's filters undone.
        const auto run = quorvant_testkit::run_tool(
            {"qpdf", "--show-object=" + num, "--filtered-stream-data", path});
        return run.out;
    }
    // Full name by field object.
    std::map<std::string, std::string> names() const {
        std::map<std::string, std::string> out;
        // Widgets of one field share its object, so their entries fall on the same key and the
        // field is kept once.
        for (const auto& f : fields) out[f["object"].get<std::string>()] = f["fullname"];
        return out;
    }
};

// The field names an AFSimple_Calculate call names: a list of strings, or one string of
// names separated by commas.
std::optional<Names> simple_names(const std::string& script) {
    const auto at = script.find("AFSimple_Calculate");
    if (at == std::string::npos) return std::nullopt;
    // The call is cut at the second closing parenthesis: in AFSimple_Calculate("SUM", new
    // Array("a", "b")) the first one closes the array and the second the call. When no second one
    // follows, find gives npos and substr runs to the end of the script.
    const std::string call = script.substr(at, script.find(')', script.find(')', at) + 1) - at);
    Names strings;
    // Collects what stands between pairs of double quotes. The search resumes after each closing
    // quote, so a closing quote is not taken for the next opening one, and an unpaired quote ends
    // the loop.
    for (std::size_t open_at = call.find('"'); open_at != std::string::npos;) {
        const std::size_t close = call.find('"', open_at + 1);
        if (close == std::string::npos) break;
        strings.push_back(call.substr(open_at + 1, close - open_at - 1));
        open_at = call.find('"', close + 1);
    }
    // The first string is the operation, such as "SUM", and the names follow it. With fewer than
    // two strings there is nothing to read, and the caller treats the script as a custom one.
    if (strings.size() < 2) return std::nullopt;
    Names out(strings.begin() + 1, strings.end());
    // A single string may hold one name or a list. "a, b" becomes "a" and "b", while "a" alone
    // passes through the split unchanged.
    if (out.size() == 1) {
        Names split;
        std::string part;
        // The added comma closes the last name, which would otherwise stay in `part` and be lost.
        for (const char c : out[0] + ",") {
            if (c == ',') {
                // Spaces around a name are trimmed and those inside it are kept. A part that is
                // blank, as between two commas, gives no name.
                const auto b = part.find_first_not_of(' ');
                if (b != std::string::npos) split.push_back(part.substr(b, part.find_last_not_of(' ') - b + 1));
                part.clear();
            } else {
                part += c;
            }
        }
        out = split;
    }
    return out;
}

TEST(RealForms, Test80b1ValuesAsPdftkAndQpdfShowThem) {
    QV_REQUIRE_CORPUS();
    const auto doc = open("qpdf/test80b1.pdf");
    const auto fields = read::fields_with_adopted(doc).fields;
    // The expected values are written out, so this test needs no tool. checkbox1 must give an
    // empty list, not a list holding one empty string.
    const std::vector<std::pair<const char*, Names>> rows = {
        {"text", {"abc"}}, {"r1", {"2"}}, {"checkbox1", {}}, {"checkbox2", {"Yes"}},
        {"text2", {"salad ÷πʬ"}}, {"combolist1", {"pi"}}, {"drop1", {"elephant"}},
    };
    for (const auto& [name, value] : rows) {
        const auto* f = named(fields, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->value, value) << name;
    }
}

TEST(RealForms, PrefilledFormReadsEveryFieldAndWidget) {
    QV_REQUIRE_CORPUS();
    // pdftk lists 236 fields; qpdf lists 242 widgets of them.
    const auto read = read::fields_with_adopted(open("pdfjs/prefilled_f1040.pdf"));
    // Summed over the fields, because a field can own several widgets: here there are six more
    // widgets than fields.
    std::size_t widgets = 0;
    for (const auto& f : read.fields) widgets += f.widgets.size();
    EXPECT_EQ(read.fields.size(), 236u);
    EXPECT_EQ(widgets, 242u);
    EXPECT_EQ(read.adopted, 0u);
}

TEST(RealForms, FieldsOrderTabsAsAKeyboardReachesThem) {
    QV_REQUIRE_CORPUS();
    // The page has no /Tabs: its /Annots order. Rows and columns were read off the page's
    // rectangles: Text4 and Text2 share the top row, Text3 and Text6 the middle, Text1 and
    // Text5 the bottom; Text1 and Text4 stand in the left column, Text3 alone in the next.
    const std::vector<std::pair<const char*, Names>> rows = {
        {"", {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6"}},
        {"R", {"Text4", "Text2", "Text3", "Text6", "Text1", "Text5"}},
        {"C", {"Text4", "Text1", "Text3", "Text2", "Text6", "Text5"}},
    };
    for (const auto& [tabs, want] : rows) {
        // Opened again for each row, so that a /Tabs set for one row does not carry over into the
        // next.
        auto doc = open("pdfjs/fields_order.pdf");
        // The empty string leaves the page as the file has it, which is the case without /Tabs.
        if (*tabs != '\0') {
            const auto page = read::page_refs(doc).at(0);
            // The page dictionary is copied, changed and stored back under the same number and
            // generation, so references to the page still hold.
            auto dict = *doc.get(page.num)->as_dict();
            dict.set("Tabs", quorvant_cos::Object::name(tabs));
            doc.set(page.num, page.generation, quorvant_cos::Object(std::move(dict)));
        }
        const auto fields = read::fields_with_adopted(doc).fields;
        // Each name is put at its rank. Two fields with the same rank would leave a slot empty,
        // and the comparison with `want` would fail.
        Names order(fields.size());
        for (const auto& f : fields) {
            ASSERT_EQ(f.widgets.size(), 1u);
            // Guards the write below: a widget that is on no page has the largest size_t as its
            // rank.
            ASSERT_LT(f.widgets[0].tab_index, order.size()) << f.name;
            order[f.widgets[0].tab_index] = f.name;
        }
        EXPECT_EQ(order, want) << "/Tabs " << tabs;
    }
}

// Has no state of its own. The parameter is a form's path in the corpus, and the test below runs
// once for each path.
class CalculationCorpus : public ::testing::TestWithParam<const char*> {};

// Builds the expected calculating fields, their order and their issues from qpdf's objects, then
// compares them with what calculation_order finds in the same file.
TEST_P(CalculationCorpus, RunOrderAndIssuesAgreeWithQpdfsCo) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto doc = open(GetParam());
    const Qpdf qpdf(corpus(GetParam()));
    const auto names = qpdf.names();
    // The calculating fields by name with what their AFSimple_Calculate reads (none for a
    // custom script), from qpdf's objects.
    std::map<std::string, std::optional<Names>> calculating;
    for (const auto& [object, name] : names) {
        // The object id is wrapped as a JSON string so that get() follows it like any other
        // reference.
        const Json field = qpdf.get(Json(object));
        if (!field.contains("/AA")) continue;
        const Json aa = qpdf.get(field["/AA"]);
        if (!aa.is_object() || !aa.contains("/C")) continue;
        const auto script = qpdf.script(aa["/C"]);
        // A missing or blank script does not make a field a calculating one, so it must not count
        // towards the size compared below.
        if (!script || script->find_first_not_of(" \t\r\n") == std::string::npos) continue;
        // A custom script is stored with an empty optional: the field still counts as calculating,
        // but its reads are not checked.
        calculating[name] = simple_names(*script);
    }
    Names co;
    // Keeps the order of /CO and drops entries that are not known fields or have no calculation
    // script. Without a /CO the value is null and the loop does not run.
    for (const auto& entry : qpdf.get(qpdf.form()["/CO"])) {
        const auto it = names.find(entry.get<std::string>());
        if (it != names.end() && calculating.contains(it->second)) co.push_back(it->second);
    }

    const auto fields = read::fields_with_adopted(doc).fields;
    const auto model = calc::calculation_order(doc, fields);
    // Stops here on a different count. Past this point a name that qpdf does not have makes
    // calculating.at throw.
    ASSERT_EQ(model.calculated.size(), calculating.size());
    Names listed;
    for (const auto& f : model.calculated)
        if (f.listed) listed.push_back(f.name);
    // Only listed fields are compared, and in order: they must follow each other as /CO has them.
    EXPECT_EQ(listed, co);
    for (std::size_t p = 0; p < model.calculated.size(); ++p) {
        const auto& f = model.calculated[p];
        SCOPED_TRACE(f.name);
        const auto& reads = calculating.at(f.name);
        if (!reads) continue;
        EXPECT_EQ(f.reads, *reads);
        std::vector<calc::CalculationIssue> want;
        // A field runs too early when something it reads is calculated after it, so only later
        // positions are searched.
        for (std::size_t q = p + 1; q < model.calculated.size(); ++q) {
            const auto& other = model.calculated[q].name;
            // A name also stands for the fields below it: reading "N" covers "N.REM1" but not
            // "N2", because of the added dot. The break reports a later field once, even if
            // several of the names match it.
            for (const auto& r : *reads)
                if (other == r || other.starts_with(r + ".")) {
                    want.emplace_back(calc::CalculationIssue::TooEarly{other});
                    break;
                }
        }
        // Added last because the issue lists are compared in order: the TooEarly entries come
        // before NotListed.
        if (!f.listed) want.emplace_back(calc::CalculationIssue::NotListed{});
        EXPECT_EQ(f.issues, want);
    }
    // base() turns the iterator into a plain pointer, which can be compared with the end of the
    // vector's data. The pointer is read only in the branch for the form that has this field.
    const auto* total = std::find_if(model.calculated.begin(), model.calculated.end(),
                                     [](const auto& f) { return f.name == "T.TOTREM"; }).base();
    if (std::string_view(GetParam()) == "pdfjs/160F-2019.pdf") {
        ASSERT_NE(total, model.calculated.data() + model.calculated.size());
        // A list written out by hand, so this check does not depend on how simple_names cuts up
        // the script.
        EXPECT_EQ(total->reads, (Names{"N.REM1", "N.REM2", "N.REM3", "N.REM4"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CalculationCorpus,
                         ::testing::Values("pdfjs/160F-2019.pdf", "pdfjs/issue15096.pdf",
                                           "pdfjs/issue18561.pdf"));

TEST(RealForms, TheFixedOrderSavesAsAValidCo) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    auto doc = open("pdfjs/160F-2019.pdf");
    const auto model = calc::calculation_order(doc, read::fields_with_adopted(doc).fields);
    // The order goes through a full round trip: set in the document, written as an incremental
    // update, and read back by qpdf from a file.
    ASSERT_TRUE(calc::set_calculation_order(doc, model.fixed()).has_value());
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes.has_value());
    const auto path = std::filesystem::temp_directory_path() / "qv-fixed-order.pdf";
    quorvant_testkit::write_file(path.string(),
                                 std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", path.string()});
    // qpdf exits with 3 for warnings and 2 for errors, so a file that only draws warnings fails
    // here too.
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const Qpdf saved(path);
    const auto names = saved.names();
    Names co;
    // at() throws when an entry of /CO is not the object of a field qpdf lists, so a wrong
    // reference cannot pass unnoticed.
    for (const auto& entry : saved.get(saved.form()["/CO"])) co.push_back(names.at(entry.get<std::string>()));
    EXPECT_EQ(co, model.fixed());
    // The set drops repeats, so an equal size means that no field is listed twice and none of the
    // calculated ones is left out.
    EXPECT_EQ(std::set<std::string>(co.begin(), co.end()).size(), model.calculated.size());
    std::filesystem::remove(path);
}

TEST(RealForms, PushButtonsReadToTheirActions) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        const char* field;
        std::size_t variant;  // the ButtonAction alternative; npos: none
    };
    constexpr std::size_t none = std::string::npos;
    // These numbers are positions in the ButtonAction variant. Adding or moving an alternative
    // ahead of them means changing them here.
    constexpr std::size_t js = 9;
    constexpr std::size_t icon = 8;
    const std::vector<Row> rows = {
        {"pdfjs/js-buttons.pdf", "Button3", js},
        {"pdfjs/js-colors.pdf", "Button7", js},
        {"pdfjs/js-colors.pdf", "Button8", js},
        {"pdfjs/js-colors.pdf", "Button9", js},
        {"pdfjs/evaljs.pdf", "Execute", js},
        {"pdfjs/evaljs.pdf", "Button9", none},
        {"pdfjs/evaljs.pdf", "Image10_af_image", icon},
        {"pdfjs/issue12706.pdf", "Button3", js},
        {"pdfjs/form_two_pages.pdf", "Button1", none},
        {"pdfjs/form_two_pages.pdf", "Button2", none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + row.field);
        const auto doc = open(row.file);
        const auto fields = read::fields_with_adopted(doc).fields;
        const auto* f = named(fields, row.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, quorvant_forms::FieldKind::PushButton);
        // A button without an action is mapped to `none`, so both cases are checked by one
        // comparison.
        EXPECT_EQ(f->button ? f->button->index() : none, row.variant);
    }
}

TEST(RealForms, FieldActionsListTheTriggersQpdfShows) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // The order matters: the expected list is MouseUp followed by these in turn, and it is
    // compared with the result of field_actions position by position.
    const std::vector<std::pair<actions::Trigger, const char*>> keys = {
        {actions::Trigger::MouseDown, "/D"}, {actions::Trigger::Enter, "/E"},
        {actions::Trigger::Exit, "/X"},      {actions::Trigger::Focus, "/Fo"},
        {actions::Trigger::Blur, "/Bl"},
    };
    for (const char* rel : {"pdfjs/js-buttons.pdf", "pdfjs/js-colors.pdf", "pdfjs/evaljs.pdf",
                            "pdfjs/issue12706.pdf", "pdfjs/form_two_pages.pdf"}) {
        const auto doc = open(rel);
        const Qpdf qpdf(corpus(rel));
        std::set<std::string> seen;
        for (const auto& entry : qpdf.fields) {
            const std::string name = entry["fullname"];
            if (!seen.insert(name).second) continue;  // the first widget is the one read
            SCOPED_TRACE(std::string(rel) + " " + name);
            const Json widget = qpdf.get(entry["annotation"]["object"]);
            // An empty object stands in for a missing /AA, so the lookups below simply find
            // nothing.
            const Json aa = widget.contains("/AA") ? qpdf.get(widget["/AA"]) : Json::object();
            std::vector<actions::Trigger> want;
            // A release of the mouse can be given by the widget's own /A or by /U in its /AA.
            // Having both still gives a single MouseUp.
            if (widget.contains("/A") || aa.contains("/U")) want.push_back(actions::Trigger::MouseUp);
            for (const auto& [trigger, key] : keys)
                if (aa.contains(key)) want.push_back(trigger);
            const auto got = actions::field_actions(doc, name);
            ASSERT_TRUE(got.has_value());
            std::vector<actions::Trigger> triggers;
            for (const auto& [trigger, action] : *got) triggers.push_back(trigger);
            EXPECT_EQ(triggers, want);
        }
    }
}

TEST(RealForms, FieldNamesAgreeWithPdftk) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftk")) GTEST_SKIP() << "pdftk missing";
    for (const char* rel : {"pdfjs/prefilled_f1040.pdf", "qpdf/test80b1.pdf", "pdfjs/160F-2019.pdf",
                            "pdfjs/issue6127.pdf", "pdfjs/js-buttons.pdf", "pdfjs/signed_verified.pdf"}) {
        SCOPED_TRACE(rel);
        const auto run = quorvant_testkit::run_tool({"pdftk", corpus(rel).string(), "dump_data_fields_utf8"});
        // One block per field, "---" between them; a node without /FT has an empty FieldType
        // in pdftk's list and is no field here.
        std::multiset<std::string> theirs;
        std::string type;
        std::size_t at = 0;
        while (at < run.out.size()) {
            // The last line may lack a newline: the end is then the size of the output, and `at`
            // moves past it, which ends the loop.
            const auto end = std::min(run.out.find('\n', at), run.out.size());
            const std::string line = run.out.substr(at, end - at);
            at = end + 1;
            // Forgets the type at a separator, so that a block without one does not take over the
            // type of the block before.
            if (line == "---") type.clear();
            if (line.starts_with("FieldType: ")) type = line.substr(11);
            // Relies on FieldType standing before FieldName within a block. Both prefixes are 11
            // characters long, hence the same cut.
            if (line.starts_with("FieldName: ") && !type.empty()) theirs.insert(line.substr(11));
        }
        std::multiset<std::string> ours;
        for (const auto& f : read::fields_with_adopted(open(rel)).fields) ours.insert(f.name);
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace

}  // namespace real_forms_test
