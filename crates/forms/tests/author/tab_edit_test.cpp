// Writing a page's tab order, and moving a field one place in it.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/tab_order.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tab_edit_test {

namespace {

namespace read = quorvant_forms::read;
namespace tab = quorvant_forms::tab_order;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// Anything that is not a dictionary gives an empty Dict, so the helpers below see missing entries
// instead of a null pointer.
Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

// The name is copied into a std::string because the view points into d, which is gone when the
// function returns. A page without /Tabs gives nullopt, which keeps it apart from a page with an
// unexpected value.
std::optional<std::string> tabs_of(const Doc& doc, std::uint32_t num) {
    const Dict d = dict_at(doc, num);
    const auto t = d.name("Tabs");
    return t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
}

// The entries of an /Annots array as "N" for references and "-" for anything else.
std::string annots(const Doc& doc, std::uint32_t page) {
    const Dict d = dict_at(doc, page);
    const auto* entry = d.get("Annots");
    if (entry == nullptr) return "<none>";
    const auto held = doc.resolve(*entry);
    std::string out;
    if (const auto* a = held->as_array())
        for (const auto& e : *a) {
            if (!out.empty()) out += ' ';
            const auto r = e.as_ref();
            out += r ? std::to_string(r->num) : "-";
        }
    return out;
}

// Reads the rank afresh from the document, so it shows how the reader orders the widgets after an
// edit and not just what was written. The name must exist, since the result of named is used
// unchecked, and at throws when the field has too few widgets.
std::size_t rank_of(const Doc& doc, const std::string& name, std::size_t widget = 0) {
    const auto fields = read::fields_with_adopted(doc).fields;
    return form_fixture::named(fields, name)->widgets.at(widget).tab_index;
}

// Objects 3, 4 and 5 are the pages with index 0, 1 and 2. Two of them start with different /Tabs
// values and the middle one has none, so both replacing and removing the entry can be seen.
const char* const kThreePages = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
                                "3 0 obj << /Type /Page /Parent 2 0 R /Tabs /S >> endobj\n"
                                "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                                "5 0 obj << /Type /Page /Parent 2 0 R /Tabs /C >> endobj\n";

TEST(TabOrderWrite, SetsOrRemovesTabsOnTheListedPages) {
    struct Row {
        tab::TabOrder order;
        const char* tabs;  // null: removed
    };
    const Row rows[] = {{tab::TabOrder::Rows, "R"},
                        {tab::TabOrder::Columns, "C"},
                        {tab::TabOrder::Structure, "S"},
                        {tab::TabOrder::Unspecified, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tabs ? r.tabs : "none");
        auto doc = doc_of(kThreePages);
        // Page indices count from zero and need not be sorted: 2 is object 5 and 0 is object 3.
        const std::vector<std::uint64_t> pages{2, 0};
        ASSERT_TRUE(tab::set_tab_order(doc, pages, r.order));
        for (const std::uint32_t num : {3u, 5u}) {
            const auto got = tabs_of(doc, num);
            // For Unspecified the key must be gone altogether; a page with some other value
            // written in it would fail here.
            if (r.tabs)
                EXPECT_EQ(got, r.tabs);
            else
                EXPECT_FALSE(got.has_value());
        }
        // Page index 1 wasn't listed. Its object must not be written at all, which is stricter
        // than checking that it still has no /Tabs.
        EXPECT_FALSE(doc.is_edited(4));
    }
    auto doc = doc_of(kThreePages);
    // The document has indices 0 to 2, so 3 is the first one past the end. The message counts
    // pages from one and therefore says page 4.
    const std::vector<std::uint64_t> past{0, 3};
    EXPECT_EQ(tab::set_tab_order(doc, past, tab::TabOrder::Rows).error().message(), "page 4 does not exist");
    // An empty list of pages is a success with nothing to do.
    EXPECT_TRUE(tab::set_tab_order(doc, std::vector<std::uint64_t>{}, tab::TabOrder::Rows));
    // These pin both ends of the accepted numbers: 0 is Rows and 3 is Unspecified, while 4 gives
    // no value instead of falling back to a default.
    EXPECT_EQ(tab::tab_order_of(3), tab::TabOrder::Unspecified);
    EXPECT_EQ(tab::tab_order_of(0), tab::TabOrder::Rows);
    EXPECT_FALSE(tab::tab_order_of(4).has_value());
}

// Page 3 lists a, a link (6), b and c; page 4 lists x's second widget and d.
const char* const kMove = "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /Tabs /S /Annots [10 0 R 6 0 R 11 0 R 12 0 R 20 0 R] >> endobj\n"
                          "4 0 obj << /Type /Page /Parent 2 0 R /Annots 8 0 R >> endobj\n"
                          "6 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] >> endobj\n"
                          "8 0 obj [21 0 R 13 0 R] endobj\n"
                          "9 0 obj << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 7 0 R] >> endobj\n"
                          "10 0 obj << /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 10 10] >> endobj\n"
                          "11 0 obj << /FT /Tx /T (b) /Subtype /Widget /Rect [0 20 10 30] >> endobj\n"
                          "12 0 obj << /FT /Tx /T (c) /Subtype /Widget /Rect [0 40 10 50] >> endobj\n"
                          "13 0 obj << /FT /Tx /T (d) /Subtype /Widget /Rect [0 40 10 50] >> endobj\n"
                          "7 0 obj << /FT /Tx /T (x) /Kids [20 0 R 21 0 R] >> endobj\n"
                          "20 0 obj << /Parent 7 0 R /Subtype /Widget /Rect [0 60 10 70] >> endobj\n"
                          "21 0 obj << /Parent 7 0 R /Subtype /Widget /Rect [0 60 10 70] >> endobj\n";

// A move swaps the field's widget with the neighbouring widget in the page's order. Annotations
// that aren't form widgets, like link 6, keep their slot in /Annots and are stepped over.
TEST(TabOrderMove, ExchangesOneFieldAndLeavesOtherAnnotationsInPlace) {
    auto doc = doc_of(kMove);
    // Confirms the starting order, so that the reversed comparison after the move means something.
    ASSERT_LT(rank_of(doc, "a"), rank_of(doc, "b"));
    ASSERT_TRUE(tab::move_in_tab_order(doc, "b", true));
    // The list was 10 6 11 12 20. Widgets 10 and 11 trade slots and the link stays second.
    EXPECT_EQ(annots(doc, 3), "11 6 10 12 20");
    // The page had /Tabs /S. The move removes it, and the reader then ranks the widgets in the
    // order just written to /Annots.
    EXPECT_FALSE(tabs_of(doc, 3).has_value());
    EXPECT_LT(rank_of(doc, "b"), rank_of(doc, "a"));
    // A field with widgets on two pages moves on its first page only.
    ASSERT_TRUE(tab::move_in_tab_order(doc, "x", true));
    // Widget 20 of x trades places with 12 on page 3. Its other widget, 21, keeps its place on
    // page 4.
    EXPECT_EQ(annots(doc, 3), "11 6 10 20 12");
    EXPECT_EQ(annots(doc, 4), "21 13");
    EXPECT_FALSE(doc.is_edited(8));
    // The first moved earlier and the last moved later change nothing.
    auto still = doc_of(kMove);
    // a has the first widget on page 3, and x has the last one there. Moving x later doesn't carry
    // it over to page 4, because only its first page counts.
    ASSERT_TRUE(tab::move_in_tab_order(still, "a", true));
    ASSERT_TRUE(tab::move_in_tab_order(still, "x", false));
    // Both calls succeed without writing the page, so its /Tabs /S survives as well.
    EXPECT_FALSE(still.is_edited(3));
    // On the second page the indirect list is rewritten in its own object.
    ASSERT_TRUE(tab::move_in_tab_order(still, "d", true));
    // d trades places with widget 21, the second widget of x, which makes the list 13 21.
    EXPECT_EQ(annots(still, 4), "13 21");
    EXPECT_TRUE(still.is_edited(8));
    // The page still points to object 8. Writing the list into the page instead would leave that
    // object out of date.
    EXPECT_EQ(dict_at(still, 4).reference("Annots"), (ObjRef{8, 0}));
}

// By rows the order is top, middle, bottom, the reverse of /Annots. Swapping two entries of the
// stored list alone would give 11 12 10 and, with /Tabs gone, put top last. So the ranked order 10
// 11 12 is written out in full with the move applied, which gives 10 12 11.
TEST(TabOrderMove, WritesTheWholeRankedOrderOfARowOrderedPage) {
    // /Annots lists the fields bottom row first; the page ranks them by rows.
    auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                      "3 0 obj << /Type /Page /Parent 2 0 R /Tabs /R /Annots [12 0 R 11 0 R 10 0 R] >> endobj\n"
                      "9 0 obj << /Fields [10 0 R 11 0 R 12 0 R] >> endobj\n"
                      "10 0 obj << /FT /Tx /T (top) /Rect [0 80 10 100] >> endobj\n"
                      "11 0 obj << /FT /Tx /T (middle) /Rect [0 50 10 70] >> endobj\n"
                      "12 0 obj << /FT /Tx /T (bottom) /Rect [0 20 10 40] >> endobj\n");
    ASSERT_TRUE(tab::move_in_tab_order(doc, "bottom", true));
    EXPECT_EQ(annots(doc, 3), "10 12 11");
    EXPECT_FALSE(tabs_of(doc, 3).has_value());
    // The ranks are read back without /Tabs, so they now come from the list and must match it
    // entry for entry.
    EXPECT_EQ(rank_of(doc, "top"), 0u);
    EXPECT_EQ(rank_of(doc, "bottom"), 1u);
    EXPECT_EQ(rank_of(doc, "middle"), 2u);
}

TEST(TabOrderMove, RefusesFieldsItCannotPlace) {
    auto doc = doc_of(std::string(kMove) + "");
    EXPECT_EQ(tab::move_in_tab_order(doc, "nobody", true).error().message(), "there is no field named \"nobody\"");
    // The field loose has a /Rect, but no page lists it in /Annots and it has no /P, so there is
    // no page order to move it in.
    auto off = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                      "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                      "9 0 obj << /Fields [10 0 R] >> endobj\n"
                      "10 0 obj << /FT /Tx /T (loose) /Rect [0 0 10 10] >> endobj\n");
    EXPECT_EQ(tab::move_in_tab_order(off, "loose", false).error().message(), "loose is not on a page");
}

} // namespace

}  // namespace tab_edit_test
