// The layout engine on small templates: pages and page areas, the flow and its breaks, sizing,
// fields, borders and pictures, the limits, and the entry's own readings.
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/layout/layouter.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace layout_test {

namespace {

using namespace quorvant_xfa;
using layout::Ctx;
using layout::Layouter;
using layout::items::Form;
using layout::items::Item;
using layout::items::Page;
using layout::items::Widget;
using items_rgb = layout::items::Rgb;

// A template of `body` (the root subform's content) and optional data inside the root's
// element "f".
struct Case {
    xfa_test::Parsed parsed;
    std::optional<data::DataNode> data;
};

// `root` is the root subform's whole element, its tags included. Empty `data` means no datasets at
// all, which is not the same input as "<f/>", where the data exists but holds no rows;
// InstanceCounts uses both.
Case make(const std::string& root, const std::string& data = {}) {
    Case c;
    c.parsed = xfa_test::parse_body(root);
    if (!data.empty())
        c.data = data::path::parse_datasets(
            "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" +
            data + "</xfa:data></xfa:datasets>");
    return c;
}

// Without data the layout gets a null pointer, not an empty node.
Result<Form> lay(const Case& c) {
    return layout::layout(c.parsed.form, c.data ? &*c.data : nullptr);
}

// For templates that must lay out. A failure is recorded with its message and an empty form comes
// back, which is why the tests assert the number of pages or widgets before they index. Tests that
// expect an error call `lay` instead.
Form lay_ok(const std::string& root, const std::string& data = {}) {
    const auto c = make(root, data);
    auto r = lay(c);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : Form{};
}

// The pointers lead into the page's items, so the form has to be held in a variable for as long as
// they are used, and they end when that variable is assigned anew.
std::vector<const Widget*> widgets(const Page& p) {
    std::vector<const Widget*> out;
    for (const auto& i : p.items)
        if (const auto* w = i.widget()) out.push_back(w);
    return out;
}

// Goes page by page and keeps the item order within each, so a row that moves to the next page
// comes after the rows left behind.
std::vector<const Widget*> widgets(const Form& f) {
    std::vector<const Widget*> out;
    for (const auto& p : f.pages)
        for (const auto* w : widgets(p))
            out.push_back(w);
    return out;
}

// The texts are joined without separators in item order. A phrase split over several spans can
// thus be found as one string, and the words of neighbouring items run together.
std::string texts(const Page& p) {
    std::string out;
    for (const auto& i : p.items)
        if (const auto* t = i.get<Item::Text>()) out += t->text;
    return out;
}

// T is one of the item kinds nested in Item, such as Item::Line. As with `widgets`, the pointers
// are valid only while the page lives.
template <class T> std::vector<const T*> all(const Page& p) {
    std::vector<const T*> out;
    for (const auto& i : p.items)
        if (const auto* t = i.get<T>()) out.push_back(t);
    return out;
}

// Rounded boxes only: a border with square corners shows up as Fill and Line items and is not
// found here.
std::vector<const layout::items::RoundRect*> boxes(const Page& p) {
    std::vector<const layout::items::RoundRect*> out;
    for (const auto& i : p.items)
        if (const auto* r = i.round_rect()) out.push_back(r);
    return out;
}

// A page set of one page area `name`, content area (x, y, w, h), medium w × h, and `extra`
// inside the page area.
std::string page_set(double x, double y, double w, double h, const std::string& extra = {},
                     const std::string& name = "P") {
    // The page is 612 × 792 whatever the content area is, so an area of 300 points makes short
    // columns on a full page. `extra` is placed by page coordinates and may lie outside the
    // content area, as the stamp and the footer do.
    return "<pageSet><pageArea name=\"" + name + "\"><contentArea x=\"" + std::to_string(x) +
           "pt\" y=\"" + std::to_string(y) + "pt\" w=\"" + std::to_string(w) + "pt\" h=\"" +
           std::to_string(h) + "pt\"/><medium short=\"612pt\" long=\"792pt\"/>" + extra +
           "</pageArea></pageSet>";
}

// A positioned row subform `name` of height h holding one field of that height.
std::string row(const std::string& name, double h, const std::string& occur = {}) {
    // The height is given to both the subform and its field, so the row takes exactly h points in
    // a flow. `occur` must come before the field only in the text built here; it decides how many
    // instances there are, and each instance adds one widget f[0].name[i].v[0].
    return "<subform name=\"" + name + "\" w=\"200pt\" h=\"" + std::to_string(h) + "pt\">" +
           occur + "<field name=\"v\" w=\"200pt\" h=\"" + std::to_string(h) +
           "pt\"><ui><textEdit/></ui></field></subform>";
}

std::string footer() {
    // The two hidden fields get the page number and the page count from their scripts, and the
    // paragraph embeds them by id. The draw sits at 760 points, below a content area that ends at
    // 36 + 720 = 756, so it does not meet the rows.
    return "<field name=\"CurrentPage\" id=\"CurrentPage\" presence=\"hidden\"><event "
           "activity=\"layoutReady\"><script>this.rawValue = xfa.layout.page(this)</script>"
           "</event></field><field name=\"PageCount\" id=\"PageCount\" presence=\"hidden\">"
           "<event activity=\"layoutReady\"><script>this.rawValue = xfa.layout.pageCount()"
           "</script></event></field>"
           "<draw name=\"foot\" x=\"36pt\" y=\"760pt\" w=\"300pt\" h=\"20pt\"><value><exData "
           "contentType=\"text/html\"><body xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><p>Page <span "
           "xfa:embed=\"#CurrentPage\"/> of <span xfa:embed=\"#PageCount\"/></p></body>"
           "</exData></value></draw>";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pages and page areas

TEST(LayoutPages, WithoutPageAreasTheDefaultLetterPageAndContentArea) {
    // No pageSet is given, so the numbers come from the engine's defaults: a 612 × 792 page whose
    // content area begins at (36, 36). The flowed field lands exactly there, and its path counts
    // instances from 0.
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\"><field name=\"a\" w=\"100pt\" "
                          "h=\"20pt\"/></subform>");
    ASSERT_EQ(f.pages.size(), 1u);
    EXPECT_EQ(f.pages[0].width, 612);
    EXPECT_EQ(f.pages[0].height, 792);
    const auto w = widgets(f);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->rect.x, 36);
    EXPECT_EQ(w[0]->rect.y, 36);
    EXPECT_EQ(f.widget_count, 1u);
    EXPECT_EQ(w[0]->som, "f[0].a[0]");
}

TEST(LayoutPages, PageAreasByTheirMaximaThenTheLast) {
    // A 600 × 800 first page area used once, a 500 × 700 second one used once, then the last
    // one again; 30 rows of 100 points in content areas of 300 points make 10 pages.
    const std::string areas =
        "<pageSet><pageArea name=\"A\"><occur min=\"0\" max=\"1\"/><contentArea x=\"0pt\" "
        "y=\"0pt\" w=\"400pt\" h=\"300pt\"/><medium short=\"600pt\" long=\"800pt\"/></pageArea>"
        "<pageArea name=\"B\"><occur min=\"0\" max=\"1\"/><contentArea x=\"0pt\" y=\"0pt\" "
        "w=\"400pt\" h=\"300pt\"/><medium short=\"500pt\" long=\"700pt\"/></pageArea></pageSet>";
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + areas +
                          row("r", 100, "<occur min=\"30\" max=\"30\"/>") + "</subform>");
    ASSERT_EQ(f.pages.size(), 10u);
    // The width tells which page area made the page: 600 is A, 500 is B. Page 1 uses up A and page
    // 2 uses up B, yet pages 3 to 10 still come from B, since the maximum of the last area does
    // not stop the form.
    EXPECT_EQ(f.pages[0].width, 600);
    for (std::size_t i = 1; i < f.pages.size(); ++i)
        EXPECT_EQ(f.pages[i].width, 500) << i;
}

// Pages are made directly, without any content, so the limit itself is met at its exact value:
// call 500 succeeds and call 501 fails. The template has no page area, and index 0 then stands for
// the default page.
TEST(LayoutPages, TheFiveHundredthPageIsMadeAndTheNextRefused) {
    const auto c = make("<subform name=\"f\"/>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(run.new_page_of(0).has_value()) << i;
    EXPECT_EQ(run.pages().size(), 500u);
    const auto r = run.new_page_of(0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the form lays out to more than 500 pages");
    EXPECT_EQ(r.error().kind, XfaError::Kind::Message);
    // A page area that does not exist is the template's fault.
    Layouter other(c.parsed.form, nullptr, nullptr, {});
    // Index 3 is refused at once with the kind Template, unlike the page limit above, whose kind
    // is Message. The two kinds let a caller tell a faulty template from a form that is just too
    // long.
    const auto none = other.new_page_of(3);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, XfaError::Kind::Template);
}

// How the number of pages follows from the page areas when the content does not need them all. The
// first page's width shows which area was taken, or that the default medium was used.
TEST(LayoutPages, MinimumOccurrencesHiddenRootAndAMaximumOfZero) {
    struct Row {
        const char* what;
        std::string body;
        std::size_t pages;
        double first_width;
    };
    // A comes first but may be used 0 times, so the first page must come from B. The two widths,
    // 300 and 400, show which one it was.
    const std::string zero_then_b =
        "<pageSet><pageArea name=\"A\"><occur min=\"0\" max=\"0\"/><contentArea w=\"100pt\" "
        "h=\"100pt\"/><medium short=\"300pt\" long=\"300pt\"/></pageArea><pageArea name=\"B\">"
        "<contentArea w=\"100pt\" h=\"100pt\"/><medium short=\"400pt\" long=\"400pt\"/>"
        "</pageArea></pageSet>";
    // This page area has no medium, so its pages take the default width of 612. Its content area
    // is 100 points high, which leaves room for one row of 90 points.
    const std::string min3 =
        "<pageSet><pageArea name=\"A\"><occur min=\"3\" max=\"5\"/><contentArea w=\"100pt\" "
        "h=\"100pt\"/></pageArea></pageSet>";
    const std::string min1000 =
        "<pageSet><pageArea name=\"A\"><occur min=\"1000\"/><contentArea w=\"100pt\" "
        "h=\"100pt\"/></pageArea></pageSet>";
    // A hidden root lays out none of its nine rows, which would need nine pages; what remains are
    // the three pages of the minimum. With a visible root, four rows of 90 points in areas of 100
    // need four pages, one more than the minimum and still below the maximum of 5.
    const Row rows[] = {
        {"maximum 0 is skipped", "<subform name=\"f\">" + zero_then_b + "</subform>", 1, 400},
        {"hidden root, minimum 3",
         "<subform name=\"f\" presence=\"hidden\" layout=\"tb\">" + min3 +
             row("r", 90, "<occur min=\"9\" max=\"9\"/>") + "</subform>",
         3, 612},
        {"flowed root fills past the minimum",
         "<subform name=\"f\" layout=\"tb\">" + min3 + row("r", 90, "<occur min=\"4\" max=\"4\"/>") +
             "</subform>",
         4, 612},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto f = lay_ok(r.body);
        EXPECT_EQ(f.pages.size(), r.pages);
        // A plain check instead of an assertion, so that a row without pages does not keep the
        // remaining rows from being tried.
        if (!f.pages.empty()) {
            EXPECT_EQ(f.pages[0].width, r.first_width);
        }
    }
    // A thousand pages asked for end the run with the page limit and no form.
    const auto c = make("<subform name=\"f\">" + min1000 + "</subform>");
    const auto r = lay(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the form lays out to more than 500 pages");
}

// Seven rows of 100 points in areas of 300 take three pages (3, 3 and 1), and each page carries
// the stamp once.
TEST(LayoutPages, PageAreaFieldsOnEveryPageUnderThePageAreaName) {
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" +
                          page_set(0, 0, 400, 300,
                                   "<field name=\"stamp\" x=\"450pt\" y=\"10pt\" w=\"50pt\" "
                                   "h=\"20pt\"/>") +
                          row("r", 100, "<occur min=\"7\" max=\"7\"/>") + "</subform>");
    ASSERT_EQ(f.pages.size(), 3u);
    std::vector<std::string> names;
    for (const auto& p : f.pages) {
        const auto w = widgets(p);
        ASSERT_FALSE(w.empty());
        // The stamp comes before the rows of its page in the item order. Its path starts at the
        // page area, not at the root subform, and is the same on every page.
        EXPECT_EQ(w[0]->som, "P[0].stamp[0]");
        // The 450 points count from the page's left edge; the content area ends at 400.
        EXPECT_EQ(w[0]->rect.x, 450);
        names.push_back(w[0]->name);
    }
    // The path may repeat, but a widget's name must be unique in the form, so the second and third
    // stamps get a number added.
    EXPECT_EQ(names, (std::vector<std::string>{"stamp", "stamp_2", "stamp_3"}));
}

// A draw of no width grows to what it shows, embedded values included: its line never wraps,
// whether the embedded value is the page number, the page count or a field's value.
TEST(LayoutPages, ADrawOfNoWidthHoldsItsEmbeddedValuesOnOneLine) {
    // The draw begins at 500 on a page 612 points wide, and has no w. Were its width taken from
    // the text before the embedded values are put in, the line would be too long for it and would
    // break.
    const std::string head =
        "<draw name=\"head\" x=\"500pt\" y=\"10pt\"><value><exData contentType=\"text/html\">"
        "<body xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><p>";
    const std::string tail = "</p></body></exData></value><font size=\"7pt\"/></draw>";
    // The scripts hang on the ready event of $layout here, while `footer` uses layoutReady; both
    // ways have to give the numbers. The hidden fields are 156 points wide, which must not show in
    // the width of the draw.
    const std::string numbers =
        "<field name=\"CurrentPage\" id=\"CurrentPage\" presence=\"hidden\" w=\"156pt\"><event "
        "activity=\"ready\" ref=\"$layout\"><script>this.rawValue = xfa.layout.page(this)"
        "</script></event></field><field name=\"PageCount\" id=\"PageCount\" "
        "presence=\"hidden\" w=\"156pt\"><event activity=\"ready\" ref=\"$layout\"><script>"
        "this.rawValue = xfa.layout.pageCount()</script></event></field>";
    struct Row {
        const char* what;
        std::string extra, paragraph, want;
    };
    // In the first row the embedded values come from the layout itself, in the second from the
    // template's default value of a hidden field.
    const std::vector<Row> rows = {
        {"page number and count", numbers,
         "Page <span xfa:embed=\"#CurrentPage\"/> of <span xfa:embed=\"#PageCount\"/>",
         "Page 2 of 2"},
        {"a field's value",
         "<field name=\"who\" id=\"who\" presence=\"hidden\"><value><text>Leonhard "
         "Euler</text></value></field>",
         "Name: <span xfa:embed=\"#who\"/>", "Name: Leonhard Euler"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Two rows of 200 points in an area of 300 make two pages. The second one is examined, so
        // the page number differs from the 1 a first page would show.
        const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" +
                              page_set(36, 36, 540, 300, r.extra + head + r.paragraph + tail) +
                              row("r", 200, "<occur min=\"2\" max=\"2\"/>") + "</subform>");
        ASSERT_EQ(f.pages.size(), 2u);
        std::vector<const Item::Text*> shown;
        // Picks the spans of the heading by the words they hold; the rows have no values and add
        // no text of their own.
        for (const auto* t : all<Item::Text>(f.pages[1]))
            if (t->text.find(':') != std::string::npos || t->text.find("Page") == 0 ||
                t->text.find("of") != std::string::npos || t->text.find("Euler") != std::string::npos)
                shown.push_back(t);
        ASSERT_FALSE(shown.empty());
        std::string line;
        for (const auto* t : shown) {
            // The same baseline for each span shows that nothing wrapped. The joined text is then
            // compared as a whole, so a missing piece or a changed order fails too.
            EXPECT_DOUBLE_EQ(t->y, shown.front()->y) << t->text;
            line += t->text;
        }
        EXPECT_EQ(line, r.want);
    }
}

// Page 1 already names the total, which is known only when the last page has been made. Twelve
// pages are tried besides three, because there the count, and from page 10 on the number too, has
// two digits.
TEST(LayoutPages, PageCountAndPageNumberInTheFooter) {
    for (const std::size_t pages : {3u, 12u}) {
        SCOPED_TRACE(pages);
        // Rows of 240 points, three to a 720-point content area.
        const auto n = std::to_string(pages * 3);
        const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" +
                              page_set(36, 36, 540, 720, footer()) +
                              row("r", 240, "<occur min=\"" + n + "\" max=\"" + n + "\"/>") +
                              "</subform>");
        ASSERT_EQ(f.pages.size(), pages);
        for (std::size_t k = 0; k < pages; ++k) {
            const auto t = texts(f.pages[k]);
            const std::string want =
                "Page " + std::to_string(k + 1) + " of " + std::to_string(pages);
            EXPECT_NE(t.find(want), std::string::npos) << t;
            // No mark for the page count may be left over in the finished text.
            EXPECT_EQ(t.find(layout::kPageCountMark), std::string::npos);
        }
    }
}

// The second "a" adds nothing. One place is then taken, so of w0 to w119 only the first 99 are
// kept: w98 is the last and w99 to w119 are dropped. The earliest warnings stay, and later ones do
// not push them out.
TEST(LayoutPages, WarningsKeptOnceAndAtMostAHundred) {
    const auto c = make("<subform name=\"f\"/>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    run.warn_once("a");
    run.warn_once("a");
    for (int i = 0; i < 120; ++i)
        run.warn_once("w" + std::to_string(i));
    EXPECT_EQ(run.warnings().size(), 100u);
    EXPECT_EQ(run.warnings()[0], "a");
    EXPECT_EQ(run.warnings()[1], "w0");
    EXPECT_EQ(run.warnings().back(), "w98");
}

// A span of spaces alone gives no text item, but its underline must still be drawn, as forms use
// such spaces for lines to write on.
TEST(LayoutPages, UnderlinedSpacesKeepTheirLineButNoText) {
    const auto c = make("<subform name=\"f\"/>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    ASSERT_TRUE(run.new_page_of(0));
    text::Span s;
    // Three spaces at size 10 on a baseline of 50: the line is expected 1 point lower, at 51, and
    // 0.6 points thick.
    s.text = "   ";
    s.style.underline = true;
    s.style.size = 10;
    s.x = 10;
    s.y = 50;
    ASSERT_TRUE(run.push_block({s}));
    const auto& items = run.pages().back().items;
    ASSERT_EQ(items.size(), 1u);
    const auto* line = items[0].get<Item::Line>();
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->y1, 51);
    EXPECT_DOUBLE_EQ(line->width, 0.6);
    // The length is compared with what `measure` gives for the same style, so the test does not
    // depend on the font's width for a space.
    EXPECT_DOUBLE_EQ(line->x2 - line->x1, text::measure("   ", s.style));
}

// ---------------------------------------------------------------------------------------------
// Flow

TEST(LayoutFlow, FortyRowsOfTwentyPointsOnTwoPages) {
    // The maximum of -1 sets no bound of the template's own, so the data decides and its 40 rows
    // make 40 instances. 720 / 20 = 36 rows fit on the first page.
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(36, 36, 540, 720) +
                          row("r", 20, "<occur min=\"0\" max=\"-1\"/>") + "</subform>",
                          "<f>" + [] {
                              std::string s;
                              for (int i = 1; i <= 40; ++i)
                                  s += "<r><v>row " + std::to_string(i) + "</v></r>";
                              return s;
                          }() + "</f>");
    ASSERT_EQ(f.pages.size(), 2u);
    const auto a = widgets(f.pages[0]), b = widgets(f.pages[1]);
    ASSERT_EQ(a.size(), 36u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(a.front()->value, "row 1");
    EXPECT_EQ(a.back()->value, "row 36");
    EXPECT_EQ(b.front()->value, "row 37");
    // The 37th row begins at the top of the content area, not at the top of the page.
    EXPECT_EQ(b.front()->rect.y, 36);
    // The instance number runs on over the page break: row 40 is r[39], not r[3].
    EXPECT_EQ(b.back()->som, "f[0].r[39].v[0]");
}

// All 120 rows are in the data, but the layout stops at 50 instances of one subform. At 10 points
// each they take 500 of the 780 points, so the page does not limit them. The warning names the
// subform and the number of rows in the data, so the user learns that rows were left out.
TEST(LayoutFlow, InstancesCappedAtFiftyWithTheWarning) {
    std::string data = "<f>";
    for (int i = 0; i < 120; ++i)
        data += "<item><v>" + std::to_string(i) + "</v></item>";
    data += "</f>";
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 600, 780) +
                              row("item", 10, "<occur min=\"0\" max=\"-1\"/>") + "</subform>",
                          data);
    EXPECT_EQ(widgets(f).size(), 50u);
    ASSERT_EQ(f.warnings.size(), 1u);
    EXPECT_EQ(f.warnings[0], "item: the data holds 120 rows; only the first 50 are laid out "
                             "(calculations see those)");
}

// `instances` is asked directly, so no page has to be laid out. The result depends on minimum,
// maximum and initial number, on the rows in the data, and on the cap of 50.
TEST(LayoutFlow, InstanceCounts) {
    struct Row {
        const char* occur;
        const char* data;
        std::uint64_t want;
    };
    // An initial of 0 written out still counts as one instance, unlike an occur of minimum 0
    // without initial, which starts with none. Three rows in the data give 3, or 2 where the
    // maximum is 2. Data without any such row leaves the initial 4. An initial and maximum of 1000
    // end at 50.
    const Row rows[] = {
        {"<occur min=\"0\" max=\"-1\" initial=\"0\"/>", "", 1},
        {"<occur min=\"0\" max=\"-1\" initial=\"0\"/>", "<f><r/><r/><r/></f>", 3},
        {"<occur min=\"0\" max=\"2\"/>", "<f><r/><r/><r/></f>", 2},
        {"<occur min=\"2\" max=\"5\" initial=\"4\"/>", "", 4},
        {"<occur min=\"2\" max=\"5\" initial=\"4\"/>", "<f/>", 4},
        // Maximum 1: the data is not counted.
        {"", "<f><r/><r/><r/></f>", 1},
        {"<occur max=\"1000\" initial=\"1000\"/>", "", 50},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.occur) + r.data);
        const auto c = make(std::string("<subform name=\"f\" layout=\"tb\"><subform name=\"r\">") +
                                r.occur + "</subform></subform>",
                            r.data);
        // The second argument of `instances` is the path of the parent, under which the rows named
        // r are counted.
        Layouter run(c.parsed.form, c.data ? &*c.data : nullptr, nullptr, {});
        EXPECT_EQ(run.instances(c.parsed.form.root.children[0], "f[0]"), r.want);
    }
}

// a's break comes when the area is still unused and is already met, so it makes no page. b's break
// comes after a row of 20 points and starts page 2, although 700 points are left on page 1. If the
// first break counted, there would be three pages, the first of them empty.
TEST(LayoutFlow, BreakBeforeAtTheTopOfAFreshAreaMakesNoEmptyPage) {
    const auto f = lay_ok(
        "<subform name=\"f\" layout=\"tb\">" + page_set(36, 36, 540, 720) +
        "<subform name=\"a\" layout=\"tb\"><breakBefore targetType=\"pageArea\"/>" +
        row("r", 20) + "</subform><subform name=\"b\" layout=\"tb\"><breakBefore "
                       "targetType=\"pageArea\"/>" +
        row("r", 20) + "</subform></subform>");
    ASSERT_EQ(f.pages.size(), 2u);
    EXPECT_EQ(widgets(f.pages[0]).size(), 1u);
    EXPECT_EQ(widgets(f.pages[1]).size(), 1u);
}

TEST(LayoutFlow, ABlockThatFitsAnEmptyAreaMovesWholeElseItIsSplit) {
    // Two fields 250 points apart in a positioned 300-point block.
    const std::string block =
        "<subform name=\"blk\" w=\"200pt\" h=\"300pt\"><field name=\"top\" y=\"0pt\" w=\"100pt\" "
        "h=\"20pt\"/><field name=\"low\" y=\"250pt\" w=\"100pt\" h=\"20pt\"/></subform>";
    // After 100 points of a used area the block moves whole to the next page.
    auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 320) +
                    row("lead", 100) + block + "</subform>");
    // The lead row leaves 220 of 320 points, too few for the block of 300, but an empty area can
    // hold it. It moves as a whole, so its two fields keep their distance: 0 and 250 on the new
    // page.
    ASSERT_EQ(f.pages.size(), 2u);
    EXPECT_EQ(widgets(f.pages[0]).size(), 1u);
    ASSERT_EQ(widgets(f.pages[1]).size(), 2u);
    EXPECT_EQ(widgets(f.pages[1])[0]->rect.y, 0);
    EXPECT_EQ(widgets(f.pages[1])[1]->rect.y, 250);
    // In an unused area of 200 points it stays and is split: the lower field goes on.
    f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 200) + block +
               "</subform>");
    ASSERT_EQ(f.pages.size(), 2u);
    // Moving would not help here, since no area of 200 points can hold 300; it would only leave an
    // empty page behind. The block is therefore cut where it stands.
    ASSERT_EQ(widgets(f.pages[0]).size(), 1u);
    ASSERT_EQ(widgets(f.pages[1]).size(), 1u);
    EXPECT_EQ(widgets(f.pages[1])[0]->som, "f[0].blk[0].low[0]");
    // The field was at 250 in its block, and 200 points of the block stayed on the first page: 250
    // - 200 = 50.
    EXPECT_DOUBLE_EQ(widgets(f.pages[1])[0]->rect.y, 50);
}

// What may be cut and what may not. A field must stay whole, so the cut gives way to it; lines and
// boxes are divided at the cut, and their pieces must fit together again.
TEST(LayoutFlow, APositionedSubformTallerThanThePageIsCutBetweenItsItems) {
    // Content areas of 300 points; a 500-point positioned block with a field straddling the
    // cut at 300, a line from (0, 0) to (200, 400), and a rounded box from 250 to 350.
    const auto f = lay_ok(
        "<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
        "<subform name=\"tall\" w=\"400pt\" h=\"500pt\">"
        "<field name=\"cross\" y=\"290pt\" w=\"100pt\" h=\"20pt\"/>"
        "<draw name=\"diag\" x=\"0pt\" y=\"0pt\" w=\"200pt\" h=\"400pt\"><value><line>"
        "<edge thickness=\"1pt\"/></line></value></draw>"
        "<draw name=\"box\" x=\"250pt\" y=\"250pt\" w=\"100pt\" h=\"100pt\"><value><rectangle>"
        "<edge thickness=\"1pt\"/><corner radius=\"20pt\"/></rectangle></value></draw>"
        "</subform></subform>");
    ASSERT_GE(f.pages.size(), 2u);
    // The field moved whole: the cut rose to its top at 290.
    EXPECT_TRUE(widgets(f.pages[0]).empty());
    // The field spans 290 to 310 in the block. The rest of the block starts at the raised cut, so
    // the field's top is the new page's 0.
    ASSERT_EQ(widgets(f.pages[1]).size(), 1u);
    EXPECT_DOUBLE_EQ(widgets(f.pages[1])[0]->rect.y, 0);
    // The line is divided at 290 on the same slope. The second piece begins at the x where the
    // first one ended and covers the remaining 400 - 290 = 110 points.
    const auto l1 = all<Item::Line>(f.pages[0]), l2 = all<Item::Line>(f.pages[1]);
    ASSERT_EQ(l1.size(), 1u);
    ASSERT_EQ(l2.size(), 1u);
    EXPECT_DOUBLE_EQ(l1[0]->y2, 290);
    EXPECT_DOUBLE_EQ(l1[0]->x2, 145); // 200 × 290 / 400
    EXPECT_DOUBLE_EQ(l2[0]->x1, 145);
    EXPECT_DOUBLE_EQ(l2[0]->y1, 0);
    EXPECT_DOUBLE_EQ(l2[0]->y2, 110);
    // The box reaches from 250 to 350, so the cut leaves 40 points above and 60 below. Each piece
    // is open on the side of the cut and has no rounding there; the radii are listed with the two
    // top corners first.
    const auto b1 = boxes(f.pages[0]), b2 = boxes(f.pages[1]);
    ASSERT_EQ(b1.size(), 1u);
    ASSERT_EQ(b2.size(), 1u);
    EXPECT_TRUE(b1[0]->open_bottom);
    EXPECT_FALSE(b1[0]->open_top);
    EXPECT_DOUBLE_EQ(b1[0]->height, 40);
    EXPECT_EQ(b1[0]->radii, (std::array<double, 4>{20, 20, 0, 0}));
    EXPECT_TRUE(b2[0]->open_top);
    EXPECT_DOUBLE_EQ(b2[0]->y, 0);
    EXPECT_DOUBLE_EQ(b2[0]->height, 60);
    EXPECT_EQ(b2[0]->radii, (std::array<double, 4>{0, 0, 20, 20}));
}

TEST(LayoutFlow, AFixedHeightBoundsItsBlockWhateverItsContentHolds) {
    // A 100-point subform holding a field 900 points tall, taller than the page:
    // the block is its own height, so it stays on the first page with its field, and what
    // follows it comes right beneath it.
    struct Row {
        const char* what;
        const char* field_y;
        const char* layout;
        bool lead;
    };
    // The rows vary what could make the height depend on the content: whether the field starts at
    // the top, whether something precedes the block, and whether the subform flows its children.
    // None of these may change the block's height of 100 points.
    const Row rows[] = {
        {"field at the top", "0pt", "", false},
        {"field lower down", "10pt", "", false},
        {"beneath a lead row", "0pt", "", true},
        {"lower down beneath a lead row", "10pt", "", true},
        {"flowing subform of fixed height", "0pt", " layout=\"tb\"", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
                              (r.lead ? row("lead", 20) : std::string()) + "<subform name=\"fixed\" w=\"400pt\" h=\"100pt\"" + r.layout +
                              "><field name=\"tall\" y=\"" + r.field_y +
                              "\" w=\"100pt\" h=\"900pt\"/></subform>" + row("after", 20) +
                              "</subform>");
        ASSERT_EQ(f.pages.size(), 1u);
        const auto w = widgets(f.pages[0]);
        // Index of the tall field among the widgets: a lead row puts its own field before it.
        const std::size_t at = r.lead ? 1 : 0;
        ASSERT_EQ(w.size(), at + 2);
        EXPECT_EQ(w[at]->som, "f[0].fixed[0].tall[0]");
        // The first character tells the two offsets "0pt" and "10pt" apart; the 20 points are the
        // lead row's height.
        EXPECT_DOUBLE_EQ(w[at]->rect.y, (r.lead ? 20 : 0) + (r.field_y[0] == '1' ? 10 : 0));
        // The row after the block begins 100 points below the block's top, even though the field
        // inside reaches 900 points down.
        EXPECT_DOUBLE_EQ(w[at + 1]->rect.y, r.lead ? 120 : 100);
    }
}

// Without an initial number the minimum of 0 is taken, so such a row appears only when the data
// names it. The row k has no occur and must be there in any case; it shows that the rest of the
// form is laid out.
TEST(LayoutFlow, AnOccurOfMinimumZeroWithoutInitialStartsWithNoInstance) {
    struct Row {
        const char* what;
        std::string body;
        std::string data;
        std::size_t widgets;
    };
    const std::string opt = "<occur min=\"0\" max=\"-1\"/>";
    // With two r in the data there are 2 + 1 = 3 widgets. The positioned root has to follow the
    // same rule as the flowed one. In the last row there is no data, and the initial 2 given by
    // the template stands.
    const Row rows[] = {
        {"flowed, no data", "<subform name=\"f\" layout=\"tb\">" + row("r", 20, opt) + row("k", 20) +
                                "</subform>", "", 1},
        {"flowed, data names two", "<subform name=\"f\" layout=\"tb\">" + row("r", 20, opt) +
                                       row("k", 20) + "</subform>", "<f><r/><r/></f>", 3},
        {"positioned, no data", "<subform name=\"f\">" + row("r", 20, opt) + row("k", 20) +
                                    "</subform>", "", 1},
        {"initial given is kept", "<subform name=\"f\" layout=\"tb\">" +
                                      row("r", 20, "<occur min=\"0\" max=\"3\" initial=\"2\"/>") +
                                      "</subform>", "", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto f = lay_ok(r.body, r.data);
        const auto w = widgets(f);
        EXPECT_EQ(w.size(), r.widgets);
        // A count of 1 alone could also come from one r and a lost k, so the path confirms that
        // the field left is k's.
        if (r.data.empty() && r.widgets == 1 && !w.empty()) {
            EXPECT_EQ(w[0]->som, "f[0].k[0].v[0]");
        }
    }
}

TEST(LayoutFlow, AKeepGroupTallerThanTheAreaDoesNotHoldItsItems) {
    // A multi-line field is one keep group; the text of a tall draw is not kept: a 600-point
    // draw of many lines in 300-point areas is cut between its lines.
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\n";
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
                          "<subform name=\"s\" w=\"400pt\" h=\"600pt\"><draw name=\"d\" "
                          "w=\"400pt\" h=\"600pt\"><value><text>" +
                          lines + "</text></value></draw></subform></subform>");
    ASSERT_GE(f.pages.size(), 2u);
    // Both pages must hold text. Were the draw held together like a field, a block taller than the
    // area could not be divided between its lines.
    const auto t0 = all<Item::Text>(f.pages[0]), t1 = all<Item::Text>(f.pages[1]);
    EXPECT_FALSE(t0.empty());
    EXPECT_FALSE(t1.empty());
    // The descent is taken as a fifth of the font size below the baseline. It has to end within
    // the 300 points of the area, so no line is cut through; the hundredth allows for rounding.
    for (const auto* t : t0)
        EXPECT_LE(t->y + 0.2 * t->style.size, 300.01);
}

// Five rows of 100 points in areas of 300 stand as 3 and 2, so the border is drawn in two pieces,
// 300 and 200 points high. A piece's height depends on the rows that found room on the page, and
// yet it must lie beneath them.
TEST(LayoutFlow, BorderedFlowingSubformGetsOnePieceBeneathItsItemsOnEachPage) {
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
                          "<subform name=\"s\" layout=\"tb\" w=\"300pt\"><border><edge "
                          "thickness=\"2pt\"/><fill/></border>" +
                          row("r", 100, "<occur min=\"5\" max=\"5\"/>") +
                          "</subform></subform>");
    ASSERT_EQ(f.pages.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        // The order of the items is the order of drawing, and so the indexes matter: 0 is the
        // fill, 1 to 4 are the edges, 5 is the first row's field. A fill placed after the rows
        // would cover them.
        const auto& items = f.pages[p].items;
        ASSERT_FALSE(items.empty());
        // The fill, then its four edges, come first: the border lies beneath the rows.
        const auto* fill = items[0].get<Item::Fill>();
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->x, 0);
        EXPECT_EQ(fill->y, 0);
        EXPECT_EQ(fill->width, 300);
        EXPECT_EQ(fill->height, p == 0 ? 300 : 200);
        // One fill on each page: the border belongs to the section as a whole and is not repeated
        // for each row.
        EXPECT_EQ(all<Item::Fill>(f.pages[p]).size(), 1u);
        for (std::size_t k = 1; k <= 4; ++k)
            EXPECT_NE(items[k].get<Item::Line>(), nullptr) << k;
        EXPECT_NE(items[5].widget(), nullptr);
    }
    EXPECT_TRUE(f.warnings.empty());
}

TEST(LayoutFlow, ABorderedSectionBrokenByAnOversizeBlockLosesItsBorderOnce) {
    // The block of 500 points is higher than any area of 300, so it is divided and takes its
    // section over the page break with it. Its field at 350 comes after the first 300 points and
    // gives the later page something to show.
    const std::string tall = "<subform name=\"t\" w=\"300pt\" h=\"500pt\"><field name=\"a\" "
                             "y=\"350pt\" w=\"100pt\" h=\"20pt\"/></subform>";
    const auto f = lay_ok("<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
                          "<subform name=\"s\" layout=\"tb\"><border><edge/></border>" + tall +
                          "</subform><subform name=\"s2\" layout=\"tb\"><border><edge/></border>" +
                          tall + "</subform></subform>");
    // No edge may be left on any page; a border around only a part of the section would be wrong.
    for (const auto& p : f.pages)
        EXPECT_TRUE(all<Item::Line>(p).empty());
    // Both sections lose their border, but the warning has the same words and is kept once.
    EXPECT_EQ(f.warnings, (std::vector<std::string>{
                              "a bordered section holding an item that doesn't fit on its page "
                              "is drawn without its border"}));
}

// Header and rows are 30 points high, so an area of 300 holds ten of them: the header and 9 rows.
// 25 rows make 9 + 9 + 7. On page 1 the header stands in its own place in the table, and the
// leader must not add a second one there.
TEST(LayoutFlow, TableWithOverflowLeaderRepeatsItsHeaderOnLaterPagesOnly) {
    std::string data = "<f><t>";
    for (int i = 0; i < 25; ++i)
        data += "<Row1><c>" + std::to_string(i) + "</c></Row1>";
    data += "</t></f>";
    const auto f = lay_ok(
        "<subform name=\"f\" layout=\"tb\">" + page_set(0, 0, 400, 300) +
        "<subform name=\"t\" layout=\"table\" columnWidths=\"100pt 100pt\"><overflow "
        "leader=\"Header\"/>"
        "<subform name=\"Header\" layout=\"row\"><draw name=\"h1\" h=\"30pt\"><value><text>Head "
        "A</text></value></draw><draw name=\"h2\" h=\"30pt\"><value><text>Head B</text></value>"
        "</draw></subform>"
        "<subform name=\"Row1\" layout=\"row\"><occur min=\"0\" max=\"-1\"/><field name=\"c\" "
        "h=\"30pt\"/><draw name=\"x\" h=\"30pt\"/></subform></subform></subform>",
        data);
    // 9 rows under the header on page 1, then 9 and 7 under repeated headers.
    ASSERT_EQ(f.pages.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const auto t = texts(f.pages[p]);
        std::size_t heads = 0;
        // Counts the occurrences in the joined text. Exactly one is wanted, as a leader repeated
        // on page 1 would give two and a missing one on page 2 or 3 would give none.
        for (auto at = t.find("Head A"); at != std::string::npos; at = t.find("Head A", at + 1))
            ++heads;
        EXPECT_EQ(heads, 1u);
        const auto spans = all<Item::Text>(f.pages[p]);
        ASSERT_FALSE(spans.empty());
        // The first text of the page has its baseline within the first 30 points, which means that
        // the header stands above the rows.
        EXPECT_LT(spans.front()->y, 30);
    }
    EXPECT_EQ(widgets(f.pages[0]).size(), 9u);
    EXPECT_EQ(widgets(f.pages[1]).size(), 9u);
    EXPECT_EQ(widgets(f.pages[2]).size(), 7u);
    // The value "9" is the tenth row, since the data counts from 0. It is the first on page 2 and
    // begins beneath the header's 30 points.
    EXPECT_EQ(widgets(f.pages[1])[0]->value, "9");
    EXPECT_DOUBLE_EQ(widgets(f.pages[1])[0]->rect.y, 30);
}

// ---------------------------------------------------------------------------------------------
// Sizing

struct SizeRow {
    // One node with the size expected for it. A negative height means that only the width is
    // checked.
    const char* what;
    std::string node;
    double width;
    double height;
};

TEST(LayoutSize, NodesInTheirAvailableWidth) {
    text::TextStyle courier;
    courier.family = text::Family::Courier;
    courier.size = 10;
    text::TextStyle helv;
    helv.size = 10;
    // Measured with the engine's own function, so the table needs no font width written out. The
    // draw adds 0.01 to it, which keeps rounding from breaking the word's line, and its insets of
    // 2 + 3.
    const double word = text::measure("Word", helv);
    // A single-line field is 11.5 + 4 = 15.5 high, and an empty multi-line one gets three lines: 3
    // × 11.5 + 4 = 38.5. A top caption adds its reserve, 15.5 + 12 = 27.5, while a caption of
    // blanks adds nothing. The check button takes the font's 13.8 because that exceeds its own 10
    // points. The flowed subform counts its instances, 20 + 3 × 20 + 3 = 83. Children in a line
    // may exceed the width by 0.04 but not by 0.06, which starts a second line.
    const SizeRow rows[] = {
        {"draw of one word, Helvetica 10, no w",
         "<draw name=\"d\"><font typeface=\"Helvetica\" size=\"10pt\"/><margin leftInset=\"2pt\" "
         "rightInset=\"3pt\"/><value><text>Word</text></value></draw>",
         word + 0.01 + 5, 1.15 * 10},
        {"draw wider than the room", "<draw name=\"d\"><value><text>" + std::string(200, 'x') +
                                         "</text></value></draw>",
         300, -1},
        {"line draw without w or h: the width, the insets' height",
         "<draw name=\"d\"><margin topInset=\"2pt\" bottomInset=\"3pt\"/><value><line/></value>"
         "</draw>",
         300, 5},
        {"check button 10 with font 12",
         "<field name=\"c\"><ui><checkButton size=\"10pt\"/></ui><font size=\"12pt\"/><margin "
         "topInset=\"1pt\" bottomInset=\"1pt\"/></field>",
         300, 13.8 + 2},
        {"single-line text", "<field name=\"t\"><font size=\"10pt\"/></field>", 300, 15.5},
        {"multi-line text",
         "<field name=\"t\"><ui><textEdit multiLine=\"1\"/></ui><font size=\"10pt\"/></field>", 300,
         38.5},
        {"top caption of reserve 12",
         "<field name=\"t\"><font size=\"10pt\"/><caption placement=\"top\" reserve=\"12pt\">"
         "<value><text>Name</text></value></caption></field>",
         300, 27.5},
        {"blank caption without reserve",
         "<field name=\"t\"><font size=\"10pt\"/><caption><value><text>   </text></value>"
         "</caption></field>",
         300, 15.5},
        {"tb subform 20 + 3 × 20, min_h ignored",
         "<subform name=\"s\" layout=\"tb\" minH=\"500pt\"><margin topInset=\"1pt\" "
         "bottomInset=\"2pt\"/>" +
             row("a", 20) + row("b", 20, "<occur min=\"3\" max=\"3\"/>") + "</subform>",
         200, 83},
        {"positioned subform, min_h applies", "<subform name=\"s\" minH=\"500pt\"/>", 0, 500},
        {"lr-tb children of 100.04 in 100", "<subform name=\"s\" layout=\"lr-tb\"><draw w=\"50pt\" "
                                            "h=\"5pt\"/><draw w=\"50.04pt\" h=\"5pt\"/></subform>",
         100, 5},
        {"lr-tb children of 100.06 in 100", "<subform name=\"s\" layout=\"lr-tb\"><draw w=\"50pt\" "
                                            "h=\"5pt\"/><draw w=\"50.06pt\" h=\"5pt\"/></subform>",
         100, 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The label decides the width: rows whose text begins with "lr-tb" are measured in 100
        // points and the others in 300. A changed label can thus change what is tested.
        const double room = std::string(r.what).starts_with("lr-tb") ? 100 : 300;
        const auto c = make("<subform name=\"f\">" + r.node + "</subform>");
        ASSERT_FALSE(c.parsed.form.root.children.empty());
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        const auto s = run.size_of(room, c.parsed.form.root.children[0], Ctx{}, 1);
        EXPECT_NEAR(s.width, r.width, 1e-9);
        if (r.height >= 0) {
            EXPECT_NEAR(s.height, r.height, 1e-9);
        }
    }
}

TEST(LayoutSize, MultiLineFieldsGrowWithTheirDataAndCaptions) {
    std::string long_text;
    for (int i = 0; i < 60; ++i)
        long_text += "word ";
    // Three fields: t finds its text in the data, the second has no name and so no data, and the
    // third has a caption of several words beside its value.
    const auto c = make("<subform name=\"f\"><field name=\"t\"><ui><textEdit multiLine=\"1\"/>"
                        "</ui><font size=\"10pt\"/></field><field><ui><textEdit "
                        "multiLine=\"1\"/></ui><font size=\"10pt\"/></field><field name=\"c\">"
                        "<font size=\"10pt\"/><caption reserve=\"40pt\"><value><text>one two "
                        "three four five six</text></value></caption></field></subform>",
                        "<f><t>" + long_text + "</t></f>");
    Layouter run(c.parsed.form, &*c.data, nullptr, {});
    Ctx root;
    // `size_of` is called without a full run, so the context has to say which parent the fields
    // have; t is then found in the data as a child of f.
    root.som = "f[0]";
    const auto& kids = c.parsed.form.root.children;
    // 60 words of 30 points (Courier 10) in 196 points: 6 a line, 10 lines of 11.5, + 4.
    EXPECT_NEAR(run.size_of(200, kids[0], root, 1).height, 10 * 11.5 + 4, 1e-9);
    // Without a name the data is not read: three lines.
    EXPECT_NEAR(run.size_of(200, kids[1], root, 1).height, 38.5, 1e-9);
    // A left caption is measured in the width beside its reserve (160 points): its 162 points
    // of text take two lines, taller than the one line of the value.
    EXPECT_NEAR(run.size_of(200, kids[2], root, 1).height, 2 * 11.5, 1e-9);
}

// A caption without a reserve gets one from its own text. The short one takes the width of its
// text and 2 points more, on the left, which is the default side.
TEST(LayoutSize, CaptionReserves) {
    const auto c = make("<subform name=\"f\"><field name=\"a\"><caption><value><text>Name:"
                        "</text></value></caption></field><field name=\"b\"><caption "
                        "placement=\"right\"><value><text>" +
                        std::string(100, 'W') + "</text></value></caption></field></subform>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    text::TextStyle courier;
    courier.family = text::Family::Courier;
    const auto a = run.caption_reserve(300, *c.parsed.form.root.children[0].field(), Ctx{});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->first, model::Placement::Left);
    EXPECT_DOUBLE_EQ(a->second, 2 + text::measure("Name:", courier));
    const auto b = run.caption_reserve(300, *c.parsed.form.root.children[1].field(), Ctx{});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->first, model::Placement::Right);
    // A hundred letters would need far more than the field has. The reserve ends at 180 of the 300
    // points, so room is left for the value.
    EXPECT_DOUBLE_EQ(b->second, 180);
}

// The bytes are no picture whose size can be read, so there is no ratio of sides to go by. The
// height is then the same as the width on offer, 120, and the draw does not collapse to nothing.
TEST(LayoutSize, PicturesOfUnreadableSizeTakeTheirContentWidth) {
    const auto c = make("<subform name=\"f\"><draw name=\"p\"><value><image "
                        "contentType=\"image/png\">AAAA</image></value></draw></subform>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    EXPECT_EQ(run.size_of(120, c.parsed.form.root.children[0], Ctx{}, 1).height, 120);
}

// A size once found is used again only if nothing differs that it depends on. The visits show
// whether the children were measured anew or not, which the sizes alone would not.
TEST(LayoutSize, TheCacheHoldsOnlyForTheSameContext) {
    const auto c = make("<subform name=\"f\"><subform name=\"s\" layout=\"tb\"><draw "
                        "name=\"d\"><value><text>one two three four five six seven</text>"
                        "</value></draw></subform></subform>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    const auto& s = c.parsed.form.root.children[0];
    Ctx small;
    const auto first = run.size_of(60, s, small, 1);
    const auto visits = run.visits();
    EXPECT_EQ(run.size_of(60, s, small, 1).height, first.height);
    EXPECT_EQ(run.visits(), visits + 1); // a hit measures nothing below
    // Same node and same width, but a font size of 20 inherited from the context. The words need
    // more lines and higher ones, so an answer from the cache would be too small.
    Ctx big = small;
    big.size = 20;
    EXPECT_GT(run.size_of(60, s, big, 1).height, first.height);
    // One visit was the hit above. More than one further visit means that the measuring went down
    // into the subform again.
    EXPECT_GT(run.visits(), visits + 2);
}

// 60 + 40.05 = 100.05 exceeds the width of 100 by just the amount allowed, so the second item
// stays in the first line at x 60. The third starts a new line at x 0, 10 points lower, and the
// two lines are 20 points high together.
TEST(LayoutSize, PackingKeepsAnItemOvershootingByAtMostFiveHundredths) {
    const auto c = make("<subform name=\"f\"><draw w=\"60pt\" h=\"10pt\"/><draw w=\"40.05pt\" "
                        "h=\"10pt\"/><draw w=\"40.06pt\" h=\"10pt\"/></subform>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    // The places are relative to the container, in the order of the children, and the height
    // covers all lines.
    const auto [placed, height] = run.pack(100, c.parsed.form.root.children, Ctx{}, 1);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[1].y, 0);
    EXPECT_EQ(placed[1].x, 60);
    EXPECT_EQ(placed[2].y, 10);
    EXPECT_EQ(placed[2].x, 0);
    EXPECT_EQ(height, 20);
}

// ---------------------------------------------------------------------------------------------
// Fields

namespace {

// More or fewer than one widget is recorded as a failure, but the first is still returned if there
// is one. The callers must check for null before they use it.
const Widget* only_widget(const Form& f) {
    const auto w = widgets(f);
    EXPECT_EQ(w.size(), 1u);
    return w.empty() ? nullptr : w[0];
}

// The content area begins at (0, 0) and is as large as the page, and the root has no layout of its
// own. The positions in a test's fields are therefore page coordinates.
Form positioned(const std::string& fields, const std::string& data = {}) {
    return lay_ok("<subform name=\"f\">" + page_set(0, 0, 612, 792) + fields + "</subform>", data);
}

} // namespace

// The check button has one item, a blank, which does not serve as its on value; "1" is used
// instead, and the data's "1" switches it on. The states are the on value and the empty one for
// off.
TEST(LayoutField, CheckButtonsAndRadioButtons) {
    auto f = positioned("<field name=\"c\" w=\"50pt\" h=\"20pt\"><ui><checkButton/></ui><items>"
                        "<text> </text></items></field>",
                        "<f><c>1</c></f>");
    auto* w = only_widget(f);
    ASSERT_NE(w, nullptr);
    const auto* check = w->kind.get<layout::items::WidgetKind::Check>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->on_value, "1");
    EXPECT_EQ(w->value, "1");
    EXPECT_EQ(w->states, (std::vector<std::string>{"1", ""}));
    // No caption: the square sits at the area's right end, at the top.
    EXPECT_EQ(w->rect.x, 40);
    EXPECT_EQ(w->rect.width, 10);
    EXPECT_EQ(w->look.width, 0.5);
    EXPECT_EQ(w->look.style, 1);

    // In a group the buttons become radio buttons that share the group's name and take their
    // position, counted from 1, as the on value. The data's "2" is stored under the group and
    // selects the second one. The assignment replaces the form that `w` and `check` point into, so
    // neither may be used from here on.
    f = positioned("<exclGroup name=\"g\" w=\"300pt\" h=\"20pt\" layout=\"lr-tb\">"
                   "<field name=\"a\" w=\"50pt\" h=\"20pt\"><ui><checkButton/></ui></field>"
                   "<field name=\"b\" w=\"50pt\" h=\"20pt\"><ui><checkButton/></ui></field>"
                   "<field name=\"c\" w=\"50pt\" h=\"20pt\"><ui><checkButton/></ui></field>"
                   "</exclGroup>",
                   "<f><g>2</g></f>");
    const auto ws = widgets(f);
    ASSERT_EQ(ws.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* radio = ws[i]->kind.get<layout::items::WidgetKind::Radio>();
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->on_value, std::to_string(i + 1));
        EXPECT_EQ(radio->group, "g");
        EXPECT_EQ(ws[i]->states, (std::vector<std::string>{std::to_string(i + 1)}));
        // Only the selected button carries a value; the others have none at all, not an empty one.
        EXPECT_EQ(ws[i]->value.has_value(), i == 1);
    }
    EXPECT_EQ(ws[1]->som, "f[0].g[0].b[0]");
    // The second field begins at 50, as the group sets its fields side by side, and the square
    // lies 40 points further right.
    EXPECT_EQ(ws[1]->rect.x, 50 + 40);
}

// One field of each kind, set below each other so that the widgets come in the template's order.
// Only d has data; p and t show the template's default values.
TEST(LayoutField, KindsValuesAndFlags) {
    const auto f = positioned(
        "<field name=\"d\" y=\"0pt\" w=\"100pt\" h=\"20pt\"><ui><picture>date{MM/DD/YYYY}"
        "</picture><dateTimeEdit/></ui></field>"
        "<field name=\"p\" y=\"30pt\" w=\"100pt\" h=\"20pt\" access=\"readOnly\"><ui>"
        "<passwordEdit/></ui><value><text>secret</text></value></field>"
        "<field name=\"l\" y=\"60pt\" w=\"100pt\" h=\"20pt\"><ui><choiceList open=\"always\" "
        "textEntry=\"1\"/></ui><items><text>One</text><text>Two</text></items><items "
        "save=\"1\"><text>1</text></items></field>"
        "<field name=\"s\" y=\"90pt\" w=\"100pt\" h=\"20pt\"><ui><signature/></ui></field>"
        "<field name=\"t\" y=\"120pt\" w=\"100pt\" h=\"20pt\" access=\"protected\"><ui><textEdit "
        "multiLine=\"1\"><scroll/></textEdit></ui><value><text maxChars=\"8\">x</text></value>"
        "</field>",
        "<f><d>2024-03-09</d></f>");
    const auto ws = widgets(f);
    ASSERT_EQ(ws.size(), 5u);
    const auto* date = ws[0]->kind.get<layout::items::WidgetKind::Date>();
    ASSERT_NE(date, nullptr);
    // The letters are the picture's own pattern in lower case, and the value from the data is
    // shown in that pattern.
    EXPECT_EQ(date->letters, "mm/dd/yyyy");
    EXPECT_EQ(ws[0]->value, "03/09/2024");
    EXPECT_NE(ws[1]->kind.get<layout::items::WidgetKind::Password>(), nullptr);
    EXPECT_EQ(ws[1]->value, "secret");
    // The template's value is used twice: as the current value, since the data has none, and as
    // the default to return to.
    EXPECT_EQ(ws[1]->default_value, "secret");
    EXPECT_TRUE(ws[1]->read_only);
    const auto* choice = ws[2]->kind.get<layout::items::WidgetKind::Choice>();
    ASSERT_NE(choice, nullptr);
    using P = std::pair<std::string, std::string>;
    // The list to save has one entry fewer than the list shown. The first choice is stored as "1";
    // the second has no partner and is stored as the text it shows.
    EXPECT_EQ(choice->items, (std::vector<P>{{"1", "One"}, {"Two", "Two"}}));
    EXPECT_TRUE(choice->open);
    EXPECT_FALSE(choice->multi_select);
    EXPECT_TRUE(choice->editable);
    EXPECT_NE(ws[3]->kind.get<layout::items::WidgetKind::Signature>(), nullptr);
    EXPECT_FALSE(ws[3]->value);
    EXPECT_TRUE(ws[4]->multi_line);
    // The access "protected" locks the field just as "readOnly" does for the password above.
    EXPECT_TRUE(ws[4]->read_only);
    EXPECT_EQ(ws[4]->max_chars, 8u);
}

// A click script becomes a ready action only when it consists of one known call and nothing more.
// Other scripts are carried along as they are.
TEST(LayoutField, ButtonClickActions) {
    struct Row {
        const char* script;
        std::optional<layout::items::Action> want;
    };
    using layout::items::Action;
    // The print call alone gives Print, but the same call with another statement behind it remains
    // a script, since the second part would be lost otherwise. launchURL needs an address written
    // out as a string; with a variable there is no action at all. An empty script gives none
    // either.
    const Row rows[] = {
        {"xfa.host.print(1, \"0\", \"0\", 0, 1, 0, 0, 0);", Action{Action::Print{}}},
        {"xfa.host.print(1); app.alert(1)",
         Action{Action::Script{"xfa.host.print(1); app.alert(1)"}}},
        {"xfa.host.resetData()", Action{Action::ResetData{}}},
        {"app.execMenuItem(\"SaveAs\")", Action{Action::SaveAs{}}},
        {"app.launchURL('http://example.com/a', true);",
         Action{Action::OpenUrl{"http://example.com/a"}}},
        {"app.launchURL(address);", std::nullopt},
        {"this.rawValue = 1", Action{Action::Script{"this.rawValue = 1"}}},
        {"", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        const auto f = positioned(
            std::string("<field name=\"b\" w=\"80pt\" h=\"20pt\"><ui><button/></ui><caption>"
                        "<value><text> Go </text></value></caption><event activity=\"click\">"
                        "<script contentType=\"application/x-javascript\">") +
            r.script + "</script></event></field>");
        const auto* w = only_widget(f);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->action, r.want);
        const auto* b = w->kind.get<layout::items::WidgetKind::Button>();
        ASSERT_NE(b, nullptr);
        // The caption is shown on the button's face with the blanks around it removed. It takes no
        // reserve from the field, so the widget keeps the full 80 × 20.
        EXPECT_EQ(b->caption, "Go");
        EXPECT_EQ(w->rect.width, 80);
        EXPECT_EQ(w->rect.height, 20);
    }
}

TEST(LayoutField, StaticFieldsAndTheirWarnings) {
    // A barcode, an unknown kind, a non-interactive field and a multi-line field taller than
    // the page give no widget; a widget of 12 points less a 12-point caption gives none either.
    const auto f = positioned(
        "<field name=\"bc\" y=\"0pt\" w=\"100pt\" h=\"20pt\"><ui><barcode type=\"pdf417\"/></ui>"
        "<value><text>CODE</text></value></field>"
        "<field name=\"bc2\" y=\"0pt\" w=\"100pt\" h=\"20pt\"><ui><barcode/></ui></field>"
        "<field name=\"odd\" y=\"30pt\" w=\"100pt\" h=\"20pt\"><ui><wobble/></ui></field>"
        "<field name=\"ni\" y=\"60pt\" w=\"100pt\" h=\"20pt\" access=\"nonInteractive\"><value>"
        "<text>Static</text></value></field>"
        "<field name=\"narrow\" y=\"90pt\" w=\"12pt\" h=\"20pt\"><caption reserve=\"12pt\">"
        "<value><text>Cap</text></value></caption></field>"
        "<field name=\"long\" y=\"120pt\" w=\"300pt\" minH=\"900pt\"><ui><textEdit multiLine=\"1\"/>"
        "</ui></field>",
        "<f><long>Long text</long></f>");
    // Not being a widget must not make content vanish: the values and captions are drawn as plain
    // text on the page.
    EXPECT_TRUE(widgets(f).empty());
    const auto t = texts(f.pages[0]);
    for (const char* s : {"CODE", "Static", "Cap", "Long text"})
        EXPECT_NE(t.find(s), std::string::npos) << s;
    // Both barcodes share one message, as equal warnings are kept once. The non-interactive field
    // and the narrow one are shown as the template wants them, so they give no warning.
    EXPECT_EQ(f.warnings,
              (std::vector<std::string>{"barcode fields show their value as text, not as bars",
                                        "a field of an unknown kind is left blank",
                                        "long: its text is longer than a page; it is shown "
                                        "across pages and can't be edited here"}));
}

// The data comes first and the template's picture is used where the data has none. Field a has its
// text broken by a line end, which must not disturb the reading. b is not base64, and c is base64
// but no known picture format; both are left out with a warning that says which of the two it was.
TEST(LayoutField, PictureFieldsFromTheDataThenTheTemplate) {
    // A 1 × 1 PNG.
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                            "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const auto f = positioned(
        "<field name=\"a\" y=\"0pt\" w=\"40pt\" h=\"20pt\"><ui><imageEdit/></ui></field>"
        "<field name=\"b\" y=\"30pt\" w=\"40pt\" h=\"20pt\"><ui><imageEdit/></ui></field>"
        "<field name=\"c\" y=\"60pt\" w=\"40pt\" h=\"20pt\"><ui><imageEdit/></ui></field>"
        "<field name=\"d\" y=\"90pt\" w=\"40pt\" h=\"20pt\"><ui><imageEdit/></ui><value><image "
        "contentType=\"image/png\">" +
            png + "</image></value></field>",
        "<f><a>" + png.substr(0, 20) + "\n" + png.substr(20) + "</a><b>!!!!</b><c>AAAA</c></f>");
    const auto images = all<Item::Image>(f.pages[0]);
    ASSERT_EQ(images.size(), 2u);
    // The data gives no content type, so it stays empty for a; d takes the one its template names.
    EXPECT_EQ(images[0]->content_type, "");
    EXPECT_EQ(images[1]->content_type, "image/png");
    EXPECT_EQ(images[0]->width, 20); // square picture in a 40 × 20 box
    // All four remain fields, also those whose picture was left out, so a picture can still be put
    // in.
    EXPECT_EQ(widgets(f).size(), 4u);
    EXPECT_EQ(widgets(f)[0]->look, layout::items::WidgetLook{});
    EXPECT_EQ(f.warnings,
              (std::vector<std::string>{
                  "b: the data holds no readable picture (not base64) and is left out",
                  "c: the picture in the data is not a JPEG, PNG, GIF, BMP or TIFF and is left "
                  "out"}));
}

// A caption's rich text draws each run in its own colour, over the caption font's; rich text
// without colours and plain captions keep the font's colour.
TEST(LayoutField, CaptionRichTextDrawsItsColours) {
    // The same rich text is used in a caption and in a draw. The paragraph is blue, one run in it
    // is red, the bold run names no colour and inherits the blue, and the second paragraph names
    // none at all.
    const std::string rich =
        "<exData contentType=\"text/html\"><body xmlns=\"http://www.w3.org/1999/xhtml\"><p "
        "style=\"color:#0000ff\">Blue <span style=\"color:rgb(255,0,0)\">Red</span> "
        "<b>Bold</b></p><p>Green</p></body></exData>";
    const auto f = positioned(
        "<field name=\"a\" w=\"300pt\" h=\"40pt\"><caption reserve=\"200pt\"><font><fill><color "
        "value=\"0,128,0\"/></fill></font><value>" +
        rich +
        "</value></caption></field><field name=\"b\" y=\"50pt\" w=\"300pt\" h=\"20pt\"><caption "
        "reserve=\"100pt\"><value><text>Plain</text></value></caption></field>"
        "<draw name=\"d\" y=\"80pt\" w=\"300pt\" h=\"40pt\"><value>" +
        rich + "</value></draw>");
    ASSERT_EQ(f.pages.size(), 1u);
    std::vector<std::pair<std::string, layout::items::Rgb>> got;
    // Split into words, so that the result does not depend on how many spans the engine makes of a
    // run.
    for (const auto* t : all<Item::Text>(f.pages[0])) {
        std::istringstream words(t->text);
        for (std::string w; words >> w;)
            got.emplace_back(w, items_rgb{t->style.red, t->style.green, t->style.blue});
    }
    const items_rgb blue{0, 0, 1}, red{1, 0, 0}, green{0, 128 / 255.0, 0}, black{0, 0, 0};
    // The word "Green" shows where the colour comes from when the rich text has none: green from
    // the caption's font in field a, and black in the draw, which has no font of its own. 128 of
    // 255 stands for the font's middle green.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, items_rgb>>{
                       {"Blue", blue},
                       {"Red", red},
                       {"Bold", blue},
                       {"Green", green},
                       {"Plain", black},
                       {"Blue", blue},
                       {"Red", red},
                       {"Bold", blue},
                       {"Green", black},
                   }));
}

// The text is far too long for a box 30 points wide. In a box 3 points high it keeps its size of
// 10, while from 4 points on it is made smaller, here down to 7.
TEST(LayoutField, ValueTextShrinksOnlyInBoxesOfFourPointsOrMore) {
    const auto c = make("<subform name=\"f\"/>");
    for (const double h : {3.0, 4.0}) {
        SCOPED_TRACE(h);
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        ASSERT_TRUE(run.new_page_of(0));
        const model::Value v{model::Value::Text{"one two three four five six seven eight"}};
        ASSERT_TRUE(run.draw_value_text(v, {0, 0, 30, h}, Ctx{}));
        const auto spans = all<Item::Text>(run.pages().back());
        ASSERT_FALSE(spans.empty());
        EXPECT_DOUBLE_EQ(spans[0]->style.size, h == 3 ? 10 : 7);
    }
}

// Names are given out in the order of the form, and a name taken already gets _2, _3 and so on. A
// dot separates the levels of a field name in PDF, so it is replaced by an underscore, and the two
// names made that way are told apart again. A field without a name is called "field".
TEST(LayoutField, UniqueNames) {
    const auto f = positioned(
        "<field name=\"name\" y=\"0pt\" w=\"50pt\" h=\"20pt\"/>"
        "<subform name=\"s\" y=\"30pt\"><field name=\"name\" w=\"50pt\" h=\"20pt\"/></subform>"
        "<exclGroup name=\"name\" y=\"60pt\"><field name=\"r\" w=\"50pt\" h=\"20pt\"><ui>"
        "<checkButton/></ui></field></exclGroup>"
        "<field name=\"a.b\" y=\"90pt\" w=\"50pt\" h=\"20pt\"/>"
        "<field name=\"a.b\" y=\"120pt\" w=\"50pt\" h=\"20pt\"/>"
        "<field y=\"150pt\" w=\"50pt\" h=\"20pt\"/>");
    std::vector<std::string> names;
    for (const auto* w : widgets(f))
        names.push_back(w->name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "name_2", "r", "a_b", "a_b_2", "field"}));
    const auto* radio = widgets(f)[2]->kind.get<layout::items::WidgetKind::Radio>();
    ASSERT_NE(radio, nullptr);
    // The group's name is drawn from the same set as the fields' names: "name" and "name_2" are
    // taken, so the group becomes "name_3".
    EXPECT_EQ(radio->group, "name_3");
}

// ---------------------------------------------------------------------------------------------
// Borders and pictures

TEST(LayoutDraw, Borders) {
    const auto c = make("<subform name=\"f\"/>");
    // Draws one border on a page of its own. The template holding the border is parsed apart from
    // the one the run is made with. The page is returned as a copy, since the run ends with the
    // call.
    auto drawn = [&](const std::string& border_xml, layout::items::Rect box) {
        const auto p = xfa_test::parse_body("<subform name=\"f\"><draw name=\"d\">" + border_xml +
                                            "</draw></subform>");
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        EXPECT_TRUE(run.new_page_of(0));
        const auto& b = p.form.root.children.at(0).common().border;
        EXPECT_TRUE(b.has_value());
        if (b) {
            EXPECT_TRUE(run.draw_border(*b, box));
        }
        return run.pages().back();
    };
    // One edge counts for all four sides, and with a corner the whole border becomes a single
    // rounded box. The radius of 5 is more than a box 6 points wide can take and is cut to half of
    // it, 3.
    auto page = drawn("<border><edge/><corner radius=\"5pt\"/></border>", {0, 0, 6, 20});
    ASSERT_EQ(page.items.size(), 1u);
    ASSERT_NE(page.items[0].round_rect(), nullptr);
    EXPECT_EQ(page.items[0].round_rect()->radii, (std::array<double, 4>{3, 3, 3, 3}));
    EXPECT_EQ(page.items[0].round_rect()->stroke_style, 0);

    // One dashed edge differs from the others, so a single outline cannot show the border. It is
    // drawn as the fill and four separate lines, and the corner radius is given up.
    page = drawn("<border><edge/><edge/><edge stroke=\"dashed\"/><edge/><corner radius=\"5pt\"/>"
                 "<fill/></border>",
                 {0, 0, 6, 20});
    ASSERT_EQ(page.items.size(), 5u);
    EXPECT_NE(page.items[0].get<Item::Fill>(), nullptr);
    // The fill is item 0, so the third edge is item 3.
    EXPECT_TRUE(page.items[3].get<Item::Line>()->dashed);
    EXPECT_FALSE(page.items[1].get<Item::Line>()->dashed);

    page = drawn("<border presence=\"hidden\"><edge/><fill/></border>", {0, 0, 6, 20});
    EXPECT_TRUE(page.items.empty());

    // The edges are hidden but the fill is not, and the corners still shape it: a rounded box
    // remains, with the stroke style 2 in place of the 0 of the outlined one above.
    page = drawn("<border><edge presence=\"hidden\"/><corner radius=\"4pt\"/><fill><color "
                 "value=\"255,0,0\"/></fill></border>",
                 {0, 0, 50, 20});
    ASSERT_EQ(page.items.size(), 1u);
    ASSERT_NE(page.items[0].round_rect(), nullptr);
    EXPECT_EQ(page.items[0].round_rect()->stroke_style, 2);
    EXPECT_EQ(page.items[0].round_rect()->fill, (layout::items::Rgb{1, 0, 0}));

    // The thickness is kept between 0.1 and 20 points, and the line lies inside the box: 20 points
    // thick gives a middle at y 10, and 0.1 thick on the right side gives x 100 - 0.05 = 99.95.
    // The two hidden edges make no items.
    page = drawn("<border><edge thickness=\"30pt\"/><edge thickness=\"0.05pt\"/><edge "
                 "presence=\"hidden\"/><edge presence=\"hidden\"/></border>",
                 {0, 0, 100, 100});
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].get<Item::Line>()->width, 20);
    EXPECT_EQ(page.items[0].get<Item::Line>()->y1, 10);
    EXPECT_EQ(page.items[1].get<Item::Line>()->width, 0.1);
    EXPECT_DOUBLE_EQ(page.items[1].get<Item::Line>()->x1, 99.95);
}

// A picture keeps its ratio of sides and is fitted into its box: 100 × 50 in a box of 20 × 20
// becomes 20 × 10. It stays at the top left corner, so y remains 7 and is not moved to the middle.
TEST(LayoutDraw, LinesAndPictures) {
    // A 100 × 50 PNG header (the pixels are never read).
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,   0,
                                     13,   'I', 'H', 'D', 'R',  0,    0,    0,    100,  0,   0,
                                     0,    50,  8,   2,   0,    0,    0,    0,    0,    0,   0};
    const auto c = make("<subform name=\"f\"/>");
    Layouter run(c.parsed.form, nullptr, nullptr, {});
    ASSERT_TRUE(run.new_page_of(0));
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(png);
    ASSERT_TRUE(run.draw_image(bytes, "image/png", {5, 7, 20, 20}));
    const auto* img = run.pages().back().items.back().get<Item::Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->x, 5);
    EXPECT_EQ(img->y, 7);
    EXPECT_EQ(img->width, 20);
    EXPECT_EQ(img->height, 10);
    // The item shares the bytes it was given instead of copying them, so a picture shown on many
    // pages is held once.
    EXPECT_EQ(img->data.get(), bytes.get());

    // The slope "/" runs from the bottom left to the top right corner. As y grows downwards on the
    // page, the line starts at y 10 and ends at y 0.
    const auto f = positioned("<draw name=\"l\" w=\"10pt\" h=\"10pt\"><value><line "
                              "slope=\"/\"><edge/></line></value></draw>");
    const auto lines = all<Item::Line>(f.pages[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->x1, 0);
    EXPECT_EQ(lines[0]->y1, 10);
    EXPECT_EQ(lines[0]->x2, 10);
    EXPECT_EQ(lines[0]->y2, 0);
}

// An arc is drawn in its draw's box less the margin, a circular one in the square centred
// there; its stroke lies beside the path on the side its hand names, and an arc that shows
// nothing makes no item.
TEST(LayoutDraw, Arcs) {
    // The arc's element and the item expected for it; no item means that nothing is drawn.
    struct Row {
        std::string arc;
        std::optional<Item::Arc> item;
    };
    const items_rgb black{0, 0, 0};
    const auto arc_of = [&](double x, double y, double w, double h, double start, double sweep,
                            std::optional<items_rgb> fill, std::optional<items_rgb> stroke,
                            double width, double offset) {
        Item::Arc a;
        a.x = x, a.y = y, a.width = w, a.height = h, a.start = start, a.sweep = sweep;
        a.fill = fill;
        a.stroke = stroke;
        a.stroke_width = width;
        a.stroke_offset = offset;
        return a;
    };
    // A box of 100 × 50 less its margins is 96 × 48 at (2, 1). A circular arc takes the square of
    // 48 in its middle, from x 2 + (96 - 48) / 2 = 26. The offset is half the thickness: 0.25 for
    // the right hand, -0.25 for the left, and -1 for the right hand with a thickness of 2 and a
    // negative sweep, as the direction turns the sides round. A fill without a colour is white.
    // Without edge and fill, or with a sweep of 0, there is no item.
    const std::vector<Row> rows = {
        {"<arc/>", arc_of(2, 1, 96, 48, 0, 360, std::nullopt, black, 0.5, 0)},
        {R"(<arc sweepAngle="90" hand="right"><fill><color value="255,0,0"/></fill></arc>)",
         arc_of(2, 1, 96, 48, 0, 90, items_rgb{1, 0, 0}, black, 0.5, 0.25)},
        {R"(<arc sweepAngle="-90" hand="right"><edge thickness="2"/></arc>)",
         arc_of(2, 1, 96, 48, 0, -90, std::nullopt, black, 2, -1)},
        {R"(<arc startAngle="180" sweepAngle="180" hand="left" circular="1"/>)",
         arc_of(26, 1, 48, 48, 180, 180, std::nullopt, black, 0.5, -0.25)},
        {R"(<arc><edge presence="hidden"/><fill/></arc>)",
         arc_of(2, 1, 96, 48, 0, 360, items_rgb{1, 1, 1}, std::nullopt, 0.5, 0)},
        {R"(<arc><edge presence="hidden"/></arc>)", std::nullopt},
        {R"(<arc sweepAngle="0"/>)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arc);
        const auto f = positioned("<draw name=\"a\" w=\"100pt\" h=\"50pt\"><margin "
                                  "leftInset=\"2pt\" rightInset=\"2pt\" topInset=\"1pt\" "
                                  "bottomInset=\"1pt\"/><value>" +
                                  row.arc + "</value></draw>");
        ASSERT_EQ(f.pages.size(), 1u);
        const auto arcs = all<Item::Arc>(f.pages[0]);
        // Here nothing must be drawn, and the page has to be there all the same.
        if (!row.item) {
            EXPECT_TRUE(arcs.empty());
            continue;
        }
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(*arcs[0], *row.item);
    }
}

// ---------------------------------------------------------------------------------------------
// Limits: each ends the run with its message and no form

TEST(LayoutLimits, ItemsVisitsAndPictures) {
    // The template has no content of its own; each block makes a new run, so one limit does not
    // affect the next.
    const auto c = make("<subform name=\"f\"/>");
    {
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        ASSERT_TRUE(run.new_page_of(0));
        // The counter is set just below its limit, which saves making all the items: the next push
        // is the last one allowed.
        run.set_objects(layout::kMaxItems - 1);
        EXPECT_TRUE(run.push(Item{Item::Fill{}}));
        const auto r = run.push(Item{Item::Fill{}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "the form has too many objects to lay out");
        // The refused item was not stored; the page still holds only the first one.
        EXPECT_EQ(run.pages().back().items.size(), 1u);
    }
    {
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        ASSERT_TRUE(run.new_page_of(0));
        // Visits are counted while measuring, but `push` checks them too, so a run that has gone
        // past the limit ends at the next item.
        run.set_visits(layout::kMaxVisits + 1);
        const auto r = run.push(Item{Item::Fill{}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "the form is nested too deeply to lay out");
    }
    {
        Layouter run(c.parsed.form, nullptr, nullptr, {});
        ASSERT_TRUE(run.new_page_of(0));
        // The same bytes are drawn twice and count twice, although both items share them. The two
        // halves reach the limit together, and a single byte more is refused.
        const auto half = std::make_shared<const std::vector<std::uint8_t>>(
            layout::kMaxPictureBytes / 2, std::uint8_t{0});
        EXPECT_TRUE(run.draw_image(half, "", {0, 0, 10, 10}));
        EXPECT_TRUE(run.draw_image(half, "", {0, 0, 10, 10}));
        const auto r = run.draw_image(std::make_shared<const std::vector<std::uint8_t>>(1),
                                      "", {0, 0, 10, 10});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "the form's pictures are too large together to lay out");
    }
}

TEST(LayoutLimits, NestedRepeatingSubformsOverLargeDataEndInALimit) {
    // Twenty nested repeating subforms, each up to 1000 instances, over data that gives every
    // level three rows: the visits run out or the page limit is met, in bounded time.
    std::string body, data;
    // The data stays small, three elements for each level, because only the third s of a level
    // holds the next one. It is the template's repeating within repeating that makes the work grow
    // from level to level.
    for (int i = 0; i < 20; ++i) {
        body += "<subform name=\"s\" layout=\"tb\"><occur min=\"0\" max=\"1000\" "
                "initial=\"1000\"/>";
        data += "<s/><s/><s>";
    }
    body += row("r", 10);
    for (int i = 0; i < 20; ++i) {
        body += "</subform>";
        data += "</s>";
    }
    auto c = make("<subform name=\"f\" layout=\"tb\">" + body + "</subform>", "<f>" + data + "</f>");
    auto r = lay(c);
    ASSERT_FALSE(r);
    // Either message will do: which limit is met first depends on how the engine divides its work.
    // What counts is that the run ends with one of them.
    EXPECT_TRUE(r.error().message() == "the form lays out to more than 500 pages" ||
                r.error().message() == "the form is nested too deeply to lay out")
        << r.error().message();
}

// Sizes of zero and below come from faulty templates and must not end the run. They reach the
// text, the field, the flowed line and the table's columns here.
TEST(LayoutLimits, ZeroAndNegativeSizes) {
    const auto c = make(
        "<subform name=\"f\" layout=\"tb\" w=\"-5pt\"><draw w=\"0pt\" h=\"-3pt\"><value>"
        "<text>a b c</text></value></draw><field name=\"m\" w=\"-1pt\" minH=\"-9pt\"/>"
        "<subform name=\"z\" w=\"0pt\" h=\"0pt\" layout=\"lr-tb\"><draw w=\"0pt\"/></subform>"
        "<subform name=\"t\" layout=\"table\" columnWidths=\"-4pt 0pt\"><subform "
        "layout=\"row\" h=\"-2pt\"><field name=\"c\"/></subform></subform></subform>");
    const auto r = lay(c);
    ASSERT_TRUE(r) << r.error().message();
    for (const auto& p : r->pages)
        for (const auto& i : p.items) {
            if (const auto* w = i.widget()) {
                // A widget is at least 1 point wide and high, even if its field has a width of -1.
                EXPECT_GE(w->rect.width, 1);
                EXPECT_GE(w->rect.height, 1);
            }
            if (const auto* f = i.get<Item::Fill>()) {
                // A fill may be empty but never turned inside out.
                EXPECT_GE(f->width, 0);
                EXPECT_GE(f->height, 0);
            }
        }
}

TEST(LayoutLimits, FiveMegabytesInOneFieldEndInThePageLimit) {
    // About 60,000 lines of text need more than 500 pages.
    std::string big;
    // The words carry a running number, so the text is not one word repeated, and the loop goes on
    // until it is 5 MiB long.
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += "word" + std::to_string(i) + " ";
    const auto c = make("<subform name=\"f\" layout=\"tb\"><field name=\"big\"><ui><textEdit "
                        "multiLine=\"1\"/></ui></field></subform>",
                        "<f><big>" + big + "</big></f>");
    // A multi-line field longer than a page is continued over the following pages, so it is the
    // page limit that ends this run. The form is refused as a whole and not cut off after page
    // 500.
    const auto r = lay(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the form lays out to more than 500 pages");
}

// ---------------------------------------------------------------------------------------------
// The entry's readings

TEST(LayoutEntry, FormattedValue) {
    // A picture, a raw value and what is shown. No result means that the picture does not change
    // the value, and the caller goes on with the raw one.
    struct Row {
        const char* picture;
        const char* value;
        std::optional<std::string> want;
    };
    // Blanks around the picture and a locale in brackets are accepted, and of several pictures the
    // first counts. No result comes from a picture that equals the stored form YYYY-MM-DD, one
    // with names of days or months, one of another kind such as num or datetime, or an empty one.
    // The value must be a full date with two digits for month and day, so "2024-3-09" and a date
    // already formatted are not touched.
    const Row rows[] = {
        {"date{MM/DD/YYYY}", "2024-03-09", "03/09/2024"},
        {" date(en_US){DD.MM.YY} ", "2024-03-09", "09.03.24"},
        {"date{YYYY-MM-DD}", "2024-03-09", std::nullopt},
        {"date{EEE, MMM D}", "2024-03-09", std::nullopt},
        {"date{MM/DD/YYYY}|date{YYYY}", "2024-03-09", "03/09/2024"},
        {"num{z,zz9}", "2024-03-09", std::nullopt},
        {"date{MM/DD/YYYY}", "03/09/2024", std::nullopt},
        {"date{MM/DD/YYYY}", "2024-3-09", std::nullopt},
        {"datetime{MM}", "2024-03-09", std::nullopt},
        {"date{}", "2024-03-09", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.picture);
        EXPECT_EQ(layout::common::formatted_value(r.picture, r.value), r.want);
    }
}

TEST(LayoutEntry, WidgetBorder) {
    using layout::items::Rgb;
    using layout::items::WidgetLook;
    // Without a border in the template the second argument decides: true gives a thin black frame
    // on white, false a look without anything drawn.
    EXPECT_EQ(layout::field::widget_border(nullptr, true),
              (WidgetLook{Rgb{0, 0, 0}, Rgb{1, 1, 1}, 0.5, 1}));
    EXPECT_EQ(layout::field::widget_border(nullptr, false), WidgetLook{});
    // The fields of the look are, in order, the edge's colour, the fill, the thickness and the
    // style.
    struct Row {
        const char* border;
        WidgetLook want;
    };
    // A widget's edge is held between 0.1 and 12 points, a lower top than the 20 of a drawn
    // border. Style 2 is expected where only the third edge, the bottom one, is visible; two
    // opposite edges count as a full frame, style 1. Without a visible edge the style is 0 and the
    // thickness stays at 0.5, while the fill is still used. A hidden border loses its fill as
    // well.
    const Row rows[] = {
        {"<border><edge thickness=\"20pt\"/></border>", {Rgb{}, std::nullopt, 12, 1}},
        {"<border><edge thickness=\"0.01pt\"/></border>", {Rgb{}, std::nullopt, 0.1, 1}},
        {"<border><edge presence=\"hidden\"/><edge presence=\"hidden\"/><edge thickness=\"2pt\">"
         "<color value=\"0,0,255\"/></edge><edge presence=\"hidden\"/></border>",
         {Rgb{0, 0, 1}, std::nullopt, 2, 2}},
        {"<border><edge/><edge presence=\"hidden\"/><edge/><edge presence=\"hidden\"/></border>",
         {Rgb{}, std::nullopt, 0.5, 1}},
        {"<border><edge presence=\"hidden\"/><fill><color value=\"255,255,0\"/></fill></border>",
         {std::nullopt, Rgb{1, 1, 0}, 0.5, 0}},
        {"<border presence=\"hidden\"><edge/><fill/></border>", {std::nullopt, std::nullopt, 0.5, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.border);
        const auto p = xfa_test::parse_body(std::string("<subform name=\"f\"><draw name=\"d\">") +
                                            r.border + "</draw></subform>");
        const auto& b = p.form.root.children.at(0).common().border;
        ASSERT_TRUE(b);
        EXPECT_EQ(layout::field::widget_border(&*b, false), r.want);
    }
}

// The later x replaces the earlier one, whichever subform it is in. Fields of a page area are
// collected too. A field without a name has no key and is left out, and so is the field inside the
// exclusive group.
TEST(LayoutEntry, CollectValuesKeepsTheLaterOfTwoNames) {
    const auto p = xfa_test::parse_body(
        "<subform name=\"f\"><subform name=\"a\"><field name=\"x\"><value><text>first</text>"
        "</value></field></subform><subform name=\"b\"><field name=\"x\"><value><text>second"
        "</text></value></field><field><value><text>unnamed</text></value></field></subform>"
        "<exclGroup name=\"g\"><field name=\"r\"><value><text>in group</text></value></field>"
        "</exclGroup>" +
        page_set(0, 0, 100, 100, "<field name=\"y\"><value><text>page</text></value></field>") +
        "</subform>");
    std::map<std::string, std::string> values;
    // The function takes a list of nodes, so the root subform is wrapped as the only node of one.
    const std::vector<model::Node> root{model::Node(p.form.root)};
    layout::common::collect_values(root, values, 0);
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"x", "second"}, {"y", "page"}}));
}

// ---------------------------------------------------------------------------------------------
// Tab order: the page's widgets in the order of the template's traverse links

TEST(LayoutTabOrder, WidgetsFollowTraverseLinksThenReadingOrder) {
    // A field `name` at (x, 10pt) with an optional traverse "next" link.
    const auto fld = [](const std::string& name, int x, const std::string& next = {},
                        int y = 10) {
        std::string t;
        // The traverse names no operation here; such a link counts as the way to the next field.
        if (!next.empty()) t = "<traversal><traverse ref=\"" + next + "\"/></traversal>";
        return "<field name=\"" + name + "\" x=\"" + std::to_string(x) + "pt\" y=\"" +
               std::to_string(y) + "pt\" w=\"30pt\" h=\"20pt\"><ui><textEdit/></ui>" + t +
               "</field>";
    };
    // The link a container holds itself. With the operation "first" it names the field inside
    // where the order begins; another operation can be passed to show that it does not.
    const auto first = [](const std::string& ref, const std::string& op = " operation=\"first\"") {
        return "<traversal><traverse" + op + " ref=\"" + ref + "\"/></traversal>";
    };
    struct Row {
        const char* what;
        std::string body; // the content of a positioned subform "s"
        std::vector<std::string> want;
    };
    // The chain runs from the label over c and b to a; the label is no widget but its link is
    // followed. After a chain the remaining fields come in reading order, as in "first alone". A
    // "next" link on the container does not lead into it: a comes first, its own link leads to c,
    // and b is left for last. A link back to a field already placed ends the chain. In "later
    // instance" the index 1 leads past b to the second a at x 80.
    const std::vector<Row> rows = {
        // Without links placed fields read left to right, whatever the template's order.
        {"reading order", fld("day", 200) + fld("month", 100) + fld("year", 0),
         {"year", "month", "day"}},
        {"rows before columns", fld("b", 0, {}, 60) + fld("a", 100, {}, 10),
         {"a", "b"}},
        // A chain of next links, started by a draw that is no widget of its own.
        {"next chain through a draw",
         first("label[0]") +
             "<draw name=\"label\" x=\"0pt\" y=\"0pt\" w=\"90pt\" h=\"8pt\"><traversal><traverse "
             "ref=\"c[0]\"/></traversal></draw>" +
             fld("a", 0) + fld("b", 40, "a[0]") + fld("c", 80, "b"),
         {"c", "b", "a"}},
        {"first alone", first("c") + fld("a", 0) + fld("b", 40) + fld("c", 80),
         {"c", "a", "b"}},
        {"next as the operation named", first("b", " operation=\"next\"") + fld("a", 0, "c") +
             fld("b", 40) + fld("c", 80),
         {"a", "c", "b"}},
        // A loop ends where it comes back; a field only the loop reaches keeps its place.
        {"loop", fld("a", 0, "b") + fld("b", 40, "a") + fld("c", 80), {"a", "b", "c"}},
        {"loop nothing enters", fld("a", 0) + fld("b", 40, "c") + fld("c", 80, "b"),
         {"a", "b", "c"}},
        {"link to itself", fld("a", 0, "a") + fld("b", 40), {"a", "b"}},
        // Links that name nothing, or lead out of the container, end their chain harmlessly.
        {"dangling", first("nobody[0]") + fld("a", 0, "ghost") + fld("b", 40, "b[7]") +
             fld("c", 80, "$form.elsewhere.a") + fld("d", 120, "a[x]"),
         {"a", "b", "c", "d"}},
        {"later instance", fld("a", 0, "a[1]") + fld("b", 40) + fld("a", 80),
         {"a", "a", "b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto f = lay_ok("<subform name=\"f\" layout=\"tb\"><subform name=\"s\" w=\"400pt\" "
                              "h=\"100pt\">" +
                              r.body + "</subform>" + page_set(0, 0, 612, 792) + "</subform>");
        // The container is 100 points high and the lowest field ends at 60 + 20 = 80, so a single
        // page holds them all and the order on it is the whole order.
        ASSERT_EQ(f.pages.size(), 1u);
        std::vector<std::string> got;
        // Only the last part of the path is kept, such as "c[0]"; the names given to widgets would
        // differ for the second field called a, which is a_2.
        for (const auto* w : widgets(f)) got.push_back(w->som.substr(w->som.rfind('.') + 1));
        std::vector<std::string> want;
        for (const auto& name : r.want) want.push_back(name);
        std::vector<std::string> bare;
        // The instance number is taken off as well, so that a row of the table can list plain
        // names and both fields called a appear as "a".
        for (const auto& g : got) bare.push_back(g.substr(0, g.find('[')));
        EXPECT_EQ(bare, want);
    }
    // Flowed containers keep the template's order, and subforms of their own are not mixed.
    const auto f = lay_ok(
        "<subform name=\"f\" layout=\"tb\"><subform name=\"t\" layout=\"lr-tb\" w=\"400pt\">" +
        fld("b", 0) + fld("a", 0) + "</subform><subform name=\"u\" w=\"400pt\" h=\"40pt\">" +
        fld("z", 100) + fld("y", 0) + "</subform>" + page_set(0, 0, 612, 792) + "</subform>");
    // t flows its children, so b stays before a as in the template. u places its fields, so y at 0
    // comes before z at 100, although z is written first. All of t's widgets come before those of
    // u, as each container is put in order by itself.
    std::vector<std::string> soms;
    for (const auto* w : widgets(f)) soms.push_back(w->som);
    EXPECT_EQ(soms, (std::vector<std::string>{"f[0].t[0].b[0]", "f[0].t[0].a[0]",
                                              "f[0].u[0].y[0]", "f[0].u[0].z[0]"}));
}

} // namespace layout_test
