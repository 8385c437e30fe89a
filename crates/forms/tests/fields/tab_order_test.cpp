// Tab ranks from the page's /Tabs: rows, columns, or the annotation list.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/tab_order.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tab_order_test {

namespace {

namespace read = quorvant_forms::read;
using form_fixture::doc_of;

// The corners go into /Rect in this order and are not sorted, so y1 may be the upper one, as in
// the rows stored top-down.
struct Box {
    const char* name;
    double x1, y1, x2, y2;  // as stored
};

// One page holding one text field per box (objects 10, 11, …, listed in that order in
// /Annots), with `tabs` as the page's /Tabs entry; the names in rank order.
std::vector<std::string> ranked(const std::vector<Box>& boxes, const std::string& tabs) {
    std::string objects;
    std::string refs;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& b = boxes[i];
        // Numbers start at 10 to stay clear of objects 1 to 5, which the document below uses
        // itself.
        const std::string num = std::to_string(10 + i);
        // The same list serves as /Fields and /Annots, so the reader meets the fields in the order
        // of the boxes whichever it follows.
        refs += num + " 0 R ";
        objects += num + " 0 obj << /Subtype /Widget /FT /Tx /T (" + b.name + ") /Rect [" +
                   std::to_string(b.x1) + " " + std::to_string(b.y1) + " " + std::to_string(b.x2) +
                   " " + std::to_string(b.y2) + "] >> endobj\n";
    }
    // Object 5 is the bare name /R. It is there for the row whose /Tabs is a reference to it.
    const auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
                            "3 0 obj << /Fields [" + refs + "] >> endobj\n"
                            "4 0 obj << /Type /Page /Parent 2 0 R " + tabs + " /Annots [" + refs +
                            "] >> endobj\n5 0 obj /R endobj\n" + objects);
    const auto fields = read::fields_with_adopted(doc).fields;
    std::vector<std::string> out(fields.size());
    for (const auto& f : fields) {
        const auto rank = f.widgets.at(0).tab_index;
        // A rank outside the list leaves a blank name, so the row fails in the comparison instead
        // of writing past the end.
        if (rank < out.size()) out[rank] = f.name;
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(TabOrder, RanksByTheRuleOfThePage) {
    struct Row {
        const char* what;
        std::vector<Box> boxes;
        // Pasted into the page dictionary as it stands, so an empty string means a page without
        // /Tabs.
        std::string tabs;
        Names want;
    };
    // The boxes are placed so that a wrong rule gives a wrong list. In the third-last and last
    // rows "b" lies above "a", so sorting by position would give b, a. In the row measured from
    // its first widget the tops are 700, 692 and 684: 692 is 8 below 700 and joins it, while 684
    // is 16 below 700 and starts a new row, although it is only 8 from 692. In the columns row, x
    // 10 and 11 form one column, and "a" comes first because it is higher.
    const std::vector<Row> rows = {
        {"rows: (680, 700) and (681, 699) share a row, left to right",
         {{"c", 0, 630, 10, 650}, {"b", 50, 681, 60, 699}, {"a", 10, 680, 20, 700}},
         "/Tabs /R", {"a", "b", "c"}},
        {"rows on corners stored top-down",
         {{"c", 0, 650, 10, 630}, {"b", 50, 699, 60, 681}, {"a", 10, 700, 20, 680}},
         "/Tabs /R", {"a", "b", "c"}},
        {"rows: 2 high, tops 1.9 apart: one row",
         {{"b", 50, 698, 60, 700}, {"a", 10, 696.1, 20, 698.1}},
         "/Tabs /R", {"a", "b"}},
        {"rows: tops exactly 2 apart: two rows",
         {{"b", 50, 698, 60, 700}, {"a", 10, 696, 20, 698}},
         "/Tabs /R", {"b", "a"}},
        {"rows are measured from their first widget: 684 is a new row though near 692",
         {{"c", 0, 664, 10, 684}, {"b", 50, 672, 60, 692}, {"a", 10, 680, 20, 700}},
         "/Tabs /R", {"a", "b", "c"}},
        {"columns: left to right, then top down",
         {{"d", 100, 0, 120, 10}, {"b", 11, 0, 31, 10}, {"a", 10, 50, 30, 60}, {"c", 101, 50, 121, 60}},
         "/Tabs /C", {"a", "b", "c", "d"}},
        {"structure order follows /Annots",
         {{"a", 0, 0, 1, 1}, {"b", 0, 100, 1, 101}}, "/Tabs /S", {"a", "b"}},
        {"no /Tabs follows /Annots", {{"a", 0, 0, 1, 1}, {"b", 0, 100, 1, 101}}, "", {"a", "b"}},
        {"/Tabs through a reference follows /Annots",
         {{"a", 0, 0, 1, 1}, {"b", 0, 100, 1, 101}}, "/Tabs 5 0 R", {"a", "b"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ranked(row.boxes, row.tabs), row.want) << row.what;
}

TEST(TabOrder, RanksContinueAcrossPagesAndSkipWidgetsOnNoPage) {
    // The page order is 4, then 5, the reverse of the order in /Fields. Field 11 is alone on the
    // first page and gets rank 0: the null before it takes no rank. Field 10 goes on with rank 1
    // on the second page. Field 12 is in no /Annots.
    const auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >> endobj\n"
                            "3 0 obj << /Fields [10 0 R 11 0 R 12 0 R] >> endobj\n"
                            "4 0 obj << /Type /Page /Parent 2 0 R /Annots [null 11 0 R] >> endobj\n"
                            "5 0 obj << /Type /Page /Parent 2 0 R /Annots [10 0 R] >> endobj\n"
                            "10 0 obj << /FT /Tx /T (later) /Rect [0 0 1 1] >> endobj\n"
                            "11 0 obj << /FT /Tx /T (first) /Rect [0 0 1 1] >> endobj\n"
                            "12 0 obj << /FT /Tx /T (nowhere) /Rect [0 0 1 1] >> endobj\n");
    const auto fields = read::fields_with_adopted(doc).fields;
    ASSERT_EQ(fields.size(), 3u);
    // Fields stay in the order of /Fields, so index 0 is "later", whose rank is 1.
    EXPECT_EQ(fields[0].widgets[0].tab_index, 1u);
    EXPECT_EQ(fields[1].widgets[0].tab_index, 0u);
    // The largest size_t marks a widget without a place, which also sorts it behind those that
    // have one.
    EXPECT_EQ(fields[2].widgets[0].tab_index, std::numeric_limits<std::size_t>::max());
}

} // namespace

}  // namespace tab_order_test
