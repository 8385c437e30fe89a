// The selection through the document area and the real page column, driven by pointer events:
// drag, double click, the action bar's buttons and their permissions on real encrypted files.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "area/area_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/canvas/selection.hpp"

namespace bar_test {

namespace {

using namespace area_test;
namespace rt = quorvant_render::text;
namespace sel = quorvant_ui::canvas::selection;

// "Hello world" on one line and "again" below it, 10 points a glyph.
std::shared_ptr<const rt::PageText> layer() {
    // The three vectors run in parallel, one entry per glyph. "Hello" has indices 0 to 4, "world"
    // 5 to 9 and "again" 10 to 14; the selections in the tests below use these numbers.
    std::vector<rt::TextGlyph> g;
    std::vector<std::uint32_t> lines;
    std::vector<bool> spaces;
    auto word = [&](std::string_view w, float x, float y, std::uint32_t line, bool space) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            const float gx = x + static_cast<float>(i) * 10;
            g.push_back(rt::TextGlyph{std::string(1, w[i]), {gx, y, gx + 10, y + 20}, {}, {1, 0}});
            lines.push_back(line);
            // The space between the words is no glyph of its own but a flag on the first glyph
            // after it, the "w" at index 5. The second line needs none, as its line number
            // differs.
            spaces.push_back(space && i == 0);
        }
    };
    word("Hello", 100, 100, 0, false);
    word("world", 160, 100, 0, true);
    word("again", 100, 130, 1, false);
    return std::make_shared<const rt::PageText>(std::move(g), std::move(lines), std::move(spaces));
}

// A one-page Letter document (opened for real, so that it can be changed).
std::vector<std::uint8_t> letter_pdf() {
    // Object numbers follow from the position here, first entry being 1, and the references inside
    // the strings depend on that order.
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        // The offset is taken before the object is written, because the cross-reference table
        // needs the byte where it starts. The first one is 9, right after the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count of 4 is the three objects plus the free entry 0. It has to change together with
    // /Size below when an object is added.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        // A cross-reference entry is exactly 20 bytes, so the format string must keep its space
        // before the newline. With the terminating zero it takes 21 of the 24.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return {pdf.begin(), pdf.end()};
}

// An open letter page with the real column painter and the made-up text layer. The harness is
// declared after the host it was built from, so it is destroyed first.
struct Rig {
    Host host;
    std::unique_ptr<qt::Harness> h;
    Rig() {
        auto id = host.s.open("letter.pdf", std::nullopt,
                              std::make_shared<const std::vector<std::uint8_t>>(letter_pdf()),
                              std::nullopt);
        EXPECT_TRUE(id);
        host.views.push_back(cv::DocView::make(*id, (*host.s.find(*id))->info, {}));
        host.paint = cv::column_painter();
        host.views[0].render.text_layers[0] = layer();
        h = harness(host);
        // The tests start from a painted page: at() needs a page transform and throws if there is
        // none yet.
        h->step();
        h->step();
    }
    cv::DocView& v() { return host.views[0]; }
    // The screen point of a page-text point.
    qt::Vec2 at(float x, float y) {
        const auto& xf = v().page_xforms.at(0).second;
        // A point is passed as a rectangle without size, so its min corner is the converted point.
        return sel::to_screen(xf, {x, y, x, y}).min;
    }
    std::string text() { return v().selected_text().value_or(""); }
};

TEST(SelectionBar, DragCopyAndTheBarHidingUntilTheSelectionChanges) {
    Rig r;
    ASSERT_FALSE(r.v().page_xforms.empty());
    // x 125 lies in the glyph from 120 to 130, the first "l" of "Hello". The drag ends at 115, 140
    // in the "g" of the second line, which gives "llo world" and "ag".
    r.h->press(r.at(125, 110));
    r.h->step();
    for (float x = 130; x <= 215; x += 15) {
        r.h->move_to(r.at(x, 112));
        r.h->step();
    }
    r.h->move_to(r.at(115, 140));
    r.h->step();
    EXPECT_TRUE(r.v().selecting);
    EXPECT_EQ(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);  // not while dragging
    r.h->release(r.at(115, 140));
    r.h->step();
    EXPECT_EQ(r.text(), "llo world\nag");
    r.h->step();
    const auto* copy = r.h->tree().find(qt::Role::Button, "Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->disabled);
    // Emptied so that the last request is sure to come from a frame after this point and not from
    // the drag.
    r.host.requests.clear();
    r.h->click_node(qt::Role::Button, "Copy");
    r.h->step();
    ASSERT_FALSE(r.host.requests.empty());
    EXPECT_TRUE(r.host.requests.back().copy_request);
    r.h->step();
    EXPECT_TRUE(r.v().selection);  // it stays painted
    EXPECT_EQ(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);
    EXPECT_FALSE(r.host.requests.back().copy_request);  // once

    // A double click selects a word and shows the bar again.
    r.h->step();
    // x 185 lies in the middle glyph of "world", which spans 160 to 210. Both clicks hit the same
    // point with one frame between them.
    r.h->click(r.at(185, 110));
    r.h->step();
    r.h->click(r.at(185, 110));
    r.h->step();
    EXPECT_EQ(r.text(), "world");
    r.h->step();
    EXPECT_NE(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);
}

TEST(SelectionBar, HighlightPostsOneMarkupEdit) {
    Rig r;
    // Page 0, glyphs 5 to 9 with both ends included, which is "world".
    r.v().selection = sel::Selection{sel::Selection::Text{0, 5, 9}};
    r.h->step();
    r.h->step();
    r.h->click_node(qt::Role::Button, "Highlight");
    r.h->step();
    ASSERT_TRUE(r.v().pending_edit);
    const auto* add = std::get_if<quorvant_engine::edit::AddAnnotation>(&r.v().pending_edit->value);
    ASSERT_TRUE(add);
    const auto& markup = std::get<quorvant_annot::shape::Markup>(add->annotation.shape);
    EXPECT_EQ(markup.kind, quorvant_annot::MarkupKind::Highlight);
    ASSERT_EQ(markup.quads.size(), 1u);
    // "world": x 160…210, y 100…120 shown, user y = 792 − y.
    EXPECT_NEAR(markup.quads[0][0], 160, 1e-3);
    EXPECT_NEAR(markup.quads[0][1], 692, 1e-3);
    // Entries 0 and 1 are the top left corner, 6 and 7 the bottom right one. User y grows upwards,
    // so the lower edge at 120 becomes 792 - 120 = 672.
    EXPECT_NEAR(markup.quads[0][6], 210, 1e-3);
    EXPECT_NEAR(markup.quads[0][7], 672, 1e-3);
    // Unlike Copy, which leaves the selection in place, a highlight clears it, and the bar goes
    // with it.
    EXPECT_FALSE(r.v().selection);
    r.h->step();
    EXPECT_EQ(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);

    // Add comment opens a sticky-note composer at the top-right corner of the last line.
    r.v().selection = sel::Selection{sel::Selection::Text{0, 0, 12}};
    r.h->step();
    r.h->step();
    r.h->click_node(qt::Role::Button, "Add comment");
    r.h->step();
    ASSERT_TRUE(r.v().composer);
    EXPECT_EQ(r.v().composer->kind, cv::Composer::Kind::StickyNote);
    EXPECT_NEAR(r.v().composer->point[0], 130, 1e-3);  // "aga" ends at 130
    // The top of the second line is at 130, so user y is 792 - 130 = 662.
    EXPECT_NEAR(r.v().composer->point[1], 662, 1e-3);
    EXPECT_TRUE(r.v().composer_off_screen);
}

TEST(SelectionBar, NotShownForOtherToolsOrModalOverlays) {
    Rig r;
    r.v().selection = sel::Selection{sel::Selection::Text{0, 0, 4}};
    r.host.active = cv::ActiveTool{cv::tool::kHand, 0, false};
    r.h->step();
    EXPECT_EQ(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);
    // The selection is the same as before, so it is the tool alone that brings the bar back.
    r.host.active = cv::ActiveTool{cv::tool::kColumnSelect, 0, false};
    r.h->step();
    EXPECT_NE(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);
    // Set while the column tool still shows the bar, so its disappearance can only come from the
    // overlay.
    r.host.is_modal = true;
    r.h->step();
    EXPECT_EQ(r.h->tree().find(qt::Role::Button, "Copy"), nullptr);
}

TEST(SelectionBar, PermissionsOfRealFiles) {
    QV_REQUIRE_CORPUS();
    const auto dir = quorvant_testkit::corpus_dir();
    struct Row {
        const char* file;
        std::optional<std::string> password;
        bool comments;  // the first five buttons
        bool copy;
    };
    // The four rows cover every combination of the two permissions, so neither can be derived from
    // the other unnoticed.
    const Row rows[] = {
        {"qpdf/enc-R3_V2_U_view_O_master.pdf", "view", true, false},
        {"pdfjs/print_protection.pdf", "password", false, false},
        {"qpdf/minimal-signed-restricted.pdf", std::nullopt, false, true},
        {"pdfjs/tracemonkey.pdf", std::nullopt, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Host host;
        const auto bytes = file_bytes((dir / row.file).string());
        auto id = host.s.open(row.file, std::nullopt,
                              std::make_shared<const std::vector<std::uint8_t>>(bytes), row.password);
        ASSERT_TRUE(id) << id.error().message();
        host.views.push_back(cv::DocView::make(*id, (*host.s.find(*id))->info, {}));
        // The text layer and selection are the same for each file and do not come from it. What
        // differs between the rows is the opened document and with it the permissions.
        host.views[0].render.text_layers[0] = layer();
        host.views[0].selection = sel::Selection{sel::Selection::Text{0, 0, 4}};
        auto h = harness(host);
        h->step();
        h->step();
        for (const char* label : {"Add comment", "Highlight", "Underline", "Strikethrough", "Replace text"}) {
            const auto* b = h->tree().find(qt::Role::Button, label);
            // A button that is not permitted must still be there, only disabled. The label is
            // added to the message because the loop runs through five of them.
            ASSERT_NE(b, nullptr) << label;
            EXPECT_EQ(b->disabled, !row.comments) << label;
        }
        const auto* copy = h->tree().find(qt::Role::Button, "Copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->disabled, !row.copy);
    }
}

}  // namespace

}  // namespace bar_test
