// The right rail's items, its footer's view controls and the view menu, headless over real
// documents from the corpus: typed zooms and pages, page labels, rotation, the view history and
// the menu's direct actions and returned commands.

#include "quorvant_engine/session.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/chrome/right_rail.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace view_controls_test {

namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace rr = quorvant_ui::chrome::right_rail;
using quorvant_ui::state::RightPanel;
using qt::Role;

// Needs neither a corpus file nor a harness, because an item is plain data. The optional fourth
// argument drives two fields together: with it, badge_text is filled and badge is true; without
// it, both stay unset.
TEST(RightRailItem, TranslatesTextsSetsTheDotWithTheDescriptionAndFallsBackToSquare) {
    const rr::Item with = rr::item(RightPanel::Comments, "message-square-text", "Comments",
                                   "Has comments");
    EXPECT_EQ(with.label, "Comments");
    ASSERT_TRUE(with.badge_text);
    EXPECT_EQ(*with.badge_text, "Has comments");
    EXPECT_TRUE(with.badge);
    EXPECT_TRUE(with.enabled);
    EXPECT_EQ(with.value, RightPanel::Comments);
    EXPECT_EQ(with.icon.uri, "bytes://icons/message-square-text.svg");

    const rr::Item without = rr::item(RightPanel::Pages, "files", "Page thumbnails");
    EXPECT_FALSE(without.badge_text);
    EXPECT_FALSE(without.badge);

    // The fallback is checked against an item built from "square" itself, so the test need not
    // spell out what the picture holds.
    const rr::Item unknown = rr::item(RightPanel::Tags, "no-such-icon", "Tags");
    const rr::Item square = rr::item(RightPanel::Tags, "square", "Tags");
    EXPECT_EQ(unknown.icon.uri, square.icon.uri);
    // Both must hold something before the next check dereferences them. That check compares the
    // contents, so the two items may each keep a copy of their own.
    ASSERT_TRUE(unknown.icon.bytes && square.icon.bytes);
    EXPECT_EQ(*unknown.icon.bytes, *square.icon.bytes);
}

// The page labels the document's /PageLabels give each page ("" for a page before the first
// range), as the side-panel host hands them to the footer.
std::vector<std::string> labels_of(const quorvant_cos::document::Document& doc, std::size_t pages) {
    namespace lb = quorvant_organize::labels;
    // One slot per page, empty to start with. A document whose ranges can't be read, or a page
    // that no range reaches, therefore still has an entry, and callers can index by page without a
    // bounds check.
    std::vector<std::string> out(pages);
    auto ranges = lb::checked_ranges(doc);
    if (!ranges) return out;
    for (std::size_t p = 0; p < pages; ++p) {
        const lb::LabelRange* in = nullptr;
        // The last range that starts at or before p wins, which is the covering one as long as the
        // ranges come in ascending order of start. With starts 0, 2 and 7, page index 5 passes the
        // first two tests and ends on the range starting at 2.
        for (const auto& r : *ranges)
            if (r.start <= p) in = &r;
        if (!in) continue;
        out[p] = in->prefix;
        // The number goes after the prefix, and is left out if the range has none for this page or
        // its style is None. An empty prefix with style None thus gives the same "" as a page
        // outside the ranges.
        if (auto n = in->number(p); n && in->style != lb::LabelStyle::None)
            out[p] += lb::format(in->style, *n);
    }
    return out;
}

// One document tab's rail over a document of the corpus: the nine items' first two and the
// footer, the request applied and the menu's command kept, as the side-panel host does.
struct Tab {
    quorvant_engine::Session session;
    // Empty until the constructor has opened the document, since making a view takes the id and
    // page info that opening yields.
    std::optional<cv::DocView> view;
    std::vector<std::string> labels;
    // None while no panel is open. The frame closure passes it to the rail and replaces it when
    // the rail answers with a request.
    std::optional<RightPanel> open;
    std::optional<std::string> command;  // the last command the view menu handed back
    // 48 points wide at the right of an 800 by 720 window. The closure reads it anew on each
    // frame, so a test can narrow the rail after the Tab is built.
    qt::Rect rail_rect{{740, 0}, {788, 720}};
    // Declared last so that it is destroyed first: its closure captures `this` and uses the view,
    // the labels and the open panel. For the same reason a Tab has to stay at the address where it
    // was built.
    std::unique_ptr<qt::Harness> h;

    // The order matters here: the labels and the view need the opened document, and the harness
    // draws from both, so it is made last.
    explicit Tab(const std::string& rel) {
        const std::string bytes = quorvant_testkit::read_file(
            (quorvant_testkit::corpus_dir() / rel).string());
        auto id = session.open(rel, std::nullopt,
                               std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(),
                                                                                 bytes.end()),
                               std::nullopt);
        // Throws because the ASSERT macros of GoogleTest return from the function they are in and
        // can't be used in a constructor. The exception fails the test that builds the Tab.
        if (!id) throw std::runtime_error(id.error().message());
        // The lookup isn't checked, because the id comes from the open call just above that
        // succeeded.
        const auto& doc = **session.find(*id);
        const auto& info = doc.info;
        labels = labels_of(doc.editor->doc, info.pages.size());
        view = cv::DocView::make(*id, info, {});
        h = std::make_unique<qt::Harness>(
            [this](qt::Ui& ui) {
                const quorvant_ui::theme::Tokens t = quorvant_ui::theme::Tokens::get(ui.ctx());
                const rr::Item items[] = {
                    rr::item(RightPanel::Comments, "message-square-text", "Comments"),
                    rr::item(RightPanel::Bookmarks, "bookmark", "Bookmarks"),
                };
                // Starts empty on each frame, so it holds a command only in the frame in which the
                // menu hands one back.
                std::optional<std::string> slot;
                ui.put(rail_rect, [&](qt::Ui& strip) {
                    const rr::Output out = morvo_ui::panes::rail::Rail{}.show<RightPanel>(
                        strip, rr::colors(t), qt::Id::root().with("right-rail"), items, open,
                        [&](qt::Ui& foot) {
                            rr::footer(foot, *view, slot,
                                       {t.border.color(), t.input_bg.color(), t.text.color()},
                                       view->page_count, labels);
                        });
                    // Applied after the rail has been drawn with the old value, so the new panel
                    // state shows in the next frame. An Open request names its panel; a request of
                    // another kind leaves none open.
                    if (out.request)
                        open = out.request->kind == rr::Request::Kind::Open
                                   ? std::optional(out.request->value)
                                   : std::nullopt;
                });
                // Copied only when set. Otherwise the frame after the click, whose slot is empty
                // again, would wipe the command before the test could read it.
                if (slot) command = slot;
            },
            qt::Vec2{800, 720});
        // Draws before the constructor returns, so that a test can look up nodes at once.
        h->run(2);
    }

    const qt::AccessNode& node(Role role, std::string_view label) { return h->get(role, label); }
    std::string zoom_text() { return node(Role::TextField, "Zoom").value_text; }
    std::string page_text() { return node(Role::TextField, "Current page").value_text; }
    // Clicks into a field, types `text` over its selected text and presses Enter.
    void enter(std::string_view field, std::string_view text, bool press_enter = true) {
        h->click_node(Role::TextField, field);
        // Gives the field a frame to take the focus and select its text. Text typed before that
        // would not replace the old content.
        h->step();
        h->type(text);
        h->step();
        if (press_enter) h->key(qt::Key::Enter);
        h->run(2);
    }
    // The first match in tree order, or null, which lets a test check that a control is absent.
    // The pointer goes into the harness's tree, so read it before running another frame.
    const qt::AccessNode* find(Role role, std::string_view label) {
        for (const auto& n : h->tree().nodes())
            if (n.role == role && n.label == label) return &n;
        return nullptr;
    }
};

// Covers accepted, clamped and rejected input, then a typed value that is given up with Escape.
TEST(ViewControls, TypedZoomAppliesOnEnterOnlyAndClampsToTheMaximum) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* typed;
        std::optional<float> zoom;  // none: unchanged
        const char* shown;
    };
    // "250" and "250 %" both mean a factor of 2.5. "9000" would be a factor of 90 and is held at
    // 64, shown as 6400%. Zero, negative, non-numeric and overflowing text such as "1e999" is
    // refused and not clamped, so the view keeps its zoom and its fit.
    const Row rows[] = {
        {"250", 2.5f, "250%"},     {"250 %", 2.5f, "250%"},       {"0", std::nullopt, nullptr},
        {"-10", std::nullopt, nullptr}, {"abc", std::nullopt, nullptr}, {"9000", 64.0f, "6400%"},
        {"nan", std::nullopt, nullptr}, {"1e999", std::nullopt, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // A new Tab for each row, so a zoom set by one row can't pass for the unchanged zoom of
        // the next.
        Tab tab("qpdf/good17.pdf");
        const float before = tab.view->zoom;
        const cv::Fit fit_before = tab.view->fit;
        EXPECT_EQ(tab.zoom_text(), "100%");
        tab.enter("Zoom", r.typed);
        // Rows without a zoom have a null `shown`, which is read in this branch only. An accepted
        // zoom also ends any fit mode, since the two would contradict each other.
        if (r.zoom) {
            EXPECT_FLOAT_EQ(tab.view->zoom, *r.zoom);
            EXPECT_EQ(tab.view->fit, cv::Fit::None);
            EXPECT_EQ(tab.zoom_text(), r.shown);
        } else {
            EXPECT_EQ(tab.view->zoom, before);
            EXPECT_EQ(tab.view->fit, fit_before);
            EXPECT_EQ(tab.zoom_text(), "100%");
        }
        // Enter gives up the focus for accepted and refused input alike.
        EXPECT_FALSE(tab.h->ctx().has_focus(rr::zoom_field_id()));
    }

    // Leaving the field without Enter drops the typed text and changes nothing.
    Tab tab("qpdf/good17.pdf");
    tab.enter("Zoom", "300", false);
    EXPECT_EQ(tab.zoom_text(), "300") << "kept while the field has focus";
    tab.h->key(qt::Key::Escape);
    tab.h->run(2);
    EXPECT_EQ(tab.view->zoom, 1.0f);
    EXPECT_EQ(tab.zoom_text(), "100%");
}

TEST(ViewControls, PageLabelsShowInTheFieldAndCountAndTypedLabelsGoToTheirPage) {
    QV_REQUIRE_CORPUS();
    // good17.pdf: 30 pages; pages 1 and 2 have an empty label, pages 3 to 7 are "i" to "v"
    // and page 21 is "12".
    Tab tab("qpdf/good17.pdf");
    ASSERT_EQ(tab.view->page_count, 30u);
    // The view and the labels count pages from 0, so index 6 is page 7.
    ASSERT_EQ(tab.labels[6], "v");
    EXPECT_EQ(tab.page_text(), "1");
    EXPECT_TRUE(tab.find(Role::Label, "30")) << "a page without a label of its own";

    // On a page with a label of its own the field reads "v", which doesn't tell the position, so
    // the count beside it turns from "30" into "7/30".
    tab.view->go_to_page(6);
    tab.h->run(2);
    EXPECT_EQ(tab.page_text(), "v");
    EXPECT_TRUE(tab.find(Role::Label, "7/30"));

    struct Row {
        const char* typed;
        cv::PageIndex page;
    };
    // The rows share one Tab and run in order, so a refused entry is expected to stay where the
    // row before it went. "12" goes to index 20, the page labelled "12", and not to index 11. "+2"
    // from there gives index 1, so it is read as page number 2 and not as a step of two. "0", "31"
    // and "xyz" then change nothing. "V" and " III " show that case and outer spaces don't count.
    const Row rows[] = {
        {"iii", 4}, {"V", 6},  {"12", 20} /* a label before a page number */,
        {"+2", 1},  {"0", 1},  {"31", 1}, {"xyz", 1}, {" III ", 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        tab.enter("Current page", r.typed);
        EXPECT_EQ(tab.view->page, r.page);
        EXPECT_EQ(tab.page_text(), tab.view->current_page_label(tab.labels[r.page]))
            << "the field shows the current label again";
    }
}

TEST(ViewControls, FieldsSelectTheirTextOnFocusAndThePageFieldAgainAfterAReplacedDocument) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/good17.pdf");
    qt::Context& ctx = tab.h->ctx();
    // Puts anchor and cursor in ascending order, so the direction of a selection makes no
    // difference. A field without stored state reads as a default one.
    auto selection = [&](qt::Id id) {
        const auto st = qt::TextEdit::load_state(ctx, id).value_or(qt::TextEditState{});
        return std::pair{std::min(st.anchor, st.cursor), std::max(st.anchor, st.cursor)};
    };
    tab.h->click_node(Role::TextField, "Zoom");
    tab.h->step();
    // "100%" has four characters, hence 0 to 4. In the same way, the one-letter label "v" below
    // gives 0 to 1.
    EXPECT_EQ(selection(rr::zoom_field_id()), (std::pair<std::size_t, std::size_t>{0, 4}))
        << "a click selects all of 100%";

    // The shell's focus command addresses the page field by the view's id for it.
    tab.view->go_to_page(6);
    tab.h->run(2);
    ctx.request_focus(cv::DocView::page_input_id(tab.view->doc));
    tab.h->step();
    EXPECT_TRUE(tab.node(Role::TextField, "Current page").focused);
    EXPECT_EQ(selection(cv::DocView::page_input_id(tab.view->doc)),
              (std::pair<std::size_t, std::size_t>{0, 1}));
    tab.h->type("12");
    tab.h->step();
    EXPECT_EQ(tab.page_text(), "12");
    // After typing, the cursor stands behind "12" with nothing selected. This is the state that
    // replacing the document has to undo.
    EXPECT_EQ(selection(cv::DocView::page_input_id(tab.view->doc)),
              (std::pair<std::size_t, std::size_t>{2, 2}));

    // Hands the view its own document's info again. That is enough to set the replaced flag and
    // start the field afresh, without a second file.
    tab.view->document_replaced((*tab.session.find(tab.view->doc))->info);
    tab.h->step();
    EXPECT_NE(tab.page_text(), "12") << "the replaced document's view shows its page again";
    // The end is taken from the field's own text, so the check holds whatever label the page has.
    EXPECT_EQ(selection(cv::DocView::page_input_id(tab.view->doc)),
              (std::pair<std::size_t, std::size_t>{0, tab.page_text().size()}));
    EXPECT_FALSE(tab.view->replaced) << "the flag lasts one frame";
}

// The counterpart to the labelled document. As the field already shows the position, the label
// beside it stays "16" on page 5 too and doesn't become "5/16".
TEST(ViewControls, WithoutPageLabelsTheFieldShowsTheNumberAndTheLabelTheCount) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/overlay-copy-annotations.pdf");
    ASSERT_EQ(tab.view->page_count, 16u);
    EXPECT_EQ(tab.page_text(), "1");
    EXPECT_TRUE(tab.find(Role::Label, "16"));
    tab.enter("Current page", "5");
    EXPECT_EQ(tab.view->page, 4u);
    EXPECT_EQ(tab.page_text(), "5");
    EXPECT_TRUE(tab.find(Role::Label, "16"));
}

TEST(ViewControls, NarrowFooterShowsTheCountAlone) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/good17.pdf");
    tab.rail_rect = {{780, 0}, {792, 720}};  // 12 points: "7/30" does not fit
    // Index 6 has a label, so a wide rail would show "7/30" here. On the first page the count
    // stands alone at any width, and the test would prove nothing.
    tab.view->go_to_page(6);
    tab.h->run(2);
    EXPECT_TRUE(tab.find(Role::Label, "30"));
    EXPECT_FALSE(tab.find(Role::Label, "7/30"));
}

TEST(ViewControls, RotationFitToggleAndPageSteps) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/good17.pdf");
    tab.view->go_to_page(9);
    tab.h->run(2);
    // Taken after the jump to index 9, so it already holds that jump, and the comparison after the
    // loop sees only what the rotations add.
    const auto back = tab.view->back;
    const std::string rotate = tab.node(Role::Button, "Rotate view clockwise").label;
    // Four clicks give 90, 180, 270 and, through the remainder by 360, 0 again. The page is
    // checked each time, because turning changes the page's shape but must not scroll to another
    // page.
    for (int i = 1; i <= 4; ++i) {
        tab.h->click_node(Role::Button, rotate);
        tab.h->run(2);
        EXPECT_EQ(tab.view->rotation, (i * 90) % 360);
        EXPECT_EQ(tab.view->page, 9u);
    }
    EXPECT_EQ(tab.view->back, back) << "rotation leaves the history alone";
    EXPECT_TRUE(tab.view->forward.empty());

    // The toggle isn't a plain swap: only Width leads to Page, and the other three modes lead to
    // Width.
    const struct {
        cv::Fit from, to;
    } fits[] = {{cv::Fit::Width, cv::Fit::Page},
                {cv::Fit::Page, cv::Fit::Width},
                {cv::Fit::Height, cv::Fit::Width},
                {cv::Fit::None, cv::Fit::Width}};
    for (const auto& f : fits) {
        SCOPED_TRACE(cv::fit_name(f.from));
        // Set on the view directly, then drawn once, so that the button clicked next belongs to a
        // frame that knows this mode.
        tab.view->fit = f.from;
        tab.h->run(1);
        tab.h->click_node(Role::Button, "Toggle fit page / fit width");
        tab.h->step();
        EXPECT_EQ(tab.view->fit, f.to);
    }

    tab.view->go_to_page(0);
    tab.h->run(2);
    tab.h->click_node(Role::Button, "Previous page");
    tab.h->run(2);
    EXPECT_EQ(tab.view->page, 0u) << "nothing before the first page";
    tab.h->click_node(Role::Button, "Next page");
    tab.h->run(2);
    EXPECT_EQ(tab.view->page, 1u);
    tab.view->go_to_page(29);
    tab.h->run(2);
    tab.h->click_node(Role::Button, "Next page");
    tab.h->run(2);
    EXPECT_EQ(tab.view->page, 29u) << "nothing after the last page";
}

// Follows the two history lists through one jump, back, forward, back again and a new jump.
TEST(ViewControls, NextViewIsDisabledUntilPreviousViewWasUsedAndAgainAfterANewJump) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/good17.pdf");
    const std::string previous = "Previous view (Ctrl+[)";
    const std::string next = "Next view (Ctrl+])";
    EXPECT_TRUE(tab.node(Role::Button, previous).disabled);
    EXPECT_TRUE(tab.node(Role::Button, next).disabled);

    // Page number 11 is index 10. The jump puts the page it left, index 0, on the back list, which
    // enables the first button only.
    tab.enter("Current page", "11");
    ASSERT_EQ(tab.view->page, 10u);
    EXPECT_FALSE(tab.node(Role::Button, previous).disabled);
    EXPECT_TRUE(tab.node(Role::Button, next).disabled);

    tab.h->click_node(Role::Button, previous);
    tab.h->run(2);
    EXPECT_EQ(tab.view->page, 0u);
    // Going back moves the page just left to the forward list, and going forward moves it the
    // other way, so no page is lost between the two.
    EXPECT_EQ(tab.view->forward, std::vector<cv::PageIndex>{10});
    EXPECT_FALSE(tab.node(Role::Button, next).disabled);

    tab.h->click_node(Role::Button, next);
    tab.h->run(2);
    EXPECT_EQ(tab.view->page, 10u);
    EXPECT_EQ(tab.view->back, std::vector<cv::PageIndex>{0});

    tab.h->click_node(Role::Button, previous);
    tab.h->run(2);
    tab.enter("Current page", "20");  // a new jump clears the forward history
    EXPECT_EQ(tab.view->page, 19u);
    EXPECT_TRUE(tab.node(Role::Button, next).disabled);
}

TEST(ViewMenu, DirectActionsCloseTheMenuAndCommandsAreHandedBack) {
    QV_REQUIRE_CORPUS();
    const std::string display = "Page display: Single page";
    // The button's label names the current layout, so this helper works only while the view shows
    // single pages. A failed ASSERT inside it leaves the lambda and not the test. "Actual size"
    // serves as the sign that the menu is open.
    auto open_menu = [&](Tab& tab) {
        tab.h->click_node(Role::Button, display);
        tab.h->run(2);
        ASSERT_TRUE(tab.find(Role::Button, "Actual size")) << "the menu is open";
    };

    // Actual size: the zoom field reads 100% and the view no longer fits (the fit toggle's
    // "maximize-2").
    {
        Tab tab("qpdf/good17.pdf");
        // Any zoom other than 1 will do; at 1 the entry would have nothing to change.
        tab.view->zoom = 1.75f;
        open_menu(tab);
        tab.h->click_node(Role::Button, "Actual size");
        tab.h->run(2);
        EXPECT_EQ(tab.view->zoom, 1.0f);
        EXPECT_EQ(tab.view->fit, cv::Fit::None);
        EXPECT_EQ(tab.zoom_text(), "100%");
        EXPECT_FALSE(tab.find(Role::Button, "Actual size")) << "the menu closed";
        // The menu carries out this entry itself, so no command may reach the host.
        EXPECT_FALSE(tab.command);
    }
    // Zoom to page level: fit page, layout and continuous flag unchanged.
    {
        Tab tab("qpdf/good17.pdf");
        tab.view->go_to_page(3);
        open_menu(tab);
        tab.h->click_node(Role::Button, "Zoom to page level");
        tab.h->run(2);
        EXPECT_EQ(tab.view->fit, cv::Fit::Page);
        EXPECT_EQ(tab.view->layout, cv::PageLayout::Single);
        EXPECT_TRUE(tab.view->continuous);
        EXPECT_EQ(tab.view->page, 3u);
        EXPECT_FALSE(tab.command);
    }
    // Every other entry returns its id and closes the menu, also the radio already on.
    struct Row {
        Role role;
        const char* entry;
        const char* command;
    };
    const Row rows[] = {
        {Role::Button, "Fit to width scrolling", "view.fit_width_scrolling"},
        {Role::Button, "Fit one full page", "view.fit_one_page"},
        {Role::Button, "Fit visible", "view.fit_visible"},
        {Role::RadioButton, "Single page", "view.layout.single"},
        {Role::RadioButton, "Two-page view", "view.layout.two_up"},
        {Role::CheckBox, "Continuous scrolling", "view.continuous"},
        {Role::CheckBox, "Show gaps between pages", "view.page_gaps"},
        {Role::Button, "Read mode", "view.read_mode"},
        {Role::Button, "Full screen mode", "view.full_screen"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        // A new Tab for each row, as a command kept from an earlier one would hide an entry that
        // returns nothing.
        Tab tab("qpdf/good17.pdf");
        open_menu(tab);
        tab.h->click_node(r.role, r.entry);
        tab.h->run(2);
        ASSERT_TRUE(tab.command);
        EXPECT_EQ(*tab.command, r.command);
        EXPECT_FALSE(tab.find(Role::Button, "Actual size")) << "the menu closed";
        EXPECT_TRUE(tab.view->continuous) << "the command, not the menu, changes the view";
        EXPECT_EQ(tab.view->layout, cv::PageLayout::Single);
    }
}

// The cover entry is listed in both layouts and is disabled in the single page one. The test
// opens, closes and reopens the menu with its button first, then closes it with Escape.
TEST(ViewMenu, CoverPageIsOnlyOfferedInTheTwoPageLayout) {
    QV_REQUIRE_CORPUS();
    const std::string cover = "Show cover page in two-page view";
    Tab tab("qpdf/good17.pdf");
    tab.h->click_node(Role::Button, "Page display: Single page");
    tab.h->run(2);
    ASSERT_TRUE(tab.find(Role::CheckBox, cover));
    tab.h->click_node(Role::Button, "Page display: Single page");
    tab.h->run(2);
    EXPECT_FALSE(tab.find(Role::CheckBox, cover)) << "the button toggles the menu";
    tab.h->click_node(Role::Button, "Page display: Single page");
    tab.h->run(2);
    EXPECT_TRUE(tab.node(Role::CheckBox, cover).disabled);
    tab.h->click_node(Role::CheckBox, cover);
    tab.h->run(2);
    EXPECT_FALSE(tab.command) << "a disabled box takes no input";

    tab.h->key(qt::Key::Escape);
    tab.h->run(2);
    EXPECT_FALSE(tab.find(Role::CheckBox, cover)) << "Escape closes the menu";
    // From here on the menu button is found under "Page display: Two-page view", because its label
    // follows the layout.
    tab.view->set_display(true, true);
    tab.view->cover = true;
    tab.h->run(2);
    tab.h->click_node(Role::Button, "Page display: Two-page view");
    tab.h->run(2);
    // A reference into the tree, so both checks on it come before the next click and the frames it
    // needs.
    const qt::AccessNode& box = tab.node(Role::CheckBox, cover);
    EXPECT_FALSE(box.disabled);
    EXPECT_TRUE(box.toggled.value_or(false)) << "the box shows the view's cover flag";
    tab.h->click_node(Role::CheckBox, cover);
    tab.h->run(2);
    ASSERT_TRUE(tab.command);
    EXPECT_EQ(*tab.command, "view.layout.cover");
    // The click only hands the command back. The flag stays true until a host carries the command
    // out.
    EXPECT_TRUE(tab.view->cover);
}

// One item works as a toggle: the first click opens its panel and the second, on the open panel,
// closes it. Both go through the request that the frame closure applies.
TEST(RightRailHost, BookmarksItemOpensAndClosesOverARealDocument) {
    QV_REQUIRE_CORPUS();
    Tab tab("qpdf/good17.pdf");
    tab.h->click_node(Role::Button, "Bookmarks");
    tab.h->run(2);
    EXPECT_EQ(tab.open, RightPanel::Bookmarks);
    EXPECT_TRUE(tab.node(Role::Button, "Bookmarks").selected);
    tab.h->click_node(Role::Button, "Bookmarks");
    tab.h->run(2);
    EXPECT_FALSE(tab.open);
    // The footer's controls sit below the items.
    EXPECT_LT(tab.node(Role::Button, "Bookmarks").bounds.max.y,
              tab.node(Role::TextField, "Current page").bounds.min.y);
}

}  // namespace

}  // namespace view_controls_test
