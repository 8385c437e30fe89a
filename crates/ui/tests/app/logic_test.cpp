// The frame's logic pass, step by step: the quit key and the close request, the autosave clock,
// queued commands, export progress, the interface language and the user-attention request.

#include "app_fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

namespace logic_test {

namespace {

using namespace app_test;
using Kind = qt::WindowCommand::Kind;
using quorvant_ui::app::CloseRequest;
using quorvant_ui::app::QueuedCommand;

// The key is sent only after settle(), so it meets an app that is past its start-up frames. A
// single step then has to do the whole quit: emit Close, set quitting and end the recovery run
// exactly once, with no prompt left behind in close_request.
TEST(QuitKey, CtrlQWithoutUnsavedWorkClosesInTheSameFrame) {
    Fixture f;
    f.settle();
    f.h->key(qt::Key::Q, qt::Modifiers::command_only());
    const auto& out = f.step();
    EXPECT_EQ(Fixture::count(out, Kind::Close), 1);
    EXPECT_TRUE(f.app->quitting);
    EXPECT_EQ(f.seen.recovery_ends, 1);
    EXPECT_FALSE(f.app->close_request);
}

TEST(QuitKey, CtrlQWithUnsavedWorkAsksFirst) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    // The flag is set by hand, so the document counts as unsaved without any edit having gone
    // through the engine.
    f.app->tab_document(0)->modified = true;
    f.h->key(qt::Key::Q, qt::Modifiers::command_only());
    const auto& out = f.step();
    EXPECT_EQ(Fixture::count(out, Kind::Close), 0);
    EXPECT_FALSE(f.app->quitting);
    // The key leaves a pending quit prompt in place of a Close command. The unsaved state set
    // after settle() must also have reached the shared unsaved_flag by the end of this one step.
    EXPECT_EQ(f.app->close_request, CloseRequest::quit());
    EXPECT_TRUE(f.app->unsaved_flag->load());
}

// Quitting needs the command modifier alone: the loop adds Shift and then Alt to it, and the tail
// sends a bare Q. Each pass builds its own Fixture, so a quit in one case cannot carry over into
// the next.
TEST(QuitKey, OtherModifiersDoNotQuit) {
    for (auto extra : {qt::Modifiers::shift_only(), qt::Modifiers::alt_only()}) {
        Fixture f;
        f.settle();
        f.h->key(qt::Key::Q, qt::Modifiers::command_only().plus(extra));
        const auto& out = f.step();
        EXPECT_EQ(Fixture::count(out, Kind::Close), 0);
        EXPECT_FALSE(f.app->quitting);
    }
    Fixture f;
    f.settle();
    f.h->key(qt::Key::Q);
    EXPECT_EQ(Fixture::count(f.step(), Kind::Close), 0);
}

TEST(CloseRequest, UnsavedWorkCancelsTheCloseAndAsks) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    f.app->tab_document(0)->modified = true;
    // The facts are copied out, changed and put back whole, so every other property of the window
    // stays as it was.
    auto facts = f.h->ctx().window();
    facts.close_requested = true;
    f.h->ctx().set_window_facts(facts);
    const auto& out = f.step();
    // CancelClose without Exit means the window is held open while the prompt waits for its
    // answer.
    EXPECT_EQ(Fixture::count(out, Kind::CancelClose), 1);
    EXPECT_EQ(Fixture::count(out, Kind::Exit), 0);
    EXPECT_EQ(f.app->close_request, CloseRequest::quit());

    // Once the user accepted the quit, the next close goes through.
    f.app->close_request.reset();
    // Between the two steps only close_request and quitting change. With quitting set, the unsaved
    // document no longer brings up the prompt, and Exit now comes along with CancelClose.
    f.app->quitting = true;
    const auto& again = f.step();
    EXPECT_EQ(Fixture::count(again, Kind::CancelClose), 1) << "the quit path ends the run itself";
    EXPECT_EQ(Fixture::count(again, Kind::Exit), 1);
    EXPECT_EQ(f.seen.recovery_ends, 1);
}

// With nothing unsaved, the window's close request ends the run in the same step, without a prompt
// and with the recovery run ended once.
TEST(CloseRequest, WithoutUnsavedWorkTheRunEnds) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    auto facts = f.h->ctx().window();
    facts.close_requested = true;
    f.h->ctx().set_window_facts(facts);
    const auto& out = f.step();
    EXPECT_EQ(Fixture::count(out, Kind::Exit), 1);
    EXPECT_FALSE(f.app->close_request);
    EXPECT_EQ(f.seen.recovery_ends, 1);
}

TEST(Autosave, NothingModifiedMeansNoSnapshotAndNoTimedRepaint) {
    Fixture f;
    quorvant_testkit::TempDir dir;
    // The recovery store points at a temporary directory, so the autosave path has somewhere to
    // write that belongs to this test.
    f.app->recovery.emplace(std::filesystem::path(dir.path()));
    f.open("a.pdf");
    f.settle();
    // 61 seconds is past the 60-second interval, so the autosave is due although no document has
    // changed.
    f.now += std::chrono::seconds(61);
    const auto& out = f.step();
    EXPECT_EQ(f.seen.autosaves, 1) << "the timer runs; the snapshot writer finds nothing to do";
    EXPECT_FALSE(out.repaint_after) << "an idle window is not woken";
}

TEST(Autosave, AModificationIsSavedSixtySecondsAfterThePreviousOne) {
    Fixture f;
    quorvant_testkit::TempDir dir;
    f.app->recovery.emplace(std::filesystem::path(dir.path()));
    f.open("a.pdf");
    f.settle();  // the first frame's instant: t0
    auto t0 = f.now;
    // The interval counts from the previous autosave time, not from the modification: 20 seconds
    // after t0 the wait left is 60 - 20 = 40 seconds, which is what repaint_after must ask for
    // below.
    f.now = t0 + std::chrono::seconds(20);
    f.app->tab_document(0)->changes += 1;
    const auto& out = f.step();
    ASSERT_TRUE(out.repaint_after);
    EXPECT_NEAR(std::chrono::duration<double>(*out.repaint_after).count(), 40.0, 0.05);
    EXPECT_EQ(f.seen.autosaves, 0);
    // One millisecond short of the interval nothing may be saved; at exactly 60 seconds it must
    // be, so the limit is inclusive. last_autosave then takes that frame's time.
    f.now = t0 + std::chrono::milliseconds(59999);
    f.step();
    EXPECT_EQ(f.seen.autosaves, 0);
    f.now = t0 + std::chrono::seconds(60);
    f.step();
    EXPECT_EQ(f.seen.autosaves, 1);
    EXPECT_EQ(*f.app->last_autosave, t0 + std::chrono::seconds(60));
}

TEST(QueuedCommands, RunOnlyWhereTheyWereQueued) {
    Fixture f;
    f.open("a.pdf");
    f.open("b.pdf");
    f.settle();
    const auto a = f.app->docs[0].doc, b = f.app->docs[1].doc;
    f.app->active = 1;
    // Each entry names the document it was queued for. Document b is active, so only its
    // print.dialog runs; the save for a and the command queued with no document are both
    // discarded.
    f.app->queued_commands = {{"file.save", a}, {"print.dialog", b}, {"create.file", std::nullopt}};
    f.step();
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"print.dialog"});
    EXPECT_TRUE(f.app->queued_commands.empty()) << "steps that do not run are dropped";

    f.seen.executed.clear();
    f.app->active.reset();
    // With no active tab the match turns round: the entry without a document runs and the save for
    // a is dropped.
    f.app->queued_commands = {{"file.save", a}, {"create.file", std::nullopt}};
    f.step();
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"create.file"});
}

TEST(QueuedCommands, AFailedQueuedEditOrACloseRequestDropThemAll) {
    Fixture f;
    // Two pages, so that the edit below, which deletes pages 0 and 1, covers the whole document.
    f.open("a.pdf", 2);
    f.settle();
    const auto a = f.app->docs[0].doc;
    // Deleting every page is refused by the engine, so the queued edit fails.
    f.app->docs[0].pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::DeletePages{{0, 1}});
    f.app->queued_commands = {{"file.save", a}};
    f.step();
    EXPECT_FALSE(f.app->docs[0].pending_edit);
    // The second half has no pending edit, so here the close request alone must empty the queue.
    f.app->close_request = CloseRequest::quit();
    f.app->queued_commands = {{"file.save", a}};
    f.step();
    // executed is not cleared between the halves, so this one check covers both saves.
    EXPECT_TRUE(f.seen.executed.empty());
    EXPECT_TRUE(f.app->queued_commands.empty());
}

TEST(ExportProgress, CountsSeveralItemsInTheProgressNoticeAndToastsTheFinalMessageOnce) {
    using Progress = QuorvantApp::ExportProgress;
    Fixture f;
    f.settle();
    // The three values are the items done, the total and an optional final message. They sit
    // behind a lock in a shared object, and the test plays the part of the export that updates
    // them.
    f.app->export_progress =
        std::make_shared<quorvant_core::Guarded<std::optional<Progress>>>(Progress{0, 1, {}});
    const auto& single = f.step();
    EXPECT_FALSE(f.app->toast) << "a single item shows no progress";
    EXPECT_FALSE(f.app->progress);
    ASSERT_TRUE(single.repaint_after);
    // While an export is pending, the frame asks to be woken again after 0.2 seconds, so progress
    // shows up without any input.
    EXPECT_NEAR(std::chrono::duration<double>(*single.repaint_after).count(), 0.2, 0.02);

    f.app->export_progress->with_lock([](auto& p) { p = Progress{1, 3, {}}; });
    f.step();
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Exporting\u2026 1 of 3");
    EXPECT_FLOAT_EQ(f.app->progress->fraction, 1.0f / 3);
    EXPECT_FALSE(f.app->progress->cancellable);
    EXPECT_FALSE(f.app->toast);
    EXPECT_TRUE(f.h->tree().find(qt::Role::ProgressIndicator, "Exporting\u2026 1 of 3"));

    // The final message is what ends the export: the step moves it to the toast and drops both the
    // shared progress and the notice. With export_progress gone, no later frame has a message to
    // show again.
    f.app->export_progress->with_lock(
        [](auto& p) { p = Progress{3, 3, std::string("Exported 3 files.")}; });
    f.step();
    EXPECT_EQ(f.app->toast, "Exported 3 files.");
    EXPECT_FALSE(f.app->export_progress);
    EXPECT_FALSE(f.app->progress);
}

TEST(Language, ATagInCapitalsSelectsItsLanguageAndFonts) {
    Fixture f;
    f.app->language = "ZH-HANS";
    f.settle();
    EXPECT_EQ(f.app->cjk_fonts, quorvant_ui::app::CjkFonts::Simplified);
    f.app->language = "Zh-Hant";
    f.step();
    EXPECT_EQ(f.app->cjk_fonts, quorvant_ui::app::CjkFonts::Traditional);
    f.app->language = "AUTO";  // the system's language ("en" here)
    f.step();
    EXPECT_EQ(f.app->cjk_fonts, quorvant_ui::app::CjkFonts::None);
}

TEST(FirstFrame, FontsAreInstalledOnceAndReadyFromTheSecond) {
    Fixture f;
    // There is no settle() here, because the test has to see the very first frame.
    const auto& first = f.step();
    EXPECT_TRUE(f.app->fonts_installed);
    EXPECT_FALSE(f.app->fonts_ready);
    EXPECT_TRUE(first.primitives.vertices.empty()) << "nothing is drawn in the first frame";
    ASSERT_TRUE(first.repaint_after);
    // A wait of zero asks for the second frame at once, so the empty first frame is not left
    // standing until some input arrives.
    EXPECT_EQ(*first.repaint_after, std::chrono::nanoseconds(0));
    f.step();
    EXPECT_TRUE(f.app->fonts_ready);
}

TEST(UserAttention, AQuitPromptInTheBackgroundAsksOnceAndIsWithdrawnOnFocus) {
    Fixture f;
    f.settle();
    auto facts = f.h->ctx().window();
    facts.focused = false;
    f.h->ctx().set_window_facts(facts);
    f.app->close_request = CloseRequest::quit();
    const auto& asked = f.step();
    const auto* c = Fixture::find(asked, Kind::RequestUserAttention);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->flag) << "critical: until focused";
    // The prompt is still pending and the window still unfocused, so the request must not be
    // repeated in each frame.
    EXPECT_EQ(Fixture::count(f.step(), Kind::RequestUserAttention), 0) << "asked once";
    facts.focused = true;
    f.h->ctx().set_window_facts(facts);
    const auto& focused = f.step();
    c = Fixture::find(focused, Kind::RequestUserAttention);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->flag) << "withdrawn";
    EXPECT_EQ(Fixture::count(f.step(), Kind::RequestUserAttention), 0);
}

TEST(SystemEvents, QuitClosesTheWindowAndOpenDocumentsFocusesIt) {
    Fixture f;
    f.settle();
    // The drain captures this list by reference and std::exchange leaves it empty, so each event
    // is delivered once. Refilling the list later is enough to send another event without
    // installing a new drain.
    std::vector<quorvant_ui::app::system_events::Event> queued{
        quorvant_ui::app::system_events::Quit{}};
    f.app->set_event_drain([&] { return std::exchange(queued, {}); });
    EXPECT_EQ(Fixture::count(f.step(), Kind::Close), 1);
    // The list of documents is empty, yet the window must still come to the front.
    queued = {quorvant_ui::app::system_events::OpenDocuments{{}}};
    EXPECT_EQ(Fixture::count(f.step(), Kind::Focus), 1);
}

}  // namespace

}  // namespace logic_test
