// What the control channel asks of the application, called the way the channel calls it: the
// two epochs, cancelling gestures half-way, settings, opening files, quitting, and commands.

#include "files/open_fixture.hpp"

#include "quorvant_engine/commands.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>

namespace host_ops_test {

namespace {

using namespace files_test;
namespace cv = quorvant_ui::canvas;
namespace st = quorvant_ui::state;
using nlohmann::json;
using quorvant_ui::app::CloseRequest;
using quorvant_ui::tools::comments::CommentTool;

// Returned by value, so a test can compare the same text with the path an answer echoes back.
std::string corpus(const char* name) { return (quorvant_testkit::corpus_dir() / name).string(); }

// ---- epochs ----

TEST(HostEpochs, EachFactOfTheCaptureChangesBothEpochs) {
    Fixture f;
    // Two documents, because the one opened last is active: the later row that sets active to 0
    // then really switches tabs.
    f.open("a.pdf", 2);
    f.open("b.pdf", 2);
    f.settle();
    QuorvantApp& app = *f.app;
    struct Row {
        const char* what;
        std::function<void(QuorvantApp&)> change;
    };
    // The rows run in order on one application, and each starts from what the one before it left.
    // "no dialog" needs a dialog still up, and the find rows work on docs[0] because "other tab"
    // has just made it active. Reordering them can turn a change into no change.
    const std::vector<Row> rows{
        {"palette", [](QuorvantApp& a) { a.palette_open = !a.palette_open; }},
        {"dialog", [](QuorvantApp& a) { a.dialog = st::Dialog(st::DialogKind::About); }},
        {"dialog tab", [](QuorvantApp& a) { a.dialog = st::Dialog::properties(st::PropsTab::Fonts); }},
        {"no dialog", [](QuorvantApp& a) { a.dialog.reset(); }},
        {"password prompt", [](QuorvantApp& a) { a.password_prompt.emplace(); }},
        {"password answered", [](QuorvantApp& a) { a.password_prompt.reset(); }},
        {"close prompt", [](QuorvantApp& a) { a.close_request = CloseRequest::quit(); }},
        {"close answered", [](QuorvantApp& a) { a.close_request.reset(); }},
        {"other tab", [](QuorvantApp& a) { a.active = 0; }},
        {"find opens", [](QuorvantApp& a) { a.docs[0].find.emplace(); }},
        {"find closes", [](QuorvantApp& a) { a.docs[0].find.reset(); }},
        {"home", [](QuorvantApp& a) { a.active.reset(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Read afresh for each row, so a row is compared with the state just before it and not
        // with the start of the test.
        const auto capture = app.capture_epoch(), input = app.input_epoch();
        EXPECT_EQ(app.capture_epoch(), capture) << "two reads agree";
        EXPECT_EQ(app.input_epoch(), input);
        // No frame runs between the change and the reads below, so the epochs must follow the
        // state itself and not wait for the next step.
        r.change(app);
        EXPECT_NE(app.capture_epoch(), capture);
        EXPECT_NE(app.input_epoch(), input);
    }
    // What the six facts leave out changes nothing.
    const auto capture = app.capture_epoch(), input = app.input_epoch();
    // The "home" row left active empty, so neither document is active by now.
    app.docs[1].find.emplace();  // a find bar of a tab that is not active
    app.toast = "hello";
    app.docs[0].page = 1;
    EXPECT_EQ(app.capture_epoch(), capture);
    EXPECT_EQ(app.input_epoch(), input);
}

TEST(HostEpochs, KeyboardFocusMovingChangesOnlyTheInputEpoch) {
    Fixture f;
    EXPECT_EQ(f.app->ctx, nullptr);
    // Reading the input epoch must work while ctx is still null. The value is kept to compare with
    // one read while a field has focus.
    const auto before_window = f.app->input_epoch();  // no context: no focus
    f.open("a.pdf", 2);
    f.settle();
    // The page field and the find field: two text fields of the window.
    f.app->docs[0].find.emplace();
    // This asks for the keyboard; the focus is read from the context after frames have run, hence
    // the settle in between.
    f.app->docs[0].find->focus = true;
    f.settle();
    const auto first = f.app->ctx->focused();
    ASSERT_TRUE(first);
    const auto capture = f.app->capture_epoch(), input = f.app->input_epoch();
    f.h->key(qt::Key::Tab);
    f.step();
    f.step();
    ASSERT_TRUE(f.app->ctx->focused());
    // Without a real move of focus, the check on the input epoch below would prove nothing.
    ASSERT_NE(*f.app->ctx->focused(), *first) << "Tab moved the focus";
    EXPECT_EQ(f.app->capture_epoch(), capture);
    EXPECT_NE(f.app->input_epoch(), input);
    EXPECT_NE(before_window, input);
}

// ---- cancelled gestures ----

// A document of real pages (with text) on screen.
struct Pages {
    // Declared before app, since members are initialised in the order of declaration and app is
    // bound to *f.app.
    Fixture f;
    QuorvantApp& app;
    Pages() : app(*f.app) {
        // Opened before the first settle, while there is no window context, so the file opens
        // within the call and docs[0] exists when it returns.
        auto opened = app.open(corpus("pdfjs/tracemonkey.pdf"));
        // A constructor can't use ASSERT, which returns from the function it stands in, so a
        // failure here is recorded and the code goes on.
        EXPECT_TRUE(opened) << opened.error();
        f.settle();
    }
    cv::DocView& view() { return app.docs[0]; }
    // The visible part of the current page in screen coordinates: its rectangle cut to the
    // viewport, so points taken from it can be reached by the pointer.
    qt::Rect page() {
        for (const auto& [p, xf] : view().page_xforms)
            if (p == view().page) return xf.screen.intersect(view().viewport);
        ADD_FAILURE() << "no page on screen";
        return {};
    }
    // Turns fractions of the visible page into a screen point. With a part from (100, 50) to (500,
    // 250), at(0.15, 0.2) is x = 100 + 0.15 * 400 = 160 and y = 50 + 0.2 * 200 = 90. The rectangle
    // is looked up on each call, so a changed zoom or scroll is taken into account.
    qt::Vec2 at(float fx, float fy) {
        const qt::Rect r = page();
        return {r.min.x + fx * (r.max.x - r.min.x), r.min.y + fy * (r.max.y - r.min.y)};
    }
    // Presses at `a` and moves half-way and then to `b`, without releasing.
    void press_and_move(qt::Vec2 a, qt::Vec2 b) {
        // Each pointer event gets a frame of its own, so the application sees a press, a move and
        // another move in turn. From (160, 90) to (340, 140) the middle stop is (250, 115). The
        // button stays down until the caller uses release().
        f.h->move_to(a);
        f.step();
        f.h->press(a);
        f.step();
        f.h->move_to({(a.x + b.x) / 2, (a.y + b.y) / 2});
        f.step();
        f.h->move_to(b);
        f.step();
    }
    void release(qt::Vec2 b) {
        // Settles after the release, so that whatever the release set going has finished before a
        // test reads the revision.
        f.h->release(b);
        f.step();
        f.step();
        f.settle();
    }
    // Falls back to 0 when the application has no revision for the document, so the comparisons
    // need no optional.
    std::uint64_t revision() { return app.revision_of(view().doc).value_or(0); }
};

TEST(HostGestures, CancellingInTheMiddleCommitsNothingAndTheNextPressStartsAfresh) {
    using K = st::ActiveTool::Kind;
    struct Row {
        const char* what;
        st::ActiveTool tool;
        // Each kind of gesture keeps its progress in a different field of the view, so each row
        // brings its own way of asking whether one is running.
        std::function<bool(const cv::DocView&)> running;
        bool adds;  // a whole gesture adds to the document
    };
    const std::vector<Row> rows{
        {"ink stroke", {K::Comment, CommentTool::Ink},
         [](const cv::DocView& v) { return v.comments.gesture.has_value(); }, true},
        {"rectangle comment", {K::Comment, CommentTool::Square},
         [](const cv::DocView& v) { return v.comments.gesture.has_value(); }, true},
        {"signature rectangle", {K::Sign, 0},
         [](const cv::DocView& v) { return v.place.sign_drag.has_value(); }, false},
        {"marquee zoom", {K::MarqueeZoom, 0},
         [](const cv::DocView& v) { return v.place.marquee_drag.has_value(); }, false},
        {"text selection", {K::Select, 0}, [](const cv::DocView& v) { return v.selecting; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new application for each row, so that no tool, gesture or comment carries over from
        // the row before.
        Pages p;
        p.app.comment_prefs.comment_tool_pinned = true;
        // Chosen once for both presses of the row: the second one relies on the tool still being
        // active after the cancel.
        p.app.tool = r.tool;
        p.f.step();
        const auto revision = p.revision();
        const float zoom = p.view().zoom;
        // The first gesture lies in the upper half of the visible page and the second, below, in
        // the lower half. Both span 0.45 of the width and 0.25 of the height in the same number of
        // moves, which makes their point counts comparable.
        const qt::Vec2 a = p.at(0.15f, 0.2f), b = p.at(0.6f, 0.45f);
        p.press_and_move(a, b);
        // Makes sure there is something to cancel; otherwise the checks after the cancel would
        // pass with no gesture at all.
        ASSERT_TRUE(r.running(p.view())) << "the gesture runs";
        // Taken while the first stroke is still running, because the cancel clears the gesture. It
        // stays 0 for rows without a comment gesture, where it isn't compared.
        const std::size_t points =
            p.view().comments.gesture ? p.view().comments.gesture->points.size() : 0;
        // Called with the button still held. The release that follows arrives as usual and must
        // find nothing left to finish.
        p.app.cancel_pointer_gestures();
        EXPECT_FALSE(r.running(p.view()));
        p.release(b);
        EXPECT_EQ(p.revision(), revision) << "nothing was added";
        // The same checks run for each row, whichever of these places a finished gesture would
        // have left its result in.
        EXPECT_FALSE(p.view().pending_edit);
        EXPECT_FALSE(p.view().place.sign_rect);
        EXPECT_FALSE(p.view().marquee);
        EXPECT_FALSE(p.app.dialog);
        EXPECT_EQ(p.view().zoom, zoom);
        // The next gesture is a whole one of its own (later than a double click would be).
        p.f.h->advance(2.0);
        const qt::Vec2 a2 = p.at(0.15f, 0.6f), b2 = p.at(0.6f, 0.85f);
        p.press_and_move(a2, b2);
        EXPECT_TRUE(r.running(p.view()));
        if (r.adds) {
            ASSERT_TRUE(p.view().comments.gesture);
            // Had points of the cancelled press stayed behind, this count would be higher than the
            // one taken in the first press.
            EXPECT_EQ(p.view().comments.gesture->points.size(), points)
                << "the stroke holds this press's points only";
            p.release(b2);
            // Measured from before the cancelled gesture: starting at revision 4, the cancelled
            // press leaves 4 and the finished one makes 5.
            EXPECT_EQ(p.revision(), revision + 1) << "one comment";
        }
    }
}

TEST(HostGestures, AnOrganizerPageDragIsDroppedWithoutMovingPages) {
    Pages p;
    p.view().open_organize();
    p.f.settle();
    // Guards the index 2 used below, which needs at least three cells.
    ASSERT_GE(p.view().grid_cells.size(), 3u);
    // The rectangles are copies, so they stay valid when later frames lay out the grid again.
    const qt::Rect first = p.view().grid_cells[0].second;
    const qt::Rect third = p.view().grid_cells[2].second;
    const auto revision = p.revision();
    // The drag ends 4 units inside the right edge of the third cell, well away from where it
    // began: for a cell from x = 300 to 400, that is 396.
    const qt::Vec2 a = first.center(), b = {third.max.x - 4, third.center().y};
    p.press_and_move(a, b);
    ASSERT_TRUE(p.view().dragging_pages) << "the page is being dragged";
    p.app.cancel_pointer_gestures();
    EXPECT_FALSE(p.view().dragging_pages);
    p.release(b);
    EXPECT_EQ(p.revision(), revision) << "no page moved";
    // The same two points serve again, since the pages are still where they were.
    p.press_and_move(a, b);
    EXPECT_TRUE(p.view().dragging_pages) << "a new drag starts";
}

// ---- settings ----

TEST(HostSet, AnAppliedSettingEchoesItsKeyAndValueARefusalIsPassedOn) {
    Fixture f;
    f.open("a.pdf", 5);
    auto done = f.app->set("page", "3");
    ASSERT_TRUE(done) << done.error();
    // The value comes back as the text that was passed in, "3", and not as a number.
    EXPECT_EQ(*done, json({{"set", "page"}, {"value", "3"}}));
    // The setting counts pages from 1 and the document from 0, so "3" becomes 2.
    EXPECT_EQ(f.app->docs[0].page, 2u);
    // Option names are matched by exact case: "page" is known and "Page" is not.
    auto refused = f.app->set("Page", "4");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown option Page");
    EXPECT_EQ(f.app->docs[0].page, 2u) << "nothing changed";
}

// ---- opening ----

TEST(HostOpen, BeforeTheWindowAFileOpensAtOnceOrSaysWhyNot) {
    Fixture f;
    quorvant_testkit::TempDir dir;
    // The start-up notice is showing; a failure answers with its own message.
    f.app->set_notice("Kestrelon PDF is drawing without a graphics processor");
    const std::string missing = dir.file("missing.pdf");
    auto gone = f.app->open(missing);
    ASSERT_FALSE(gone);
    // The message names the file without its folder, although the full path was asked for.
    EXPECT_TRUE(gone.error().starts_with("Couldn't read missing.pdf")) << gone.error();
    // The same failure twice still reports itself, though its text is already showing.
    gone = f.app->open(missing);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().starts_with("Couldn't read missing.pdf")) << gone.error();
    // A FIFO nobody writes to, a device and a folder are refused without waiting.
    const std::string fifo = dir.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and reading /dev/zero never
    // reaches an end, so a plain open and read could hang on either.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        const auto started = std::chrono::steady_clock::now();
        auto r = f.app->open(path);
        EXPECT_FALSE(r);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_TRUE(f.app->docs.empty());
    // No "~", variable or address is looked into: the text is a file name as it stands.
    for (const char* path : {"~/a.pdf", "$HOME/a.pdf", "file:///etc/passwd"}) {
        SCOPED_TRACE(path);
        auto r = f.app->open(path);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("Couldn't read"), std::string::npos) << r.error();
    }
}

TEST(HostOpen, WithTheWindowAnOpenIsPendingOnceAndFocusedWhenOpen) {
    // Created before the fixture and therefore destroyed after it, so the gate outlives the
    // application that uses it.
    auto gate = std::make_shared<Gate>();
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    // Gives the application its window context, which makes open() answer with "pending" instead
    // of opening the file within the call.
    f.settle();
    const std::string path = corpus("pdfjs/tracemonkey.pdf");
    // Closed before the request, so the opening is held in its prepare step until the gate opens
    // again.
    gate->close();
    auto first = f.app->open(path);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json({{"accepted", path}, {"pending", true}}));
    // Waits until the first opening has reached the gate, so the second request surely meets one
    // that is still under way.
    ASSERT_TRUE(gate->wait_entered(1));
    auto again = f.app->open(path);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, json({{"accepted", path}, {"pending", true}}));
    // Two requests for one path got the same answer but share a single entry.
    const json pending = f.app->state()["pending_opens"];
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["name"], "tracemonkey.pdf");
    EXPECT_EQ(pending[0]["path"], path);
    EXPECT_TRUE(pending[0]["token"].is_number_unsigned());
    gate->open();
    // Waits for both: the tab is there and the pending entry is gone.
    ASSERT_TRUE(pump(f, [&] { return !f.app->docs.empty() && f.app->pending_opens.empty(); }));
    f.settle();
    EXPECT_EQ(f.app->docs.size(), 1u) << "one tab";
    EXPECT_EQ(f.app->state()["pending_opens"], json::array());
    // Makes another tab active, so the next open has to switch back to be noticed.
    f.open("b.pdf", 1);
    ASSERT_EQ(f.app->active, 1u);
    auto focused = f.app->open(path);
    ASSERT_TRUE(focused) << focused.error();
    // A file that already has a tab is answered at once with "focused", with no pending step and
    // no third tab.
    EXPECT_EQ(*focused, json({{"focused", true}, {"opened", path}}));
    EXPECT_EQ(f.app->active, 0u);
    EXPECT_EQ(f.app->docs.size(), 2u);
}

TEST(HostOpen, WithTheWindowAFifoIsAcceptedAtOnceAndFailsOnTheWorker) {
    Fixture f;
    f.settle();
    quorvant_testkit::TempDir dir;
    const std::string fifo = dir.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Success here means the request was taken, not that the file could be read. The failure comes
    // later, as a notice.
    auto r = f.app->open(fifo);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json({{"accepted", fifo}, {"pending", true}}));
    ASSERT_TRUE(pump(f, [&] { return f.app->pending_opens.empty(); })) << "the worker did not wait";
    EXPECT_TRUE(f.app->docs.empty());
    ASSERT_TRUE(f.app->toast);
    EXPECT_NE(f.app->toast->find("pipe.pdf"), std::string::npos) << *f.app->toast;
}

// ---- quitting ----

TEST(HostQuit, WithNothingUnsavedTheWindowClosesAtOnce) {
    Fixture f;
    f.settle();
    EXPECT_TRUE(f.app->quit(f.h->ctx()));
    EXPECT_TRUE(f.app->quitting);
    EXPECT_EQ(f.seen.recovery_ends, 1);
    // Asked of this frame's output, as the quit key does.
    EXPECT_TRUE(f.h->ctx().command_sent(qt::WindowCommand::Kind::Close));
}

TEST(HostQuit, AnUnsavedDocumentAsksFirstAndClosesNothing) {
    Fixture f;
    f.open("a.pdf", 2);
    f.open("b.pdf", 2);
    f.settle();
    // Rotating the first page leaves a change that isn't saved, which is what makes quitting ask.
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::Edit{quorvant_engine::edit::RotatePages{{0}, 90}}));
    // The second round quits again while the prompt is already up; that must ask again and not
    // count as a yes.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(f.app->quit(f.h->ctx()));
        EXPECT_FALSE(f.app->quitting);
        EXPECT_EQ(f.app->close_request, CloseRequest::quit());
        EXPECT_FALSE(f.h->ctx().command_sent(qt::WindowCommand::Kind::Close));
        // The close command is looked for once more in the output of the next frame, in case it
        // was sent late.
        const auto out = f.step();
        EXPECT_EQ(Fixture::count(out, qt::WindowCommand::Kind::Close), 0);
        EXPECT_EQ(f.app->docs.size(), 2u);
        EXPECT_EQ(f.app->state()["close_prompt"], true);
    }
    // Recovery ends once when the window really closes, as in the test above, and not when
    // quitting is merely asked for.
    EXPECT_EQ(f.seen.recovery_ends, 0);
}

// ---- commands ----

TEST(HostCommands, TheRegistryInOrderThenTheSidePanelMethod) {
    Fixture f;
    const json all = f.app->commands();
    ASSERT_EQ(all.size(), 1u);
    const json& list = all["commands"];
    const auto rows = quorvant_engine::commands::table();
    // The 203 rows of the registry and the side panel entry make 204. A command added to the
    // registry changes both numbers.
    ASSERT_EQ(list.size(), 204u);
    ASSERT_EQ(rows.size(), 203u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        const json& e = list[i];
        // Five keys even when a value is absent: a missing menu or shortcut is listed as null and
        // not left out.
        EXPECT_EQ(e.size(), 5u);
        EXPECT_EQ(e["id"], std::string(rows[i].id));
        EXPECT_EQ(e["label"], std::string(rows[i].label));
        EXPECT_EQ(e["enabled"], f.app->command_enabled(rows[i]));
        if (rows[i].menu) {
            EXPECT_EQ(e["menu"], std::string(*rows[i].menu));
        } else {
            EXPECT_TRUE(e["menu"].is_null());
        }
        EXPECT_TRUE(e["shortcut"].is_null() || e["shortcut"].is_string());
    }
    // The last entry has "params" and neither "menu" nor "shortcut", which is why the loop below
    // asks contains() first: reading a missing key of a const json is undefined.
    EXPECT_EQ(list.back(),
              json({{"enabled", true},
                    {"id", "ui.panel"},
                    {"label", "Side panel"},
                    {"params", "panel: tools or side; open: boolean; width: number (clamped to "
                               "the panel's limits)"}}));
    // The glyph form of a shortcut, and a row without a menu.
    bool glyphs = false, no_menu = false;
    for (const json& e : list) {
        if (e.contains("shortcut") && e["shortcut"].is_string() &&
            e["shortcut"].get<std::string>().find("\u2318") != std::string::npos)
            glyphs = true;
        if (e.contains("menu") && e["menu"].is_null()) no_menu = true;
    }
    EXPECT_TRUE(glyphs);
    EXPECT_TRUE(no_menu);
}

TEST(HostCommands, UnknownAndDisabledCommandsAreRefusedWithTheirMessages) {
    Fixture f;
    struct Row {
        std::string id;
        std::string error;
    };
    // The unknown id is quoted and escaped in the message, so a line break shows as a backslash
    // and an n. "ui.panel" is refused here although it is listed, as it isn't a row of the
    // registry. The last row is a known command that has no document to work on.
    const std::vector<Row> rows{
        {"Page.Rotate", "unknown command \"Page.Rotate\" (see ui.commands)"},
        {"ui.panel", "unknown command \"ui.panel\" (see ui.commands)"},
        {"say \"hi\"\\", "unknown command \"say \\\"hi\\\"\\\\\" (see ui.commands)"},
        {"a\nb", "unknown command \"a\\nb\" (see ui.commands)"},
        {"page.rotate", "page.rotate is disabled right now"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        auto a = f.app->command(r.id);
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error(), r.error);
    }
    EXPECT_TRUE(f.seen.executed.empty());
    // The same row is listed as disabled.
    const json listed = f.app->commands();
    for (const json& e : listed["commands"]) {
        if (e["id"] == "page.rotate") {
            EXPECT_EQ(e["enabled"], false);
        }
    }
    // With a document open the same command becomes enabled, and it is the first to reach the
    // handler.
    f.open("a.pdf", 2);
    auto ran = f.app->command("page.rotate");
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(*ran, json({{"ran", "page.rotate"}}));
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"page.rotate"});
}

TEST(HostCommands, AFailingCommandStillAnswersThatItRanAndSaysWhyInTheNotice) {
    Fixture f;
    f.open("a.pdf", 2);
    // Replaces the handler with one that throws. The exception must not leave command(): the
    // answer stays "ran" and the text of the exception goes to the notice.
    f.app->services().handle_command = [](QuorvantApp&, std::string_view,
                                          const std::vector<std::uint64_t>&) -> bool {
        throw std::runtime_error("boom");
    };
    auto ran = f.app->command("page.rotate");
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(*ran, json({{"ran", "page.rotate"}}));
    ASSERT_TRUE(f.app->toast);
    EXPECT_NE(f.app->toast->find("boom"), std::string::npos);
}

}  // namespace

}  // namespace host_ops_test
