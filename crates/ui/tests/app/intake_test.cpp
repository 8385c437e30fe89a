// Documents and files reaching the frame: pending opens with fake worker results, dropped files,
// the inboxes.

#include "app_fixture.hpp"

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/platform/files.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace intake_test {

namespace {

using namespace app_test;
using quorvant_render::OpenError;
using quorvant_ui::app::Dialog;
using quorvant_ui::app::PendingOpen;
using quorvant_ui::app::ResultChannel;
using quorvant_ui::app::ResultMessage;

// A scheduled open whose worker the test plays.
std::shared_ptr<ResultChannel> add_pending(QuorvantApp& app, std::string name, std::uint64_t job) {
    // The channel is shared: the pending open keeps one reference to read from and the caller gets
    // the other, to send or close as a worker would. No thread runs, so an answer is there exactly
    // when the test sends it.
    auto ch = std::make_shared<ResultChannel>();
    PendingOpen p;
    p.rx = ch;
    p.name = std::move(name);
    // The number has to come back in the worker's message. An answer with another number is not
    // taken for this open.
    p.job = job;
    app.pending_opens.push_back(std::move(p));
    return ch;
}

// Builds the answer of a worker that succeeded, by running the session's own prepare step on the
// test's thread. The job number is passed in rather than read from the pending open, so a test can
// also answer with a number that does not match.
ResultMessage prepared(QuorvantApp& app, std::uint64_t job, const std::string& name,
                       int pages = 1) {
    auto bytes = bytes_of(pdf_with_pages(pages));
    return {job, ResultMessage::Prepared{bytes, app.session.prepare_open(name, std::nullopt,
                                                                          bytes, std::nullopt)}};
}

// The pending opens in queue order, so a comparison checks both which ones are left and their
// order.
std::vector<std::string> names(const QuorvantApp& app) {
    std::vector<std::string> out;
    for (const auto& p : app.pending_opens) out.push_back(p.name);
    return out;
}

TEST(PendingOpens, KeepTheirOrderAcrossAModalFrame) {
    Fixture f;
    f.settle();
    auto a = add_pending(*f.app, "a.pdf", 1);
    auto b = add_pending(*f.app, "b.pdf", 2);
    // Both answers are in before the next frame, so from here on only the dialog or the file
    // picker can be what holds the opens back.
    a->send(prepared(*f.app, 1, "a.pdf"));
    b->send(prepared(*f.app, 2, "b.pdf"));
    f.app->dialog = Dialog(quorvant_ui::state::DialogKind::Properties);
    f.step();
    EXPECT_EQ(names(*f.app), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_TRUE(f.app->docs.empty());
    f.app->dialog.reset();
    // The dialog is gone by now, so this flag alone has to keep the two answers waiting.
    f.app->pickers.showing->store(true);
    f.step();
    EXPECT_EQ(f.app->pending_opens.size(), 2u) << "a file dialog holds them too";
    f.app->pickers.showing->store(false);
    f.step();
    EXPECT_TRUE(f.app->pending_opens.empty());
    ASSERT_EQ(f.app->docs.size(), 2u);
    EXPECT_EQ(*quorvant_ui::app::tab_label(*f.app, 0), "a.pdf");
    EXPECT_EQ(*quorvant_ui::app::tab_label(*f.app, 1), "b.pdf");
    // Both open in one frame, and the one opened last ends up as the active tab.
    EXPECT_EQ(f.app->active, 1u);
}

TEST(PendingOpens, AVanishedWorkerGivesOneToast) {
    Fixture f;
    f.settle();
    auto a = add_pending(*f.app, "gone.pdf", 1);
    auto b = add_pending(*f.app, "later.pdf", 2);
    // Closed with nothing sent: this is what the frame sees when a worker ends without an answer.
    // The channel of later.pdf stays open and empty, which must count as still working, so that
    // entry remains in the queue.
    a->close();
    f.step();
    EXPECT_EQ(f.app->toast, "Couldn't open gone.pdf: the background worker stopped");
    EXPECT_EQ(names(*f.app), std::vector<std::string>{"later.pdf"});
    // Cleared so that a second report of the same lost worker in the next frame would show.
    f.app->toast.reset();
    f.step();
    EXPECT_FALSE(f.app->toast) << "once";
}

TEST(PendingOpens, AStaleJobNumberIsDiscarded) {
    Fixture f;
    f.settle();
    auto a = add_pending(*f.app, "a.pdf", 5);
    // The open waits for job 5 and the answer says 4. The message is dropped although it holds a
    // readable document, and the entry itself stays pending.
    a->send(prepared(*f.app, 4, "a.pdf"));
    f.step();
    EXPECT_EQ(f.app->pending_opens.size(), 1u);
    EXPECT_TRUE(f.app->docs.empty());
}

TEST(PendingOpens, PasswordsPromptWithTheRightErrorLine) {
    struct Row {
        OpenError error;
        // Empty means the prompt shows without an error line, as on the first ask, when no
        // password has been tried yet.
        std::optional<std::string> line;
    };
    const Row rows[] = {{OpenError::password_required(), std::nullopt},
                        {OpenError::wrong_password(), std::string("Incorrect password. Try again.")}};
    for (const auto& r : rows) {
        // A new app for each row, so a prompt left by one row cannot satisfy the checks of the
        // next.
        Fixture f;
        f.settle();
        auto ch = add_pending(*f.app, "locked.pdf", 1);
        // The error is handed over ready-made in place of a prepared document, so the bytes need
        // not be a really encrypted file.
        ch->send({1, ResultMessage::Prepared{bytes_of("%PDF-1.7"), std::unexpected(r.error)}});
        f.step();
        ASSERT_TRUE(f.app->password_prompt);
        EXPECT_EQ(f.app->password_prompt->name, "locked.pdf");
        EXPECT_EQ(f.app->password_prompt->error, r.line);
        EXPECT_FALSE(f.app->toast);
        // The entry leaves the queue although no document opened: the prompt has taken the open
        // over, and there is no toast beside it.
        EXPECT_TRUE(f.app->pending_opens.empty());
    }
}

TEST(PendingOpens, FailuresNameTheirKind) {
    struct Row {
        ResultMessage msg;
        const char* toast;
    };
    // The name in the toast is normally the pending open's, x.pdf. A ReadFailed that brings its
    // own name wins over it, so the third row says sub/x.pdf, and a refused link names no file at
    // all. The verb follows the kind too: open, read, follow or recover.
    const Row rows[] = {
        {{1, ResultMessage::Prepared{bytes_of("x"), std::unexpected(OpenError::unreadable("no"))}},
         "Couldn't open x.pdf: the file is not a readable PDF: no"},
        {{1, ResultMessage::ReadFailed{"denied"}}, "Couldn't read x.pdf: denied"},
        {{1, ResultMessage::ReadFailed{"damaged", "sub/x.pdf"}}, "Couldn't read sub/x.pdf: damaged"},
        {{1, ResultMessage::LinkRefused{"outside"}}, "Couldn't follow linked PDF: outside"},
        {{1, ResultMessage::SnapshotFailed{"bad"}}, "Couldn't recover x.pdf: bad"},
        {{1, ResultMessage::Panicked{"odd"}}, "Couldn't open x.pdf: odd"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.toast);
        Fixture f;
        f.settle();
        // The returned pointer is gone at the end of this statement. The message survives because
        // the pending open holds its own reference to the channel.
        add_pending(*f.app, "x.pdf", 1)->send(r.msg);
        f.step();
        EXPECT_EQ(f.app->toast, r.toast);
        EXPECT_TRUE(f.app->pending_opens.empty());
    }
}

TEST(PendingOpens, TheWorkerOpensAFileFromItsPath) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("doc.pdf"), pdf_with_pages(3));
    Fixture f;
    f.settle();
    f.app->open_path(dir.file("doc.pdf"));
    // A real worker runs here, so the wait is polled: up to 2000 rounds of 5 ms, at least 10
    // seconds before giving up. Each round needs a step, since the result is taken in by a frame
    // and sleeping alone would never open the document.
    for (int i = 0; i < 2000 && f.app->docs.empty(); ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(f.app->docs[0].page_count, 3u);
    // The title carries the file's name alone, not the temporary directory it was opened from.
    EXPECT_EQ(f.app->title(), "doc.pdf \u2014 Kestrelon PDF");
}

TEST(DroppedFiles, ANamedPipeIsRefusedWithoutBlocking) {
    quorvant_testkit::TempDir dir;
    const std::string fifo = dir.file("pipe.pdf");
    // A pipe with no writer: a plain blocking open for reading would wait until one came.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Under a watchdog: the old plain read would wait here for a writer forever.
    auto read = std::async(std::launch::async,
                           [&] { return quorvant_ui::app::files::read_regular_file(fifo); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto r = read.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "not a regular file");
    // A device fails the other way: it opens at once but never reaches an end, so reading it to
    // the end would not finish. The same check on the kind of file has to refuse both.
    auto dev = quorvant_ui::app::files::read_regular_file("/dev/zero");
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.error(), "not a regular file");

    // Dropped on the home screen, the pipe is opened on the worker and refused there.
    Fixture f;
    f.settle();
    f.app->open_path(fifo);
    // The refusal comes back from the worker through a frame, so the loop steps until a toast
    // shows, with the same bound as a normal open.
    for (int i = 0; i < 2000 && !f.app->toast; ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(f.app->toast, "Couldn't read pipe.pdf: not a regular file");
}

// A drop on the active tab's page organizer waits for its insertion point.
struct OrganizerDrop : Fixture {
    // Lives as long as the fixture, because the app reads a dropped file only when its position is
    // settled, which can be frames after the drop.
    quorvant_testkit::TempDir dir;
    std::string one, two;
    OrganizerDrop() {
        open("a.pdf", 4);
        open("b.pdf", 1);
        settle();
        // The organizer belongs to the first tab, so that one is made active again after the
        // second open. The second document is there for the test that switches tabs while a drop
        // waits.
        app->active = 0;
        app->docs[0].organize = true;
        one = dir.file("one.pdf");
        two = dir.file("two.pdf");
        // The two files differ in length, 2 and 3 pages, so the insertion positions tell which one
        // went in first.
        quorvant_testkit::write_file(one, pdf_with_pages(2));
        quorvant_testkit::write_file(two, pdf_with_pages(3));
    }
    // The window reports a drop in one pass; the app holds it for a frame as hovering files.
    void drop(std::vector<std::string> paths) {
        qt::RawInput raw;
        for (auto& p : paths) raw.dropped_files.push_back({p});
        // The first call moves the dropped files to the hovered ones, and the second, given an
        // empty input, hands them back as dropped. Both checks on the counts make sure none is
        // lost or doubled on the way.
        app->raw_input_hook(h->ctx(), raw);
        EXPECT_EQ(raw.hovered_files.size(), paths.size());
        EXPECT_TRUE(raw.dropped_files.empty());
        qt::RawInput next;
        app->raw_input_hook(h->ctx(), next);
        EXPECT_EQ(next.dropped_files.size(), paths.size());
        // The pass is run by hand because it has to start from the input the hook just filled. The
        // order is that of a frame: logic first, then the interface, between begin and end.
        h->ctx().begin_pass(std::move(next));
        app->logic(h->ctx());
        app->ui(h->ctx().root_ui());
        h->ctx().end_pass();
    }
};

TEST(DroppedFiles, WithNoReportedIndexTheyGoToTheEndAfterASecond) {
    OrganizerDrop f;
    f.drop({f.one, f.two});
    ASSERT_TRUE(f.app->grid_drop);
    EXPECT_EQ(f.app->grid_drop->files.size(), 2u);
    // The test moves the clock itself: 900 ms is still inside the second, and the 200 ms added
    // below make 1100 ms, just past it.
    f.now += std::chrono::milliseconds(900);
    f.step();
    EXPECT_TRUE(f.app->grid_drop) << "still waiting for its position";
    EXPECT_TRUE(f.seen.inserted_at.empty());
    f.now += std::chrono::milliseconds(200);
    f.step();
    EXPECT_FALSE(f.app->grid_drop);
    // The first after the 4 pages, the second right after the first one's 2 pages.
    EXPECT_EQ(f.seen.inserted_at, (std::vector<std::uint64_t>{4, 6}));
    // Page indices count from 0: the first file's 2 pages are 4 and 5, the second's 3 pages are 6
    // to 8. The selection covers both files, not only the last one inserted.
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{4, 5, 6, 7, 8}));
    EXPECT_FALSE(f.app->toast);
}

// The window reports the drop without a position; the grid's last pointer position over it
// says where the pages go, and they come in selected.
TEST(DroppedFiles, ADropOverTheGridGoesInAtThePointersGap) {
    OrganizerDrop f;
    f.step();
    const auto* cell = f.h->tree().find(qt::Role::ListItem, "Page 3");
    ASSERT_NE(cell, nullptr);
    // Ten points inside the cell's left edge, so the nearest gap is the one before page 3, which
    // is index 2. The step after it lets the grid note the pointer before the drop arrives.
    f.h->move_to({cell->bounds.min.x + 10, cell->bounds.center().y});
    f.step();
    f.drop({f.one});
    f.step();
    EXPECT_FALSE(f.app->grid_drop);
    EXPECT_EQ(f.seen.inserted_at, (std::vector<std::uint64_t>{2}));
    // The 2 new pages take indices 2 and 3, and the old page 3 moves on to index 4.
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{2, 3}));
}

TEST(DroppedFiles, ATabSwitchInThatSecondDiscardsTheDrop) {
    OrganizerDrop f;
    f.drop({f.one});
    ASSERT_TRUE(f.app->grid_drop);
    // The drop was meant for a.pdf. With b.pdf active it must go into neither document, and the
    // user is told.
    f.app->active = 1;
    f.step();
    EXPECT_FALSE(f.app->grid_drop);
    EXPECT_TRUE(f.seen.inserted_at.empty());
    EXPECT_EQ(f.app->toast,
              "The document changed while you were choosing a file, so nothing was changed.");
}

TEST(DroppedFiles, ADroppedPipeOnADocumentIsNamedInAToast) {
    OrganizerDrop f;
    const std::string fifo = f.dir.file("p.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The pipe comes first on purpose: its refusal must not end the run over the files, and it
    // must not shift the position either, so one.pdf still goes in at 4, after the 4 pages.
    f.drop({fifo, f.one});
    f.now += std::chrono::seconds(2);
    f.step();
    EXPECT_EQ(f.seen.inserted_at, std::vector<std::uint64_t>{4}) << "the other file still goes in";
    EXPECT_EQ(f.app->toast, "Couldn't read p.pdf: not a regular file");
}

TEST(Inboxes, ErrorsToastAndAMarkedListIsSkipped) {
    Fixture f;
    f.settle();
    f.app->error_inbox->push({"a.pdf", "first"});
    f.app->error_inbox->push({"b.pdf", "second"});
    f.step();
    EXPECT_EQ(f.app->toast, "Couldn't open b.pdf: second") << "the last one stays visible";
    f.app->toast.reset();
    f.app->open_inbox->push({"c.pdf", bytes_of(pdf_with_pages(1))});
    // Marked after the push, so the list does hold a document, and it is skipped all the same.
    f.app->open_inbox->mark_poisoned();
    f.step();
    EXPECT_TRUE(f.app->docs.empty());
    f.app->idle_inbox->push({"d.pdf", bytes_of(pdf_with_pages(1))});
    f.app->dialog = Dialog(quorvant_ui::state::DialogKind::About);
    f.step();
    EXPECT_TRUE(f.app->docs.empty()) << "the idle inbox waits while a dialog shows";
    f.app->dialog.reset();
    f.step();
    // One document, d.pdf: the one in the marked list has not come in with it.
    EXPECT_EQ(f.app->docs.size(), 1u);
}

}  // namespace

namespace {
using namespace app_test;
using quorvant_ui::app::Dialog;

// A three-page document with the Inspector's Pages list open; the pointer rests below the
// centre of page 2's cell, where dropped files go after page 2.
struct PaneDrop : Fixture {
    quorvant_testkit::TempDir dir;
    std::string one;
    PaneDrop() {
        open("a.pdf", 3);
        settle();
        quorvant_ui::panels::side_panels::open_inspector(*app, quorvant_ui::state::RightPanel::Pages);
        // The list's cells must have been drawn before a test can look them up in the tree.
        step();
        step();
        one = dir.file("one.pdf");
        quorvant_testkit::write_file(one, pdf_with_pages(2));
    }
    // Tells the caller whether the cell was there, since the fatal checks of the test library
    // cannot be used in a function that returns a value. The closing step lets the list see the
    // pointer before a drop comes.
    bool point_below_page_2() {
        const auto* cell = h->tree().find(qt::Role::ListItem, "Page 2");
        if (!cell) return false;
        h->move_to({cell->bounds.center().x, cell->bounds.center().y + 5});
        step();
        return true;
    }
    void drop(const std::string& path) {
        qt::RawInput raw;
        // The same two hook calls as in the organizer's drop, followed by one more frame, so the
        // checks see the state after the position was used.
        raw.dropped_files.push_back({path});
        app->raw_input_hook(h->ctx(), raw);
        qt::RawInput next;
        app->raw_input_hook(h->ctx(), next);
        h->ctx().begin_pass(std::move(next));
        app->logic(h->ctx());
        app->ui(h->ctx().root_ui());
        h->ctx().end_pass();
        step();
    }
};

TEST(DroppedFiles, ADropOnThePagesListGoesInAtThePointersGap) {
    PaneDrop f;
    ASSERT_TRUE(f.point_below_page_2());
    f.drop(f.one);
    EXPECT_FALSE(f.app->grid_drop);
    // The gap after page 2 is index 2, so the new pages are 2 and 3.
    EXPECT_EQ(f.seen.inserted_at, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{2, 3}));
}

TEST(DroppedFiles, WithADialogOpenTheListTakesNoDrop) {
    PaneDrop f;
    ASSERT_TRUE(f.point_below_page_2());
    // Opened only after the list has seen the pointer, so a position is known and the dialog alone
    // keeps the drop out. The files are not kept for later either.
    f.app->dialog = Dialog(quorvant_ui::state::DialogKind::About);
    f.drop(f.one);
    EXPECT_FALSE(f.app->grid_drop);
    EXPECT_TRUE(f.seen.inserted_at.empty());
}

}  // namespace

namespace {
using namespace app_test;

// "Save attachment…" in the Inspector, with the save dialog's answer preset, writes the
// embedded file as pdfdetach extracts it.
TEST(AttachmentsPane, SaveWritesTheEmbeddedBytes) {
    if (!quorvant_testkit::tool_exists("pdfdetach")) GTEST_SKIP() << "pdfdetach is not installed";
    Fixture f;
    const auto path = quorvant_testkit::corpus_dir() / "qpdf/copy-attachments-2.pdf";
    const std::string bytes = quorvant_testkit::read_file(path.string());
    auto opened = f.app->open_bytes_with_focus("copy-attachments-2.pdf", bytes_of(bytes), path.string(), true);
    ASSERT_TRUE(opened) << opened.error();
    f.settle();
    quorvant_ui::panels::side_panels::open_inspector(*f.app, quorvant_ui::state::RightPanel::Attachments);
    f.step();
    f.step();
    quorvant_testkit::TempDir dir;
    const std::string target = dir.file("first.txt");
    // Answers the save dialog in advance, so no window has to be driven.
    f.app->pickers.preset = std::vector<std::string>{target};
    const auto* save = f.h->tree().find(qt::Role::Button, "Save attachment\xE2\x80\xA6");
    ASSERT_NE(save, nullptr);
    f.h->click(save->bounds.center());
    // Waits up to 300 rounds of 10 ms, about 3 seconds, stepping so that the click and the save
    // get their frames.
    for (int i = 0; i < 300 && !std::filesystem::exists(target); ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(target)) << f.app->toast.value_or("");
    const std::string peer = dir.file("peer.txt");
    // The tool extracts attachment number 1, so the comparison holds only if the button clicked
    // above belongs to the first attachment.
    const auto r = quorvant_testkit::run_tool({"pdfdetach", "-save", "1", "-o", peer, path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(quorvant_testkit::read_file(target), quorvant_testkit::read_file(peer));
}

}  // namespace

}  // namespace intake_test
