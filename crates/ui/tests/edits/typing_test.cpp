// Committing what the user typed and the question whether closing a tab would lose work. The
// typing owners are fakes, except the paragraph editor, which is the real one; the edits they
// produce run on the real engine (page rotations stand in for the edits it serves, kinds it
// does not serve yet for refused ones).

#include "edit_text/paragraph_pdf.hpp"
#include "edits_fixture.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace typing_test {

namespace {

using namespace edits_test;
using quorvant_ui::canvas::FillText;
using quorvant_ui::tools::edit_text_ui::LineEditor;
using quorvant_ui::tools::content_ui::ContentView;
using quorvant_ui::tools::content_ui::TextDraft;
using quorvant_ui::editing::Fields;
using quorvant_ui::editing::Seams;
using FormFocus = quorvant_ui::tools::forms_ui::Focus;

// A focus on a field with this text, as the editor would hold it.
FormFocus typed(std::string field, std::string text) {
    FormFocus f;
    f.field_name = std::move(field);
    f.text = std::move(text);
    f.wants_focus = false;
    return f;
}

constexpr char32_t kSnowman = U'\u2603';

// A text box on `page` holding `text`: a new one, or the re-edit of the page's item `editing`.
TextDraft draft(std::uint64_t page, std::string text,
                std::optional<std::uint64_t> editing = std::nullopt) {
    TextDraft d;
    d.page = page;
    d.text = std::move(text);
    d.editing = editing;
    return d;
}

// What the fake typing owners were asked.
struct Owners {
    std::vector<std::string> fill_sign_texts;
    std::vector<int> fill_sign_rotations;
    std::vector<std::string> fill_sign_authors;
    // The edits the owners hand out: a rotation of page 0 (served) unless told to fail.
    bool text_fails = false, fill_fails = false, field_fails = false;

    static ed::Edit served() { return ed::RotatePages{{0}, 90}; }
    // A line edit the test document cannot take: its pages hold no text lines.
    static ed::Edit refused() { return ed::EditTextLine{"x", {0, 0}}; }

    Seams seams() {
        Seams s;
        // A typed value differs from the stored one unless it reads "stored".
        s.form_draft_edit = [this](const FormFocus& f, const Fields&) -> std::optional<ed::Edit> {
            if (f.text == "stored") return std::nullopt;
            if (field_fails) return ed::FillIn{f.field_name, {}};
            return served();
        };
        s.undrawable = [](const ContentView& v) -> std::optional<char32_t> {
            if (v.draft && v.draft->text.find("\u2603") != std::string::npos) return kSnowman;
            return std::nullopt;
        };
        s.finish_text = [this](ContentView& v, const quorvant_engine::document::Document&,
                               const quorvant_engine::Services&) -> std::optional<ed::Edit> {
            const auto d = std::exchange(v.draft, std::nullopt);
            if (!d || d->text.empty()) return std::nullopt;
            return text_fails ? refused() : served();
        };
        s.fill_sign_typed = [this](const FillText&, std::string_view text, int rotation,
                                   std::string_view author) -> std::optional<ed::Edit> {
            fill_sign_texts.emplace_back(text);
            fill_sign_rotations.push_back(rotation);
            fill_sign_authors.emplace_back(author);
            return fill_fails ? refused() : served();
        };
        return s;
    }
};

int rotation(App& a, DocId id, std::size_t page = 0) { return a.doc(id).info.pages[page].rotation; }

// An editor of paragraph `index` on `page` whose text was retyped from `from` to `to`.
LineEditor retyped(std::uint64_t page, std::uint64_t index, std::string from, std::string to) {
    LineEditor e;
    e.page = page;
    e.index = index;
    e.base_text = std::move(from);
    e.text = std::move(to);
    return e;
}

TEST(HasUnsavedWork, EachReasonInItsOrder) {
    Owners owners;
    struct Row {
        const char* what;
        std::function<void(QuorvantApp&, quorvant_ui::canvas::DocView&)> set;
        bool unsaved;
    };
    const Row rows[] = {
        {"nothing", [](QuorvantApp&, auto&) {}, false},
        {"modified", [](QuorvantApp& a, auto&) { ASSERT_TRUE(a.apply_edit(Owners::served())); },
         true},
        {"queued edit",
         [](QuorvantApp&, auto& v) {
             v.pending_edit = std::make_shared<const ed::Edit>(Owners::served());
         },
         true},
        {"undrawable text in a re-edited item",
         [](QuorvantApp&, auto& v) { v.content.draft = draft(0, "\u2603", 2); }, true},
        {"re-edited item without a problem",
         [](QuorvantApp&, auto& v) { v.content.draft = draft(0, "hello", 2); }, false},
        {"field typed into", [](QuorvantApp&, auto& v) { v.forms.focus = typed("f", "new"); },
         true},
        {"field holding its stored value",
         [](QuorvantApp&, auto& v) { v.forms.focus = typed("f", "stored"); }, false},
        {"Fill & Sign text", [](QuorvantApp&, auto& v) { v.fill_text = FillText{0, {}, "Ada"}; },
         true},
        {"blank Fill & Sign text",
         [](QuorvantApp&, auto& v) { v.fill_text = FillText{0, {}, "  \t"}; }, false},
        {"new text box", [](QuorvantApp&, auto& v) { v.content.draft = draft(0, "hi"); }, true},
        {"blank new text box", [](QuorvantApp&, auto& v) { v.content.draft = draft(0, " "); },
         false},
        {"paragraph changed",
         [](QuorvantApp&, auto& v) { v.edit_text->open = retyped(0, 0, "old", "new"); }, true},
        {"paragraph as it started",
         [](QuorvantApp&, auto& v) { v.edit_text->open = retyped(0, 0, "old", "old"); },
         false},
        {"paragraph whose size changed",
         [](QuorvantApp&, auto& v) {
             v.edit_text->open = retyped(0, 0, "old", "old");
             v.edit_text->open->format.size = 20;
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        App a(owners.seams());
        a.open("a.pdf", pdf_with_pages(2));
        r.set(*a.app, a->docs[0]);
        EXPECT_EQ(a->has_unsaved_work(0), r.unsaved);
        EXPECT_FALSE(a->has_unsaved_work(1)) << "no such tab";
    }
}

TEST(CommitTyping, UndrawableTextStopsEverythingAndShowsWhere) {
    Owners owners;
    App a(owners.seams());
    a.open("a.pdf", pdf_with_pages(2));
    const DocId b = a.open("b.pdf", pdf_with_pages(5));
    a->active = 0;
    auto& view = a->docs[1];
    view.content.draft = draft(3, "snow \u2603 man");
    view.fill_text = FillText{0, {}, "Ada"};
    view.pending_edit = std::make_shared<const ed::Edit>(Owners::served());

    EXPECT_FALSE(a->commit_typing_in(b));
    EXPECT_EQ(a->active, 1u);
    EXPECT_EQ(view.page, 3u);
    ASSERT_TRUE(view.content.draft);
    EXPECT_TRUE(view.content.draft->focus) << "the box takes the keyboard again";
    EXPECT_EQ(a.toast(), "The PDF text fonts can't draw \u201c\u2603\u201d (U+2603). Choose "
                         "supported text.");
    // Nothing else was committed either.
    EXPECT_TRUE(view.pending_edit);
    EXPECT_TRUE(view.fill_text);
    EXPECT_TRUE(owners.fill_sign_texts.empty());
    EXPECT_FALSE(a.doc(b).modified);
}

TEST(CommitTyping, ABackgroundTabIsActivatedOnlyWhenItHoldsTyping) {
    Owners owners;
    App a(owners.seams());
    a.open("a.pdf", pdf_with_pages(2));
    const DocId b = a.open("b.pdf", pdf_with_pages(2));
    a->active = 0;
    EXPECT_TRUE(a->commit_typing_in(b));
    EXPECT_EQ(a->active, 0u);
    EXPECT_TRUE(a->commit_typing_in(DocId{999})) << "no tab shows it";

    a->docs[1].fill_text = FillText{1, {72, 72}, "  Ada Lovelace "};
    a->comment_prefs.author = "Reviewer";
    ASSERT_TRUE(a->apply_edit(ed::RotatePages{{1}, 270}));  // on a.pdf
    EXPECT_TRUE(a->commit_typing_in(b));
    EXPECT_EQ(a->active, 1u);
    EXPECT_FALSE(a->docs[1].fill_text);
    EXPECT_EQ(owners.fill_sign_texts, std::vector<std::string>{"Ada Lovelace"});
    EXPECT_EQ(owners.fill_sign_rotations, std::vector<int>{0}) << "b.pdf's page is upright";
    EXPECT_EQ(owners.fill_sign_authors, std::vector<std::string>{"Reviewer"});
    EXPECT_TRUE(a.doc(b).modified);
}

TEST(CommitTyping, FillAndSignTextTakesThePageRotationAndStaysWhenRefused) {
    Owners owners;
    App a(owners.seams());
    const DocId id = a.open("a.pdf", pdf_with_pages(2));
    ASSERT_TRUE(a->apply_edit(ed::RotatePages{{1}, 90}));

    a->docs[0].fill_text = FillText{1, {}, "   "};
    EXPECT_TRUE(a->commit_typing_in(id));
    EXPECT_FALSE(a->docs[0].fill_text) << "blank text is dropped";
    EXPECT_TRUE(owners.fill_sign_texts.empty()) << "without an edit";

    owners.fill_fails = true;
    a->docs[0].fill_text = FillText{1, {}, "signed"};
    EXPECT_FALSE(a->commit_typing_in(id));
    ASSERT_TRUE(a->docs[0].fill_text);
    EXPECT_EQ(a->docs[0].fill_text->text, "signed");
    EXPECT_EQ(owners.fill_sign_rotations, std::vector<int>{90});
    EXPECT_EQ(a.toast(), "Edit text failed: page 1 has no line 1");
}

TEST(CommitTyping, AddedTextGoesFirstAndEachFailureRestoresItsOwnTyping) {
    Owners owners;
    App a(owners.seams());
    // Page 1 holds no text (the refused line edit's page), page 2 one paragraph: a fifth one is
    // refused.
    const DocId id =
        a.open("a.pdf", edit_text_test::pages_pdf({"", edit_text_test::paragraph_content({"old words"})}));
    const LineEditor missing = retyped(1, 4, "old words", "new words");

    // Only the paragraph fails: the added text is committed, the paragraph editor reopens.
    a->docs[0].content.draft = draft(0, "hello");
    a->docs[0].edit_text->open = missing;
    EXPECT_FALSE(a->commit_typing_in(id));
    EXPECT_FALSE(a->docs[0].content.draft);
    EXPECT_EQ(rotation(a, id), 90);
    ASSERT_TRUE(a->docs[0].edit_text->open);
    EXPECT_EQ(a->docs[0].edit_text->open->text, "new words");
    EXPECT_EQ(a->docs[0].edit_text->open->index, 4u);
    EXPECT_EQ(a.history(id), std::vector<std::string>{"Rotate page"});

    // Only the added text fails: the draft is back, the paragraph is committed.
    owners.text_fails = true;
    a->docs[0].content.draft = draft(0, "hello");
    a->docs[0].edit_text->open = retyped(1, 0, "old words", "new words");
    EXPECT_FALSE(a->commit_typing_in(id));
    ASSERT_TRUE(a->docs[0].content.draft);
    EXPECT_EQ(a->docs[0].content.draft->text, "hello");
    EXPECT_FALSE(a->docs[0].edit_text->open);
    EXPECT_EQ(a.history(id), (std::vector<std::string>{"Rotate page", "Edit text"}));

    // Both succeed.
    owners.text_fails = false;
    a->docs[0].edit_text->open = retyped(1, 0, "new words", "newer words");
    EXPECT_TRUE(a->commit_typing_in(id));
    EXPECT_FALSE(a->docs[0].content.draft);
    EXPECT_FALSE(a->docs[0].edit_text->open);
    EXPECT_EQ(a.history(id).size(), 4u);
}

TEST(CommitFormTyping, AnUnchangedValueKeepsTheEditorAndARefusedOneGivesTheKeyboardBack) {
    Owners owners;
    App a(owners.seams());
    const DocId id = a.open("a.pdf", pdf_with_pages(1));
    EXPECT_TRUE(App().app->commit_form_typing()) << "no tab";

    a->docs[0].forms.focus = typed("name", "stored");
    EXPECT_TRUE(a->commit_form_typing());
    ASSERT_TRUE(a->docs[0].forms.focus);
    EXPECT_EQ(a->docs[0].forms.focus->text, "stored");
    EXPECT_FALSE(a->docs[0].forms.focus->wants_focus);
    EXPECT_FALSE(a.doc(id).modified);

    owners.field_fails = true;
    a->docs[0].forms.focus = typed("name", "Ada");
    EXPECT_FALSE(a->commit_form_typing());
    ASSERT_TRUE(a->docs[0].forms.focus);
    EXPECT_EQ(a->docs[0].forms.focus->text, "Ada");
    EXPECT_TRUE(a->docs[0].forms.focus->wants_focus);
    EXPECT_EQ(a.toast(), "Fill in name failed: the document has no form fields");

    owners.field_fails = false;
    EXPECT_TRUE(a->commit_form_typing());
    EXPECT_FALSE(a->docs[0].forms.focus);
    EXPECT_TRUE(a.doc(id).modified);
}

// A refused "Fill in" queued by the field editor puts the typed text back in the editor, with
// the keyboard, and the commands waiting for the commit are dropped.
TEST(QueuedEdit, ARefusedFillInPutsTheTypingBack) {
    App a;
    a.open("a.pdf", pdf_with_pages(1));
    auto& view = a->docs[0];
    view.pending_edit = std::make_shared<const ed::Edit>(ed::FillIn{"name", {}});
    view.forms.committed = typed("name", "Ada Lovelace");
    a->queued_commands.push_back({"page.rotate", view.doc});
    EXPECT_FALSE(a->process_pending_edits());
    EXPECT_FALSE(view.pending_edit);
    EXPECT_FALSE(view.forms.committed);
    ASSERT_TRUE(view.forms.focus);
    EXPECT_EQ(view.forms.focus->field_name, "name");
    EXPECT_EQ(view.forms.focus->text, "Ada Lovelace");
    EXPECT_TRUE(view.forms.focus->wants_focus);
    EXPECT_TRUE(a->queued_commands.empty());
    EXPECT_EQ(a.toast(), "Fill in name failed: the document has no form fields");

    // An empty inbox is a no-op.
    EXPECT_TRUE(a->process_pending_edits());
}

TEST(QueuedEdit, OfABackgroundTabAppliesToThatTabsDocument) {
    App a;
    const DocId first = a.open("a.pdf", pdf_with_pages(2));
    const DocId second = a.open("b.pdf", pdf_with_pages(2));
    a->docs[0].pending_edit = std::make_shared<const ed::Edit>(ed::RotatePages{{1}, 90});
    EXPECT_TRUE(a->apply_queued_edit(0));
    EXPECT_EQ(rotation(a, first, 1), 90);
    EXPECT_EQ(rotation(a, second, 1), 0);
    EXPECT_TRUE(a->apply_queued_edit(7)) << "no such tab";
}

}  // namespace

}  // namespace typing_test
