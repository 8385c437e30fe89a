// The form read that keeps which page annotations are no widget gives what a fresh read gives in
// every document state: comments that become widgets, widgets that become comments, states a
// copy goes back to; and it does not fetch the unchanged comments again.

#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kept_read_test {

namespace {

namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using Doc = quorvant_cos::document::Document;

// One page listing a text field the form lists (5), two squares (6, 7) and a widget only the
// page lists (8).
Doc form_with_comments() {
    return doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Fields [5 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Annots [5 0 R 6 0 R 7 0 R 8 0 R] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (listed) /V (a) /Rect [0 0 90 20] "
        ">> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Square /Rect [100 100 200 200] >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Square /Rect [100 300 200 400] >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (adopted) /Rect [0 50 90 70] >> "
        "endobj\n");
}

// The object text parsed as object 2 of a document of its own.
quorvant_cos::Object object_of(const std::string& text) {
    const Doc holder = doc_of("1 0 obj << /Type /Catalog >> endobj\n2 0 obj " + text + " endobj\n");
    return *holder.get(2);
}

void expect_same(const read::Fields& a, const read::Fields& b) {
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(a.adopted, b.adopted);
}

TEST(KeptFormRead, EveryStateReadsAsAFreshReadDoes) {
    const Doc original = form_with_comments();
    Doc doc = original.clone();
    read::NonWidgets known;
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
        // The annotations the kept read fetches: the adopted widget every time, and the
        // comments it has not seen as they are.
        std::size_t fetched;
    };
    const std::vector<Step> steps{
        {"first read", [](Doc&) {}, 3},
        {"read again", [](Doc&) {}, 1},
        {"a square becomes a widget only the page lists",
         [](Doc& d) {
             d.set(6, 0,
                   object_of("<< /Type /Annot /Subtype /Widget /FT /Tx /T (was square) "
                             "/Rect [100 100 200 120] >>"));
         },
         2},
        {"the adopted widget becomes a square",
         [](Doc& d) {
             d.set(8, 0, object_of("<< /Type /Annot /Subtype /Square /Rect [0 50 90 70] >>"));
         },
         2},
        {"back to the document as opened", [&original](Doc& d) { d = original.clone(); }, 2},
        {"a comment is added",
         [](Doc& d) {
             const auto added = d.add(object_of("<< /Type /Annot /Subtype /Circle /Rect [1 1 9 9] >>"));
             d.set(4, 0,
                   object_of("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R "
                             "6 0 R 7 0 R 8 0 R " +
                             std::to_string(added.num) + " 0 R] >>"));
         },
         2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        expect_same(read::fields_with_adopted(doc, known), read::fields_with_adopted(doc));
        EXPECT_EQ(known.fetched(), step.fetched);
    }
}

TEST(KeptFormRead, AWidgetIndexSparesTheCommentsItKnows) {
    // The index (as a survey of the page annotations made it) says 6 and 7 are no widget and
    // knows nothing of 8: the read fetches 8 alone, gives what a fresh read gives, and keeps
    // the squares for the next read. An index that wrongly calls a widget a widget costs a
    // fetch, never a field: 5 is listed by the form and read as a field whatever it says.
    const Doc doc = form_with_comments();
    read::NonWidgets known;
    const quorvant_forms::store::WidgetIndex index{{{6, 0}, false}, {{7, 0}, false}, {{5, 0}, true}};
    expect_same(read::fields_with_adopted(doc, known, index), read::fields_with_adopted(doc));
    EXPECT_EQ(known.fetched(), 1u);
    expect_same(read::fields_with_adopted(doc, known), read::fields_with_adopted(doc));
    EXPECT_EQ(known.fetched(), 1u);
    EXPECT_EQ(known.skipped(), 2u);
}

// Three pages under two nodes: the first lists the listed field's widget and a square, the
// second and third share the list 20 (a square and a widget only the pages list), the third
// node's /Kids is an object of its own.
Doc three_pages() {
    return doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [9 0 R 10 0 R] /Count 3 >> endobj\n"
        "3 0 obj << /Fields [5 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 9 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] "
        ">> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (listed) /V (a) /Rect [0 0 90 20] "
        ">> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Square /Rect [100 100 200 200] >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Square /Rect [100 300 200 400] >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (adopted) /Rect [0 50 90 70] >> "
        "endobj\n"
        "9 0 obj << /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >> endobj\n"
        "10 0 obj << /Type /Pages /Parent 2 0 R /Kids 21 0 R /Count 2 >> endobj\n"
        "11 0 obj << /Type /Page /Parent 10 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >> "
        "endobj\n"
        "12 0 obj << /Type /Page /Parent 10 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >> "
        "endobj\n"
        "13 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (new) /Rect [0 90 90 110] >> "
        "endobj\n"
        "14 0 obj << /Type /Page /MediaBox [0 0 612 792] /Annots [13 0 R] >> endobj\n"
        "20 0 obj [7 0 R 8 0 R] endobj\n"
        "21 0 obj [11 0 R 12 0 R] endobj\n");
}

// The same, while the pages change: an edit on the first or the last page, the shared list
// changing, pages added, removed and reordered, and the document as opened again.
TEST(KeptFormRead, EveryPageChangeReadsAsAFreshReadDoes) {
    const Doc original = three_pages();
    Doc doc = original.clone();
    read::NonWidgets known;
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
    };
    const auto set = [](std::uint32_t num, std::string text) {
        return [num, text](Doc& d) { d.set(num, 0, object_of(text)); };
    };
    const std::vector<Step> steps{
        {"first read", [](Doc&) {}},
        {"read again", [](Doc&) {}},
        {"the square on the first page changes",
         set(6, "<< /Type /Annot /Subtype /Square /Rect [110 100 210 200] >>")},
        {"the square on the last page becomes a widget",
         set(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (was square) /Rect [1 1 9 9] >>")},
        {"the shared list loses the adopted widget", set(20, "[7 0 R]")},
        {"a page with a widget is added", set(21, "[11 0 R 12 0 R 14 0 R]")},
        {"the first page is removed",
         set(9, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>")},
        {"the nodes swap", set(2, "<< /Type /Pages /Kids [10 0 R 9 0 R] /Count 3 >>")},
        {"the first page's list is made its own",
         set(4, "<< /Type /Page /Parent 9 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >>")},
        {"back to the document as opened", [&original](Doc& d) { d = original.clone(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        expect_same(read::fields_with_adopted(doc, known), read::fields_with_adopted(doc));
    }
}

}  // namespace

}  // namespace kept_read_test
