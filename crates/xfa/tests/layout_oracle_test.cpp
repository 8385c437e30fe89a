// Small XFA forms laid out by us and by pdf.js (testing/xfa/pdfjs_layout.js under node): the
// pages rows go on, and the boxes of explicitly placed fields.
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "layout_helpers.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sstream>

namespace layout_oracle_test {

namespace {

using namespace quorvant_xfa;
using layout::items::Form;
using layout::items::Item;

// One "field" line of the script's output. `at` and `value` stay empty where the script printed
// "-", so a field without a position is told apart from one at (0, 0), and a field without a value
// from one holding an empty string.
struct PdfjsField {
    std::string name;
    std::optional<std::pair<double, double>> at;
    std::optional<std::string> value;
};

// The fields keep the order in which the script printed them; the tests pair them by index with
// our own widgets of the same page.
struct PdfjsPage {
    double width = 0, height = 0;
    std::vector<std::string> texts;
    std::vector<PdfjsField> fields;
};

// Empty pieces are kept: n separators give n + 1 pieces, so "field\ta\t1\t2\t" still has five
// pieces with an empty value, and an empty line gives one empty piece, which makes f[0] valid for
// any line.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (const char c : line) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

// from_chars reads a decimal point whatever the locale is and throws nothing; text that does not
// begin with a number leaves the 0 set here.
double number(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Both the node program and the pdf.js build must be there. The tests ask this first and skip
// themselves, so a machine without them reports no failure.
bool have_pdfjs() {
    return quorvant_testkit::tool_exists("node") &&
           std::filesystem::exists("/usr/share/nodejs/pdfjs-dist/build/pdf.js");
}

// A failed run is recorded with the tool's error output, but the function still returns what it
// could read, since ASSERT cannot be used in a function that returns a value. The callers assert
// the page count before they index. Lines of another kind or another number of pieces are passed
// over, and so are texts and fields that come before the first page.
std::vector<PdfjsPage> pdfjs_pages(const std::string& file) {
    const auto r = quorvant_testkit::run_tool({"node", QV_PDFJS_LAYOUT, file, "--lines"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<PdfjsPage> pages;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto f = split(line, '\t');
        if (f[0] == "page" && f.size() == 3) {
            pages.push_back({number(f[1]), number(f[2]), {}, {}});
        } else if (f[0] == "text" && f.size() == 2 && !pages.empty()) {
            pages.back().texts.push_back(f[1]);
        } else if (f[0] == "field" && f.size() == 5 && !pages.empty()) {
            PdfjsField field{f[1], std::nullopt, std::nullopt};
            // A "-" in the x column alone decides that the field has no position; y is read only
            // together with x.
            if (f[2] != "-") field.at = std::pair{number(f[2]), number(f[3])};
            if (f[4] != "-") field.value = f[4];
            pages.back().fields.push_back(field);
        }
    }
    return pages;
}

// The form written as a one-page PDF whose catalog asks for rendering, and laid out by us.
struct Both {
    // The directory object is kept beside the path into it, so that it lives as long as the test
    // still hands `file` to node.
    quorvant_testkit::TempDir dir;
    std::string file;
    model::Template form;
    std::optional<data::DataNode> data;
};

// One XfaPdf serves both sides: its bytes are written to disk for pdf.js, and the same description
// is opened and parsed for our layout. Template and data are therefore the same on both, and a
// difference in the result comes from the laying out or the reading.
std::unique_ptr<Both> write_form(const std::string& body, const std::string& data) {
    auto both = std::make_unique<Both>();
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(body, data);
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    both->file = both->dir.file("form.pdf");
    quorvant_testkit::write_file(both->file,
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                  bytes.size()));
    const auto doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    auto packets = packets::read_packets(doc);
    EXPECT_TRUE(packets && *packets);
    auto parsed = parse::parse((*packets)->text);
    EXPECT_TRUE(parsed.has_value());
    // After a failed parse the form stays a default one; the expectation above has already marked
    // the test as failed.
    if (parsed) both->form = std::move(parsed->first);
    both->data = data::path::parse_datasets((*packets)->text);
    return both;
}

std::vector<std::string> widget_names(const layout::items::Page& p) {
    std::vector<std::string> out;
    for (const auto& i : p.items)
        if (const auto* w = i.widget()) out.push_back(w->name);
    return out;
}

// The content area leaves 36 points on each side of a 612 × 792 page: 36 + 540 + 36 = 612 and 36 +
// 720 + 36 = 792.
const char* const kPageSet =
    "<pageSet><pageArea name=\"P\"><contentArea x=\"36pt\" y=\"36pt\" w=\"540pt\" h=\"720pt\"/>"
    "<medium short=\"612pt\" long=\"792pt\"/></pageArea></pageSet>";

} // namespace

// The content area is 720 points high, so 720 / 20 = 36 rows go on the first page and the other 4
// on the second. Each row carries its own text, which shows which row went where and not just how
// many.
TEST(LayoutOracle, FortyRowsOfTwentyPointsGoOnThePagesPdfjsPutsThemOn) {
    if (!have_pdfjs()) GTEST_SKIP() << "node or pdf.js missing";
    std::string data = "<f>";
    for (int i = 1; i <= 40; ++i)
        data += "<r><v>row " + std::to_string(i) + "</v></r>";
    data += "</f>";
    const auto both = write_form(std::string("<subform name=\"f\" layout=\"tb\">") + kPageSet +
                                     "<subform name=\"r\" layout=\"tb\"><occur min=\"0\" "
                                     "max=\"-1\"/><field name=\"v\" w=\"200pt\" h=\"20pt\"><ui>"
                                     "<textEdit/></ui></field></subform></subform>",
                                 data);
    const auto ours = layout::layout(both->form, both->data ? &*both->data : nullptr);
    ASSERT_TRUE(ours) << ours.error().message();
    const auto theirs = pdfjs_pages(both->file);
    // Both page counts are asserted before the loop, which indexes pages 0 and 1 on either side.
    ASSERT_EQ(ours->pages.size(), 2u);
    ASSERT_EQ(theirs.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> values;
        for (const auto& i : ours->pages[p].items)
            if (const auto* w = i.widget()) values.push_back(w->value.value_or(""));
        std::vector<std::string> peer;
        for (const auto& f : theirs[p].fields)
            peer.push_back(f.value.value_or(""));
        // The comparison with pdf.js covers the order and the values; the count after it is fixed
        // by hand, so that two equal but wrong results would still fail.
        EXPECT_EQ(values, peer);
        EXPECT_EQ(values.size(), p == 0 ? 36u : 4u);
    }
}

// The fields cover the ways a position is given: other units (1.5in is 108 points), anchors and
// nesting. With middleCenter the point (300, 100) is the centre of the 60 × 40 box, whose corner
// is then (270, 80); with bottomRight (500, 300) leads to (470, 290). Offsets of nested subforms
// add up: g lies at 50 + 100 + 5 = 155 and 400 + 100 + 7.25 = 507.25 inside the content area.
TEST(LayoutOracle, PositionedFieldBoxesEqualPdfjs) {
    if (!have_pdfjs()) GTEST_SKIP() << "node or pdf.js missing";
    const auto both = write_form(
        std::string("<subform name=\"f\">") + kPageSet +
            "<field name=\"a\" x=\"10pt\" y=\"20pt\" w=\"100pt\" h=\"20pt\"/>"
            "<field name=\"b\" x=\"1.5in\" y=\"2cm\" w=\"80pt\" h=\"25mm\"><caption "
            "reserve=\"30pt\"><value><text>B</text></value></caption></field>"
            "<field name=\"c\" x=\"300pt\" y=\"100pt\" w=\"60pt\" h=\"40pt\" "
            "anchorType=\"middleCenter\"/>"
            "<field name=\"d\" x=\"500pt\" y=\"300pt\" w=\"30pt\" h=\"10pt\" "
            "anchorType=\"bottomRight\"/>"
            "<subform name=\"s\" x=\"50pt\" y=\"400pt\" w=\"300pt\" h=\"200pt\"><field name=\"e\" "
            "x=\"20pt\" y=\"30pt\" w=\"100pt\" h=\"20pt\"/><subform name=\"t\" x=\"100pt\" "
            "y=\"100pt\" w=\"150pt\" h=\"60pt\"><field name=\"g\" x=\"5pt\" y=\"7.25pt\" "
            "w=\"40pt\" h=\"15pt\"/></subform></subform>"
            "<field name=\"h\" x=\"20pt\" y=\"650pt\" w=\"120pt\" h=\"30pt\"><ui><checkButton/>"
            "</ui></field></subform>",
        "");
    // Only this copy gets the fills, so the file pdf.js reads is unchanged. The fill is compared
    // because a widget's own rectangle may be smaller than its field: it leaves out a caption's
    // reserve, and a check button shrinks to its square.
    auto marked = both->form;
    xfa_test::mark_fields(marked.root.children);
    const auto ours = layout::layout(marked, nullptr);
    ASSERT_TRUE(ours) << ours.error().message();
    ASSERT_EQ(ours->pages.size(), 1u);
    std::vector<const Item::Fill*> boxes;
    for (const auto& i : ours->pages[0].items)
        if (const auto* f = i.get<Item::Fill>()) boxes.push_back(f);
    const auto theirs = pdfjs_pages(both->file);
    ASSERT_EQ(theirs.size(), 1u);
    const auto names = widget_names(ours->pages[0]);
    // One fill and one widget for each field of pdf.js, in the same order; the loop below uses a
    // single index for all three lists.
    ASSERT_EQ(boxes.size(), theirs[0].fields.size());
    ASSERT_EQ(names.size(), boxes.size());
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const auto& peer = theirs[0].fields[k];
        SCOPED_TRACE(peer.name);
        EXPECT_EQ(peer.name, names[k]);
        ASSERT_TRUE(peer.at);
        // The tolerance allows for the conversion of inches and metric units on both sides and for
        // the decimal text the script's numbers pass through.
        EXPECT_NEAR(boxes[k]->x, peer.at->first, 0.01);
        EXPECT_NEAR(boxes[k]->y, peer.at->second, 0.01);
    }
}

} // namespace layout_oracle_test
