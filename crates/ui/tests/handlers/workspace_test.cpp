// The saved names of modes and right panels, the central area's precedence, and the optimize
// progress notice on the headless toolkit.

#include "rig.hpp"

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/frame.hpp"

#include "quorvant_core/json.hpp"

#include <cmath>
#include <limits>

namespace workspace_test {

namespace {

using namespace handlers_test;
namespace qt = quorvant_toolkit;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RightPanel;

// Checks how saved mode and panel names are read, which view the central area draws, and how the
// optimize notice moves and cancels. Central replaces the application's view callbacks with ones
// that note their name in a list, so a frame can be judged by the last view drawn. Progress feeds
// its own clock to the toolkit, so an animation moves on only when a test changes the time. Both
// keep one toolkit context across frames, and within a test the steps build on each other: an
// expectation depends on the fields set before it.
TEST(SavedNames, ModeParseIsExact) {
    EXPECT_EQ(Mode::parse("all"), Mode(Mode::AllTools));
    EXPECT_EQ(Mode::parse("sign"), Mode(Mode::Sign));
    // The near misses: wrong case, a space on either side, an empty name and longer forms of the
    // saved name "all".
    for (const char* bad : {"All", " read", "read ", "Edit", "", "tools", "allTools"}) {
        EXPECT_FALSE(Mode::parse(bad)) << bad;
    }
}

TEST(SavedNames, StringsAndSingleKeyObjectsWithNull) {
    using nlohmann::json;
    auto mode = [](const json& j) { return quorvant_ui::state::read_saved_mode(j); };
    auto panel = [](const json& j) { return quorvant_ui::state::read_saved_right_panel(j); };
    // Mode names are saved in lower case and panel names with a capital, which is why "layers" and
    // "Read" are both refused further down.
    EXPECT_EQ(*mode(json("convert")), Mode(Mode::Convert));
    EXPECT_EQ(*mode(json::parse(R"({"edit":null})")), Mode(Mode::Edit));
    EXPECT_EQ(*panel(json("Compare")), RightPanel(RightPanel::Compare));
    EXPECT_EQ(*panel(json::parse(R"({"Layers":null})")), RightPanel(RightPanel::Layers));

    // A known key is not enough: its value must be null, and the error names the value that was
    // found.
    const auto refused = panel(json::parse(R"({"Layers":1})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid type: integer `1`, expected unit variant");
    // Two keys are refused even though each one alone would be a valid panel.
    EXPECT_FALSE(panel(json::parse(R"({"Layers":null,"Tags":null})")));
    EXPECT_FALSE(panel(json(3)));
    // The message lists the accepted names in a fixed order, so adding, renaming or moving a panel
    // changes this text.
    EXPECT_EQ(panel(json("layers")).error(),
              "unknown variant `layers`, expected one of `Comments`, `Bookmarks`, `Pages`, "
              "`Fields`, `Layers`, `Attachments`, `Signatures`, `Accessibility`, `Tags`, "
              "`Search`, `Compare`");
    EXPECT_EQ(mode(json("Read")).error(),
              "unknown variant `Read`, expected one of `all`, `read`, `edit`, `convert`, `sign`");
}

// Which drawing the central area picks, through recording stand-ins.
struct Central {
    Rig rig;
    std::vector<std::string> drawn;
    // The tool id that the next all_tools call returns. The exchange empties it, so one pick acts
    // in one frame only. It is a view and must point at text that outlives the frame, such as a
    // literal.
    std::optional<std::string_view> pick;
    std::unique_ptr<qt::Context> ctx = std::make_unique<qt::Context>();

    // The callbacks capture this, so a Central has to stay where it was built: a copy or move
    // would leave them writing to the old object.
    Central() {
        auto& c = rig.app->services().commands;
        c.all_tools = [this](qt::Ui&, QuorvantApp&) {
            drawn.push_back("all_tools");
            return std::exchange(pick, std::nullopt);
        };
        c.home_screen = [this](qt::Ui&, QuorvantApp&) { drawn.push_back("home"); };
        c.combine_view = [this](qt::Ui&, QuorvantApp&) { drawn.push_back("combine"); };
        c.compare_area = [this](qt::Ui&, QuorvantApp&, std::size_t l, std::size_t r) {
            drawn.push_back("compare " + std::to_string(l) + " " + std::to_string(r));
        };
        c.document_area = [this](qt::Ui&, QuorvantApp&, std::size_t t) {
            drawn.push_back("document " + std::to_string(t));
        };
    }
    // Runs one frame and returns the last view drawn, or "" when no callback ran. The list is
    // emptied first so that the result speaks of this frame alone.
    std::string frame(bool escape = false) {
        drawn.clear();
        qt::RawInput in;
        if (escape) {
            in.events.push_back(qt::event::KeyChanged{qt::Key::Escape, qt::Key::Escape, true, false, {}});
        }
        ctx->run(in, [&](qt::Ui& ui) { quorvant_ui::app::frame::central_area(ui, *rig.app); });
        return drawn.empty() ? "" : drawn.back();
    }
};

TEST(CentralArea, Precedence) {
    Central c;
    auto& app = *c.rig.app;
    EXPECT_EQ(c.frame(), "home");
    // The Combine tab shows only while it is the page shown, not merely in the strip.
    app.combine_tab.open = true;
    EXPECT_EQ(c.frame(), "home");
    app.combine_tab.active = true;
    EXPECT_EQ(c.frame(), "combine");
    c.rig.open("a.pdf", pdf_with_pages(1));
    c.rig.open("b.pdf", pdf_with_pages(1));
    // The Combine tab's active flag is not cleared by this test, yet the document opened last, at
    // index 1, is what shows.
    EXPECT_EQ(c.frame(), "document 1");
    // Comparing a (left) with b (right), b active: the compare view.
    app.comparison = quorvant_ui::workflows::compare_ui::CompareState{};
    app.comparison->old_doc = app.docs[0].doc;
    app.comparison->new_doc = app.docs[1].doc;
    app.comparison->side_by_side = true;
    // The numbers are tab positions found from the two documents: the old one is in tab 0 and the
    // new one in tab 1.
    EXPECT_EQ(c.frame(), "compare 0 1");
    // With the left document active the comparison steps back and that tab is drawn plainly, even
    // though side_by_side is still set.
    app.active = 0;
    EXPECT_EQ(c.frame(), "document 0");
    app.active = 1;
    app.comparison->side_by_side = false;
    EXPECT_EQ(c.frame(), "document 1");
    app.comparison->side_by_side = true;
    // Closing the first document's tab shows the plain document again.
    app.docs.erase(app.docs.begin());
    // After the erase the second document sits at index 0, so the active index has to follow. The
    // comparison still refers to a document that no longer has a tab.
    app.active = 0;
    EXPECT_EQ(c.frame(), "document 0");
    // The all-tools overview wins over everything in its mode.
    app.all_tools_expanded = true;
    EXPECT_EQ(c.frame(), "all_tools");
    // The overview flag stays set here. It just has no effect in Read mode.
    app.mode = Mode::Read;
    EXPECT_EQ(c.frame(), "document 0");
}

// The palette and the dialog are opened one at a time, which shows that either alone keeps Escape
// away from the overview.
TEST(CentralArea, EscapeAndPickingCloseTheOverview) {
    Central c;
    auto& app = *c.rig.app;
    c.rig.open("a.pdf", pdf_with_pages(2));
    app.all_tools_expanded = true;
    app.palette_open = true;  // Escape belongs to the palette
    c.frame(true);
    EXPECT_TRUE(app.all_tools_expanded);
    app.palette_open = false;
    app.dialog = quorvant_ui::app::Dialog(quorvant_ui::state::DialogKind::About);
    c.frame(true);
    EXPECT_TRUE(app.all_tools_expanded);
    app.dialog.reset();
    // The frame that handles Escape calls none of the recorded views, hence the empty string.
    EXPECT_EQ(c.frame(true), "");
    EXPECT_FALSE(app.all_tools_expanded);

    app.all_tools_expanded = true;
    // The panel starts closed so that the pick can be seen to open it.
    app.left_panel_open = false;
    c.pick = "organize";
    c.frame();
    EXPECT_FALSE(app.all_tools_expanded);
    EXPECT_EQ(app.left_panel, quorvant_ui::state::LeftPanel::of_tool("organize"));
    EXPECT_TRUE(app.left_panel_open);
    EXPECT_TRUE(app.docs[0].organize);
    // The first pick closed the overview, and a pick is consumed only when the overview is drawn,
    // so it is opened again.
    app.all_tools_expanded = true;
    c.pick = "form";
    c.frame();
    // Picking another tool turns page organizing off again in the document.
    EXPECT_FALSE(app.docs[0].organize);
}

struct Progress {
    Rig rig;
    qt::Context ctx;
    // The time given to each frame, in seconds.
    double now = 10;
    qt::FullOutput frame() {
        qt::RawInput in;
        in.time = now;
        in.screen_rect = qt::Rect::from_min_size({0, 0}, {800, 600});
        return ctx.run(in, [&](qt::Ui& ui) {
            (void)ui;
            quorvant_ui::app::frame::show_progress(ctx, *rig.app);
        });
    }
    float shown() { return quorvant_ui::app::frame::progress_shown(ctx); }
};

TEST(ProgressNotice, ClampsAnimatesAndAsksForFrames) {
    Progress p;
    auto out = p.frame();
    // With no progress to show, a repaint may be asked for, but not one as soon as 33 ms.
    EXPECT_FALSE(out.repaint_after && *out.repaint_after <= std::chrono::milliseconds(33));
    p.rig.app->progress = quorvant_ui::app::ProgressRecord{"Optimizing…", 0.2f, true};
    out = p.frame();
    ASSERT_TRUE(out.repaint_after);
    EXPECT_LE(*out.repaint_after, std::chrono::milliseconds(33));
    EXPECT_FLOAT_EQ(p.shown(), 0.2f);  // the first value shows at once
    p.rig.app->progress->fraction = 1.7f;
    p.frame();
    // The target is now 1.0, but the clock has not moved since the last frame, so the shown value
    // has not either.
    EXPECT_FLOAT_EQ(p.shown(), 0.2f);
    p.now += 0.15;
    p.frame();
    EXPECT_GT(p.shown(), 0.2f);
    EXPECT_LT(p.shown(), 1.0f);
    p.now += 0.15;
    p.frame();
    EXPECT_FLOAT_EQ(p.shown(), 1.0f);  // clamped, and there after 0.3 s
    // A fraction that is not a number counts as 0, so the bar eases from 1.0 back down.
    p.rig.app->progress->fraction = std::numeric_limits<float>::quiet_NaN();
    // This frame lets the animation see its new target before the clock moves on by the full 0.3
    // s.
    p.frame();
    p.now += 0.3;
    p.frame();
    // The eased step ends within a rounding error of its target.
    EXPECT_NEAR(p.shown(), 0.0f, 1e-6f);
    // With animation off every value shows at once.
    p.ctx.style_mut().animation_time = 0;
    p.rig.app->progress->fraction = 0.6f;
    p.frame();
    EXPECT_FLOAT_EQ(p.shown(), 0.6f);
}

// The notice's Cancel reaches the optimize job only while the line is the job's own.
TEST(ProgressNotice, CancelStopsTheOptimizeJob) {
    // Both rounds show the same line and click the same button; only optimize_notice differs.
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        Progress p;
        p.rig.app->progress = quorvant_ui::app::ProgressRecord{"Optimizing…", 0.5f, true};
        p.rig.app->optimize_notice = owned;
        // The button can be found only after a frame has built the access tree, and the queued
        // click takes effect in the frame after.
        p.frame();
        const auto* cancel = p.ctx.last_access_tree().find(qt::Role::Button, "Cancel");
        ASSERT_TRUE(cancel);
        p.ctx.queue_access_action(cancel->id, qt::AccessAction::Click);
        p.frame();
        EXPECT_EQ(p.rig.calls, owned ? std::vector<std::string>{"cancel_optimize"} : std::vector<std::string>{});
    }
}

}  // namespace

}  // namespace workspace_test
