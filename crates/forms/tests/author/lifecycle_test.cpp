// Deleting fields: their widgets from every page, the field from the tree, and the field and
// its widgets from the calculation order.

#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/read.hpp"

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace lifecycle_test {

namespace {

namespace lifecycle = quorvant_forms::author::lifecycle;
namespace read = quorvant_forms::read;
namespace tk = quorvant_testkit;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

// An array (resolved when indirect) as "N" for references and "-" for anything else.
std::string listed(const Doc& doc, const quorvant_cos::Object* entry) {
    // A missing entry must read differently from an empty array, which gives "". The check on the
    // emptied /Kids of object 13 depends on that difference. A value that is present but is not an
    // array also gives "".
    if (entry == nullptr) return "<none>";
    // The resolved object stays in a local because `a` points into it for the whole loop.
    const auto held = doc.resolve(*entry);
    std::string out;
    if (const auto* a = held->as_array())
        for (const auto& e : *a) {
            if (!out.empty()) out += ' ';
            const auto r = e.as_ref();
            // The generation is dropped, so 21 0 R reads as "21". That loses nothing with kForm,
            // where each object has generation 0.
            out += r ? std::to_string(r->num) : "-";
        }
    return out;
}

// Works the same for the direct array of page 3 and for page 4, whose /Annots is a reference to
// object 8.
std::string annots(const Doc& doc, std::uint32_t page) {
    const Dict d = dict_at(doc, page);
    return listed(doc, d.get("Annots"));
}

// Page 3 lists a link (6), a's widget 20, b, a comment (7) and c; page 4 lists a's widget 21,
// which names page 3 as its /P, and an inline annotation. /CO (indirect) lists b and a's widget.
const char* const kForm =
    "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /Annots [6 0 R 20 0 R 11 0 R 7 0 R 12 0 R] >> endobj\n"
    "4 0 obj << /Type /Page /Parent 2 0 R /Annots 8 0 R >> endobj\n"
    "5 0 obj << /Type /Page /Parent 2 0 R /Annots [6 0 R] >> endobj\n"
    "6 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] >> endobj\n"
    "7 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 1 1] >> endobj\n"
    "8 0 obj [21 0 R << /Subtype /Square >>] endobj\n"
    "9 0 obj << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] /CO 14 0 R >> endobj\n"
    "14 0 obj [11 0 R 21 0 R] endobj\n"
    "10 0 obj << /FT /Tx /T (a) /Kids [20 0 R 21 0 R] >> endobj\n"
    "20 0 obj << /Parent 10 0 R /Subtype /Widget /P 3 0 R /Rect [0 0 10 10] >> endobj\n"
    "21 0 obj << /Parent 10 0 R /Subtype /Widget /P 3 0 R /Rect [0 0 10 10] >> endobj\n"
    "11 0 obj << /FT /Tx /T (b) /Subtype /Widget /Rect [0 0 10 10] >> endobj\n"
    "12 0 obj << /FT /Tx /T (c) /Subtype /Widget /Rect [0 0 10 10] >> endobj\n"
    "13 0 obj << /T (pair) /Kids [15 0 R 16 0 R] >> endobj\n"
    "15 0 obj << /FT /Tx /T (x) /Parent 13 0 R /Subtype /Widget /Rect [0 0 10 10] >> endobj\n"
    "16 0 obj << /FT /Tx /T (y) /Parent 13 0 R /Subtype /Widget /Rect [0 0 10 10] >> endobj\n";

// Field a (object 10) has the widgets 20 and 21. Page 3 goes from "6 20 11 7 12" to "6 11 7 12",
// and object 8 from "21 -" to "-". Widget 21 sits on page 4 while its /P names page 3, so a
// deletion that trusted /P would leave it in object 8.
TEST(FieldDelete, TakesEveryWidgetOffEveryPage) {
    auto doc = doc_of(kForm);
    ASSERT_TRUE(lifecycle::delete_field(doc, "a"));
    EXPECT_EQ(annots(doc, 3), "6 11 7 12");
    EXPECT_EQ(annots(doc, 4), "-");
    EXPECT_TRUE(doc.is_edited(8));   // the indirect list shrank in its own object
    EXPECT_FALSE(doc.is_edited(4));  // and the page was not rewritten
    EXPECT_FALSE(doc.is_edited(5));  // a page that lost nothing
    EXPECT_EQ(listed(doc, dict_at(doc, 9).get("Fields")), "11 12 13");
    // /CO held "11 21", where 21 is a widget of the field and not the field object 10. Comparing
    // the entries with the field's own reference would not be enough to remove it.
    EXPECT_EQ(listed(doc, dict_at(doc, 9).get("CO")), "11");  // the widget's entry went
    // The objects stay in the store; the form no longer reaches them.
    EXPECT_NE(doc.get(20)->as_dict(), nullptr);
    // The parent "pair" has no name of its own in this list; its kids appear under dotted names,
    // in the order the tree is walked from /Fields.
    const auto names = form_fixture::names(read::fields_with_adopted(doc).fields);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "pair.x", "pair.y"}));
}

// Field c (12) is absent from /CO, so its deletion must not touch object 14. Field b is field and
// widget in one object, 11, so deleting it turns "11 21" into "21".
TEST(FieldDelete, CalculationOrderShrinksOnlyWhenItListedTheField) {
    auto doc = doc_of(kForm);
    ASSERT_TRUE(lifecycle::delete_field(doc, "c"));
    EXPECT_FALSE(doc.is_edited(14));
    ASSERT_TRUE(lifecycle::delete_field(doc, "b"));
    const auto co = doc.get(14);
    EXPECT_EQ(listed(doc, co.get()), "21");
    // A form written in the catalog with a direct /CO.
    auto inline_form = doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [11 0 R 12 0 R] /CO [12 0 R 11 0 R] /DA (x) >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "11 0 obj << /FT /Tx /T (b) >> endobj\n12 0 obj << /FT /Tx /T (c) >> endobj\n");
    // The form dictionary lives inside the catalog here, so both shortened arrays have to be
    // written back through object 1. /Fields "11 12" and /CO "12 11" each end as "11", and /DA
    // shows that the other entries survive the rewrite.
    ASSERT_TRUE(lifecycle::delete_field(inline_form, "c"));
    // The catalog is kept as a named copy because `form` refers into it; taking the reference from
    // a temporary would leave it dangling.
    const Dict catalog = dict_at(inline_form, 1);
    const Dict& form = *catalog.get("AcroForm")->as_dict();
    EXPECT_EQ(listed(inline_form, form.get("CO")), "11");
    EXPECT_EQ(listed(inline_form, form.get("Fields")), "11");
    EXPECT_EQ(form.get("DA")->as_string()->bytes, "x");
}

TEST(FieldDelete, KidsOfOneParentAndLookupByObject) {
    auto doc = doc_of(kForm);
    // The pair is object number and generation: 15 0 is pair.x, so /Kids of object 13 goes from
    // "15 16" to "16".
    ASSERT_TRUE(lifecycle::delete_field_object(doc, {15, 0}));
    EXPECT_EQ(listed(doc, dict_at(doc, 13).get("Kids")), "16");
    ASSERT_TRUE(lifecycle::delete_field(doc, "pair.y"));
    const Dict parent = dict_at(doc, 13);
    // Losing its last kid leaves the parent with an empty /Kids array; neither the entry nor the
    // parent's place in /Fields is removed.
    ASSERT_NE(parent.get("Kids"), nullptr);
    EXPECT_EQ(listed(doc, parent.get("Kids")), "");
    EXPECT_EQ(listed(doc, dict_at(doc, 9).get("Fields")), "10 11 12 13");  // the parent stays

    // Three lookups that must fail: an object deleted above, an existing number with the wrong
    // generation (11 is stored with generation 0), and a parent whose kids are all gone. A lookup
    // by object puts the reference where the message otherwise has the name.
    EXPECT_EQ(lifecycle::delete_field_object(doc, {15, 0}).error().message(), "there is no field named \"15 0 R\"");
    EXPECT_EQ(lifecycle::delete_field_object(doc, {11, 1}).error().message(), "there is no field named \"11 1 R\"");
    EXPECT_EQ(lifecycle::delete_field(doc, "pair").error().message(), "there is no field named \"pair\"");
}

TEST(FieldDelete, EveryFieldOfARealForm) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    auto doc = form_fixture::open_file(tk::corpus_dir() / "pdfjs/fields_order.pdf");
    ASSERT_TRUE(doc.has_value());
    const auto fields = read::fields_with_adopted(*doc).fields;
    ASSERT_FALSE(fields.empty());
    // The annotations that are not widgets of a field, page by page.
    std::unordered_set<ObjRef> widgets;
    // Collected before anything is deleted, since afterwards the fields can no longer say which
    // annotations were theirs.
    for (const auto& f : fields)
        for (const auto& w : f.widgets) widgets.insert(w.reference);
    // Gives one string for each page, holding the references outside `widgets` and "- " for an
    // inline annotation. A page without /Annots still adds an empty string, so the positions line
    // up when the lists from before and after are compared.
    const auto others = [&](const Doc& d) {
        std::vector<std::string> out;
        for (const auto page : read::page_refs(d)) {
            const Dict p = dict_at(d, page.num);
            std::string kept;
            if (const auto* a = p.get("Annots"))
                if (const auto held = d.resolve(*a); held->as_array() != nullptr)
                    for (const auto& e : *held->as_array())
                        if (!e.as_ref() || !widgets.contains(*e.as_ref())) kept += e.as_ref() ? e.as_ref()->to_string() + " " : "- ";
            out.push_back(kept);
        }
        return out;
    };
    const auto before = others(*doc);
    // `fields` is a local list taken before the first deletion, so the loop does not shift as the
    // form shrinks. Going by reference also avoids relying on unique field names.
    for (const auto& f : fields) ASSERT_TRUE(lifecycle::delete_field_object(*doc, f.reference)) << f.name;
    EXPECT_TRUE(read::fields_with_adopted(*doc).fields.empty());
    EXPECT_EQ(others(*doc), before);

    // The result is also written out and read by qpdf, so the check does not rest on this
    // library's own reader alone.
    const auto bytes = quorvant_cos::writer::write_full(*doc, {});
    ASSERT_TRUE(bytes.has_value());
    tk::TempDir dir;
    tk::write_file(dir.file("d.pdf"), std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", dir.file("d.pdf")}).exit_code, 0);
    const auto run = tk::run_tool({"qpdf", "--json=2", "--json-key=acroform", dir.file("d.pdf")});
    // With exceptions turned off, output that is not JSON comes back as a discarded value. The
    // assertion after it must stay ahead of the lookups by key.
    const auto json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_TRUE(json["acroform"]["fields"].empty()) << json["acroform"]["fields"].dump();
}

} // namespace

}  // namespace lifecycle_test
