// The redaction dialogs the host draws: the page range keeps "to" at least "from" and hands the
// choice to page redaction, and the two explaining dialogs show the mark count and hand over
// their edit, or nothing on "Cancel".

#include "dialogs_fixture.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace e = quorvant_engine::edit;

std::string pages(int n) {
    std::string objs, kids;
    for (int i = 0; i < n; ++i) {
        const std::string num = std::to_string(3 + i);
        kids += num + " 0 R ";
        objs += num + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
        " >> endobj\n" + objs +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

void set_number(Fixture& f, std::string_view label, double v) {
    f.h->act(f.h->get(Role::SpinButton, label).id, qt::AccessAction::SetValue, v);
    f.run(2);
}

TEST(RedactPagesDialog, ToFollowsFromAndOkMarksTheChoice) {
    Fixture f(false);
    f.open("p.pdf", pages(7));
    f.app->redact_pages_choice = {true, 2, 7};
    f.app->dialog = st::Dialog(K::RedactPages);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "of 7"));
    // The fields are off while "Current page" is chosen.
    EXPECT_TRUE(f.h->get(Role::SpinButton, "Pages from").disabled);
    f.h->click_node(Role::RadioButton, "Pages from");
    f.run(2);
    EXPECT_FALSE(f.app->redact_pages_choice.current_page);
    EXPECT_FALSE(f.h->get(Role::SpinButton, "Pages from").disabled);
    set_number(f, "to", 3);
    set_number(f, "Pages from", 5);
    EXPECT_EQ(f.app->redact_pages_choice.from, 5u);
    EXPECT_EQ(f.app->redact_pages_choice.to, 5u);
    set_number(f, "to", 99);  // held to the page count
    EXPECT_EQ(f.app->redact_pages_choice.to, 7u);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls, std::vector<std::string>{"redact_pages"});
    // "Cancel" marks nothing.
    f.app->dialog = st::Dialog(K::RedactPages);
    f.run(3);
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST(RedactApplyDialog, TheCountPicksTheTextAndApplyHandsOverTheEdit) {
    Fixture f(true);
    f.open("p.pdf", pages(3));
    const std::vector<double> quad{10, 30, 50, 30, 10, 20, 50, 20};
    const char* singular =
        "You are about to apply 1 redaction mark. Text, images and drawings under the marks, and "
        "comments and form fields that overlap them, are removed permanently.";
    for (int marks = 0; marks <= 2; ++marks) {
        SCOPED_TRACE(marks);
        if (marks > 0) {
            ASSERT_TRUE(f.app->apply_edit(f.app->redact_prefs.mark(0, quad, "")));
        }
        f.app->dialog = st::Dialog(K::RedactApply);
        f.run(3);
        const std::string text =
            marks == 1 ? std::string(singular)
                       : "You are about to apply " + std::to_string(marks) +
                             " redaction marks. Text, images and drawings under the marks, and "
                             "comments and form fields that overlap them, are removed permanently.";
        EXPECT_TRUE(f.shows(Role::Label, text));
        EXPECT_TRUE(f.shows(Role::Label, "Save the document afterwards: saving rewrites the whole "
                                         "file so no trace of the removed content stays in it."));
        f.h->click_node(Role::Button, "Cancel");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
    }
    const std::string undo = f.app->tab_document(0)->editor->undo.back().label.text;
    f.app->dialog = st::Dialog(K::RedactApply);
    f.run(3);
    f.h->click_node(Role::Button, "Apply");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    // Applied as one edit, after the two marks' own.
    EXPECT_EQ(f.app->toast.value_or("").find("Applied"), 0u) << f.app->toast.value_or("");
    EXPECT_EQ(undo, "Add redaction mark");
    EXPECT_EQ(f.app->tab_document(0)->editor->undo.back().label.text, "Apply redactions");
}

TEST(SanitizeDialog, SanitizeHandsOverTheEditAndCancelNothing) {
    Fixture f(false);
    f.open("p.pdf", pages(1));
    f.app->dialog = st::Dialog(K::Sanitize);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label,
                        "Save the document afterwards; saving rewrites the whole file so nothing "
                        "removed stays in it."));
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.edits.empty());
    f.app->dialog = st::Dialog(K::Sanitize);
    f.run(3);
    f.h->click_node(Role::Button, "Sanitize");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    ASSERT_EQ(f.edits.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<e::SanitizeDocument>(f.edits[0].value));
    EXPECT_EQ(f.app->toast.value_or(""),
              "Document sanitized. Save to finish: saving rewrites the whole file.");
}

}  // namespace

namespace {

TEST(RemoveHiddenDialog, RowsFollowTheirCountsAndRemoveWaitsForAChosenFind) {
    Fixture f(false);
    f.open("p.pdf", pages(1));
    using H = quorvant_redact::Hidden;
    f.app->hidden_choices = {{0, H::Metadata, true}, {0, H::Comments, false}};
    f.app->dialog = st::Dialog(K::RemoveHidden);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "None found"));
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Metadata").disabled);
    EXPECT_TRUE(f.h->get(Role::Button, "Remove").disabled);
    f.h->click_node(Role::Button, "Remove");
    f.run(3);
    EXPECT_TRUE(f.app->dialog) << "Remove is off while only empty rows exist";
    // A row that found something can be chosen, and then Remove hands over the edit.
    f.app->hidden_choices = {{0, H::Metadata, true}, {4, H::Comments, false}, {3, H::Bookmarks, true}};
    f.marks = 3;  // the count the fixture's edit reports
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "4"));
    EXPECT_FALSE(f.h->get(Role::CheckBox, "Comments and markups").disabled);
    EXPECT_FALSE(f.h->get(Role::Button, "Remove").disabled);
    f.h->click_node(Role::CheckBox, "Bookmarks");
    f.run(2);
    EXPECT_FALSE(f.app->hidden_choices[2].chosen);
    EXPECT_TRUE(f.h->get(Role::Button, "Remove").disabled);
    f.h->click_node(Role::CheckBox, "Comments and markups");
    f.run(2);
    EXPECT_TRUE(f.app->hidden_choices[1].chosen);
    f.h->click_node(Role::Button, "Remove");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.edits.size(), 1u);
    EXPECT_EQ(f.app->toast.value_or(""), "Removed 3 hidden items. Save to remove them from the file.");
}

}  // namespace

namespace {

TEST(RedactSearchDialog, ModesEnableTheirControlsAndMarkAllKeepsTheDialogOpen) {
    Fixture f(false);
    f.open("p.pdf", pages(1));
    auto& find = f.app->redact_find;
    find = {};
    f.app->dialog = st::Dialog(K::RedactSearch);
    f.run(3);
    // Phrase mode: the list and the pattern are off; no result line before a run.
    EXPECT_FALSE(f.h->get(Role::TextField, "Text to find").disabled);
    EXPECT_TRUE(f.h->get(Role::TextField, "Words or phrases to redact").disabled);
    EXPECT_TRUE(f.h->get(Role::ComboBox, "Patterns").disabled);
    EXPECT_FALSE(f.shows(Role::Label, "No matches."));
    EXPECT_TRUE(f.shows(Role::Label, "Text in images isn't found; recognise text (OCR) first."));
    // Typing and Enter run the search as "Mark all" does; the dialog stays.
    f.h->act(f.h->get(Role::TextField, "Text to find").id, qt::AccessAction::Focus, 0);
    f.run(2);
    f.h->type("Haghighat");
    f.run(2);
    f.h->key(qt::Key::Enter);
    f.run(3);
    EXPECT_EQ(find.text, "Haghighat");
    EXPECT_EQ(f.calls, std::vector<std::string>{"redact_search"});
    EXPECT_TRUE(f.app->dialog);
    f.h->click_node(Role::Button, "Mark all");
    f.run(3);
    EXPECT_EQ(f.calls.size(), 2u);
    EXPECT_TRUE(f.app->dialog);
    // The result line once a count is in: none, or how many.
    find.last_count = 0;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "No matches."));
    find.last_count = 3;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "3 match(es) marked for redaction."));
    // The list: its count leaves out blank and repeated lines; "Import list…" asks the picker.
    f.h->click_node(Role::RadioButton, "Multiple words or phrases");
    f.run(2);
    EXPECT_EQ(find.mode, quorvant_ui::tools::redact_ui::FindMode::List);
    find.list = "cat\n\ncat\ncat food\n";
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "2 word(s) or phrase(s)"));
    f.h->click_node(Role::Button, "Import list\u2026");
    f.run(3);
    EXPECT_EQ(f.calls.back(), "pick_word_list");
    // Patterns: the check boxes are off, the combo shows the chosen pattern.
    f.h->click_node(Role::RadioButton, "Patterns");
    f.run(2);
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Whole words only").disabled);
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Case-sensitive").disabled);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Patterns").value_text, "Phone Numbers");
    find.pattern = 4;
    f.run(2);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Patterns").value_text, "Dates");
    // Cancel closes without a search.
    const auto runs = f.calls.size();
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.calls.size(), runs);
}

}  // namespace
