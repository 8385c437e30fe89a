// The FormCalc scripts of the corpus's XFA forms, read from their decoded XFA packets, parse.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "formcalc_fixture.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/xfa/host.hpp"

namespace quorvant_js::formcalc {

namespace formcalc_corpus_test {

namespace {

using Doc = quorvant_cos::document::Document;
namespace xml = quorvant_platform::xml;

// The form's template: its "template" packet, or the whole XDP document when the XFA is one
// stream. (Other packets may be damaged XML: data files with bare ampersands, say.)
std::optional<std::string> packet_text(const Doc& doc, std::string_view wanted) {
    // The lookup goes from the catalog through AcroForm to XFA. A step that is absent ends in
    // nullopt, which the corpus test takes as a file to pass over.
    auto root = doc.root();
    if (!root) return std::nullopt;
    auto catalog = doc.dict(quorvant_cos::object::Object(*root));
    if (!catalog) return std::nullopt;
    const auto* acroform_entry = catalog->get("AcroForm");
    if (acroform_entry == nullptr) return std::nullopt;
    auto acroform = doc.dict(*acroform_entry);
    if (!acroform) return std::nullopt;
    const auto* xfa = acroform->get("XFA");
    if (xfa == nullptr) return std::nullopt;
    const quorvant_cos::document::ObjectPtr entry = doc.resolve(*xfa);
    quorvant_cos::document::ObjectPtr packet = entry;
    if (const auto* parts = entry->as_array()) {
        // Cleared so that an array without the wanted name gives nullopt. An XFA that is a single
        // stream keeps entry instead and is returned whatever name was asked for.
        packet = nullptr;
        // The array alternates names and streams: index 0 names the packet at 1, index 2 the one
        // at 3. Testing i + 1 leaves out a last name without a partner, and with duplicate names
        // the later packet wins.
        for (std::size_t i = 0; i + 1 < parts->size(); i += 2) {
            const auto* name = (*parts)[i].as_string();
            if (name != nullptr && name->to_text() == wanted) packet = doc.resolve((*parts)[i + 1]);
        }
    }
    if (packet == nullptr || packet->as_stream() == nullptr) return std::nullopt;
    // Decoding is capped at 64 << 20, or 67,108,864 bytes; a stream that fails to decode within it
    // counts as no packet.
    auto bytes = packet->as_stream()->decoded_within(64 << 20);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> template_text(const Doc& doc) { return packet_text(doc, "template"); }

// The texts of the script elements that hold FormCalc: no content type, or FormCalc's own.
std::vector<std::string> formcalc_scripts(const xml::Tree& tree) {
    std::vector<std::string> out;
    // The walk goes over node indices, not levels, so a script counts wherever it sits in the
    // tree, not just under calculate.
    for (xml::Index i = 0; i < tree.size(); ++i) {
        if (tree.kind(i) != xml::Kind::Element || tree.name(i) != "script") continue;
        auto type = tree.attribute(i, "contentType");
        if (type && *type != "application/x-formcalc") continue;
        std::string text = tree.all_text(i);
        // An element with nothing but whitespace holds no script and would distort the counts the
        // test checks.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        out.push_back(std::move(text));
    }
    return out;
}

TEST(FormCalcCorpus, EveryScriptParses) {
    QV_REQUIRE_CORPUS();
    // Keyed by the path relative to the corpus. A file that gave no scripts reads as 0 through
    // operator[], so the checks below fail on it instead of crashing.
    std::map<std::string, std::size_t> counts;
    std::size_t total = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("xfa")) continue;
        SCOPED_TRACE(f.rel);
        const std::string raw = quorvant_testkit::read_file(f.path.string());
        auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                                {}, Doc::kMaxDecodeLimit);
        // A document that doesn't open, or has no template, is passed over. A template that isn't
        // well-formed XML ends the whole test through the ASSERT below.
        if (!doc) continue;
        auto text = template_text(*doc);
        if (!text) continue;
        auto tree = xml::parse(*text, {});
        ASSERT_TRUE(tree) << tree.error();
        for (const std::string& script : formcalc_scripts(*tree)) {
            SCOPED_TRACE(script);
            auto parsed = parser::parse(script);
            EXPECT_TRUE(parsed) << parsed.error();
            // Counted whether or not the script parsed, so the totals check the extraction and the
            // EXPECT above checks the parser.
            ++counts[f.rel];
            ++total;
        }
    }
    EXPECT_EQ(counts["verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf"], 1u);
    EXPECT_EQ(counts["verapdf/PDF_A-4_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-a.pdf"], 1u);
    EXPECT_EQ(counts["pdfjs/xfa_filled_imm1344e.pdf"], 5u);
    // The three files above give 1 + 1 + 5 = 7; it is a lower bound so that further forms in the
    // corpus don't break it.
    EXPECT_GE(total, 7u);
}

using xfa::model::NodeKind;
using xfa::model::XfaNode;

struct Calculation {
    std::string som;     // of the field the calculation belongs to
    std::string script;
};

// A live form made from a template and its data: the containers with their names, instance
// indices and SOM paths (unnamed subforms are transparent), the values the data gives them by
// name path, or the template's own value, and whether a field is numeric.
class LiveForm {
public:
    // Keeps a reference and a pointer, so both trees must outlive this object. Null data leaves
    // the fields with the template's values.
    LiveForm(const xml::Tree& tmpl, const xml::Tree* data) : t_(tmpl), d_(data) {}

    // Builds from the first top-level subform; without one, the result is a childless node named
    // "form". Building also appends to calculations, so call it once and read them afterwards.
    XfaNode build() {
        XfaNode root;
        root.name = "form";
        const auto top = t_.elements(t_.root());
        for (xml::Index i : top) {
            if (t_.name(i) == "subform") {
                std::optional<xml::Index> record;
                // data_root dereferences d_, so it may run only when there is data.
                if (d_) record = data_root();
                root = node_of(i, "", record);
                break;
            }
        }
        return root;
    }
    std::vector<Calculation> calculations;

private:
    std::optional<xml::Index> data_root() const {
        // xfa:datasets > xfa:data > the record element.
        for (xml::Index a : d_->elements(d_->root())) {
            if (d_->name(a) != "data") continue;
            // Returns on the first pass: the first element inside data is the record, and later
            // records are not used. A data element without children lets the search go on.
            for (xml::Index b : d_->elements(a)) return b;
        }
        return std::nullopt;
    }

    // Finds the index-th child of that name, counting from 0. The && raises seen only on a
    // matching name: for A, B, A and index 1, B is skipped and the second A is returned.
    std::optional<xml::Index> data_child(std::optional<xml::Index> at, std::string_view name,
                                         std::size_t index) const {
        if (!at || !d_) return std::nullopt;
        std::size_t seen = 0;
        for (xml::Index c : d_->elements(*at)) {
            if (d_->name(c) == name && seen++ == index) return c;
        }
        return std::nullopt;
    }

    // The template elements that become nodes of the form; node_of skips other children, such as
    // ui or value, when it descends.
    static bool container(std::string_view n) {
        return n == "subform" || n == "field" || n == "exclGroup" || n == "draw" ||
               n == "area" || n == "subformSet";
    }

    // Makes the node for one template element and, by recursion, for its containers, walking the
    // data in step. The index is the element's position among siblings of the same name, and
    // parent_som is empty for the top subform.
    XfaNode node_of(xml::Index e, const std::string& parent_som, std::optional<xml::Index> data,
                    std::size_t index = 0) {
        XfaNode n;
        const std::string_view kind = t_.name(e);
        // Whatever isn't named here becomes a subform, which is how subformSet is treated too.
        n.kind = static_cast<std::uint8_t>(kind == "field"       ? NodeKind::field
                                           : kind == "exclGroup" ? NodeKind::excl_group
                                           : kind == "draw"      ? NodeKind::draw
                                           : kind == "area"      ? NodeKind::area
                                                                 : NodeKind::subform);
        n.name = std::string(t_.attribute(e, "name").value_or(""));
        // An unnamed container passes its parent's path on unchanged. A named one adds its name
        // and index: the second Row under form1 becomes form1.Row[1], and a Total in it
        // form1.Row[1].Total[0].
        n.som = n.name.empty() ? parent_som
                               : (parent_som.empty() ? n.name : parent_som + "." + n.name) + "[" +
                                     std::to_string(index) + "]";
        n.index = static_cast<std::uint32_t>(index);
        // The top subform drops the index added above, so paths start with form1 and not form1[0].
        if (parent_som.empty() && !n.name.empty()) n.som = n.name;
        std::optional<xml::Index> here = data;
        // The top subform already stands on the record, and an unnamed container has no data
        // element of its own, so both keep the position they were given. Once a name isn't found,
        // everything named below it has no data either.
        if (!parent_som.empty() && !n.name.empty()) here = data_child(data, n.name, index);
        if (kind == "field" || kind == "draw") {
            for (xml::Index c : t_.elements(e)) {
                if (t_.name(c) == "ui") {
                    for (xml::Index u : t_.elements(c))
                        if (t_.name(u) == "numericEdit") n.numeric = true;
                } else if (t_.name(c) == "value") {
                    for (xml::Index v : t_.elements(c)) {
                        // Taken from the child of value, whatever its type; the type then decides
                        // whether the field is numeric, as a numericEdit in ui does as well.
                        n.value = t_.all_text(v);
                        if (t_.name(v) == "float" || t_.name(v) == "decimal" ||
                            t_.name(v) == "integer")
                            n.numeric = true;
                    }
                } else if (t_.name(c) == "calculate") {
                    for (xml::Index sc : t_.elements(c)) {
                        if (t_.name(sc) != "script") continue;
                        auto type = t_.attribute(sc, "contentType");
                        if (type && *type != "application/x-formcalc") continue;
                        // The path must be complete by now, since the calculation is stored with
                        // it. Calculations end up in template order.
                        calculations.push_back({n.som, t_.all_text(sc)});
                    }
                }
            }
            // Comes after the loop so that the data replaces the template's value whatever the
            // order of the elements. A position in the data exists only if d_ is set, so the
            // dereference holds.
            if (here && !n.name.empty()) n.value = d_->all_text(*here);
            return n;
        }
        // Numbers children by name within this parent: Row, Note, Row get 0, 0 and 1.
        std::map<std::string, std::size_t> seen;
        for (xml::Index c : t_.elements(e)) {
            if (!container(t_.name(c))) continue;
            const std::string child(t_.attribute(c, "name").value_or(""));
            n.children.push_back(node_of(c, n.som, here, seen[child]++));
        }
        return n;
    }

    const xml::Tree& t_;
    const xml::Tree* d_;
};

// The outcome of one calculation; result and verdict mean something only when error is empty.
struct Ran {
    std::optional<std::string> error;
    std::string result;
    bool verdict = false;
};

Ran run_calculation(const XfaNode& form, const Calculation& c) {
    // The host gets its own copy of the form, so whatever a script changes can't reach the next
    // run.
    xfa::host::XHost host(XfaNode(form), c.som, {});
    testing::Outcome o = testing::run(c.script, {}, &host);
    Ran r;
    if (o.error) {
        r.error = o.error;
        return r;
    }
    // A second interpreter over the same host turns the last value into text and a truth value,
    // since that value may refer to a node of the form. Its limits are small: 10 loops, 8 levels,
    // one second.
    Interp reader(host, {}, 10, 8, std::chrono::seconds(1));
    r.result = reader.to_str(o.last);
    r.verdict = reader.truthy(o.last);
    return r;
}

std::optional<std::pair<XfaNode, std::vector<Calculation>>> live_form_of(std::string_view rel) {
    const auto path = quorvant_testkit::corpus_dir() / rel;
    const std::string raw = quorvant_testkit::read_file(path.string());
    auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                            {}, Doc::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    auto tmpl_text = template_text(*doc);
    if (!tmpl_text) return std::nullopt;
    auto tmpl = xml::parse(*tmpl_text, {});
    if (!tmpl) return std::nullopt;
    std::optional<xml::Tree> data;
    if (auto data_text = packet_text(*doc, "datasets")) {
        // A datasets packet that doesn't parse counts as no data; the form is then built from the
        // template alone.
        if (auto parsed = xml::parse(*data_text, {})) data = std::move(*parsed);
    }
    LiveForm live(*tmpl, data ? &*data : nullptr);
    // Both trees are still alive here, as build needs; the calculations are moved out only after
    // it has filled them.
    XfaNode root = live.build();
    return std::make_pair(std::move(root), std::move(live.calculations));
}

TEST(FormCalcCorpus, CalculationsOfRealFormsOverTheirLiveForms) {
    QV_REQUIRE_CORPUS();
    {
        auto form = live_form_of(
            "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf");
        ASSERT_TRUE(form);
        ASSERT_EQ(form->second.size(), 1u);
        const Ran r = run_calculation(form->first, form->second[0]);
        ASSERT_FALSE(r.error) << *r.error;
        EXPECT_EQ(r.result, "3");
        EXPECT_TRUE(r.verdict);
    }
    {
        auto form = live_form_of("pdfjs/xfa_filled_imm1344e.pdf");
        ASSERT_TRUE(form);
        ASSERT_EQ(form->second.size(), 5u);
        int n = 0;
        for (const Calculation& c : form->second) {
            ++n;
            SCOPED_TRACE(c.som + ": " + c.script);
            // Run twice from the same form: an equal error and result show that a run leaves
            // nothing behind for the next.
            const Ran first = run_calculation(form->first, c);
            const Ran again = run_calculation(form->first, c);
            EXPECT_EQ(first.error, again.error);
            EXPECT_EQ(first.result, again.result);
            // The running number keeps the property keys distinct even if two calculations share a
            // path.
            RecordProperty("calculation" + std::to_string(n) + " " + c.som, first.error ? *first.error : "value " + first.result.substr(0, 40));
            if (first.error) {
                // A name that can't be found is the one error accepted here; a syntax error or an
                // exhausted limit fails the test.
                EXPECT_THAT(*first.error, ::testing::StartsWith("unknown name "));
            } else {
                // The calculation names a barcode field; its value is what it gives.
                EXPECT_THAT(c.script, ::testing::HasSubstr("Barcode"));
            }
        }
    }
}

TEST(FormCalcCorpus, TheSumFormsCalculation) {
    // What the sum form calculates: two field names and an operator, as the parser reads it.
    auto parsed = parser::parse("\n                              \tNumber1 + Number2\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    const auto* eval = std::get_if<ast::Stmt::Eval>(&(*parsed)[0].v);
    ASSERT_NE(eval, nullptr);
    const auto* sum = std::get_if<ast::Expr::Binary>(&eval->expr.v);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->op, ast::BinOp::Add);
    // A comment line and a SOM reference, as imm1344e's calculations are.
    parsed = parser::parse("; CPARK 7/28\tOnly seems to calc in FORMCALC\nBarcodes.PaperFormsBarcode1\n\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
}

}  // namespace

}  // namespace formcalc_corpus_test

}  // namespace quorvant_js::formcalc
