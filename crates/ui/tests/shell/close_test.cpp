// Closing tabs and quitting while documents hold unsaved work: one prompt per document in turn,
// Cancel keeping the rest, Save closing a tab only after its save succeeded.

#include "built_surfaces.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>

namespace close_test {

namespace {

using quorvant_ui::app::CloseAnswer;
using quorvant_ui::app::CloseRequest;
using quorvant_ui::app::DocId;
using quorvant_ui::app::FrameServices;
using quorvant_ui::platform::pickers::Waiting;
using quorvant_ui::app::QuorvantApp;
namespace e = quorvant_engine::edit;
namespace tk = quorvant_testkit;

// build_pdf fills in the marks in double braces, so the objects can be edited here without
// recounting byte offsets.
std::string two_pages() {
    return tk::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// The callbacks given to the app capture `this`, so a Closer must stay at the address it was built
// at; the tests keep it as a plain local.
struct Closer {
    // Dialogs the app asked for and nobody has answered yet, oldest first.
    std::vector<Waiting> pickers;
    int sessions_captured = 0;
    std::unique_ptr<QuorvantApp> app;
    tk::TempDir dir;

    Closer() {
        FrameServices s;
        ui_test::with_built_surfaces(s);
        s.show_picker = [this](QuorvantApp&, Waiting r) { pickers.push_back(std::move(r)); };
        s.open_session = [this](const QuorvantApp& a) {
            ++sessions_captured;
            quorvant_ui::app::SessionRecord r;
            // The record holds one entry per open tab, so its size tells how many tabs there were
            // when it was captured.
            for (const auto& v : a.docs) r.files.push_back(std::to_string(v.doc.value));
            return r;
        };
        // The services are moved into the app, so they have to be complete before this line.
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    // A tab; with a path the file exists in the temporary folder; `edited` makes it unsaved.
    DocId open(const std::string& name, bool edited, bool with_path = true) {
        const std::string data = two_pages();
        std::optional<std::string> path;
        if (with_path) {
            path = dir.file(name);
            tk::write_file(*path, data);
        }
        // The session gets the same bytes that were written to the file, so memory and disk agree
        // until an edit.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
        auto id = app->session.open(name, path, bytes, std::nullopt);
        EXPECT_TRUE(id);
        app->docs.push_back(quorvant_ui::canvas::DocView::make(
            *id, (*app->session.find(*id))->info, app->view_defaults));
        // apply_edit takes no document argument, so the new tab has to be the active one before
        // the rotation below.
        app->active = app->docs.size() - 1;
        if (edited) {
            EXPECT_TRUE(app->apply_edit(e::RotatePages{{0}, 90}));
        }
        return *id;
    }
    // The one dialog shown, taken as the back-end would answer it: the slot is free again.
    Waiting answered() {
        // There must be a dialog waiting: front() on an empty vector is undefined, so the tests
        // assert the size first.
        Waiting w = std::move(pickers.front());
        pickers.erase(pickers.begin());
        // While this flag is set, a further request would queue in the app instead of reaching
        // show_picker.
        app->pickers.showing->store(false);
        return w;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < app->docs.size(); ++i) out.push_back(app->tab_document(i)->name);
        return out;
    }
    // The document the prompt is about now.
    std::string asked() const {
        if (!app->close_request) return "";
        // A request for one document names it by id. Quit and close-all carry no document, so the
        // one asked about is the first tab, in tab order, that still has unsaved work.
        if (app->close_request->kind == CloseRequest::Kind::Document) {
            return (*app->session.find(app->close_request->doc))->name;
        }
        for (std::size_t i = 0; i < app->docs.size(); ++i) {
            if (app->has_unsaved_work(i)) return app->tab_document(i)->name;
        }
        // A request is pending although no tab has unsaved work; the odd name makes a comparison
        // with a file name fail visibly.
        return "?";
    }
};

TEST(Close, QuitAsksAboutEachUnsavedDocumentAndCancelKeepsTheRest) {
    Closer c;
    c.open("a.pdf", true);
    c.open("b.pdf", true);
    c.open("c.pdf", true);
    c.open("clean.pdf", false);
    c.app->close_request = CloseRequest::quit();

    EXPECT_EQ(c.asked(), "a.pdf");
    // Moved away from 2 by hand, so that the check below can see the focus being reset for the
    // next document's prompt.
    c.app->close_prompt_focus = 0;
    c.app->resolve_close(nullptr, CloseAnswer::DontSave);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"b.pdf", "c.pdf", "clean.pdf"}));
    // The request outlives the answer, since b.pdf and c.pdf are still to be asked about.
    EXPECT_EQ(c.app->close_request, CloseRequest::quit());
    EXPECT_EQ(c.app->close_prompt_focus, 2);
    // The session is captured once for the whole quit, not once per closed tab. Its four files are
    // a, b, c and clean, although a.pdf is closed by now.
    EXPECT_EQ(c.sessions_captured, 1);
    ASSERT_TRUE(c.app->closing_session);
    EXPECT_EQ(c.app->closing_session->files.size(), 4u);  // captured before the first close

    EXPECT_EQ(c.asked(), "b.pdf");
    c.app->resolve_close(nullptr, CloseAnswer::Cancel);
    EXPECT_FALSE(c.app->close_request);
    // The captured session goes together with the request. What was closed before Cancel stays
    // closed: a.pdf does not come back.
    EXPECT_FALSE(c.app->closing_session);
    EXPECT_FALSE(c.app->quit_confirmed);
    EXPECT_EQ(c.names(), (std::vector<std::string>{"b.pdf", "c.pdf", "clean.pdf"}));

    // A quit answered to the end closes the window.
    c.app->close_request = CloseRequest::quit();
    // This answer is for b.pdf; c.pdf is still unsaved, so the quit is not confirmed until the
    // second answer.
    c.app->resolve_close(nullptr, CloseAnswer::DontSave);
    EXPECT_FALSE(c.app->quit_confirmed);
    c.app->resolve_close(nullptr, CloseAnswer::DontSave);
    EXPECT_TRUE(c.app->quit_confirmed);
    EXPECT_FALSE(c.app->close_request);
    // Quitting does not close tabs without unsaved work, so clean.pdf is still in the list when
    // the window may go.
    EXPECT_EQ(c.names(), std::vector<std::string>{"clean.pdf"});
}

TEST(Close, CloseAllClosesCleanTabsAtOnceAndAsksAboutTheUnsavedOne) {
    Closer c;
    c.open("a.pdf", false);
    c.open("b.pdf", true);
    c.open("c.pdf", false);
    // a.pdf and c.pdf go during this call, without an answer, even though the unsaved b.pdf stands
    // between them.
    c.app->close_all();
    EXPECT_EQ(c.names(), std::vector<std::string>{"b.pdf"});
    EXPECT_EQ(c.app->close_request, CloseRequest::all());
    c.app->resolve_close(nullptr, CloseAnswer::DontSave);
    EXPECT_TRUE(c.names().empty());
    EXPECT_FALSE(c.app->close_request);
    // Closing the last tab this way empties the window but does not end the program.
    EXPECT_FALSE(c.app->quit_confirmed);

    // Without unsaved work nothing is asked.
    Closer d;
    d.open("a.pdf", false);
    d.open("b.pdf", false);
    d.app->close_all();
    EXPECT_TRUE(d.names().empty());
    EXPECT_FALSE(d.app->close_request);
}

TEST(Close, RequestCloseTabAsksOnlyWithUnsavedWork) {
    Closer c;
    c.open("a.pdf", false);
    // The id is kept because tab positions shift: b.pdf opens at 1 and moves to 0 once a.pdf is
    // closed.
    const DocId b = c.open("b.pdf", true);
    c.app->request_close_tab(0);
    EXPECT_EQ(c.names(), std::vector<std::string>{"b.pdf"});
    c.app->request_close_tab(0);
    // The request holds the document's id and not its position, so it stays right when other tabs
    // close.
    EXPECT_EQ(c.app->close_request, CloseRequest::document(b));
    c.app->resolve_close(nullptr, CloseAnswer::Cancel);
    EXPECT_EQ(c.names(), std::vector<std::string>{"b.pdf"});
    c.app->request_close_tab(7);  // beyond the tabs
    EXPECT_FALSE(c.app->close_request);
}

TEST(Close, SaveAnswerClosesOnlyAfterTheSaveSucceeded) {
    Closer c;
    const DocId a = c.open("a.pdf", true);
    const std::string path = c.dir.file("a.pdf");
    // Read before the save, as the yardstick for the growth checked below.
    const std::string before = tk::read_file(path);
    c.app->request_close_tab(0);
    c.app->resolve_close(nullptr, CloseAnswer::Save);
    EXPECT_TRUE(c.names().empty());
    // The file grew, so the rotation was on disk by the time the tab had gone.
    EXPECT_GT(tk::read_file(path).size(), before.size());
    EXPECT_EQ(c.app->toast.value_or(""), "Saved a.pdf");
    (void)a;

    // Without a path the save dialog is asked first; a cancelled dialog keeps the tab.
    Closer d;
    d.open("untitled", true, /*with_path=*/false);
    d.app->request_close_tab(0);
    d.app->resolve_close(nullptr, CloseAnswer::Save);
    // The answer alone closes nothing: the tab waits for the dialog's result.
    EXPECT_EQ(d.names(), std::vector<std::string>{"untitled"});
    ASSERT_EQ(d.pickers.size(), 1u);
    // The suggested name gets the extension that the document's own name lacks.
    EXPECT_EQ(d.pickers.front().ask.file_name, std::optional<std::string>("untitled.pdf"));
    auto request = d.answered();
    // The empty list of paths stands for a cancelled dialog.
    request.then(*d.app, {});
    EXPECT_EQ(d.names(), std::vector<std::string>{"untitled"});

    // A failed save (the folder is gone) leaves the tab open and runs nothing more.
    d.app->close_request = CloseRequest::quit();
    d.app->resolve_close(nullptr, CloseAnswer::Save);
    ASSERT_EQ(d.pickers.size(), 1u);
    request = d.answered();
    // The folder `gone` is never created, so the file cannot be opened for writing.
    request.then(*d.app, {d.dir.file("gone/x.pdf")});
    EXPECT_EQ(d.names(), std::vector<std::string>{"untitled"});
    // The failed save also stops the quit that was waiting for it; otherwise the unsaved work
    // would be lost with the window.
    EXPECT_FALSE(d.app->quit_confirmed);
    EXPECT_TRUE(d.app->toast.value_or("").starts_with("Couldn't save")) << *d.app->toast;

    // The chosen path saved: the tab closes and the quit ends.
    d.app->close_request = CloseRequest::quit();
    d.app->resolve_close(nullptr, CloseAnswer::Save);
    ASSERT_EQ(d.pickers.size(), 1u);
    request = d.answered();
    // This time the path is writable, so the steps held back above run in order: save, close the
    // tab, confirm the quit.
    request.then(*d.app, {d.dir.file("saved.pdf")});
    EXPECT_TRUE(d.names().empty());
    EXPECT_TRUE(d.app->quit_confirmed);
    // qpdf exits with 0 when it finds neither errors nor warnings.
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", d.dir.file("saved.pdf")}).exit_code, 0);
}

}  // namespace

}  // namespace close_test
