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

}  // namespace

}  // namespace kept_read_test
