// What each refresh rebuilds, over libraries that count their calls: one row per scope.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/testing/fake.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_sign/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace refresh_matrix_test {

namespace {

using namespace quorvant_engine;
using history::Scope;
using ::testing::NiceMock;
using ::testing::Return;

// Loads a corpus file into a shared, read-only buffer, the form in which Session::open takes its
// bytes.
doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A session over four fake libraries whose calls are counted. The fakes' lambdas capture `this`,
// so an instance must stay where it was built: after a move they would still write to the old
// counters. The session is declared after the counters and is therefore destroyed before them.
struct Counted {
    std::shared_ptr<NiceMock<quorvant_organize::testing::FakeService>> organize =
        std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_forms::testing::FakeService>> forms =
        std::make_shared<NiceMock<quorvant_forms::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_sign::testing::FakeService>> sign =
        std::make_shared<NiceMock<quorvant_sign::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_annot::testing::FakeService>> annot =
        std::make_shared<NiceMock<quorvant_annot::testing::FakeService>>();
    int custom_info = 0, fields = 0, signatures = 0, links = 0;
    std::unique_ptr<Session> session;
    doc_state::DocId id;

    // `signed_fields`: how many signature fields the listing reports.
    explicit Counted(int signature_fields) {
        // NiceMock lets calls without a set behaviour pass without a warning, so just the answers
        // the tests depend on are given here.
        ON_CALL(*organize, page_count).WillByDefault(Return(1u));
        ON_CALL(*organize, custom_info).WillByDefault([this](const auto&) {
            ++custom_info;
            return std::vector<std::pair<std::string, std::string>>{};
        });
        ON_CALL(*forms, fields_with_adopted).WillByDefault([this](const auto&) {
            ++fields;
            return quorvant_forms::read::Fields{};
        });
        // The count is captured by value because the constructor's parameter is gone by the time a
        // later refresh calls this.
        ON_CALL(*sign, list_cached).WillByDefault([this, signature_fields](auto&&...) {
            ++signatures;
            return std::vector<quorvant_sign::SignatureInfo>(
                static_cast<std::size_t>(signature_fields));
        });
        ON_CALL(*annot, list_links).WillByDefault([this](const auto&) {
            ++links;
            return std::vector<quorvant_annot::LinkItem>{};
        });
        // Libraries not replaced below stay as the defaults provide them.
        auto services = Services::defaults();
        services.organize = organize;
        services.forms = forms;
        services.sign = sign;
        services.annot = annot;
        session = std::make_unique<Session>(services);
        id = session->open("a.pdf", {}, read_bytes("qpdf/annotations-rotated-180.pdf"), {})
                 .value();
        // Opening the file may call the fakes too. Starting again from zero makes each later count
        // belong to the refresh under test.
        custom_info = fields = signatures = links = 0;
    }
    document::Document& doc() { return *session->find(id).value(); }
    // An edit of the working document that changes nothing a reader sees.
    void touch() {
        // Storing the catalog again with its own value is enough for the document to count as
        // changed. Without it a refresh hands back the original buffer, as
        // UnchangedDocumentReusesItsBuffer shows.
        auto& d = doc().editor->doc;
        auto root = d.trailer().get("Root")->as_ref().value();
        d.set(root.num, root.generation, *d.get(root.num));
    }
};

// Each case takes a fresh session, plants recognisable old values, runs one refresh and checks
// which of them were replaced. A scope that starts to rebuild more or less than its row says fails
// here.
TEST(RefreshMatrix, EachScopeRebuildsWhatItTouched) {
    QV_REQUIRE_CORPUS();
    struct Row {
        Scope scope;
        bool pool;        // a new pool over new display bytes
        bool inspection;  // inspected again
        bool fields;      // fields read again
        bool links;       // link cell emptied
        bool stale;       // index_stale afterwards
        bool custom_info;
    };
    const Row rows[] = {
        {Scope::Info, false, false, false, false, false, true},
        {Scope::Annots, true, false, true, true, false, false},
        {Scope::Forms, true, false, true, false, false, false},
        {Scope::Content, true, false, false, false, true, false},
        {Scope::Links, true, true, true, true, false, false},
        {Scope::Full, true, true, true, true, false, false},
    };
    // Two passes over six rows make twelve cases. With no signature field, the full refresh alone
    // lists signatures; with one, each of the six scopes lists them once.
    for (int signature_fields : {0, 1}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "scope " << static_cast<int>(row.scope)
                                              << ", signature fields " << signature_fields);
            Counted c(signature_fields);
            auto& doc = c.doc();
            c.touch();
            // Fills the link cell, which costs one call. The same request after the refresh shows
            // whether the cell was emptied: the count goes to 2 if it was and stays at 1 if the
            // stored links were reused.
            doc.links(c.session->services());
            ASSERT_EQ(c.links, 1);
            // A marker that a new inspection overwrites; if it survives, the document was not
            // inspected again.
            doc.info.version = "before";
            // These copies share ownership of the old buffers, so their addresses can't be reused
            // and comparing pointers reliably tells new from old. The pool is held as a bare
            // pointer, for comparison and never to be followed.
            auto bytes = doc.bytes;
            auto display = doc.display_bytes;
            auto pool = doc.pool.get();
            ASSERT_TRUE(c.session->refresh_scoped(doc, row.scope));
            EXPECT_NE(doc.bytes, bytes);
            // The recorded size must follow the new bytes in all scopes, including those that skip
            // the inspection and leave the rest of the info alone.
            EXPECT_EQ(doc.bytes->size(), doc.info.file_size);
            EXPECT_EQ(doc.pool.get() != pool, row.pool);
            // Pool and display bytes share one column because they have to change together: a new
            // pool goes with new display bytes, and neither is replaced alone.
            EXPECT_EQ(doc.display_bytes != display, row.pool);
            EXPECT_EQ(doc.info.version != "before", row.inspection);
            EXPECT_EQ(c.fields, row.fields ? 1 : 0);
            EXPECT_EQ(c.custom_info, row.custom_info ? 1 : 0);
            // Signatures: listed again when there are some, always by the full refresh; a link
            // edit brings no signature field, so the Links refresh keeps an empty list.
            EXPECT_EQ(c.signatures, signature_fields > 0 || row.scope == Scope::Full ? 1 : 0);
            EXPECT_EQ(doc.index_stale, row.stale);
            doc.links(c.session->services());
            EXPECT_EQ(c.links, row.links ? 2 : 1);
        }
    }
}

// A narrow refresh relies on the info it keeps. When the encryption flag there disagrees with the
// file, the refresh has to go the full way, even for the smallest scope.
TEST(RefreshMatrix, EncryptedFlagMismatchTakesTheFullPath) {
    QV_REQUIRE_CORPUS();
    Counted c(0);
    auto& doc = c.doc();
    c.touch();
    doc.info.encrypted = true;  // the file is not
    doc.info.version = "before";
    ASSERT_TRUE(c.session->refresh_scoped(doc, Scope::Info));
    EXPECT_NE(doc.info.version, "before");
    EXPECT_FALSE(doc.info.encrypted);
    // Zero custom info calls and one field read are the Full row of the matrix; the Info row would
    // give one and zero.
    EXPECT_EQ(c.custom_info, 0);
    EXPECT_EQ(c.fields, 1);
    // A content refresh clears nothing that a full refresh sets again.
    ASSERT_TRUE(c.session->refresh_content(doc, nullptr));
    // The content refresh leaves the index marked stale, and the refresh after it has to clear
    // that mark.
    EXPECT_TRUE(doc.index_stale);
    ASSERT_TRUE(c.session->refresh_with_indexes(doc, false));
    EXPECT_FALSE(doc.index_stale);
}

// There is no touch() here, on purpose: with nothing changed, the refresh must hand out the very
// buffer the document was read from. The checks compare pointers, so an equal copy would fail.
TEST(RefreshMatrix, UnchangedDocumentReusesItsBuffer) {
    QV_REQUIRE_CORPUS();
    for (Scope scope : {Scope::Info, Scope::Annots, Scope::Content, Scope::Full}) {
        SCOPED_TRACE(static_cast<int>(scope));
        Counted c(0);
        auto& doc = c.doc();
        auto file = doc.editor->doc.file();
        ASSERT_TRUE(c.session->refresh_scoped(doc, scope));
        EXPECT_EQ(doc.bytes, file);
        EXPECT_EQ(doc.display_bytes, file);
    }
}

// An undo whose content refresh fails the page check rolls back with both stacks intact.
TEST(RefreshMatrix, FailedPageCheckOnUndoRestoresBothStacks) {
    // The undo entry is made by hand, because the test needs a state that cannot be reopened. The
    // undo must then report an error and leave document, stacks and change count as they were.
    QV_REQUIRE_CORPUS();
    Counted c(0);
    auto& doc = c.doc();
    auto& editor = *doc.editor;
    // The state to go back to has lost every page.
    auto lost = editor.doc.clone();
    auto root = lost.trailer().get("Root")->as_ref().value();
    auto pages = lost.get(root.num)->as_dict()->get("Pages")->as_ref().value();
    // The page tree root is replaced under its own number, so the catalog still points to it but
    // finds no pages: /Kids is empty and /Count is 0.
    quorvant_cos::Dict empty;
    empty.set("Type", quorvant_cos::Object::name("Pages"));
    empty.set("Kids", quorvant_cos::Array{});
    empty.set("Count", 0);
    lost.set(pages.num, pages.generation, empty);
    // The entry's scope decides which refresh the undo runs. Content leads to the page check that
    // this state fails.
    editor.undo.push_back({history::Label::of("Edit text"), lost, {}, Scope::Content});
    // A redo entry placed beforehand shows that the failed undo neither drops it nor adds one of
    // its own.
    editor.redo.push_back({history::Label::of("Undone"), editor.doc.clone(), {}, Scope::Full});
    // Taken before the undo, to be matched afterwards against the working document.
    auto state = editor.doc.read_state();
    auto e = c.session->undo(c.id);
    ASSERT_FALSE(e);
    EXPECT_THAT(e.error().message(),
                ::testing::StartsWith("the edited document could not be reopened: "));
    EXPECT_TRUE(state.matches(editor.doc));
    // The size is asserted before back() is called, since back() on an empty vector is undefined.
    ASSERT_EQ(editor.undo.size(), 1u);
    EXPECT_EQ(editor.undo.back().label.text, "Edit text");
    ASSERT_EQ(editor.redo.size(), 1u);
    EXPECT_EQ(editor.redo.back().label.text, "Undone");
    EXPECT_EQ(doc.changes, 0u);
    // The document must still have a pool to draw from after the failure.
    EXPECT_TRUE(doc.pool);
}


// The refresh after a new comment reads no field: the list stands, and the display copy's widgets
// are drawn from it rather than from a read of their own. A comment edit of another kind reads
// the form once, and the display copy takes that read.
TEST(RefreshMatrix, ANewCommentReadsTheFormNeitherForTheListNorForTheDisplay) {
    QV_REQUIRE_CORPUS();
    auto forms = std::make_shared<NiceMock<quorvant_forms::testing::FakeService>>();
    int reads = 0, display_reads = 0;
    // Holds the address of the list behind each drawing of widgets. Addresses and not contents are
    // compared, because each read returns an equal field and a second read would otherwise look
    // the same as the first.
    std::vector<const quorvant_forms::Field*> drawn_from;
    quorvant_forms::Field field;
    field.name = "amount";
    ON_CALL(*forms, fields_with_adopted).WillByDefault([&](const auto&) {
        ++reads;
        return quorvant_forms::read::Fields{{field}, 0};
    });
    // Counts the route on which the display copy would read the form for itself; the expected
    // number is zero throughout. Returning nullopt supplies no changed document.
    ON_CALL(*forms, with_field_appearances_cached).WillByDefault([&](auto&&...) {
        ++display_reads;
        return std::nullopt;
    });
    ON_CALL(*forms, with_field_appearances_of)
        .WillByDefault([&](const auto&, const std::vector<quorvant_forms::Field>& fields, auto&) {
            drawn_from.push_back(fields.data());
            return std::nullopt;
        });
    auto services = Services::defaults();
    services.forms = forms;
    Session session(services);
    const auto id =
        session.open("a.pdf", {}, read_bytes("qpdf/annotations-rotated-180.pdf"), {}).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.fields);
    ASSERT_EQ(doc.fields->size(), 1u);
    // Keeps the first list alive, so a later list can't land at its address and pass for it.
    const auto listed = doc.fields;
    // Opening reads the form as well, and that read is not what is being measured.
    reads = display_reads = 0;
    drawn_from.clear();

    quorvant_annot::NewAnnotation note;
    note.shape = quorvant_annot::shape::Note{{}, {36, 36}};
    ASSERT_TRUE(session.apply(id, edit::Edit(edit::AddAnnotation{note})));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(display_reads, 0);
    EXPECT_EQ(doc.fields.get(), listed.get());
    // Needed beside the next check, because Each also matches an empty container and would pass if
    // no widget drawing had happened.
    EXPECT_FALSE(drawn_from.empty());
    EXPECT_THAT(drawn_from, ::testing::Each(listed->data()));

    drawn_from.clear();
    // Called directly, the refresh has no edit to tell it that the fields are untouched, so it
    // reads the form once. The display copy must then use that new list, without a read of its
    // own.
    ASSERT_TRUE(session.refresh_scoped(doc, Scope::Annots));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(display_reads, 0);
    EXPECT_NE(doc.fields.get(), listed.get());
    EXPECT_FALSE(drawn_from.empty());
    EXPECT_THAT(drawn_from, ::testing::Each(doc.fields->data()));
}

// Moving or removing a comment, and undoing it, leave the form as read before: the list stays
// and the display copy is drawn from it. An edit that names a widget reads the form again.
TEST(RefreshMatrix, CommentMovesRemovalsAndUndoKeepTheFieldsAndAWidgetsEditReadsThem) {
    QV_REQUIRE_CORPUS();
    auto forms = std::make_shared<NiceMock<quorvant_forms::testing::FakeService>>();
    int reads = 0, display_reads = 0;
    std::vector<const quorvant_forms::Field*> drawn_from;
    quorvant_forms::Field field;
    field.name = "Text Box 1";
    ON_CALL(*forms, fields_with_adopted).WillByDefault([&](const auto&) {
        ++reads;
        return quorvant_forms::read::Fields{{field}, 0};
    });
    ON_CALL(*forms, with_field_appearances_cached).WillByDefault([&](auto&&...) {
        ++display_reads;
        return std::nullopt;
    });
    ON_CALL(*forms, with_field_appearances_of)
        .WillByDefault([&](const auto&, const std::vector<quorvant_forms::Field>& fields, auto&) {
            drawn_from.push_back(fields.data());
            return std::nullopt;
        });
    auto services = Services::defaults();
    services.forms = forms;
    Session session(services);
    // Page 1's /Annots: a link, the widget of "Text Box 1", a file attachment, another widget,
    // then four free-text comments.
    const auto id =
        session.open("a.pdf", {}, read_bytes("qpdf/annotations-rotated-180.pdf"), {}).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.fields);
    const auto listed = doc.fields;
    reads = display_reads = 0;

    // Page index 0, position 4: after link, widget, attachment and widget at 0 to 3, this is the
    // first of the four free-text comments.
    const edit::AnnotAddress comment{0, 4};
    // All three edits address the same position, so the removal comes last; earlier, it would
    // leave the others pointing at a different comment.
    const std::vector<edit::Edit> comment_edits = {
        edit::Edit(edit::MoveComment{comment, {10, -10}}),
        edit::Edit(edit::EditComment{"checked", comment}),
        edit::Edit(edit::DeleteComment{comment}),
    };
    for (const auto& e : comment_edits) {
        SCOPED_TRACE(std::string(e.label().text));
        drawn_from.clear();
        ASSERT_TRUE(session.apply(id, e));
        // The read counter is not reset between rounds, so it has to stay at zero through three
        // edits and three undos.
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(display_reads, 0);
        EXPECT_EQ(doc.fields.get(), listed.get());
        EXPECT_THAT(drawn_from, ::testing::Each(listed->data()));
    }
    // One undo for each edit, newest first: the removal, then the text, then the move. Afterwards
    // the page's annotations stand in their first order again.
    for (std::size_t i = 0; i < comment_edits.size(); ++i) {
        drawn_from.clear();
        ASSERT_TRUE(session.undo(id));
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(display_reads, 0);
        EXPECT_EQ(doc.fields.get(), listed.get());
        EXPECT_THAT(drawn_from, ::testing::Each(listed->data()));
    }

    // The widget at position 1 is a field's: removing it changes the form.
    ASSERT_TRUE(session.apply(id, edit::Edit(edit::DeleteComment{{0, 1}})));
    // As the counter was still zero, this 1 is the single read caused by removing the widget, and
    // the list is a new one.
    EXPECT_EQ(reads, 1);
    EXPECT_NE(doc.fields.get(), listed.get());
}

}  // namespace

}  // namespace refresh_matrix_test
