// The redaction dialogs the host draws: the page range keeps "to" at least "from" and hands the
// choice to page redaction, and the two explaining dialogs show the mark count and hand over
// their edit, or nothing on "Cancel".

#include "dialogs_fixture.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/redact_host.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"
#include "quorvant_ui/tools/redact_ui/prefs.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

namespace redact_dialogs_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace e = quorvant_engine::edit;

// Builds a PDF with `n` empty pages. Objects 1 and 2 are the catalog and the page tree, so page i
// gets number 3 + i: for n = 2 the kids are "3 0 R 4 0 R " and the count is 2. The double-brace
// marks in the text are left for build_pdf to fill in.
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

// Sets the value through the accessibility action instead of keystrokes, so the field's own limits
// still apply. The two frames let the dialog carry the value over and adjust the other field.
void set_number(Fixture& f, std::string_view label, double v) {
    f.h->act(f.h->get(Role::SpinButton, label).id, qt::AccessAction::SetValue, v);
    f.run(2);
}

TEST(RedactPagesDialog, ToFollowsFromAndOkMarksTheChoice) {
    Fixture f(false);
    f.open("p.pdf", pages(7));
    // Starts on "Current page" with the range 2 to 7, so the first checks see the number fields
    // switched off although they hold values.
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
    // Leaves "to" at 3 so that the next step, "from" at 5, crosses it. The dialog then raises "to"
    // to 5 instead of refusing the new "from".
    set_number(f, "to", 3);
    set_number(f, "Pages from", 5);
    EXPECT_EQ(f.app->redact_pages_choice.from, 5u);
    EXPECT_EQ(f.app->redact_pages_choice.to, 5u);
    set_number(f, "to", 99);  // held to the page count
    EXPECT_EQ(f.app->redact_pages_choice.to, 7u);
    f.h->click_node(Role::Button, "OK");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    // The fixture records the request by name; the marking itself is not part of this test.
    EXPECT_EQ(f.calls, std::vector<std::string>{"redact_pages"});
    // "Cancel" marks nothing.
    f.app->dialog = st::Dialog(K::RedactPages);
    f.run(3);
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    // Still the one call made by "OK" above, so "Cancel" added none.
    EXPECT_EQ(f.calls.size(), 1u);
}

TEST(RedactApplyDialog, TheCountPicksTheTextAndApplyHandsOverTheEdit) {
    Fixture f(true);
    f.open("p.pdf", pages(3));
    // Applying runs on the document's job worker: here at once, taken in by the next frame.
    f.app->services().run_doc_job = [](std::function<void()> work) { work(); };
    // Four corners as x, y pairs in the order upper left, upper right, lower left, lower right, as
    // PDF quads are commonly written: a box 40 wide and 10 high.
    const std::vector<double> quad{10, 30, 50, 30, 10, 20, 50, 20};
    const char* singular =
        "You are about to apply 1 redaction mark. Text, images and drawings under the marks, and "
        "comments and form fields that overlap them, are removed permanently.";
    // Goes through 0, 1 and 2 marks, since the wording differs for exactly one: 0 and 2 take the
    // plural text. A pass after the first adds one mark to those already there.
    for (int marks = 0; marks <= 2; ++marks) {
        SCOPED_TRACE(marks);
        if (marks > 0) {
            ASSERT_TRUE(f.app->apply_edit(f.app->redact_prefs.mark(0, quad, "")));
        }
        // Opened by setting the state directly, so the test does not depend on the command that
        // normally leads here.
        f.app->dialog = st::Dialog(K::RedactApply);
        f.run(3);
        const std::string text =
            marks == 1 ? std::string(singular)
                       : "You are about to apply " + std::to_string(marks) +
                             " redaction marks. Text, images and drawings under the marks, and "
                             "comments and form fields that overlap them, are removed permanently.";
        EXPECT_TRUE(f.shows(Role::Label, text));
        EXPECT_TRUE(f.shows(Role::Label,
                            "Save the document afterwards: saving rewrites the whole file so no "
                            "trace of the content removed from the pages stays in it. Bookmarks, "
                            "metadata and file attachments are not changed; \"Remove hidden "
                            "information\" removes them."));
        // Cancelling keeps the marks in place, which the next pass relies on for its count;
        // applying here would take them away.
        f.h->click_node(Role::Button, "Cancel");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
    }
    // Copied before Apply pushes its own step, because afterwards the last entry is a different
    // one.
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

TEST(RedactApplyDialog, TheSearchedTextLeftElsewhereIsSaidAndRemoveHiddenInformationOffered) {
    Fixture f(true);
    f.open("p.pdf", pages(1));
    const std::vector<double> quad{10, 30, 50, 30, 10, 20, 50, 20};
    ASSERT_TRUE(f.app->apply_edit(f.app->redact_prefs.mark(0, quad, "")));
    const auto id = f.app->docs[0].doc;
    struct Case {
        const char* name;
        // Counted in the order bookmark titles, destination names, metadata entries, as the first
        // case shows with 21, 100 and 1.
        quorvant_engine::redact_find::LeftElsewhere counts;
        std::string line;  // empty: no line
        bool names_note;
        // The kinds that "Remove hidden information" should find ticked in advance; nullopt when
        // the search left nothing behind and the choice stays open.
        std::optional<std::vector<quorvant_redact::Hidden>> chosen;
    };
    using H = quorvant_redact::Hidden;
    // The cases cover plural and singular of the nouns and the dropping of parts that count zero.
    // Destination names get a note but no entry in `chosen`, because nothing removes them: 100
    // names still yield just bookmarks and metadata.
    const std::vector<Case> cases{
        {"all three", {21, 100, 1},
         "The text you searched for is still in 21 bookmark titles, 100 destination names, 1 "
         "metadata entry.",
         true, std::vector{H::Bookmarks, H::Metadata}},
        {"one bookmark", {1, 0, 0}, "The text you searched for is still in 1 bookmark title.",
         false, std::vector{H::Bookmarks}},
        {"metadata only", {0, 0, 3}, "The text you searched for is still in 3 metadata entries.",
         false, std::vector{H::Metadata}},
        {"nothing left", {}, "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands and the preselection outlive a dialog, so both are cleared; otherwise a case
        // could pass on what the one before it left.
        f.commands.clear();
        f.app->hidden_preselect.reset();
        f.app->text_left = quorvant_ui::tools::redact_ui::TextLeft{id, 0, c.counts};
        f.app->dialog = st::Dialog(K::RedactApply);
        f.run(3);
        if (!c.line.empty()) {
            EXPECT_TRUE(f.shows(Role::Label, c.line));
        }
        // Compared with a flag rather than merely expected, so the note must also be absent when
        // no destination names are left.
        EXPECT_EQ(f.shows(Role::Label, "Destination names are where links inside the document "
                                       "lead; nothing removes them."),
                  c.names_note);
        // The button is offered in the "nothing left" case too; there it runs the same command
        // without a preselection.
        f.h->click_node(Role::Button, "Remove hidden information…");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
        ASSERT_EQ(f.commands.size(), 1u);
        EXPECT_EQ(f.commands[0].first, "protect.remove_hidden");
        EXPECT_EQ(f.app->hidden_preselect, c.chosen);
    }
    // The counts of another document say nothing here.
    f.app->text_left = quorvant_ui::tools::redact_ui::TextLeft{{id.value + 1}, 0, {{5, 0, 0}}};
    f.app->dialog = st::Dialog(K::RedactApply);
    f.run(3);
    EXPECT_FALSE(f.shows(Role::Label, "The text you searched for is still in 5 bookmark titles."));
}

// Edits are only recorded here, which is enough to see which edit the dialog hands over and when.
// Running it for real is left to the worker test further down.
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
    // Checked before the second opening, so that the single edit counted later can only come from
    // "Sanitize".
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

// Remove depends on two things at once: a row must be ticked and must have found something. The
// test takes the two apart with a ticked row that found nothing.
TEST(RemoveHiddenDialog, RowsFollowTheirCountsAndRemoveWaitsForAChosenFind) {
    Fixture f(false);
    f.open("p.pdf", pages(1));
    using H = quorvant_redact::Hidden;
    // The fields are the number found, the kind and whether it is ticked. Metadata is ticked with
    // a count of 0, so its box is off and the tick does not count.
    f.app->hidden_choices = {{0, H::Metadata, true}, {0, H::Comments, false}};
    f.app->dialog = st::Dialog(K::RemoveHidden);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "None found"));
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Metadata").disabled);
    EXPECT_TRUE(f.h->get(Role::Button, "Remove").disabled);
    // Clicks the disabled button on purpose: looking disabled is not enough, the click must have
    // no effect either.
    f.h->click_node(Role::Button, "Remove");
    f.run(3);
    EXPECT_TRUE(f.app->dialog) << "Remove is off while only empty rows exist";
    // A row that found something can be chosen, and then Remove hands over the edit.
    f.app->hidden_choices = {{0, H::Metadata, true}, {4, H::Comments, false}, {3, H::Bookmarks, true}};
    // Differs from the 4 comments removed below, so the toast's "3 hidden items" shows that the
    // number comes from the edit's result and not from the row.
    f.marks = 3;  // the count the fixture's edit reports
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "4"));
    EXPECT_FALSE(f.h->get(Role::CheckBox, "Comments and markups").disabled);
    EXPECT_FALSE(f.h->get(Role::Button, "Remove").disabled);
    // Unticks the one row that was both ticked and non-empty. Metadata is still ticked with 0
    // found and Comments is not ticked, so Remove has to switch off again.
    f.h->click_node(Role::CheckBox, "Bookmarks");
    f.run(2);
    EXPECT_FALSE(f.app->hidden_choices[2].chosen);
    EXPECT_TRUE(f.h->get(Role::Button, "Remove").disabled);
    f.h->click_node(Role::CheckBox, "Comments and markups");
    f.run(2);
    // The boxes write straight into hidden_choices, in the order of the rows.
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
    // A reference, not a copy: the test plays the part of the search by writing counts into it and
    // sees what the dialog stores.
    auto& find = f.app->redact_find;
    find = {};
    f.app->dialog = st::Dialog(K::RedactSearch);
    f.run(3);
    // Phrase mode: the list and the pattern are off; no result line before a run.
    EXPECT_FALSE(f.h->get(Role::TextField, "Text to find").disabled);
    EXPECT_TRUE(f.h->get(Role::TextField, "Words or phrases to redact").disabled);
    EXPECT_TRUE(f.h->get(Role::ComboBox, "Patterns").disabled);
    // Before a run there is no count, which differs from a count of zero: the line "No matches."
    // belongs to the latter.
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
    // The search is only recorded, so no count arrives by itself; the result lines below appear
    // because the test sets the numbers.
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
    // With no broken words the extra line is left out entirely instead of saying "0 of them".
    EXPECT_FALSE(f.shows(Role::Label, "0 of them are words broken at a hyphen across two lines."));
    // Words broken at a line-final hyphen are listed apart.
    find.last_hyphenated = 2;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "2 of them are words broken at a hyphen across two lines."));
    // One word takes "is a word", two take "are words", so both forms are checked.
    find.last_hyphenated = 1;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "1 of them is a word broken at a hyphen across two lines."));
    find.last_hyphenated = 0;
    // The list: its count leaves out blank and repeated lines; "Import list…" asks the picker.
    f.h->click_node(Role::RadioButton, "Multiple words or phrases");
    f.run(2);
    EXPECT_EQ(find.mode, quorvant_ui::tools::redact_ui::FindMode::List);
    // Five pieces when split at the line breaks: "cat", "", "cat", "cat food" and a last empty
    // one. Without blanks and repeats two remain, "cat" and "cat food".
    find.list = "cat\n\ncat\ncat food\n";
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "2 word(s) or phrase(s)"));
    f.h->click_node(Role::Button, "Import list\u2026");
    f.run(3);
    // The last call is compared, as the two searches above are still in the list.
    EXPECT_EQ(f.calls.back(), "pick_word_list");
    // Patterns: the check boxes are off, the combo shows the chosen pattern.
    f.h->click_node(Role::RadioButton, "Patterns");
    f.run(2);
    // Whole words and case mean nothing to a fixed pattern, so the boxes are off in this mode.
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Whole words only").disabled);
    EXPECT_TRUE(f.h->get(Role::CheckBox, "Case-sensitive").disabled);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Patterns").value_text, "Phone Numbers");
    // `pattern` is a position in the list of patterns: the reset state shows "Phone Numbers" and 4
    // shows "Dates".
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

namespace {

using quorvant_ui::tools::redact_ui::RedactPrefs;
using Rgb = quorvant_ui::tools::redact_ui::Rgb;

// Sets a spin button or a slider by its accessible value action.
void set_value(Fixture& f, Role role, std::string_view label, double v) {
    // Takes the role as well as the label, because a spin button and a slider are both set this
    // way and labels here are shared between roles.
    f.h->act(f.h->get(role, label).id, qt::AccessAction::SetValue, v);
    f.run(2);
}

// The controls write into the preferences at once, with no separate draft. Cancel therefore
// depends on the backup taken when the dialog opens, and the test changes nearly everything before
// it presses Cancel.
TEST(RedactPropsDialog, EveryControlEditsTheWorkingPropertiesAndCancelPutsThemBack) {
    Fixture f(false, {1200, 1000});
    f.open("p.pdf", pages(1));
    RedactPrefs& p = f.app->redact_prefs;
    p = {};
    // Fill, outline and overlay text differ from the defaults on purpose: Cancel must bring back
    // these values, and a mere reset to the defaults would be noticed.
    p.fill = Rgb{0.2, 0.4, 0.6};
    p.outline = {0, 0, 1};
    p.overlay = "KEEP";
    // A copy, while `p` is a reference to the live preferences and changes with each click.
    const RedactPrefs opened = p;
    f.app->redact_props_backup = p;  // as "redact.properties" takes it
    f.app->dialog = st::Dialog(K::RedactProps);
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "Redaction Tool Properties"));
    EXPECT_TRUE(f.shows(Role::Label, "Redaction mark appearance"));

    // "No colour" empties the fill; unticked again it is black, not the colour it had.
    f.h->click_node(Role::CheckBox, "No colour");
    f.run(2);
    EXPECT_FALSE(p.fill);
    f.h->click_node(Role::CheckBox, "No colour");
    f.run(2);
    // The earlier colour is not remembered while the box is ticked, so black is the starting point
    // after unticking.
    EXPECT_EQ(p.fill, (Rgb{0, 0, 0}));

    // With "Use overlay text" off, every overlay control is off and keeps its value.
    const std::pair<Role, std::string_view> overlay_controls[] = {
        {Role::RadioButton, "Custom text:"}, {Role::TextField, "Custom text:"},
        {Role::RadioButton, "Redaction code:"}, {Role::ComboBox, "Redaction code:"},
        {Role::CheckBox, "(b)(6)"},          {Role::ComboBox, "Font:"},
        {Role::CheckBox, "Auto-size text to fit redaction region"},
        {Role::CheckBox, "Repeat overlay text"}, {Role::RadioButton, "Center"},
    };
    for (const auto& [role, label] : overlay_controls) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(f.h->get(role, label).disabled);
    }
    // Switching the controls off must not wipe their values, so that ticking the box brings the
    // earlier text back into use.
    EXPECT_EQ(p.overlay, "KEEP");
    f.h->click_node(Role::CheckBox, "Use overlay text");
    f.run(2);
    ASSERT_TRUE(p.use_overlay);
    // The custom text only without codes, the set and the codes only with them.
    EXPECT_FALSE(f.h->get(Role::TextField, "Custom text:").disabled);
    // The overlay is either a custom text or a set of codes. Turning overlays on enables the radio
    // buttons, but of the two groups just the chosen one.
    EXPECT_TRUE(f.h->get(Role::ComboBox, "Redaction code:").disabled);
    EXPECT_TRUE(f.h->get(Role::CheckBox, "(b)(6)").disabled);
    f.h->click_node(Role::RadioButton, "Redaction code:");
    f.run(2);
    ASSERT_TRUE(p.use_code);
    EXPECT_TRUE(f.h->get(Role::TextField, "Custom text:").disabled);
    EXPECT_FALSE(f.h->get(Role::ComboBox, "Redaction code:").disabled);

    // Codes keep the order they were ticked in; unticking and ticking again moves one last.
    for (const char* code : {"(b)(6)", "(b)(1)(A)", "(b)(6)", "(b)(6)"}) {
        f.h->click_node(Role::CheckBox, code);
        f.run(2);
    }
    EXPECT_EQ(p.codes, (std::vector<std::string>{"(b)(1)(A)", "(b)(6)"}));
    // Another code set empties the codes; so does coming back.
    for (const char* set : {"U.S. Privacy Act", "U.S. FOIA"}) {
        SCOPED_TRACE(set);
        f.h->click_node(Role::ComboBox, "Redaction code:");
        f.run(2);
        f.h->click_node(Role::MenuItem, set);
        f.run(3);
        EXPECT_EQ(p.code_set.title, set);
        EXPECT_TRUE(p.codes.empty());
    }
    // The boxes follow the chosen set: this code is on offer again after the way back.
    EXPECT_TRUE(f.shows(Role::CheckBox, "(b)(7)(F)"));

    // The font, as named.
    f.h->click_node(Role::ComboBox, "Font:");
    f.run(2);
    f.h->click_node(Role::MenuItem, "Courier");
    f.run(3);
    // Stored as a position in the font list, here 2 for Courier, not as a name.
    EXPECT_EQ(p.font, 2);

    // Auto-size stores 0; unticked it stores 10, and the size field keeps 2 … 144.
    EXPECT_EQ(p.size, 0);
    EXPECT_FALSE(f.shows(Role::SpinButton, "Font size:"));
    f.h->click_node(Role::CheckBox, "Auto-size text to fit redaction region");
    f.run(2);
    EXPECT_EQ(p.size, 10);
    // Each pair is what was entered and what should be kept: both limits themselves, one value
    // beyond each, and 36 as an ordinary size. So 1 becomes 2 and 500 becomes 144.
    const std::pair<double, double> sizes[] = {{1, 2}, {2, 2}, {144, 144}, {500, 144}, {36, 36}};
    for (const auto& [typed, kept] : sizes) {
        set_value(f, Role::SpinButton, "Font size:", typed);
        EXPECT_EQ(p.size, kept) << typed;
    }
    f.h->click_node(Role::CheckBox, "Auto-size text to fit redaction region");
    f.run(2);
    EXPECT_EQ(p.size, 0);

    // Alignment and repeat.
    f.h->click_node(Role::RadioButton, "Right");
    f.run(2);
    // Alignment is a number as well; 2 is right.
    EXPECT_EQ(p.align, 2);
    f.h->click_node(Role::CheckBox, "Repeat overlay text");
    f.run(2);
    EXPECT_TRUE(p.repeat);

    // The opacity slider shows percent and stores a fraction within 0.1 … 1.0.
    const std::pair<double, double> opacities[] = {{10, 0.1}, {100, 1.0}, {55, 0.55}, {0, 0.1}};
    for (const auto& [shown, stored] : opacities) {
        set_value(f, Role::Slider, "Opacity:", shown);
        // Compared with a tolerance, since a percentage divided by 100 is rarely exact in binary.
        EXPECT_NEAR(p.opacity, stored, 1e-9) << shown;
    }
    EXPECT_EQ(f.h->get(Role::Slider, "Opacity:").value_text, "10%");

    // "Cancel" puts back the properties of the moment the dialog opened, colours included.
    EXPECT_NE(p, opened);
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.app->redact_prefs, opened);
    EXPECT_EQ(f.app->redact_prefs.fill, (Rgb{0.2, 0.4, 0.6}));
    // The backup lives as long as the dialog; left behind, it could be put back over later
    // changes.
    EXPECT_FALSE(f.app->redact_props_backup);
    // Tool properties are settings of the program, not of the document, so no edit may be
    // recorded.
    EXPECT_TRUE(f.edits.empty());
}

TEST(RedactPropsDialog, OkMakesThePropertiesTheDefaultsOnlyWhileTheBoxIsTicked) {
    Fixture f(false, {1200, 1000});
    f.open("p.pdf", pages(1));
    struct Case {
        bool untick;
        // What redact_defaults should hold afterwards. The properties in use take the change in
        // both cases.
        bool becomes_default;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.untick);
        f.app->redact_prefs = {};
        // Both sets are reset for each case, or the default saved by the first case would make the
        // second one fail.
        f.app->redact_defaults = {};
        f.app->redact_props_backup = f.app->redact_prefs;
        f.app->dialog = st::Dialog(K::RedactProps);
        f.run(3);
        // The box starts ticked.
        EXPECT_EQ(f.h->get(Role::CheckBox, "Make properties default").toggled, true);
        // One changed property is enough as a probe: it is off in the fresh preferences, so
        // finding it in the defaults means they were written.
        f.h->click_node(Role::CheckBox, "Use overlay text");
        f.run(2);
        if (c.untick) {
            f.h->click_node(Role::CheckBox, "Make properties default");
            f.run(2);
        }
        f.h->click_node(Role::Button, "OK");
        f.run(3);
        EXPECT_FALSE(f.app->dialog);
        EXPECT_TRUE(f.app->redact_prefs.use_overlay);
        EXPECT_EQ(f.app->redact_defaults.use_overlay, c.becomes_default);
        EXPECT_FALSE(f.app->redact_props_backup);
    }
    // Closed with Escape: as "Cancel".
    f.app->redact_props_backup = f.app->redact_prefs;
    f.app->dialog = st::Dialog(K::RedactProps);
    f.run(3);
    f.h->click_node(Role::CheckBox, "Use overlay text");
    f.run(2);
    EXPECT_FALSE(f.app->redact_prefs.use_overlay);
    f.h->key(qt::Key::Escape);
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.app->redact_prefs.use_overlay);
    // Holds for both cases and the Escape run, as the count covers the whole test.
    EXPECT_TRUE(f.edits.empty());
}

// The long edits of the redaction dialogs run on the document's job worker: the tab is busy
// meanwhile, and the toast follows the result.
TEST(RedactApplyDialog, ApplyingRunsOnTheWorkerAndTheToastFollowsTheResult) {
    Fixture f(true);
    const auto id = f.open("p.pdf", pages(3));
    // The toast takes its number from this count, so it is set to match the two marks added below.
    f.marks = 2;  // the host's count of the marks
    // Keeps the job instead of running it, which stops time between the click and the result. The
    // states in between can then be checked without threads or waiting.
    std::vector<std::function<void()>> held;
    f.app->services().run_doc_job = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    const std::vector<double> quad{10, 30, 50, 30, 10, 20, 50, 20};
    ASSERT_TRUE(f.app->apply_edit(f.app->redact_prefs.mark(0, quad, "")));
    ASSERT_TRUE(f.app->apply_edit(f.app->redact_prefs.mark(1, quad, "")));
    // Asks the engine afresh on each call, so the same name gives the number of marks before,
    // during and after the job.
    auto marks = [&] { return quorvant_engine::queries::redaction_marks(*f.app->tab_document(0)); };
    ASSERT_EQ(marks(), 2u);
    f.app->dialog = st::Dialog(K::RedactApply);
    f.run(3);
    f.h->click_node(Role::Button, "Apply");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    // While the job is held, the dialog is gone and the document is locked as busy, but the marks
    // are untouched and no success is announced yet.
    EXPECT_TRUE(f.app->doc_busy(id));
    EXPECT_EQ(marks(), 2u);
    EXPECT_EQ(f.app->toast.value_or("").find("Applied"), std::string::npos);
    // One job for the whole application, not one per mark or page.
    ASSERT_EQ(held.size(), 1u);
    // Plays the worker. The job's result reaches the document in the frames that follow, not in
    // this call alone, so the checks come after run().
    held[0]();
    f.run(3);
    EXPECT_FALSE(f.app->doc_busy(id));
    EXPECT_EQ(marks(), 0u);
    EXPECT_EQ(f.app->toast.value_or(""), "Applied 2 redaction marks. Save to remove the content from the file.");
    EXPECT_EQ(f.app->tab_document(0)->editor->undo.back().label.text, "Apply redactions");
    // One undo takes the whole application back.
    f.app->undo();
    // Both marks return together, although they were added by two edits on two pages: applying
    // them was a single step.
    EXPECT_EQ(marks(), 2u);
}

TEST(SanitizeDialog, SanitizingRunsOnTheWorkerAsOneEdit) {
    Fixture f(true);
    // Title and author give the edit something to remove, where the empty pages used elsewhere
    // would not.
    f.open("p.pdf", pdf_with_info({{"Title", "Secret plans"}, {"Author", "Ann"}}));
    // Runs the job at once, so the result can be taken in by the frames drawn after the click.
    f.app->services().run_doc_job = [](std::function<void()> work) { work(); };
    f.app->dialog = st::Dialog(K::Sanitize);
    f.run(3);
    f.h->click_node(Role::Button, "Sanitize");
    f.run(4);
    EXPECT_EQ(f.app->toast.value_or(""), "Document sanitized. Save to finish: saving rewrites the whole file.");
    EXPECT_EQ(f.app->tab_document(0)->editor->undo.back().label.text, "Sanitize document");
    // The history was empty before, so a size of 1 shows that sanitizing left a single step
    // however many things it removed.
    EXPECT_EQ(f.app->tab_document(0)->editor->undo.size(), 1u);
}

// "Import list…" asks the pickers for one word-list file; its answer goes through the router
// into the list.
struct WordListPick : Fixture {
    // Picker requests that were made and not answered yet; import() expects exactly one at a time.
    std::vector<quorvant_ui::platform::pickers::Waiting> up;
    quorvant_testkit::TempDir dir;
    WordListPick() : Fixture(false) {
        open("p.pdf", pages(1));
        // Stands in for the system's file picker: the request is stored, and the test answers it
        // later as a user would.
        app->services().show_picker = [this](QuorvantApp&, quorvant_ui::platform::pickers::Waiting w) {
            up.push_back(std::move(w));
        };
        app->services().run_file_job = [](std::function<void()> work) { work(); };
        // The fixture normally just records this call. Putting the program's own function back
        // sends the request along the real path to show_picker.
        services().pick_word_list = d::Services::defaults().pick_word_list;
        app->redact_find = {};
        // Not empty, so that an import that adds to the list can be told from one that replaces
        // it.
        app->redact_find.list = "earlier";
        app->dialog = st::Dialog(K::RedactSearch);
        run(3);
    }
    // Clicks "Import list…" and answers the picker with `path`.
    void import(const std::string& path) {
        // The click makes the request, import() takes the answer's continuation out of it, and the
        // loop at the end lets the file be read and its content arrive. ASSERT ends this helper
        // only, so the caller's checks still run after a failure.
        h->act(h->get(Role::Button, "Import list\u2026").id, qt::AccessAction::Click, 0);
        run(3);
        ASSERT_EQ(up.size(), 1u) << app->toast.value_or("") << " / waiting " << app->pickers.waiting.size();
        // Moved out before the list is cleared, because the request carries the continuation that
        // the answer needs.
        auto w = std::move(up.front());
        up.clear();
        EXPECT_EQ(w.ask.kind, quorvant_ui::platform::pickers::AskKind::PickFiles);
        // One filter for plain text files; a change in what the dialog offers shows up here.
        EXPECT_EQ(w.ask.filters, (quorvant_ui::platform::pickers::Filters{{"Text", {"txt"}}}));
        {
            // Marks a picker as showing just for this block, while the answer is queued, and ends
            // with it.
            quorvant_ui::platform::pickers::Showing guard(app->pickers.showing, nullptr);
            // The answer takes the request's own guard and continuation with it, so the program
            // can match it to the question it asked.
            app->pickers.picked->push(quorvant_ui::platform::pickers::Picked{w.guard, {path}, std::move(w.then)});
        }
        // The answer passes through several stages: a frame takes the pick from the queue and
        // starts the read, and polling hands over the finished file. Four rounds leave room for
        // these steps to follow one another.
        for (int i = 0; i < 4; ++i) {
            run(1);
            app->poll_file_jobs(nullptr);
        }
        run(2);
    }
};

TEST(RedactSearchDialog, AnImportedWordListReplacesTheListAndItsModeIsChosen) {
    WordListPick f;
    f.h->act(f.h->get(Role::RadioButton, "Multiple words or phrases").id, qt::AccessAction::Click, 0);
    f.run(2);
    ASSERT_EQ(f.app->redact_find.mode, quorvant_ui::tools::redact_ui::FindMode::List);
    // Three lines, one of them in Windows-1252 ("caf\xE9"), with a blank and a repeated line.
    const std::string words = f.dir.file("words.txt");
    // The byte 0xE9 followed by a line break is not valid UTF-8, so the file must be read as
    // Windows-1252, where it is "é". Of the five lines, the blank one and the second "alpha" drop
    // out, and the CRLF endings become single line feeds.
    quorvant_testkit::write_file(words, "alpha\r\n\r\nbeta\r\ncaf\xE9\r\nalpha\r\n");
    f.import(words);
    EXPECT_EQ(f.app->redact_find.list, "alpha\nbeta\ncaf\u00e9");
    EXPECT_EQ(f.app->redact_find.mode, quorvant_ui::tools::redact_ui::FindMode::List);
    EXPECT_TRUE(f.shows(Role::Label, "3 word(s) or phrase(s)"));

    // Refused: one byte over 1 MiB, and a file that cannot be read; the list stays.
    const std::string big = f.dir.file("big.txt");
    // 1,048,577 is 1024 × 1024 + 1, the smallest size over the limit.
    quorvant_testkit::write_file(big, std::string(1'048'577, 'a'));
    f.import(big);
    EXPECT_EQ(f.app->toast.value_or(""), "big.txt is too large for a word list (at most 1 MB).");
    EXPECT_EQ(f.app->redact_find.list, "alpha\nbeta\ncaf\u00e9");
    f.import(f.dir.file("missing.txt"));
    // Compared by its beginning, because the reason after the colon comes from the system and
    // differs between platforms.
    EXPECT_TRUE(f.app->toast.value_or("").starts_with("Couldn't read missing.txt: ")) << f.app->toast.value_or("");
    EXPECT_EQ(f.app->redact_find.list, "alpha\nbeta\ncaf\u00e9");
    // Neither failure closes the dialog, so another file can be chosen right away.
    EXPECT_TRUE(f.app->dialog);
}

// Calls the taking-in function directly, without picker or file reading. A size check made earlier
// on the way could otherwise hide the one made here.
TEST(RedactSearchDialog, TheWordListBranchRefusesMoreThanOneMebibyteItself) {
    Fixture f(false);
    f.open("p.pdf", pages(1));
    f.app->redact_find.list = "kept";
    // A list taken in switches to the list mode.
    f.app->redact_find.mode = quorvant_ui::tools::redact_ui::FindMode::Patterns;
    const std::string two = "one\ntwo\n";
    quorvant_ui::tools::redact_ui::use_word_list(
        *f.app, "two.txt", std::make_shared<const std::vector<std::uint8_t>>(two.begin(), two.end()));
    // The final line break adds no empty entry, and the stored list ends without one.
    EXPECT_EQ(f.app->redact_find.list, "one\ntwo");
    EXPECT_EQ(f.app->redact_find.mode, quorvant_ui::tools::redact_ui::FindMode::List);
    // Put back so that a refused file can be told from one taken in: the list must still read
    // "kept" afterwards.
    f.app->redact_find.list = "kept";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(1'048'577, 'a');
    quorvant_ui::tools::redact_ui::use_word_list(*f.app, "big.txt", bytes);
    EXPECT_EQ(f.app->toast.value_or(""), "big.txt is too large for a word list (at most 1 MB).");
    EXPECT_EQ(f.app->redact_find.list, "kept");
    // 10^5 lines: cut at 1,000 entries.
    std::string many;
    // The lines all differ, so dropping repeats can't shorten the list. They take 688,890 bytes,
    // which is below the size limit, so it is the limit on entries that cuts.
    for (int i = 0; i < 100'000; ++i) many += "w" + std::to_string(i) + "\n";
    quorvant_ui::tools::redact_ui::use_word_list(
        *f.app, "many.txt", std::make_shared<const std::vector<std::uint8_t>>(many.begin(), many.end()));
    // 1,000 entries joined by line feeds, with none at the end, hold 999 of them.
    EXPECT_EQ(std::count(f.app->redact_find.list.begin(), f.app->redact_find.list.end(), '\n'), 999);
}

}  // namespace

}  // namespace redact_dialogs_test
