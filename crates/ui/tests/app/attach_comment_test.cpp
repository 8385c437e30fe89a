// File-attachment comments through the file-dialog runner on a fake back-end and the real
// engine: what an answer embeds, what it refuses to read, queued requests, and the return to
// the Select tool after a comment placed through the composer or as an attachment.

#include "app/app_fixture.hpp"

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

namespace attach_comment_test {

namespace {

using namespace app_test;
namespace pk = quorvant_ui::platform::pickers;
namespace st = quorvant_ui::state;
using quorvant_ui::tools::comments::CommentTool;

constexpr std::string_view kBusy =
    "Another file dialog is still open. This one will open when it closes.";

// Shows nothing; `answer` finishes the oldest dialog as its thread would.
struct FakeBackend {
    std::vector<pk::Waiting> up;
    void install(QuorvantApp& app) {
        app.services().show_picker = [this](QuorvantApp&, pk::Waiting w) { up.push_back(std::move(w)); };
    }
    void answer(QuorvantApp& app, std::vector<std::string> paths) {
        ASSERT_FALSE(up.empty());
        pk::Waiting w = std::move(up.front());
        up.erase(up.begin());
        pk::Showing guard(app.pickers.showing, nullptr);
        app.pickers.picked->push(pk::Picked{w.guard, std::move(paths), std::move(w.then)});
    }
};

struct Rig {
    Fixture f;
    FakeBackend back;
    quorvant_testkit::TempDir dir;

    Rig() {
        f.settle();
        f.open("a.pdf", 2);
        f.settle();
        back.install(*f.app);
        // The chosen file is read on the file job: here at once, taken in by the next frame.
        f.app->services().run_file_job = [](std::function<void()> work) { work(); };
    }
    const quorvant_render::inspect::DocInfo& info() { return f.app->tab_document(0)->info; }
    std::string undo_label() {
        const auto* doc = f.app->tab_document(0);
        if (!doc || !doc->editor || doc->editor->undo.empty()) return {};
        return doc->editor->undo.back().label.text;
    }
    // Asks through the tab's request slot, as the Attach tool's click does, and answers.
    void attach(std::uint64_t page, std::array<double, 2> at, std::vector<std::string> answer) {
        f.app->docs[0].attach_request = quorvant_ui::canvas::AttachRequest{page, at};
        f.step();
        back.answer(*f.app, std::move(answer));
        f.step();
        f.step();
    }
};

// The embedded files of the saved document's FileAttachment comments, by /FS /F name, read
// back through qpdf.
std::vector<std::pair<std::string, std::string>> embedded(const std::string& pdf,
                                                          const std::string& password = {}) {
    using nlohmann::json;
    const std::string pw = "--password=" + password;
    const auto out = quorvant_testkit::run_tool({"qpdf", pw, "--json=2", "--json-key=qpdf",
                                                 "--json-stream-data=none", pdf});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    const json j = json::parse(out.out, nullptr, false);
    const json& objects = j["qpdf"][1];
    const auto object = [&](const json& ref) -> const json& {
        const json& o = objects["obj:" + ref.get<std::string>()];
        return o.contains("value") ? o["value"] : o["stream"]["dict"];
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [key, o] : objects.items()) {
        if (!o.contains("value") || !o["value"].is_object()) continue;
        const json& v = o["value"];
        if (v.value("/Subtype", "") != "/FileAttachment") continue;
        const json& fs = v["/FS"].is_string() ? object(v["/FS"]) : v["/FS"];
        const std::string stream = fs["/EF"]["/F"].get<std::string>();  // "N 0 R"
        const auto bytes = quorvant_testkit::run_tool(
            {"qpdf", pw, "--show-object=" + stream.substr(0, stream.find(' ')), "--filtered-stream-data", pdf});
        EXPECT_EQ(bytes.exit_code, 0) << bytes.err;
        std::string name = fs["/F"].get<std::string>();
        if (name.starts_with("u:")) name.erase(0, 2);  // qpdf's mark of a text string
        files.emplace_back(std::move(name), bytes.out);
    }
    return files;
}

TEST(AttachComment, AnsweredFilesAreEmbeddedByteForByteAndSaved) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    Rig r;
    const std::string three = r.dir.file("abc.bin"), empty = r.dir.file("empty.txt"),
                      odd = r.dir.file("n\xffme.txt");
    quorvant_testkit::write_file(three, std::string("a\0c", 3));
    quorvant_testkit::write_file(empty, "");
    quorvant_testkit::write_file(odd, "odd");
    const std::size_t before = r.info().annotations.size();
    r.attach(0, {100, 700}, {three});
    EXPECT_EQ(r.undo_label(), "Add file attachment");
    r.attach(1, {50, 50}, {empty});
    r.attach(0, {300, 300}, {odd, three});  // the first path is the one
    ASSERT_EQ(r.info().annotations.size(), before + 3) << r.f.app->toast.value_or("");
    std::size_t attached = 0;
    for (const auto& a : r.info().annotations) attached += a.subtype == "FileAttachment";
    EXPECT_EQ(attached, 3u);

    auto saved = r.f.app->session.save_bytes(r.f.app->docs[0].doc);
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string out = r.dir.file("out.pdf");
    quorvant_testkit::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", out}).exit_code, 0);
    auto files = embedded(out);
    const auto dump = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", out});
    const nlohmann::json objects = nlohmann::json::parse(dump.out, nullptr, false)["qpdf"][1];
    for (const auto& [key, o] : objects.items()) {
        if (!o.contains("value") || !o["value"].is_object()) continue;
        const auto& v = o["value"];
        if (v.value("/Subtype", "") == "/FileAttachment") {
            EXPECT_TRUE(v.contains("/T") && v.contains("/M")) << key << ": the author and the time";
        }
    }
    std::sort(files.begin(), files.end());
    // The name that is not UTF-8 is embedded with a replacement character.
    EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{
                         {"abc.bin", std::string("a\0c", 3)}, {"empty.txt", ""}, {"n\ufffdme.txt", "odd"}}));
}

// A layer switched while the dialog is up changes how the document is shown, not the
// document: the answer is still taken.
TEST(AttachComment, AnAnswerAfterALayerSwitchIsTaken) {
    Rig r;
    const std::string file = r.dir.file("f.txt");
    quorvant_testkit::write_file(file, "x");
    r.f.app->docs[0].attach_request = quorvant_ui::canvas::AttachRequest{0, {100, 700}};
    r.f.step();
    ASSERT_EQ(r.back.up.size(), 1u);
    const std::size_t before = r.info().annotations.size();
    quorvant_engine::layers::use_layer_choices(*r.f.app->tab_document(0));
    r.back.answer(*r.f.app, {file});
    r.f.step();
    r.f.step();  // the file job's answer is taken in
    EXPECT_EQ(r.info().annotations.size(), before + 1) << r.f.app->toast.value_or("");
}

// Keys typed in the pass a card first shows reach its field: none is lost.
TEST(ComposerEdits, TheFirstKeystrokeReachesANewCard) {
    using Kind = quorvant_ui::canvas::Composer::Kind;
    for (const Kind kind : {Kind::StickyNote, Kind::TextBox, Kind::InsertedText, Kind::ReplaceText}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Rig r;
        auto& view = r.f.app->docs[0];
        if (kind == Kind::ReplaceText) view.replace_quads = {{100, 700, 150, 700, 100, 690, 150, 690}};
        view.composer = quorvant_ui::canvas::Composer{.kind = kind, .text = "", .page = 0, .point = {100, 700}};
        r.f.h->type("x");
        r.f.step();
        r.f.h->type("yz second");
        r.f.step();
        ASSERT_TRUE(view.composer);
        EXPECT_EQ(view.composer->text, "xyz second");
    }
}

TEST(AttachComment, WhatIsNotARegularFileIsRefusedUnread) {
    Rig r;
    const std::string fifo = r.dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string toast;
    } rows[] = {
        {"/dev/zero", "Couldn't read zero: not a regular file"},
        {fifo, "Couldn't read pipe: not a regular file"},
        {r.dir.path(), "Couldn't read " + r.dir.path().substr(r.dir.path().rfind('/') + 1) +
                           ": not a regular file"},
        {r.dir.file("gone.txt"), "Couldn't read gone.txt: No such file or directory"},
    };
    const std::size_t before = r.info().annotations.size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        r.f.app->toast.reset();
        r.attach(0, {100, 100}, {row.path});
        EXPECT_EQ(r.f.app->toast.value_or(""), row.toast);
        EXPECT_EQ(r.info().annotations.size(), before);
    }
    // A cancelled dialog changes nothing and says nothing.
    r.f.app->toast.reset();
    r.attach(0, {100, 100}, {});
    EXPECT_FALSE(r.f.app->toast);
    EXPECT_EQ(r.undo_label(), "");
}

TEST(AttachComment, ASecondClickWaitsAndEachAnswerLandsAtItsOwnPoint) {
    Rig r;
    const std::string file = r.dir.file("f.txt");
    quorvant_testkit::write_file(file, "x");
    auto& view = r.f.app->docs[0];
    view.attach_request = quorvant_ui::canvas::AttachRequest{0, {100, 700}};
    r.f.step();
    EXPECT_FALSE(r.f.app->toast);
    view.attach_request = quorvant_ui::canvas::AttachRequest{1, {200, 200}};
    r.f.step();
    EXPECT_EQ(r.f.app->toast.value_or(""), kBusy);
    ASSERT_EQ(r.back.up.size(), 1u);
    EXPECT_EQ(r.back.up[0].ask.title.value_or(""), "Attach a file");
    EXPECT_EQ(r.back.up[0].ask.kind, pk::AskKind::PickFile);
    EXPECT_TRUE(r.back.up[0].ask.filters.empty());
    const std::size_t before = r.info().annotations.size();
    r.back.answer(*r.f.app, {file});
    r.f.step();  // the first answer runs and the second dialog opens
    ASSERT_EQ(r.back.up.size(), 1u);
    r.back.answer(*r.f.app, {file});
    r.f.step();
    r.f.step();  // the file job's answer is taken in
    ASSERT_EQ(r.info().annotations.size(), before + 2) << r.f.app->toast.value_or("");
    EXPECT_EQ(r.info().annotations[before].page, 0u);
    EXPECT_EQ(r.info().annotations[before + 1].page, 1u);
}

TEST(AttachComment, PlacedCommentsReturnToSelectUnlessTheToolIsKept) {
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "kept" : "not kept");
        Rig r;
        QuorvantApp& app = *r.f.app;
        app.comment_prefs.comment_tool_pinned = pinned;
        const st::ActiveTool attach{st::ActiveTool::Kind::Comment, CommentTool::Attach};
        app.tool = attach;
        ASSERT_TRUE(app.add_attachment_comment(0, {100, 100}, "a.txt", {'a'}));
        EXPECT_EQ(app.tool.kind, pinned ? st::ActiveTool::Kind::Comment : st::ActiveTool::Kind::Select);
        EXPECT_FALSE(app.docs[0].comments.return_to_select);

        // A posted sticky note waits in the tab's inbox; the tool changes once it is applied.
        const st::ActiveTool note{st::ActiveTool::Kind::Comment, CommentTool::Note};
        app.tool = note;
        app.docs[0].composer = quorvant_ui::canvas::Composer{
            .kind = quorvant_ui::canvas::Composer::Kind::StickyNote, .text = "", .page = 0, .point = {100, 700}};
        r.f.step();
        r.f.h->type("Looks good");
        r.f.step();
        ASSERT_TRUE(app.docs[0].composer);
        EXPECT_EQ(app.docs[0].composer->text, "Looks good") << app.docs[0].composer_off_screen;
        r.f.h->key(qt::Key::Enter, qt::Modifiers::command_only());
        r.f.step();
        r.f.step();
        EXPECT_FALSE(app.docs[0].composer);
        EXPECT_EQ(r.undo_label(), "Add sticky note") << app.toast.value_or("");
        const auto posted = std::find_if(r.info().annotations.begin(), r.info().annotations.end(),
                                         [](const auto& a) { return a.subtype == "Text"; });
        ASSERT_NE(posted, r.info().annotations.end());
        EXPECT_EQ(posted->contents.value_or(""), "Looks good");
        EXPECT_EQ(app.tool.kind, pinned ? st::ActiveTool::Kind::Comment : st::ActiveTool::Kind::Select);

        // Editing a comment's text leaves the tool as it is.
        app.tool = note;
        app.docs[0].pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(
            quorvant_engine::edit::EditComment{"changed", {0, posted->index}});
        r.f.step();
        EXPECT_EQ(r.undo_label(), "Edit comment");
        EXPECT_EQ(app.tool.kind, st::ActiveTool::Kind::Comment);
    }
}

// A file of a megabyte or more is embedded on a worker's copy of the document: the tab is busy
// meanwhile and its notice offers Cancel, which changes nothing; a second large file waits for
// the first; what the worker embeds is the file byte for byte, one undo step, and the tool
// hands back to Select as on the frame.
TEST(AttachComment, ALargeFileIsEmbeddedOnAWorkerThatCanBeCancelled) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    Rig r;
    QuorvantApp& app = *r.f.app;
    std::vector<std::function<void()>> work;
    app.services().run_doc_job = [&work](std::function<void()> w) { work.push_back(std::move(w)); };
    const auto run_work = [&] {
        for (auto& w : std::exchange(work, {})) std::thread(std::move(w)).join();
    };
    const auto id = app.docs[0].doc;
    std::vector<std::uint8_t> first(std::size_t{1} << 20), second((std::size_t{1} << 20) + 7);
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 13 + i / 241);
    const std::size_t before = r.info().annotations.size();
    app.tool = st::ActiveTool{st::ActiveTool::Kind::Comment, CommentTool::Attach};

    ASSERT_TRUE(app.add_attachment_comment(0, {100, 700}, "first.bin", first));
    ASSERT_EQ(work.size(), 1u) << "the file is embedded on the worker";
    EXPECT_TRUE(app.doc_busy(id));
    EXPECT_EQ(r.info().annotations.size(), before);
    r.f.now += std::chrono::milliseconds(300);
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Attaching a file to a.pdf\u2026");
    EXPECT_TRUE(app.progress->cancellable);

    ASSERT_TRUE(app.add_attachment_comment(1, {50, 50}, "second.bin", second));
    EXPECT_EQ(work.size(), 1u) << "the second file waits for the first";
    quorvant_ui::app::cancel_document_work(app);
    EXPECT_EQ(work.size(), 2u) << "the second starts once the first is cancelled";
    EXPECT_EQ(app.tool.kind, st::ActiveTool::Kind::Comment) << "nothing was placed yet";
    run_work();
    r.f.step();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(id));
    ASSERT_EQ(r.info().annotations.size(), before + 1) << app.toast.value_or("");
    EXPECT_EQ(r.info().annotations.back().page, 1u);
    EXPECT_EQ(r.info().annotations.back().subtype, "FileAttachment");
    EXPECT_EQ(r.undo_label(), "Add file attachment");
    EXPECT_EQ(app.tab_document(0)->editor->undo.size(), 1u);
    EXPECT_EQ(app.tool.kind, st::ActiveTool::Kind::Select);

    auto saved = app.session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string out = r.dir.file("out.pdf");
    quorvant_testkit::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", out}).exit_code, 0);
    EXPECT_EQ(embedded(out), (std::vector<std::pair<std::string, std::string>>{
                                 {"second.bin", std::string(second.begin(), second.end())}}));
}

TEST(AttachComment, TheCommentMenusRequestSavesAndOpensTheAttachedFile) {
    Rig r;
    QuorvantApp& app = *r.f.app;
    const std::string pdf = pdf_with_pages(3);
    ASSERT_TRUE(app.add_attachment_comment(1, {100, 100}, "inner.pdf",
                                           std::vector<std::uint8_t>(pdf.begin(), pdf.end())));
    r.f.step();
    const auto& a = r.info().annotations.back();
    ASSERT_EQ(a.subtype, "FileAttachment");
    const std::uint64_t page = a.page, index = a.index;

    // "Save attachment…": a save dialog named after the file; the answer gets its bytes.
    app.docs[0].attachment_request = quorvant_ui::canvas::AttachmentRequest{page, index, 0};
    r.f.step();
    EXPECT_EQ(app.docs[0].attachment_request.code, 2) << "the request is taken";
    ASSERT_EQ(r.back.up.size(), 1u);
    EXPECT_EQ(r.back.up[0].ask.kind, pk::AskKind::SaveFile);
    EXPECT_EQ(r.back.up[0].ask.file_name.value_or(""), "inner.pdf");
    const std::string target = r.dir.file("saved.pdf");
    r.back.answer(app, {target});
    r.f.step();
    EXPECT_EQ(quorvant_testkit::read_file(target), pdf);

    // "Open in a new tab": the attached PDF becomes a tab of its own.
    const std::size_t tabs = app.docs.size();
    app.docs[0].attachment_request = quorvant_ui::canvas::AttachmentRequest{page, index, 1};
    r.f.settle();
    ASSERT_EQ(app.docs.size(), tabs + 1) << app.toast.value_or("");
    EXPECT_EQ(app.tab_document(tabs)->info.pages.size(), 3u);

    // A comment that carries no file asks for nothing.
    app.active = 0;
    app.docs[0].attachment_request = quorvant_ui::canvas::AttachmentRequest{page, index + 7, 0};
    r.f.step();
    EXPECT_TRUE(r.back.up.empty());
}

TEST(AttachComment, SaveAttachmentWritesTheFileOfAnEncryptedDocumentsComment) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string file = (quorvant_testkit::corpus_dir() / "qpdf/nontrivial-crypt-filter.pdf").string();
    const auto want = embedded(file, "asdfqwer");
    ASSERT_EQ(want.size(), 1u);
    Fixture f;
    f.settle();
    FakeBackend back;
    back.install(*f.app);
    quorvant_testkit::TempDir dir;
    ASSERT_NE(f.app->open_path_then(file, std::nullopt), quorvant_ui::app::OpenOutcome::Failed);
    for (int i = 0; i < 2000 && !f.app->password_prompt; ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(f.app->password_prompt) << f.app->toast.value_or("");
    f.app->submit_password(std::string("asdfqwer"));
    for (int i = 0; i < 2000 && f.app->docs.empty(); ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    f.settle();
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    const auto& annots = f.app->tab_document(0)->info.annotations;
    const auto a = std::find_if(annots.begin(), annots.end(),
                                [](const auto& x) { return x.subtype == "FileAttachment"; });
    ASSERT_NE(a, annots.end());
    f.app->docs[0].attachment_request = quorvant_ui::canvas::AttachmentRequest{a->page, a->index, 0};
    f.step();
    ASSERT_EQ(back.up.size(), 1u);
    EXPECT_EQ(back.up[0].ask.file_name.value_or(""), want[0].first);
    back.answer(*f.app, {dir.file("out.bin")});
    f.step();
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("out.bin")), want[0].second);
}

// A replacement over a word of a corpus page and an edit of an existing text box's text, both
// typed in the composer, as qpdf reads the saved file.
TEST(ComposerEdits, ReplacementTextAndAnEditedTextBoxReachTheFile) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    using nlohmann::json;
    namespace cv = quorvant_ui::canvas;
    const std::string source =
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf").string();
    Fixture f;
    f.settle();
    const std::string bytes = quorvant_testkit::read_file(source);
    ASSERT_TRUE(f.app->open_bytes_with_focus("t.pdf", bytes_of(bytes), std::nullopt, true));
    f.settle();
    QuorvantApp& app = *f.app;
    const auto doc = [&] { return app.tab_document(0); };
    const auto undo_steps = [&] { return doc()->editor ? doc()->editor->undo.size() : 0u; };
    const auto type_and_post = [&](cv::Composer c, std::string_view text) {
        app.docs[0].composer = std::move(c);
        f.step();
        f.h->key(qt::Key::End);
        f.h->type(text);
        f.step();
        f.h->key(qt::Key::Enter, qt::Modifiers::command_only());
        f.step();
        f.step();
    };

    // "Abstract" as pdftotext -bbox gives it: x 54 to 94.78, 336.54 to 346.39 from the top.
    const double x0 = 54, x1 = 94.778067, top = 792 - 336.539659, bottom = 792 - 346.391710;
    app.docs[0].replace_quads = {{x0, top, x1, top, x0, bottom, x1, bottom}};
    const std::size_t before = undo_steps();
    type_and_post(cv::Composer{.kind = cv::Composer::Kind::ReplaceText, .text = "", .page = 0,
                               .point = {x1, top}},
                  "Summary");
    ASSERT_EQ(undo_steps(), before + 1) << app.toast.value_or("");
    EXPECT_EQ(doc()->editor->undo.back().label.text, "Replace text");

    // The existing text box "Hello World" gets new text, and nothing else of it changes.
    const auto box = std::find_if(doc()->info.annotations.begin(), doc()->info.annotations.end(),
                                  [](const auto& a) { return a.subtype == "FreeText"; });
    ASSERT_NE(box, doc()->info.annotations.end());
    // "Edit text…" opens the composer on the comment's text; typing goes after it.
    type_and_post(cv::Composer{.kind = cv::Composer::Kind::EditComment,
                               .text = box->contents.value_or(""), .page = 0,
                               .point = {box->rect.x0, box->rect.y1}, .comment = box->index},
                  " again");
    ASSERT_EQ(undo_steps(), before + 2) << app.toast.value_or("");
    EXPECT_EQ(doc()->editor->undo.back().label.text, "Edit comment");

    quorvant_testkit::TempDir dir;
    auto saved = app.session.save_bytes(app.docs[0].doc);
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string out = dir.file("out.pdf");
    quorvant_testkit::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", out}).exit_code, 0);
    const auto objects_of = [](const std::string& file) {
        const auto q = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
        return json::parse(q.out, nullptr, false)["qpdf"][1];
    };
    const json was = objects_of(source), now = objects_of(out);
    std::optional<json> strike, caret;
    std::string strike_key;
    for (const auto& [key, o] : now.items()) {
        if (!o.contains("value") || !o["value"].is_object()) continue;
        const json& v = o["value"];
        if (v.value("/Subtype", "") == "/StrikeOut") {
            strike = v;
            strike_key = key.substr(4);  // "obj:N 0 R" → "N 0 R"
        }
        if (v.value("/Subtype", "") == "/Caret") caret = v;
    }
    ASSERT_TRUE(strike && caret);
    EXPECT_EQ(strike->value("/IT", ""), "/StrikeOutTextEdit");
    const json q = (*strike)["/QuadPoints"];
    ASSERT_EQ(q.size(), 8u) << q;
    EXPECT_NEAR(q[0].get<double>(), x0, 1);
    EXPECT_NEAR(q[1].get<double>(), top, 1);
    EXPECT_NEAR(q[6].get<double>(), x1, 1);
    EXPECT_NEAR(q[7].get<double>(), bottom, 1);
    // The inserted text is the caret's, grouped with the strike-out.
    EXPECT_EQ(caret->value("/Contents", ""), "u:Summary");
    const bool grouped = (caret->value("/IRT", "") == strike_key && caret->value("/RT", "") == "/Group") ||
                         (strike->value("/IRT", "") != "" && strike->value("/RT", "") == "/Group");
    EXPECT_TRUE(grouped) << *caret << *strike;

    const json& old_box = was["obj:998 0 R"]["value"];
    const json& new_box = now["obj:998 0 R"]["value"];
    EXPECT_EQ(new_box.value("/Contents", ""), "u:Hello World again");
    // Its look is drawn again for the new text in the same style; the box keeps its top
    // edge and width and only grows downwards to fit the longer text.
    for (const char* key : {"/Subtype", "/DA"}) {
        EXPECT_EQ(old_box.value(key, json()), new_box.value(key, json())) << key;
    }
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_NEAR(old_box["/Rect"][i].get<double>(), new_box["/Rect"][i].get<double>(), 0.01) << i;
    }
    EXPECT_LE(new_box["/Rect"][1].get<double>(), old_box["/Rect"][1].get<double>() + 0.01);
}

}  // namespace

}  // namespace attach_comment_test
