// The file-dialog runner over a fake back-end that shows nothing and answers when the test
// says: one dialog at a time, waiting requests, the document guard and the delivery of paths.

#include "app/app_fixture.hpp"

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace pickers_test {

namespace {

using namespace app_test;
namespace pk = quorvant_ui::platform::pickers;
using quorvant_ui::app::DocId;

// Expected when a request has to wait behind a dialog that is up; the texts are compared whole.
constexpr std::string_view kBusy =
    "Another file dialog is still open. This one will open when it closes.";
constexpr std::string_view kChanged =
    "The document changed while you were choosing a file, so nothing was changed.";

// Records the dialogs it is asked to show; `answer` finishes the oldest one as the dialog
// thread would: its answer is appended, then its guard clears the showing flag.
struct FakeBackend {
    // Dialogs now on screen, oldest first, each with the guard and continuation of its request.
    // shown counts every start and doesn't go down when one is answered.
    std::vector<pk::Waiting> up;
    int shown = 0;
    std::vector<std::string>* log = nullptr;

    void install(QuorvantApp& app) {
        // The lambda keeps a pointer to this object, so the back-end has to stay where it is while
        // the app may still show a dialog.
        app.services().show_picker = [this](QuorvantApp&, pk::Waiting w) {
            ++shown;
            // The title is read before w is moved from on the next line.
            if (log) log->push_back("shown " + w.ask.title.value_or(""));
            up.push_back(std::move(w));
        };
    }
    void answer(QuorvantApp& app, std::vector<std::string> paths) {
        ASSERT_FALSE(up.empty());
        pk::Waiting w = std::move(up.front());
        up.erase(up.begin());
        // Built before the push so that its destructor runs after it: whoever sees the flag
        // cleared finds the answer already in the inbox. The null link means no repaint is
        // requested; the tests run frames themselves.
        pk::Showing guard(app.pickers.showing, nullptr);
        // The guard taken at the time of the request travels with the answer, so the frame that
        // takes it can compare then with now. An empty path list stands for a cancel.
        app.pickers.picked->push(pk::Picked{w.guard, std::move(paths), std::move(w.then)});
    }
};

pk::Ask titled(std::string title) {
    pk::Ask a;
    a.title = std::move(title);
    return a;
}

// The shared log records both dialog starts and continuations, which makes their order within one
// frame visible.
TEST(Pickers, TheSecondRequestWaitsAndOpensRightAfterTheFirstAnswerRan) {
    Fixture f;
    f.settle();
    std::vector<std::string> log;
    FakeBackend back;
    back.log = &log;
    back.install(*f.app);
    auto record = [&](std::string tag) {
        // The tag is copied because the returned lambda outlives this call. front() needs at least
        // one path, which holds since a cancel doesn't run the continuation.
        return [&log, tag](QuorvantApp&, const std::vector<std::string>& p) {
            log.push_back(tag + " got " + p.front());
        };
    };

    f.app->ask(titled("first"), std::nullopt, record("first"));
    EXPECT_FALSE(f.app->toast) << "the first shows at once, without a word";
    f.app->ask(titled("second"), std::nullopt, record("second"));
    EXPECT_EQ(back.shown, 1);
    EXPECT_EQ(f.app->toast, kBusy);
    EXPECT_EQ(f.app->pickers.waiting.size(), 1u);
    f.step();
    f.step();
    EXPECT_EQ(back.shown, 1) << "the second waits while the first is up";

    back.answer(*f.app, {"/tmp/one.pdf"});
    f.step();
    // One step did both: it ran the first continuation, then opened the waiting dialog.
    EXPECT_EQ(log, (std::vector<std::string>{"shown first", "first got /tmp/one.pdf",
                                             "shown second"}));
    // The first answer cleared the flag; it is set again here on behalf of the second dialog.
    EXPECT_TRUE(f.app->pickers.showing->load());
    EXPECT_TRUE(f.app->pickers.waiting.empty());
}

// A dialog's thread answers at any moment of a frame. A request made after the answer arrived
// but before the frame took it waits a frame: the answer runs first (its open is not held back
// behind the new dialog), and the new dialog keeps the showing flag while it is up.
TEST(Pickers, ARequestMadeWhileAnAnswerWaitsInTheInboxShowsAfterThatAnswerRan) {
    Fixture f;
    f.settle();
    std::vector<std::string> log;
    FakeBackend back;
    back.log = &log;
    back.install(*f.app);
    auto record = [&](std::string tag) {
        return [&log, tag](QuorvantApp&, const std::vector<std::string>& p) {
            log.push_back(tag + " got " + p.front());
        };
    };
    f.app->ask(titled("first"), std::nullopt, record("first"));
    // No step follows, so the answer stays in the inbox with the flag already clear. That is the
    // state in which a check of the flag alone would open the second dialog too early.
    back.answer(*f.app, {"/tmp/one.pdf"});
    ASSERT_FALSE(f.app->pickers.showing->load());

    f.app->ask(titled("second"), std::nullopt, record("second"));
    EXPECT_EQ(back.shown, 1) << "shown before the first answer ran";
    EXPECT_FALSE(f.app->toast) << "no dialog is up, so nothing is busy";
    f.step();
    EXPECT_EQ(log, (std::vector<std::string>{"shown first", "first got /tmp/one.pdf",
                                             "shown second"}));
    EXPECT_TRUE(f.app->pickers.showing->load()) << "the second dialog holds the flag";
    // Another frame with nothing in the inbox must not release the flag that the second dialog
    // holds.
    f.step();
    EXPECT_TRUE(f.app->pickers.showing->load());
    // The second dialog is really up now, so this request gets the busy toast that the second did
    // not.
    f.app->ask(titled("third"), std::nullopt, record("third"));
    EXPECT_EQ(back.shown, 2) << "still one dialog at a time";
    EXPECT_EQ(f.app->toast, kBusy);
}

TEST(Pickers, ACancelRunsNothingAndTheNextRequestOpens) {
    Fixture f;
    f.settle();
    FakeBackend back;
    back.install(*f.app);
    int ran = 0;
    auto count = [&](QuorvantApp&, const std::vector<std::string>&) { ++ran; };
    f.app->ask(titled("a"), std::nullopt, count);
    f.app->ask(titled("b"), std::nullopt, count);
    f.app->ask(titled("c"), std::nullopt, count);
    // Requests b and c have set the busy toast; without the reset the check for silence below
    // would fail.
    f.app->toast.reset();

    back.answer(*f.app, {});
    f.step();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(f.app->toast) << "a cancel is silent";
    // Two starts are a and b; c is still waiting although the frame had a free slot before b took
    // it.
    EXPECT_EQ(back.shown, 2) << "one waiting request starts per frame";
    ASSERT_EQ(back.up.size(), 1u);
    EXPECT_EQ(back.up.front().ask.title, "b");

    back.answer(*f.app, {"/tmp/b"});
    f.step();
    EXPECT_EQ(ran, 1);
    // c opens in the frame that delivered b's path, so an answer and a cancel move the queue on
    // alike.
    EXPECT_EQ(back.shown, 3);
}

// Each row changes something between the request and its answer. With a target, the continuation
// runs only if that document is still active and unchanged, and otherwise the toast says so;
// without one, neither a tab switch nor an edit matters.
TEST(Pickers, AnAnswerIsUsedOnlyWhileItsDocumentIsActiveAndUnchanged) {
    struct Row {
        std::string_view what;
        bool target;  // the request names document A
        std::function<void(Fixture&)> meanwhile;
        bool runs;
    };
    // Turns the first page of the active document by 90 degrees. It is used both to prepare an
    // edit and as the change in between.
    const auto rotate = [](Fixture& f) {
        ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
    };
    // b.pdf is opened first and a.pdf second, so index 0 is b and index 1 is A, and setting active
    // to 0 leaves A. An undo takes A back to a state older than the one at the request, and that
    // counts as a change just like a new edit.
    const std::vector<Row> rows = {
        {"nothing happened", true, [](Fixture&) {}, true},
        {"an edit", true, rotate, false},
        {"an undo", true, [](Fixture& f) { f.app->undo(); }, false},
        {"another tab became active", true, [](Fixture& f) { f.app->active = 0; }, false},
        {"the home screen showed", true, [](Fixture& f) { f.app->active.reset(); }, false},
        {"no target, another tab", false, [](Fixture& f) { f.app->active = 0; }, true},
        {"no target, an edit", false, rotate, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.what));
        Fixture f;
        f.open("b.pdf");
        f.open("a.pdf");
        f.settle();
        // A has one edit already, so that an undo has something to take back.
        rotate(f);
        ASSERT_EQ(f.app->active, 1u);
        // The id is read after the preparing edit, and the guard is taken in ask() below, so that
        // edit itself doesn't count as a change.
        const DocId a = f.app->docs[1].doc;
        FakeBackend back;
        back.install(*f.app);
        bool ran = false;
        f.app->ask(pk::Ask{}, r.target ? std::optional(a) : std::nullopt,
                   [&](QuorvantApp&, const std::vector<std::string>&) { ran = true; });
        // Runs while the dialog is up; the answer below is pushed after it and judged in the
        // following step.
        r.meanwhile(f);
        f.app->toast.reset();
        back.answer(*f.app, {"/tmp/x.pdf"});
        f.step();
        EXPECT_EQ(ran, r.runs);
        // The toast is checked in both directions: a dropped answer must explain itself, and a
        // used one must leave no message.
        EXPECT_EQ(f.app->toast.value_or(""), r.runs ? "" : kChanged);
    }
}

// A guard has three kinds: None for a request without a document, Held for one the session has,
// Gone for an id it doesn't have. Gone is not a pass for everything: it still requires the
// document to be absent when the answer arrives.
TEST(Pickers, AGuardForADocumentTheSessionDidNotHoldNeedsItStillGone) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    const DocId a = f.app->docs[0].doc;
    // Adding 100 gives an id that belongs to no document in this session, which holds just a.pdf.
    EXPECT_EQ(f.app->guard_for(DocId{a.value + 100}).kind, pk::DocGuard::Kind::Gone);
    EXPECT_EQ(f.app->guard_for(std::nullopt).kind, pk::DocGuard::Kind::None);
    const pk::DocGuard held = f.app->guard_for(a);
    EXPECT_EQ(held.kind, pk::DocGuard::Kind::Held);
    EXPECT_TRUE(f.app->guard_passes(held));
    // The tab shows A, but A is now held by the session where a Gone guard expected none.
    EXPECT_FALSE(f.app->guard_passes({pk::DocGuard::Kind::Gone, 0, a}));
    // A tab whose document left the session: only a Gone guard passes.
    f.app->session.documents.clear();
    // Clearing the session's documents leaves the tab in place, so the active tab still names A
    // while the session has nothing under that id. The verdicts swap: Gone passes and the Held
    // guard taken earlier fails.
    EXPECT_TRUE(f.app->guard_passes({pk::DocGuard::Kind::Gone, 0, a}));
    EXPECT_FALSE(f.app->guard_passes(held));
}

TEST(Pickers, SeveralFilesArriveInOneCallAndAskOneSeesTheFirst) {
    Fixture f;
    f.settle();
    FakeBackend back;
    back.install(*f.app);
    std::vector<std::string> all;
    std::string one;
    f.app->ask(pk::Ask{pk::AskKind::PickFiles}, std::nullopt,
               [&](QuorvantApp&, const std::vector<std::string>& p) { all = p; });
    back.answer(*f.app, {"/a.pdf", "/b.pdf", "/c.pdf"});
    f.step();
    f.app->ask_one(pk::Ask{pk::AskKind::PickFiles}, std::nullopt,
                   [&](QuorvantApp&, const std::string& p) { one = p; });
    // ask_one passes on a single string, so with two paths the continuation gets /d.pdf and /e.pdf
    // is dropped.
    back.answer(*f.app, {"/d.pdf", "/e.pdf"});
    f.step();
    EXPECT_EQ(all, (std::vector<std::string>{"/a.pdf", "/b.pdf", "/c.pdf"}));
    EXPECT_EQ(one, "/d.pdf");
}

TEST(Pickers, ABackEndThatCannotStartFreesTheSlotForTheNextRequest) {
    Fixture f;
    f.settle();
    int attempts = 0;
    FakeBackend back;
    // Takes the place of FakeBackend::install, as the hook has to fail once. back still serves to
    // hold the started dialog and to answer it.
    f.app->services().show_picker = [&](QuorvantApp& app, pk::Waiting w) {
        // The first start fails as the contract says: the flag is cleared, the toast set.
        if (++attempts == 1) {
            // The flag is already set when the hook is called, so a hook that gives up has to
            // clear it itself; no dialog will come along to do it.
            app.pickers.showing->store(false);
            app.notify_tr("Couldn't show the file picker. Please try again.");
            return;
        }
        back.up.push_back(std::move(w));
    };
    bool ran = false;
    f.app->ask(titled("lost"), std::nullopt, [&](QuorvantApp&, const auto&) { ran = true; });
    f.app->ask(titled("next"), std::nullopt, [&](QuorvantApp&, const auto&) { ran = true; });
    EXPECT_EQ(attempts, 2) << "the first failed at once, so the second did not wait";
    EXPECT_TRUE(f.app->pickers.waiting.empty());
    // Only "next" was put into back.up, so this answers that request. The two continuations share
    // ran, and the lost one has nothing left that could call it.
    back.answer(*f.app, {"/x"});
    f.step();
    EXPECT_TRUE(ran);
}

TEST(Pickers, APresetAnswerListAnswersEveryRequestAtOnce) {
    Fixture f;
    f.settle();
    int shown = 0;
    f.app->services().show_picker = [&](QuorvantApp&, pk::Waiting) { ++shown; };
    // The list isn't used up by a request: both get the same two paths, and the hook that would
    // show a dialog isn't called.
    f.app->pickers.preset = std::vector<std::string>{"/p/1.pdf", "/p/2.pdf"};
    std::vector<std::vector<std::string>> got;
    auto keep = [&](QuorvantApp&, const std::vector<std::string>& p) { got.push_back(p); };
    f.app->ask(pk::Ask{}, std::nullopt, keep);
    f.app->ask(pk::Ask{}, std::nullopt, keep);
    f.step();
    f.step();
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (std::vector<std::string>{"/p/1.pdf", "/p/2.pdf"}));
    // No dialog was up, so the flag must not stay set, or later requests would wait for nothing.
    EXPECT_FALSE(f.app->pickers.showing->load());
}

TEST(Pickers, AFailingContinuationBecomesAToast) {
    Fixture f;
    f.settle();
    FakeBackend back;
    back.install(*f.app);
    // The exception comes from the continuation, which runs inside step() on the test's thread. It
    // must be caught there, because otherwise it would leave the frame and fail the test.
    f.app->ask(pk::Ask{}, std::nullopt, [](QuorvantApp&, const std::vector<std::string>&) {
        throw std::runtime_error("boom");
    });
    back.answer(*f.app, {"/tmp/z"});
    f.step();
    EXPECT_EQ(f.app->toast, "That didn't work: an internal error stopped it (boom).");
    // The flag was cleared when the answer was pushed, before the continuation ran, so a throwing
    // continuation can't hold the slot.
    EXPECT_FALSE(f.app->pickers.showing->load());
}

TEST(Pickers, TheShowingGuardClearsTheFlagWhenItsThreadFails) {
    pk::Pickers p;
    // Set by hand, as no app and no request are involved: the guard takes over a flag that is
    // already set and has only to clear it.
    p.showing->store(true);
    auto link = std::make_shared<quorvant_ui::platform::open_worker::RepaintLink>();
    // The exception unwinds the guard before the handler is reached, and that destructor clears
    // the flag. The catch has to sit inside the thread, since an exception leaving a thread's
    // function ends the whole program.
    std::thread worker([&] {
        try {
            pk::Showing guard(p.showing, link);
            throw std::runtime_error("the dialog failed");
        } catch (const std::exception&) {
        }
    });
    // After join the destructor has certainly run, so the flag can be read without polling.
    worker.join();
    EXPECT_FALSE(p.showing->load());
    EXPECT_TRUE(p.picked->empty()) << "a failed dialog delivers nothing";
}

// A file whose name is not UTF-8 (Latin-1 "é") opens under its own name.
TEST(Pickers, ALatin1FileNameReachesTheOpenWithItsOwnBytes) {
    quorvant_testkit::TempDir dir;
    // The byte 0xe9 on its own is not valid UTF-8. The escape ends at the dot, which is no hex
    // digit.
    const std::string path = dir.path() + "/caf\xe9.pdf";
    quorvant_testkit::write_file(path, pdf_with_pages(1));
    Fixture f;
    f.settle();
    std::string seen;
    // The preset serves both requests below: the first records the path as delivered, the second
    // goes on to open the file.
    f.app->pickers.preset = std::vector<std::string>{path};
    f.app->ask_one(pk::Ask{}, std::nullopt, [&](QuorvantApp&, const std::string& p) { seen = p; });
    f.app->open_dialog();
    f.settle();
    // The document may arrive some frames later, so frames are run for up to 200 times 10 ms,
    // about 2 seconds.
    for (int i = 0; i < 200 && f.app->docs.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        f.step();
    }
    EXPECT_EQ(seen, path);
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc && doc->path);
    EXPECT_EQ(*doc->path, path);
    // Only the label is made valid for display, with U+FFFD in place of the bad byte; the stored
    // path keeps the original byte, which is needed to find the file again.
    EXPECT_EQ(*quorvant_ui::app::tab_label(*f.app, 0), "caf\uFFFD.pdf");
}

}  // namespace

}  // namespace pickers_test
