// The side-panel host: the open and close rules every way of opening or closing the Inspector
// follows, the widths kept within their limits, where the rail and the panes go in the window,
// and the rail's items and marks on real files.

#include "panels_fixture.hpp"

#include <cmath>
#include <limits>

namespace panels_test {

namespace host_test {

namespace {

using quorvant_ui::state::Mode;
using qt::Role;

// The width test passes this as a requested width and expects both panes to keep their defaults.
// Every ordered comparison with NaN is false, so limits tested with less-than or greater-than
// would not stop it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The rows form one sequence on a single app: each starts from the state the row before it left,
// so they cannot be reordered or run alone. The third row, for instance, closes an Inspector that
// the second has already closed.
TEST(InspectorRules, OpenAndCloseKeepTheirFlags) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    // The first row must start with no kind shown, whatever opening the file left there.
    app.right_panel.reset();
    // shown is compared with right_panel and reopens with right_choice; dismissed and
    // comments_dismissed are compared with the two closed flags, the general one first.
    struct Row {
        const char* name;
        std::function<void(QuorvantApp&)> act;
        std::optional<RightPanel> shown, reopens;
        bool dismissed, comments_dismissed;
    };
    const Row rows[] = {
        {"opening Comments", [](QuorvantApp& a) { sp::open_inspector(a, RightPanel::Comments); },
         RightPanel::Comments, RightPanel::Comments, false, false},
        {"closing while Comments shows sets both flags", sp::close_inspector, std::nullopt,
         RightPanel::Comments, true, true},
        {"closing again changes nothing", sp::close_inspector, std::nullopt, RightPanel::Comments,
         true, true},
        {"opening another kind clears only the general flag",
         [](QuorvantApp& a) { sp::open_inspector(a, RightPanel::Layers); }, RightPanel::Layers,
         RightPanel::Layers, false, true},
        {"closing it leaves the Comments flag", sp::close_inspector, std::nullopt, RightPanel::Layers,
         true, true},
        {"the toggle reopens the last kind", [](QuorvantApp& a) { a.toggle_side_panel(); },
         RightPanel::Layers, RightPanel::Layers, false, true},
        {"choosing Comments clears both",
         [](QuorvantApp& a) { a.choose_right_panel(RightPanel::Comments); }, RightPanel::Comments,
         RightPanel::Comments, false, false},
        {"choosing none is the close rule", [](QuorvantApp& a) { a.choose_right_panel(std::nullopt); },
         std::nullopt, RightPanel::Comments, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.act(app);
        EXPECT_EQ(app.right_panel, row.shown);
        // The choice outlives the close. After Layers is closed right_panel is empty but
        // right_choice is still Layers, and that is the kind the toggle row brings back.
        EXPECT_EQ(app.right_choice, row.reopens);
        EXPECT_EQ(app.right_panel_closed, row.dismissed);
        EXPECT_EQ(app.comments_panel_closed, row.comments_dismissed);
    }
}

// Switching to Read mode moves the shown kind into right_before_read. An explicit open or close
// made while reading replaces that memory, so the return to All tools must not bring Bookmarks
// back.
TEST(InspectorRules, InReadModeEveryOpenOrCloseForgetsTheKindToRestore) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "close");
        // Both passes need their own app, since the first ends in All tools mode with Pages open.
        Panels p;
        p.open("a.pdf");
        QuorvantApp& app = *p.app;
        sp::open_inspector(app, RightPanel::Bookmarks);
        app.switch_mode(Mode::Read, false);
        // These two checks establish the starting point: the kind is remembered and no longer
        // shown. Without them the later check for an empty memory could pass without anything
        // having been forgotten.
        ASSERT_EQ(app.right_before_read, RightPanel::Bookmarks);
        ASSERT_FALSE(app.right_panel);
        if (open) {
            sp::open_inspector(app, RightPanel::Pages);
        } else {
            sp::close_inspector(app);
        }
        EXPECT_FALSE(app.right_before_read);
        app.switch_mode(Mode::AllTools, false);
        // After the open pass Pages is shown, the kind asked for while reading; after the close
        // pass nothing is. The explicit std::optional gives both branches of the conditional a
        // common type.
        EXPECT_EQ(app.right_panel, open ? std::optional(RightPanel::Pages) : std::nullopt)
            << "leaving Read mode restores nothing";
    }
}

// Tools is kept within 240 to 520 and the Inspector within 260 to 520, starting from 272 and 330.
// A request of 100 therefore gives 240 for Tools but 260 for the Inspector, and 521 gives 520.
TEST(SidePanelWidths, ResizesAreClampedAndNonFiniteOnesIgnored) {
    struct Row {
        sp::Pane pane;
        float asked;
        float tools, side;
    };
    const Row rows[] = {
        {sp::Pane::Tools, 300, 300, 330},     {sp::Pane::Tools, 100, 240, 330},
        {sp::Pane::Tools, 900, 520, 330},     {sp::Pane::Inspector, 100, 272, 260},
        {sp::Pane::Inspector, 521, 272, 520}, {sp::Pane::Inspector, kNan, 272, 330},
        {sp::Pane::Tools, std::numeric_limits<float>::infinity(), 272, 330},
    };
    for (const auto& row : rows) {
        // The rows have no names, so the requested width identifies a failing one.
        SCOPED_TRACE(testing::Message() << row.asked);
        // A new state for each row means the pane that was not resized must still show its
        // default, which proves that store_width touches one width at a time.
        sp::SidePanels s;
        sp::store_width(s, row.pane, row.asked);
        EXPECT_EQ(s.tools_width, row.tools);
        EXPECT_EQ(s.side_width, row.side);
    }
}

// Checks the order of the panes by their exact edges, first with Tools on the right and then on
// the left, in the same window. The document gets what is left over, 550 points wide in both
// cases.
TEST(SidePanelHost, FromTheRightEdgeRailToolsInspectorDocument) {
    Panels p;
    p.open("a.pdf");
    p.app->side_panels.tools_side = sp::ToolsSide::Right;
    p.app->right_panel = RightPanel::Bookmarks;
    Frame f(p, {1200, 700});
    f.h.run(2);
    // The rail takes 48 points at the right edge; Tools (272) sits inside it, then the
    // Inspector (330), then the document.
    EXPECT_EQ(f.left("Move Tools pane"), 1200 - 48 - 272);
    EXPECT_EQ(f.left("Move Inspector pane"), 1200 - 48 - 272 - 330);
    // The second pair is the far corner, not a size. Here the document ends at x = 550, where the
    // Inspector begins.
    EXPECT_EQ(f.rest, (qt::Rect{{0, 0}, {1200 - 48 - 272 - 330, 700}}));
    // Titles and splitter names.
    f.h.get(Role::Button, "Move Tools pane");
    // Both splitters carry the same label, so a test can tell them apart only by their order in
    // the tree.
    ASSERT_EQ(f.h.tree().find_all(Role::Splitter).size(), 2u);
    for (const auto* s : f.h.tree().find_all(Role::Splitter)) EXPECT_EQ(s->label, "Resize panels");

    // With Tools on the left the Inspector sits inside the rail.
    p.app->side_panels.tools_side = sp::ToolsSide::Left;
    // The new side is read when the next frame is laid out, so one step is needed before the edges
    // are measured.
    f.h.step();
    EXPECT_EQ(f.left("Move Tools pane"), 0);
    EXPECT_EQ(f.left("Move Inspector pane"), 1200 - 48 - 330);
    // The document now starts after Tools at 272 and ends at 822, the Inspector's left edge.
    EXPECT_EQ(f.rest, (qt::Rect{{272, 0}, {1200 - 48 - 330, 700}}));
}

// The splitter lies on the Inspector's left edge, so dragging it left widens the pane. From 330, a
// drag of -600 asks for 930 and stops at 520; the drag back by 600 asks for less than nothing and
// stops at 260.
TEST(SidePanelHost, FarDragsStopAtTheLimitsAndANarrowWindowAtItsRoom) {
    struct Row {
        const char* name;
        qt::Vec2 size;
        bool tools;
        // The stored Inspector widths expected after the drag to the left and after the drag back.
        // In the 500-point window the rail leaves 452, which is below the usual 520 and so becomes
        // the limit.
        float far_left, far_right;
    };
    const Row rows[] = {
        {"a wide window", {1400, 700}, true, 520, 260},
        {"a narrow window gives less than 520, never below 260", {500, 500}, false, 500 - 48, 260},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Panels p;
        p.open("a.pdf");
        p.app->right_panel = RightPanel::Comments;
        // The narrow row needs Tools closed: with it open, 500 - 48 - 272 would leave 180 points,
        // less than the Inspector's minimum.
        p.app->left_panel_open = row.tools;
        Frame f(p, row.size);
        f.h.run(2);
        // The Inspector's splitter is the last one.
        auto splitter = [&] { return f.h.tree().find_all(Role::Splitter).back()->bounds.center(); };
        f.drag(splitter(), -600);
        EXPECT_EQ(p.app->side_panels.side_width, row.far_left);
        // The pane's width has changed, so a frame must be drawn before the splitter is looked up
        // again. Otherwise the second drag would start from its old position.
        f.h.step();
        f.drag(splitter(), 600);
        EXPECT_EQ(p.app->side_panels.side_width, row.far_right);
        EXPECT_EQ(p.app->side_panels.tools_width, 272) << "the other pane keeps its width";
    }
}

// Whether a pane is drawn depends on the mode, the active tab and the expanded tool list as well
// as on its own flag. Each row changes these on a new app and checks both panes and the space left
// for the document.
TEST(SidePanelHost, WhichPanesShow) {
    struct Row {
        const char* name;
        std::function<void(QuorvantApp&)> setup;
        bool tools, inspector;
        float rest_right;  // the document area's right edge in a 1000-point window
    };
    const Row rows[] = {
        {"both", [](QuorvantApp& a) { a.right_panel = RightPanel::Pages; }, true, true, 1000 - 48 - 330},
        {"Read mode hides Tools even with its flag set",
         [](QuorvantApp& a) {
             // The mode is set directly. Going through switch_mode would move the kind into
             // right_before_read and leave no Inspector to show.
             a.right_panel = RightPanel::Pages;
             a.mode = Mode::Read;
         },
         false, true, 1000 - 48 - 330},
        {"a closed Tools pane", [](QuorvantApp& a) { a.left_panel_open = false; }, false, false, 952},
        {"All tools expanded shows the rail only",
         [](QuorvantApp& a) {
             // The kind is set on purpose here: the expanded list must hide the Inspector even
             // though right_panel has a value.
             a.right_panel = RightPanel::Pages;
             a.mode = Mode::AllTools;
             a.all_tools_expanded = true;
         },
         false, false, 952},
        {"no tab: neither rail nor Inspector",
         [](QuorvantApp& a) {
             a.right_panel = RightPanel::Pages;
             // Without an active tab the rail's 48 points go back to the document area, so its
             // right edge is the window's own, 1000.
             a.active.reset();
         },
         true, false, 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Panels p;
        p.open("a.pdf");
        // Runs after the file is opened, so the row's values replace whatever opening set.
        row.setup(*p.app);
        Frame f(p, {1000, 600});
        f.h.run(2);
        // The move button in a pane's title bar stands for the whole pane: if it is in the tree,
        // the pane was drawn.
        EXPECT_EQ(f.h.tree().find(Role::Button, "Move Tools pane") != nullptr, row.tools);
        EXPECT_EQ(f.h.tree().find(Role::Button, "Move Inspector pane") != nullptr, row.inspector);
        EXPECT_EQ(f.rest.max.x, row.rest_right);
        // Reads as an implication: where Tools is expected to show, its flag must be set. Rows
        // that hide Tools may have the flag either way.
        EXPECT_TRUE(p.app->left_panel_open || !row.tools);
        // Hiding a pane must not alter its stored width, or it would come back at another size.
        EXPECT_EQ(p.app->side_panels.tools_width, 272);
    }
}

// At 40 points the window is narrower than the rail's usual 48. The rail must shrink to the
// window, leaving the document a width of zero rather than a negative one, and its buttons must
// stay inside the visible 40 points.
TEST(SidePanelHost, ANarrowWindowGetsARailAsWideAsItself) {
    Panels p;
    p.open("a.pdf");
    p.app->left_panel_open = false;
    Frame f(p, {40, 300});
    f.h.run(2);
    EXPECT_EQ(f.rest.width(), 0);
    const auto& button = f.h.get(Role::Button, "Comments");
    EXPECT_GE(button.bounds.min.x, 0);
    EXPECT_LE(button.bounds.max.x, 40);
}

// Clicks go through the drawn rail, and the app's state must follow the same flags as the direct
// calls in InspectorRules.
TEST(RightRail, AClickOnTheOpenKindClosesItAndASecondReopensIt) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    app.right_panel.reset();
    Frame f(p, {1200, 700});
    f.h.run(2);
    // The button is looked up anew for each click, so its bounds come from the latest frame. Two
    // frames are run before anything is checked.
    auto click = [&](const char* label) {
        f.h.click(f.h.get(Role::Button, label).bounds.center());
        f.h.step();
        f.h.step();
    };
    click("Bookmarks");
    EXPECT_EQ(app.right_panel, RightPanel::Bookmarks);
    EXPECT_EQ(app.right_choice, RightPanel::Bookmarks);
    EXPECT_TRUE(f.h.tree().find(Role::Button, "Move Inspector pane"));
    click("Bookmarks");
    EXPECT_FALSE(app.right_panel);
    EXPECT_TRUE(app.right_panel_closed);
    // Closing Bookmarks must leave the Comments flag alone; the Comments click further down is the
    // one that sets it.
    EXPECT_FALSE(app.comments_panel_closed);
    click("Bookmarks");
    EXPECT_EQ(app.right_panel, RightPanel::Bookmarks);
    EXPECT_FALSE(app.right_panel_closed);
    // Another kind switches; Comments closed from the rail sets its own flag too.
    click("Comments");
    EXPECT_EQ(app.right_panel, RightPanel::Comments);
    click("Comments");
    EXPECT_TRUE(app.comments_panel_closed);
    // Every button of the rail is there, the Accessibility Checker only with a report.
    for (const char* label : {"Page thumbnails", "Form fields", "Layers", "Attachments",
                              "Signatures", "Tags"}) {
        EXPECT_TRUE(f.h.tree().find(Role::Button, label)) << label;
    }
    EXPECT_FALSE(f.h.tree().find(Role::Button, "Accessibility Checker"));
    p.report_of = app.docs[0].doc;
    // The rail is built from the report's state while drawing, so the new item appears only after
    // another frame.
    f.h.step();
    EXPECT_TRUE(f.h.tree().find(Role::Button, "Accessibility Checker"));
}

// Choosing a layout in the menu must produce exactly one recorded call, the command's name.
// Comparing the whole list also catches a second call or a call to another hook.
TEST(RightRail, TheViewMenusCommandRunsThroughExecute) {
    Panels p;
    p.open("a.pdf", 4);
    Frame f(p, {1200, 800});
    f.h.run(2);
    f.h.click_node(Role::Button, "Page display: Single page");
    // The menu has to be drawn before its radio button can be found and clicked.
    f.h.run(2);
    f.h.click_node(Role::RadioButton, "Two-page view");
    f.h.run(2);
    EXPECT_EQ(p.calls, std::vector<std::string>{"command view.layout.two_up"});
}

// Closes both panes with their title-bar buttons. The Inspector goes first, and since it shows
// Comments, both dismissal flags must be set.
TEST(SidePanelHost, CloseFromThePaneMenuFollowsTheRules) {
    Panels p;
    p.open("a.pdf");
    p.app->right_panel = RightPanel::Comments;
    Frame f(p, {1200, 700});
    f.h.run(2);
    // The Inspector's title bar holds the second close button (Tools' comes first).
    auto closes = f.h.tree().find_all(Role::Button);
    std::vector<const qt::AccessNode*> close_buttons;
    for (const auto* n : closes) {
        if (n->label == "Close") close_buttons.push_back(n);
    }
    // The index below relies on exactly two matches; the assertion stops the test before it could
    // read past the list.
    ASSERT_EQ(close_buttons.size(), 2u);
    f.h.click(close_buttons[1]->bounds.center());
    f.h.step();
    EXPECT_FALSE(p.app->right_panel);
    EXPECT_TRUE(p.app->right_panel_closed);
    EXPECT_TRUE(p.app->comments_panel_closed);
    // Another frame makes sure the closed Inspector's button has left the tree, so the next lookup
    // finds the one belonging to Tools.
    f.h.step();
    f.h.click(f.h.get(Role::Button, "Close").bounds.center());
    f.h.step();
    EXPECT_FALSE(p.app->left_panel_open);
}

// Compares the rail's marks with what the inspection found in each file. A kind with a non-empty
// list must be marked and one with an empty list must not, even if the file was chosen for another
// kind.
TEST(RailItems, MarksOnRealFiles) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        RightPanel marked;
        const char* mark;
    };
    const Row rows[] = {
        {"pdfjs/comments.pdf", RightPanel::Comments, "Has comments"},
        {"pdfjs/signed_verified.pdf", RightPanel::Signatures, "Signed"},
        {"perf/pdf-spec-1-100.pdf", RightPanel::Bookmarks, "Has bookmarks"},
        {"pdfjs/Test-plusminus.pdf", RightPanel::Layers, "Has layers"},
        {"qpdf/copy-attachments-2.pdf", RightPanel::Attachments, "Has attachments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        Panels p;
        p.open_corpus(row.file);
        const auto& info = p.app->tab_document(0)->info;
        // What the inspection lists of each kind; the outline, layers and attachments show once
        // the inspection reads them, and then must be marked.
        const std::pair<RightPanel, bool> listed[] = {
            {RightPanel::Comments, !info.annotations.empty()},
            {RightPanel::Bookmarks, !info.outline.empty()},
            {RightPanel::Fields, !info.fields.empty()},
            {RightPanel::Layers, !info.layers.empty()},
            {RightPanel::Attachments, !info.attachments.empty()},
        };
        const auto items = sp::rail_entries(*p.app, *p.app->active);
        ASSERT_EQ(items.size(), 8u) << "no report: no Accessibility item";
        for (const auto& item : items) {
            SCOPED_TRACE(item.label);
            // These two kinds carry no mark in any of the files, whatever the document contains.
            if (item.value == RightPanel::Pages || item.value == RightPanel::Tags) {
                EXPECT_FALSE(item.mark) << "never marked";
            }
            // Signatures is not in this table; its mark is covered by the text check below, on the
            // signed file.
            for (const auto& [kind, some] : listed) {
                if (item.value == kind) {
                    EXPECT_EQ(item.mark.has_value(), some);
                }
            }
            // Comments and Signatures must be marked in their files. For the other kinds the text
            // is compared only if a mark exists: a file whose layers were not listed passes here,
            // while the loop above still demands that the mark be absent.
            const bool must = row.marked == RightPanel::Comments || row.marked == RightPanel::Signatures;
            if (item.value == row.marked && (must || item.mark)) {
                EXPECT_EQ(item.mark, std::optional<std::string_view>(row.mark));
            }
        }
    }
}

// The Accessibility item depends on the document, not on the app as a whole: with two tabs open, a
// report on the first must change that tab's rail and no other.
TEST(RailItems, OrderIconsAndTheAccessibilityItemOfTheReportsDocument) {
    Panels p;
    p.open("a.pdf");
    p.open("b.pdf");
    QuorvantApp& app = *p.app;
    // Keeps only the kinds, in rail order, so that a whole rail can be compared in one
    // expectation.
    auto values = [&](std::size_t tab) {
        std::vector<RightPanel> out;
        for (const auto& i : sp::rail_entries(app, tab)) out.push_back(i.value);
        return out;
    };
    const std::vector<RightPanel> without{RightPanel::Comments, RightPanel::Bookmarks,
                                          RightPanel::Pages,    RightPanel::Fields,
                                          RightPanel::Layers,   RightPanel::Attachments,
                                          RightPanel::Signatures, RightPanel::Tags};
    EXPECT_EQ(values(0), without);
    // A report of the first tab's document: its rail has the item, the other tab's has not.
    p.report_of = app.docs[0].doc;
    auto with = without;
    // Index 7 is just after Signatures, which is at 6, so the new item comes before Tags and the
    // rail grows from eight entries to nine.
    with.insert(with.begin() + 7, RightPanel::Accessibility);
    EXPECT_EQ(values(0), with);
    EXPECT_EQ(values(1), without);

    // The report is still set, so the first tab's rail has all nine entries and the table below
    // covers each of them.
    const auto items = sp::rail_entries(app, 0);
    const std::pair<std::string_view, std::string_view> want[] = {
        {"message-square-text", "Comments"}, {"bookmark", "Bookmarks"},
        {"files", "Page thumbnails"},        {"text-cursor-input", "Form fields"},
        {"layers", "Layers"},                {"paperclip", "Attachments"},
        {"signature", "Signatures"},         {"accessibility", "Accessibility Checker"},
        {"tag", "Tags"},
    };
    // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].icon, want[i].first);
        EXPECT_EQ(items[i].label, want[i].second);
        EXPECT_FALSE(items[i].mark) << "a blank document has nothing to mark";
    }
}

}  // namespace

}  // namespace host_test

}  // namespace panels_test
