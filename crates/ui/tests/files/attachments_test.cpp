// Attaching files to the active document, and opening or saving a document's embedded files.

#include "open_fixture.hpp"

#include <algorithm>

#include "quorvant_organize/attachments.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace attachments_test {

namespace {

using namespace files_test;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using quorvant_ui::app::OpenOutcome;
using quorvant_ui::state::RightPanel;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

using ReadResult = quorvant_core::Result<std::vector<std::uint8_t>, std::string>;

// An attachment reader that answers `result` for every attachment.
auto reading(ReadResult result) {
    return [result](const quorvant_engine::document::Document&, std::size_t)
               -> quorvant_ui::platform::open_worker::ByteReader {
        return [result] { return result; };
    };
}

// Every file dialog answers with `paths` at once.
void answer_pickers(Fixture& f, std::vector<std::string> paths) {
    f.app->services().show_picker = [paths](QuorvantApp& app,
                                            quorvant_ui::platform::pickers::Waiting r) {
        app.pickers.picked->push(quorvant_ui::platform::pickers::Picked{r.guard, paths, std::move(r.then)});
    };
}

TEST(AttachFile, OneEditWithTheBytesAndTypeThenThePanel) {
    TempDir dir;
    write_file(dir.file("note.txt"), "hello");
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::vector<std::tuple<std::string, std::vector<std::uint8_t>, std::optional<std::string>>> seen;
    ON_CALL(*organize, add_attachment(_, _, _, _, _, _))
        .WillByDefault([&](auto&, const std::string& name, const std::vector<std::uint8_t>& data,
                           const std::optional<std::string>&, const std::optional<std::string>& mime,
                           const std::optional<std::string>&) {
            seen.emplace_back(name, data, mime);
            return quorvant_organize::Result<void>{};
        });
    ON_CALL(*organize, page_count(_)).WillByDefault(Return(quorvant_organize::Result<std::uint64_t>{2}));
    auto services = quorvant_engine::Services::defaults();
    services.organize = organize;
    Fixture f;
    f.app->session = quorvant_engine::Session(services);
    f.app->file_seams.mime_for_name = [](std::string_view n) -> std::optional<std::string> {
        if (n.ends_with(".txt")) return "text/plain";
        return std::nullopt;
    };
    f.open("doc.pdf");
    f.app->right_panel_closed = true;
    f.app->attach_file(dir.file("note.txt"));
    ASSERT_EQ(seen.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(std::get<0>(seen[0]), "note.txt");
    EXPECT_EQ(std::get<1>(seen[0]), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(std::get<2>(seen[0]), "text/plain");
    EXPECT_EQ(f.app->right_panel, RightPanel::Attachments);
    EXPECT_FALSE(f.app->right_panel_closed);
    EXPECT_TRUE(f.app->tab_document(0)->modified || f.app->tab_document(0)->changes > 0);

    // A name without a known type goes without one.
    write_file(dir.file("blob.qqq"), "x");
    f.app->attach_file(dir.file("blob.qqq"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(std::get<2>(seen[1]));

    f.app->attach_file(dir.file("missing.bin"));
    EXPECT_EQ(f.app->toast, "Couldn't read missing.bin: No such file or directory");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(AttachFile, ARealFileIsEmbeddedByTheRealLibrary) {
    TempDir dir;
    write_file(dir.file("note.txt"), "hello");
    Fixture f;
    f.open("doc.pdf");
    f.app->attach_file(dir.file("note.txt"));
    EXPECT_EQ(f.app->right_panel, RightPanel::Attachments) << f.app->toast.value_or("");
    EXPECT_FALSE(f.app->toast) << *f.app->toast;
    auto found = f.app->session.find(f.app->docs[0].doc);
    ASSERT_TRUE(found);
    const auto embedded = quorvant_organize::attachments::entries((*found)->editor->doc);
    ASSERT_EQ(embedded.size(), 1u);
    EXPECT_EQ(embedded[0].first, "note.txt");
    // The refreshed inspection lists it, and saving or opening it reads back the bytes attached.
    const auto& listed = (*found)->info.attachments;
    const auto at = std::find_if(listed.begin(), listed.end(),
                                 [](const auto& a) { return a.name == "note.txt"; });
    ASSERT_NE(at, listed.end());
    auto data = f.app->file_seams.attachment_reader(
        **found, static_cast<std::size_t>(at - listed.begin()))();
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(std::string(data->begin(), data->end()), "hello");
}

TEST(AttachFile, ARefusedEditLeavesThePanelAlone) {
    TempDir dir;
    write_file(dir.file("note.txt"), "hello");
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    ON_CALL(*organize, add_attachment(_, _, _, _, _, _))
        .WillByDefault(Return(quorvant_organize::Result<void>(
            std::unexpected(quorvant_organize::OrganizeError::message_of("refused")))));
    ON_CALL(*organize, page_count(_)).WillByDefault(Return(quorvant_organize::Result<std::uint64_t>{2}));
    auto services = quorvant_engine::Services::defaults();
    services.organize = organize;
    Fixture f;
    f.app->session = quorvant_engine::Session(services);
    f.open("doc.pdf");
    f.app->attach_file(dir.file("note.txt"));
    EXPECT_FALSE(f.app->right_panel);
    ASSERT_TRUE(f.app->toast);
    EXPECT_NE(f.app->toast->find("note.txt"), std::string::npos) << *f.app->toast;
}

TEST(AttachFile, TheDialogIsBoundToTheDocument) {
    TempDir dir;
    write_file(dir.file("note.txt"), "hello");
    Fixture f;
    f.settle();
    f.app->attach_file_dialog();
    EXPECT_FALSE(f.app->pickers.showing->load()) << "no tab, no dialog";
    f.open("doc.pdf");
    answer_pickers(f, {dir.file("note.txt")});
    f.app->attach_file_dialog();
    // The document changes while the dialog is open.
    f.app->session.documents[0].changes += 1;
    f.step();
    f.step();
    EXPECT_EQ(f.app->toast,
              "The document changed while you were choosing a file, so nothing was changed.");
}

TEST(Attachments, OpenedAsATabWithoutAPathAndSavedWhole) {
    TempDir dir;
    write_file(dir.file("out.pdf"), "old contents");
    Fixture f;
    f.settle();
    const std::string embedded = pdf_with_pages(3);
    f.app->file_seams.attachment_reader = reading(std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
    f.open("holder.pdf");
    const auto holder = f.app->docs[0].doc;
    f.app->session.documents[0].info.attachments.push_back({std::nullopt, "sub/inner.pdf", {}, {}});
    const auto recent_before = f.app->recent;
    f.app->attachment_action(holder, 1, true);  // beyond the list: nothing
    EXPECT_EQ(f.app->docs.size(), 1u);
    f.app->attachment_action(holder, 0, true);
    // With a window the embedded file is opened on the open worker.
    for (int i = 0; i < 2000 && f.app->docs.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        f.step();
    }
    ASSERT_EQ(f.app->docs.size(), 2u);
    EXPECT_EQ(f.app->active, 1u);
    // A stored name's separators become underscores: it names one file, never a folder.
    EXPECT_EQ(f.app->tab_document(1)->name, "sub_inner.pdf");
    EXPECT_FALSE(f.app->tab_document(1)->path);
    EXPECT_EQ(f.app->recent, recent_before);

    // Saving to disk answers once the file job has written.
    answer_pickers(f, {dir.file("out.pdf")});
    f.app->toast.reset();
    f.app->attachment_action(holder, 0, false);
    ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("out.pdf")), embedded);
    EXPECT_EQ(f.app->toast, "Saved " + dir.file("out.pdf"));

    answer_pickers(f, {dir.file("no/such/folder/out.pdf")});
    f.app->toast.reset();
    f.app->attachment_action(holder, 0, false);
    ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't save: ")) << *f.app->toast;

    // A read that fails is told under the attachment's own name, once the worker answers, and
    // saving writes nothing.
    f.app->file_seams.attachment_reader = reading(std::unexpected(std::string("damaged stream")));
    f.app->toast.reset();
    f.app->attachment_action(holder, 0, true);
    ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
    EXPECT_EQ(f.app->toast, "Couldn't read sub/inner.pdf: damaged stream");
    EXPECT_EQ(f.app->docs.size(), 2u);
    answer_pickers(f, {dir.file("out.pdf")});
    write_file(dir.file("out.pdf"), "old contents");
    f.app->toast.reset();
    f.app->attachment_action(holder, 0, false);
    ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
    EXPECT_EQ(f.app->toast, "Couldn't read sub/inner.pdf: damaged stream");
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("out.pdf")), "old contents");
}


// Holds an attachment's read on the worker until released, and tells which thread read.
struct HeldRead {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int entered = 0;
    std::thread::id reader;

    void release() {
        {
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
    bool wait_entered() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered > 0; });
    }
};

// The real reader, made to wait at `held` before it decodes. The read keeps `held` alive, since
// the worker may outlive the test.
void hold_reads(Fixture& f, std::shared_ptr<HeldRead> held) {
    auto real = f.app->file_seams.attachment_reader;
    f.app->file_seams.attachment_reader =
        [real, held](const quorvant_engine::document::Document& doc, std::size_t index)
        -> quorvant_ui::platform::open_worker::ByteReader {
        auto read = real(doc, index);
        return [read, held] {
            {
                std::unique_lock lock(held->m);
                ++held->entered;
                held->reader = std::this_thread::get_id();
                held->cv.notify_all();
                held->cv.wait_for(lock, std::chrono::seconds(20), [&] { return held->released; });
            }
            return read();
        };
    };
}

std::string corpus_file(const char* name) {
    return (quorvant_testkit::corpus_dir() / name).string();
}

// Makes a one-page holder with `inner` attached as "inner.pdf" (locked by the user password
// "user" when asked), opens it in `f` and waits for its attachments to be listed.
void open_holder(Fixture& f, const TempDir& dir, const std::string& inner, bool locked,
                 quorvant_engine::doc_state::DocId& holder, std::size_t& index) {
    auto made = quorvant_testkit::run_tool({"qpdf", "--empty", "--pages", inner, "1", "--",
                                            dir.file("holder.pdf"), "--add-attachment", inner,
                                            "--key=inner.pdf", "--filename=inner.pdf", "--"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string holder_path =
        locked ? encrypt(dir, "holder.pdf", "locked.pdf", "user", "owner") : dir.file("holder.pdf");
    ASSERT_EQ(f.app->open_path_then(holder_path, std::nullopt), OpenOutcome::Pending);
    if (locked) {
        ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
        f.app->submit_password(std::string("user"));
    }
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; })) << f.app->toast.value_or("");
    holder = f.app->docs[0].doc;
    // The attachments are listed once the document's inspection has come in.
    ASSERT_TRUE(pump(f, [&] { return !f.app->tab_document(0)->info.attachments.empty(); }));
    const auto& listed = f.app->tab_document(0)->info.attachments;
    const auto at = std::find_if(listed.begin(), listed.end(),
                                 [](const auto& a) { return a.name == "inner.pdf"; });
    ASSERT_NE(at, listed.end());
    index = static_cast<std::size_t>(at - listed.begin());
}

// An embedded PDF is decoded on the open worker, not on the frame, and opens as a tab with the
// embedded file's own bytes; the holder may be locked by a password, and may close while the
// read runs.
TEST(Attachments, AnEmbeddedPdfIsReadOnTheWorkerAndOpensWithItsOwnBytes) {
    struct Row {
        const char* label;
        bool locked;
        bool close_holder;
    };
    const Row rows[] = {
        {"plain holder", false, false},
        {"holder closed while the read runs", false, true},
        {"locked holder closed while the read runs", true, true},
    };
    const std::string inner = corpus_file("pdfjs/tracemonkey.pdf");
    const std::string inner_bytes = quorvant_testkit::read_file(inner);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        Fixture f;
        f.settle();
        quorvant_engine::doc_state::DocId holder{};
        std::size_t index = 0;
        ASSERT_NO_FATAL_FAILURE(open_holder(f, dir, inner, row.locked, holder, index));

        auto held = std::make_shared<HeldRead>();
        hold_reads(f, held);
        f.app->attachment_action(holder, index, true);
        // The frame goes on while the worker reads.
        ASSERT_TRUE(held->wait_entered());
        EXPECT_NE(held->reader, std::this_thread::get_id());
        f.step();
        EXPECT_EQ(f.app->docs.size(), 1u);
        if (row.close_holder) {
            f.app->close_tab(0);
            f.step();
            EXPECT_TRUE(f.app->docs.empty());
            EXPECT_FALSE(f.app->session.find(holder));
        }
        held->release();
        const std::size_t want = row.close_holder ? 1u : 2u;
        ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == want; })) << f.app->toast.value_or("");
        const auto* opened = f.app->tab_document(want - 1);
        ASSERT_TRUE(opened);
        EXPECT_EQ(f.app->active, want - 1);
        EXPECT_EQ(opened->name, "inner.pdf");
        EXPECT_FALSE(opened->path);
        ASSERT_TRUE(opened->bytes);
        EXPECT_TRUE(std::string(opened->bytes->begin(), opened->bytes->end()) == inner_bytes)
            << "the tab holds other bytes than the embedded file's";
        EXPECT_FALSE(f.app->toast) << *f.app->toast;
    }
}


// Saving an embedded file to disk: the dialog opens before anything is decoded, the decode and
// the write run on the file job while frames go on, and the file holds the embedded file's own
// bytes. The holder may be locked and may close meanwhile; a cancelled save leaves the path as
// it was.
TEST(Attachments, SavedToDiskOnTheFileJobWithTheEmbeddedBytes) {
    struct Row {
        const char* label;
        bool locked;
        bool close_holder;
        bool cancel;
    };
    const Row rows[] = {
        {"plain holder", false, false, false},
        {"holder closed while the job runs", false, true, false},
        {"locked holder closed while the job runs", true, true, false},
        {"cancelled while the job runs", false, false, true},
    };
    const std::string inner = corpus_file("pdfjs/tracemonkey.pdf");
    const std::string inner_bytes = quorvant_testkit::read_file(inner);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        Fixture f;
        f.settle();
        quorvant_engine::doc_state::DocId holder{};
        std::size_t index = 0;
        ASSERT_NO_FATAL_FAILURE(open_holder(f, dir, inner, row.locked, holder, index));
        const std::string target = dir.file("saved.pdf");
        write_file(target, "old contents");

        // The program's own file job thread, not the fixture's inline runner.
        f.app->services().run_file_job = nullptr;
        std::optional<quorvant_ui::platform::pickers::Waiting> dialog;
        f.app->services().show_picker = [&](QuorvantApp&, quorvant_ui::platform::pickers::Waiting r) {
            dialog = std::move(r);
        };
        auto held = std::make_shared<HeldRead>();
        hold_reads(f, held);
        f.app->toast.reset();
        f.app->attachment_action(holder, index, false);
        ASSERT_TRUE(pump(f, [&] { return dialog.has_value(); }));
        EXPECT_EQ(dialog->ask.file_name, "inner.pdf");
        {
            std::lock_guard lock(held->m);
            EXPECT_EQ(held->entered, 0) << "decoded before the dialog was answered";
        }
        f.app->pickers.picked->push(
            quorvant_ui::platform::pickers::Picked{dialog->guard, {target}, std::move(dialog->then)});
        // The frame goes on while the job decodes.
        ASSERT_TRUE(pump(f, [&] {
            std::lock_guard lock(held->m);
            return held->entered > 0;
        }));
        EXPECT_NE(held->reader, std::this_thread::get_id());
        f.step();
        EXPECT_FALSE(f.app->toast) << *f.app->toast;
        if (row.close_holder) {
            f.app->close_tab(0);
            f.step();
            EXPECT_TRUE(f.app->docs.empty());
            EXPECT_FALSE(f.app->session.find(holder));
        }
        if (row.cancel) f.app->cancel_file_jobs();
        held->release();
        if (row.cancel) {
            // A job queued after it answers only once the cancelled one has run out.
            bool after = false;
            f.app->start_file_job("after", [&after](quorvant_engine::Session&,
                                                     quorvant_ui::app::FileJobControl&) {
                return [&after](QuorvantApp&) { after = true; };
            });
            ASSERT_TRUE(pump(f, [&] { return after; }));
            EXPECT_FALSE(f.app->toast) << *f.app->toast;
            EXPECT_EQ(quorvant_testkit::read_file(target), "old contents");
            continue;
        }
        ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
        EXPECT_EQ(f.app->toast, "Saved " + target);
        EXPECT_TRUE(quorvant_testkit::read_file(target) == inner_bytes)
            << "the saved file holds other bytes than the embedded file's";
    }
}

}  // namespace

}  // namespace attachments_test
