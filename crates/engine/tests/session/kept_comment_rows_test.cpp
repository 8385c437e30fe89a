// The comment list and the field read that a refresh takes from what the editor kept equal a
// fresh read of the document after every kind of comment and page edit, its undo and its redo,
// and after a comment edit among thousands only the edited comment is read again.

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_engine/comments.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fmt/format.h>

namespace kept_comment_rows_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_render::inspect::Annotation;

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// `pages` pages of `per_page` squares without /AP; with `field`, page 1 also holds a text
// field's widget.
doc_state::Bytes squares(int pages, int per_page, bool field) {
    const int first_page = 3;
    const int annot_base = first_page + pages;
    std::string kids;
    std::string objects;
    for (int p = 0; p < pages; ++p) {
        kids += fmt::format("{} 0 R ", first_page + p);
        std::string annots;
        for (int i = 0; i < per_page; ++i)
            annots += fmt::format("{} 0 R ", annot_base + p * per_page + i);
        if (field && p == 0) annots += "2 0 R";
        objects += fmt::format("{} 0 obj << /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] "
                               "/Annots [{}] >> endobj\n",
                               first_page + p, annots);
    }
    for (int p = 0; p < pages; ++p) {
        for (int i = 0; i < per_page; ++i)
            objects += fmt::format(
                "{} 0 obj << /Type /Annot /Subtype /Square /Rect [100 {} 200 {}] /C [1 0 0] "
                "/Contents (Note {} on page {}) /T (Ana) /NM (n{}-{}) >> endobj\n",
                annot_base + p * per_page + i, 700 - i * 60, 740 - i * 60, i, p + 1, p, i);
    }
    const std::string form = field ? " /AcroForm << /Fields [2 0 R] >>" : "";
    const std::string widget =
        field ? "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ana) "
                "/Rect [300 40 400 60] /DA (/Helv 10 Tf 0 g) >>"
              : "null";
    const int catalog = annot_base + pages * per_page;
    return bytes_of(tk::build_pdf(fmt::format(
        "%PDF-1.7\n1 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj\n2 0 obj {} endobj\n"
        "{}{} 0 obj << /Type /Catalog /Pages 1 0 R{} >> endobj\n"
        "{{{{xref}}}}trailer << /Size {{{{size}}}} /Root {} 0 R >>\nstartxref\n{{{{startxref}}}}\n"
        "%%EOF\n",
        kids, pages, widget, objects, catalog, form, catalog)));
}

doc_state::Bytes corpus_file(const std::string& rel) {
    return bytes_of(tk::read_file((tk::corpus_dir() / rel).string()));
}

TEST(KeptCommentRows, EveryEditKindListsWhatAFreshReadLists) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* name;
        std::function<doc_state::Bytes()> file;
        // Checks that a move reads only the moved comment again.
        bool many;
    };
    const Case cases[] = {
        {"corpus comments", [] { return corpus_file("pdfjs/tracemonkey_with_annotations.pdf"); }, false},
        {"a field among squares", [] { return squares(3, 4, true); }, false},
        {"5,000 squares", [] { return squares(500, 10, false); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.clock = [] { return std::int64_t{1'700'000'000}; };
        const auto id = session.open("k.pdf", {}, c.file(), {}).value();
        auto& doc = *session.find(id).value();
        const auto fresh_list = [&] { return comments::comment_list(doc.editor->doc); };
        // The page with the most comments, and its top-level comments in list order.
        std::uint64_t page = 0;
        {
            std::map<std::uint64_t, std::size_t> per_page;
            for (const auto& a : fresh_list()) ++per_page[a.page];
            ASSERT_FALSE(per_page.empty());
            for (const auto& [p, n] : per_page)
                if (n > per_page[page]) page = p;
        }
        const auto top = [&](std::size_t nth) {
            std::vector<edit::AnnotAddress> found;
            for (const auto& a : fresh_list())
                if (a.page == page && !a.in_reply_to && !a.state) found.push_back({a.page, a.index});
            EXPECT_GT(found.size(), nth);
            return found.size() > nth ? found[nth] : edit::AnnotAddress{};
        };
        // The square the first step adds (any comment kind can take a colour, not every one a
        // new appearance).
        const auto added = [&] {
            for (const auto& a : fresh_list())
                if (a.author == "Kim" && !a.in_reply_to) return edit::AnnotAddress{a.page, a.index};
            ADD_FAILURE() << "the added square is missing";
            return edit::AnnotAddress{};
        };
        const auto pages = doc.info.pages.size();
        quorvant_annot::NewAnnotation square;
        square.page = page;
        square.shape = quorvant_annot::shape::Square{{100, 300, 400, 500}};
        square.color = {0, 0, 1};
        square.author = "Kim";
        quorvant_annot::StyleChange green;
        green.color = quorvant_annot::Rgb{0, 0.6, 0};

        struct Step {
            const char* what;
            std::function<edit::Edit()> edit;  // the edit, made once it is run
            bool comments_only;                // its refresh lists the comments again
        };
        const std::vector<Step> steps{
            {"add", [&] { return edit::Edit{edit::AddAnnotation{square}}; }, true},
            {"move", [&] { return edit::Edit{edit::MoveComment{top(0), {4, -3}}}; }, true},
            {"reply", [&] { return edit::Edit{edit::Reply{"Agreed", "Lee", top(0)}}; }, true},
            {"recolour", [&] { return edit::Edit{edit::SetCommentStyle{green, added()}}; }, true},
            {"text", [&] { return edit::Edit{edit::EditComment{"Changed", top(1)}}; }, true},
            {"delete", [&] { return edit::Edit{edit::DeleteComment{top(1)}}; }, true},
            {"page move",
             [&] { return edit::Edit{edit::MovePages{{page}, page + 1 < pages ? page + 2 : 0}}; },
             false},
            {"page delete",
             [&] { return edit::Edit{edit::DeletePages{{page + 1 < pages ? page + 1 : 0}}}; },
             false},
        };
        // `listed`: the session's list was made by a comment refresh (not by the inspection of
        // a page edit or of the file as opened).
        const auto check = [&](const std::string& when, bool listed) {
            SCOPED_TRACE(when);
            const auto fresh = fresh_list();
            if (listed) {
                EXPECT_EQ(doc.info.annotations, fresh);
            }
            EXPECT_EQ(comments::comment_list(doc.editor->doc, doc.editor->kept_comment_rows()), fresh);
            const auto fields = quorvant_forms::read::fields_with_adopted(doc.editor->doc).fields;
            ASSERT_TRUE(doc.fields);
            EXPECT_EQ(*doc.fields, fields);
            EXPECT_EQ(session.services()
                          .forms->fields_with_adopted_kept(doc.editor->doc, doc.editor->kept_non_widgets())
                          .fields,
                      fields);
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const auto applied = session.apply(id, step.edit());
            ASSERT_TRUE(applied) << applied.error().message();
            if (c.many && std::string_view(step.what) == "move") {
                // Read again: the moved comment and nothing else.
                EXPECT_LE(doc.editor->comment_rows.fresh(), 1u);
                EXPECT_GE(doc.editor->comment_rows.reused(), 4'999u);
                EXPECT_GE(doc.editor->non_widgets.skipped(), 4'999u);
            }
            check("applied", step.comments_only);
            ASSERT_TRUE(session.undo(id));
            check("undone", step.comments_only && &step != &steps.front());
            ASSERT_TRUE(session.redo(id));
            check("redone", step.comments_only);
        }
        // Back through every step to the file as opened.
        while (session.undo(id)) {}
        check("all undone", false);
    }
}

// The open reads the comment rows and the form's non-widgets into the editor, off the frame,
// so that the first edit reads only what it changed: the first read after the open reads again
// no more than a second read does, and lists what a fresh read lists; a first comment added
// then reads the new comment alone.
TEST(KeptCommentRows, TheOpenLeavesThemWarmForTheFirstEdit) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* name;
        std::function<doc_state::Bytes()> file;
        bool deferred;  // opened as the window opens: the page list first
        // The comments the file holds, all of whose rows can be kept; 0: not checked.
        std::size_t kept_rows;
    };
    const Case cases[] = {
        {"corpus comments", [] { return corpus_file("pdfjs/tracemonkey_with_annotations.pdf"); }, false, 0},
        {"corpus comments, deferred", [] { return corpus_file("pdfjs/tracemonkey_with_annotations.pdf"); }, true, 0},
        {"corpus links", [] { return corpus_file("pdfjs/freeculture.pdf"); }, true, 0},
        {"a field among squares", [] { return squares(3, 4, true); }, false, 12},
        {"5,000 squares", [] { return squares(500, 10, false); }, true, 5'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.defer_inspection = c.deferred;
        session.clock = [] { return std::int64_t{1'700'000'000}; };
        const auto id = session.open("k.pdf", {}, c.file(), {}).value();
        if (c.deferred) session.complete_inspection(id);
        auto& doc = *session.find(id).value();
        ASSERT_TRUE(doc.editor);
        auto& editor = *doc.editor;
        const auto fresh = comments::comment_list(editor.doc);
        const auto fields = quorvant_forms::read::fields_with_adopted(editor.doc).fields;
        ASSERT_TRUE(doc.fields);
        EXPECT_EQ(*doc.fields, fields);

        EXPECT_EQ(comments::comment_list(editor.doc, editor.kept_comment_rows()), fresh);
        const std::size_t first_fresh = editor.comment_rows.fresh();
        const std::size_t first_reused = editor.comment_rows.reused();
        EXPECT_EQ(session.services().forms->fields_with_adopted_kept(editor.doc, editor.kept_non_widgets()).fields,
                  fields);
        const std::size_t first_fetched = editor.non_widgets.fetched();
        EXPECT_EQ(comments::comment_list(editor.doc, editor.kept_comment_rows()), fresh);
        EXPECT_EQ(first_fresh, editor.comment_rows.fresh());
        EXPECT_EQ(first_reused, editor.comment_rows.reused());
        EXPECT_EQ(session.services().forms->fields_with_adopted_kept(editor.doc, editor.kept_non_widgets()).fields,
                  fields);
        EXPECT_EQ(first_fetched, editor.non_widgets.fetched());
        if (c.kept_rows != 0) {
            EXPECT_EQ(first_fresh, 0u);
            EXPECT_EQ(first_reused, c.kept_rows);
        }

        // A fresh session's first edit, on rows the open alone kept.
        Session again;
        again.defer_inspection = c.deferred;
        again.clock = session.clock;
        const auto other = again.open("k.pdf", {}, c.file(), {}).value();
        auto& first = *again.find(other).value();
        quorvant_annot::NewAnnotation square;
        square.shape = quorvant_annot::shape::Square{{100, 300, 400, 500}};
        square.author = "Kim";
        const auto applied = again.apply(other, edit::Edit{edit::AddAnnotation{square}});
        ASSERT_TRUE(applied) << applied.error().message();
        EXPECT_EQ(first.info.annotations, comments::comment_list(first.editor->doc));
        EXPECT_EQ(*first.fields, quorvant_forms::read::fields_with_adopted(first.editor->doc).fields);
        EXPECT_EQ(first.editor->comment_rows.fresh(), first_fresh + 1);
        if (c.kept_rows != 0) {
            EXPECT_EQ(first.editor->comment_rows.reused(), c.kept_rows);
        }
        // The open's display walk kept what it passed over, so the first edit's display
        // update reads no more annotations than the next edit's does: the new comment, and
        // those whose look depends on more than their dictionary.
        const std::size_t first_read = first.editor->display_update.read();
        const auto& listed = first.info.annotations;
        const auto added = std::find_if(listed.begin(), listed.end(),
                                        [](const auto& row) { return row.author == "Kim"; });
        ASSERT_NE(added, listed.end());
        const auto moved = again.apply(
            other, edit::Edit{edit::MoveComment{{added->page, added->index}, {5, 0}}});
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(first_read, first.editor->display_update.read());
        // (A file with fields draws its display another way, reading nothing here.)
        if (first.fields->empty()) {
            EXPECT_GE(first_read, 1u);
        }
    }
}

// A large file is attached on a worker's copy of the document, which the session then takes
// in. What the editor's readers kept goes with the copy and comes back with it: the first reads
// after the copy came back read again only what the attachment added, and in every state (the
// edit taken in, a comment added and moved after it, their undo, the undo and redo of the
// attachment) the kept reads equal fresh ones.
TEST(KeptCommentRows, AWorkersEditTakenInKeepsThemForTheNextEdit) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto locked = [] {
        tk::TempDir dir;
        const auto plain = squares(20, 5, false);
        tk::write_file(dir.file("plain.pdf"), std::string(plain->begin(), plain->end()));
        const auto r = tk::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--",
                                     dir.file("plain.pdf"), dir.file("locked.pdf")});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return bytes_of(tk::read_file(dir.file("locked.pdf")));
    };
    struct Case {
        const char* name;
        std::function<doc_state::Bytes()> file;
        std::optional<std::string> password;
        bool deferred;  // opened and refreshed as the window does: the page list first
        // The comments the file holds, all of whose rows can be kept; 0: not checked.
        std::size_t kept_rows;
    };
    const Case cases[] = {
        {"corpus comments, deferred",
         [] { return corpus_file("pdfjs/tracemonkey_with_annotations.pdf"); }, {}, true, 0},
        {"a field among squares", [] { return squares(3, 4, true); }, {}, false, 12},
        {"5,000 squares, deferred", [] { return squares(500, 10, false); }, {}, true, 5'000},
        {"password-protected squares", locked, "u", true, 100},
    };
    std::vector<std::uint8_t> data(std::size_t{1} << 16);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    struct Attach {
        const char* name;
        edit::Edit edit;
        std::size_t new_comments;  // the comments the attachment itself adds
    };
    quorvant_annot::NewAnnotation pinned;
    pinned.page = 0;
    pinned.shape = quorvant_annot::shape::FileAttachment{
        quorvant_annot::types::AttachmentIcon::PushPin, {300, 500}, "archive.zip", data};
    const Attach attachments[] = {
        {"file comment", edit::Edit{edit::AddAnnotation{pinned}}, 1},
        // The document's own attachments: the names tree is made anew.
        {"file of the document",
         edit::Edit{edit::AddAttachment{"notes.bin", data, "Notes", {}}}, 0},
    };
    for (const auto& c : cases) {
        for (const auto& attach : attachments) {
            SCOPED_TRACE(std::string(c.name) + ", " + attach.name);
            Session session;
            session.defer_inspection = c.deferred;
            session.clock = [] { return std::int64_t{1'700'000'000}; };
            const auto id = session.open("k.pdf", {}, c.file(), c.password);
            ASSERT_TRUE(id);
            const auto settle = [&] {
                if (c.deferred) session.complete_inspection(*id);
            };
            settle();
            auto& doc = *session.find(*id).value();
            ASSERT_TRUE(doc.editor);
            // `listed`: the session's list was made by a comment refresh (not by an inspection).
            const auto check = [&](const std::string& when, bool listed) {
                SCOPED_TRACE(when);
                auto& editor = *doc.editor;
                const auto fresh = comments::comment_list(editor.doc);
                if (listed) {
                    EXPECT_EQ(doc.info.annotations, fresh);
                }
                EXPECT_EQ(comments::comment_list(editor.doc, editor.kept_comment_rows()), fresh);
                const auto fields = quorvant_forms::read::fields_with_adopted(editor.doc).fields;
                ASSERT_TRUE(doc.fields);
                EXPECT_EQ(*doc.fields, fields);
                auto& forms = *session.services().forms;
                EXPECT_EQ(forms.fields_with_adopted_kept(editor.doc, editor.kept_non_widgets()).fields,
                          fields);
            };

            const std::uint64_t changes = doc.changes;
            auto copy = edit_copy::copy_without_history(session, *id);
            ASSERT_TRUE(copy);
            Session worker(session.services());
            worker.clock = session.clock;
            worker.defer_inspection = session.defer_inspection;
            worker.last_id = session.last_id;
            worker.documents.push_back(std::move(*copy));
            auto edited = edit_copy::apply(worker, *id, attach.edit);
            ASSERT_TRUE(edited) << edited.error().message();
            ASSERT_TRUE(edit_copy::adopt(session, *id, std::move(*edited), changes));
            settle();
            if (c.kept_rows != 0) {
                // The first reads since the copy came back read again only what the
                // attachment added.
                auto& editor = *doc.editor;
                (void)comments::comment_list(editor.doc, editor.kept_comment_rows());
                EXPECT_EQ(editor.comment_rows.fresh(), attach.new_comments);
                EXPECT_EQ(editor.comment_rows.reused(), c.kept_rows);
                auto& forms = *session.services().forms;
                (void)forms.fields_with_adopted_kept(editor.doc, editor.kept_non_widgets());
                EXPECT_GE(editor.non_widgets.skipped(), c.kept_rows);
            }
            check("attached", false);

            quorvant_annot::NewAnnotation square;
            square.page = c.kept_rows != 0 ? 1 : 0;
            square.shape = quorvant_annot::shape::Square{{100, 300, 400, 500}};
            square.author = "Kim";
            ASSERT_TRUE(session.apply(*id, edit::Edit{edit::AddAnnotation{square}}));
            if (c.kept_rows != 0) {
                // Read again: the new square, and the attachment's comment, whose row names its
                // file from an object of its own, as every read does.
                EXPECT_EQ(doc.editor->comment_rows.fresh(), 1 + attach.new_comments);
                EXPECT_EQ(doc.editor->comment_rows.reused(), c.kept_rows);
                EXPECT_GE(doc.editor->non_widgets.skipped(), c.kept_rows);
            }
            check("added", true);
            const auto& listed = doc.info.annotations;
            const auto added = std::find_if(listed.begin(), listed.end(),
                                            [](const auto& row) { return row.author == "Kim"; });
            ASSERT_NE(added, listed.end());
            ASSERT_TRUE(session.apply(
                *id, edit::Edit{edit::MoveComment{{added->page, added->index}, {5, -2}}}));
            check("moved", true);
            for (const char* step : {"move undone", "add undone", "attachment undone"}) {
                ASSERT_TRUE(session.undo(*id));
                settle();
                check(step, false);
            }
            ASSERT_TRUE(session.redo(*id));
            settle();
            check("attachment redone", false);
        }
    }
}

}  // namespace

}  // namespace kept_comment_rows_test
