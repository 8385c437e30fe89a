// The Protect Using Password dialog through the real host and the program's own commands: the
// messages in their order, the strength line, the advanced choices and the rows each password
// kind shows, the edit Apply makes and the defaults after it, a password the engine refuses, and
// where the typed password may not be found afterwards.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_ui/dialogs/protect.hpp"

#include <string>
#include <vector>

namespace protect_dialog_test {
namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace protect = quorvant_ui::dialogs::protect;
namespace e = quorvant_engine::edit;

// The helpers find widgets and list entries by their visible text, so these strings must match the
// dialog's wording to the letter.
constexpr std::string_view kAes128 = "PDF 1.6 and later (AES-128)";
constexpr std::string_view kRc4 = "PDF 1.4 and later (RC4 128-bit)";
constexpr std::string_view kExceptMetadata = "All document contents except metadata";
// Order matters here: the tests name the ASCII message as kMessages[2], and message() looks for
// these three texts and no others. A message reworded in the dialog would read as "" until it is
// changed here too.
const std::vector<std::string_view> kMessages = {
    "Type a password.", "The passwords don't match.",
    "This compatibility level supports only plain ASCII passwords."};

// Wraps the fixture with the steps a user takes in this dialog. With real_edits off, the edit
// Apply makes is only recorded in f.edits, where a test can inspect it; with it on, the edit
// reaches the engine, so refusals, change counts and saved files can be tested.
struct Dialog {
    Fixture f;
    explicit Dialog(bool real_edits = false) : f(real_edits) {
        // The program's own handlers, so that "protect.password" resets the draft.
        f.app->services().handle_command =
            quorvant_ui::app::FrameServices::defaults().handle_command;
        // The command acts on an open document, so one is loaded and given two frames to settle
        // before a test can call open().
        f.open("doc.pdf", pdf_with_info({}));
        f.run(2);
    }
    // Opens the dialog through the command rather than by setting app->dialog, because the command
    // also resets the draft. A failed ASSERT here returns from this helper alone; the calling test
    // carries on, so its later lookups fail as well.
    void open() {
        ASSERT_TRUE(f.app->execute("protect.password"));
        ASSERT_TRUE(f.app->dialog && f.app->dialog->kind == K::Protect);
        f.run(3);
    }
    void click(Role role, std::string_view label) { f.click(role, label); }
    // Replaces what the field holds by `text`, typed.
    void type(std::string_view field, std::string_view text) {
        // The click focuses the field, then Ctrl+A and Backspace empty it. Without that, a second
        // call would add to the earlier text instead of replacing it. An empty `text` just clears
        // the field.
        click(Role::TextField, field);
        f.h->key(qt::Key::A, qt::Modifiers::ctrl_only());
        f.h->key(qt::Key::Backspace);
        if (!text.empty()) f.h->type(text);
        f.run(2);
    }
    void choose(std::string_view combo, std::string_view entry) { f.choose(combo, entry); }
    // The arrow is part of the button's label and turns from U+2304 to U+2303 once the section is
    // open. The lookup therefore fits a closed section, and a call made while it is open would not
    // find the button.
    void advanced() { click(Role::Button, "Advanced Options \u2304"); }
    bool apply_enabled() const { return !f.h->get(Role::Button, "Apply").disabled; }
    // A widget that reports no toggle state counts as off, so an EXPECT_FALSE on this does not
    // prove that the widget can be toggled.
    bool toggled(Role role, std::string_view label) const {
        return f.h->get(role, label).toggled.value_or(false);
    }
    // The one problem message shown, or "" for none.
    std::string message() const {
        // Joins whatever it finds instead of stopping at the first hit. Two messages shown
        // together would give "Type a password.The passwords don't match.", which equals no
        // expected text, so the comparison fails.
        std::string shown;
        for (std::string_view m : kMessages)
            if (f.shows(Role::Label, m)) shown += std::string(m);
        return shown;
    }
};

// The rules are tried in the order empty, mismatch, characters the level can't take. One dialog
// serves the whole table, so a row also checks that nothing of the row before lingers in the
// fields or the message.
TEST(ProtectDialog, MessagesFollowTheFirstBrokenRule) {
    struct Row {
        const char* name;
        std::string password, confirm;
        // As the row names tell, 3 is AES-256, 2 is AES-128 and 0 is 40-bit RC4.
        std::uint8_t level;
        std::string message;  // "" when none shows
        bool apply;
    };
    // Two empty fields show no complaint yet still keep Apply off, so `message` and `apply` have
    // to be checked apart. The tab rows show that "plain ASCII" means less than 7-bit: a space
    // passes even at level 0, while a tab, also an ASCII character, is refused at level 2 and
    // accepted at level 3.
    const std::vector<Row> rows = {
        {"both empty", "", "", 3, "", false},
        {"retyped only", "", "abc", 3, "Type a password.", false},
        {"second still empty", "abc", "", 3, "The passwords don't match.", false},
        {"mismatch", "abc", "abd", 3, "The passwords don't match.", false},
        {"accented at AES-256", "p\u00e4ssw\u00f6rd", "p\u00e4ssw\u00f6rd", 3, "", true},
        {"accented at AES-128", "p\u00e4ssw\u00f6rd", "p\u00e4ssw\u00f6rd", 2, std::string(kMessages[2]), false},
        {"a space at 40-bit RC4", "a b", "a b", 0, "", true},
        {"a tab at AES-128", "a\tb", "a\tb", 2, std::string(kMessages[2]), false},
        {"a tab at AES-256", "a\tb", "a\tb", 3, "", true},
    };
    Dialog d;
    d.open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        d.type("Type Password", row.password);
        d.type("Re-type Password", row.confirm);
        // Written straight into the draft, which spares opening the advanced section for each row.
        // The frames that follow let the dialog judge the typed text again under the new level.
        d.f.app->protect_draft.options.level = row.level;
        d.f.run(2);
        // Shows that the keystrokes arrived whole, accents and tab included; otherwise a wrong
        // message could come from the typing and not from the rule.
        EXPECT_EQ(d.f.app->protect_draft.password, row.password);
        EXPECT_EQ(d.message(), row.message);
        EXPECT_EQ(d.apply_enabled(), row.apply);
    }
}

// The password is fine at the level the dialog opens with and becomes unusable through a later
// choice, so the check must run again when the level changes and not only when a field does.
TEST(ProtectDialog, ChoosingAnOlderLevelRefusesAnAccentedPassword) {
    Dialog d;
    d.open();
    d.type("Type Password", "caf\u00e9-au-lait");
    d.type("Re-type Password", "caf\u00e9-au-lait");
    EXPECT_TRUE(d.apply_enabled());
    d.advanced();
    d.choose("Compatibility", kAes128);
    // Confirms that the entry picked by its text maps to level 2, the number the table in the test
    // above uses for AES-128.
    EXPECT_EQ(d.f.app->protect_draft.options.level, 2);
    EXPECT_EQ(d.message(), kMessages[2]);
    EXPECT_FALSE(d.apply_enabled());
    // The upward arrow shows that choosing a level left the advanced section open.
    EXPECT_TRUE(d.f.shows(Role::Button, "Advanced Options \u2303"));
}

TEST(ProtectDialog, StrengthCountsCharactersAndClasses) {
    struct Row {
        const char* password;
        protect::Strength strength;
    };
    // The rows sit on both sides of the limits. Eight characters need a second class to leave
    // Weak, and twelve characters of three classes are Strong where eleven of four are not. The
    // umlaut row has 6 × 2 + 2 = 14 bytes but 8 characters: counted in bytes it would pass the
    // length of the Strong row, so Medium proves that characters are counted.
    const Row rows[] = {
        {"abcdefgh", protect::Strength::Weak},          // one class
        {"abcdefg1", protect::Strength::Medium},        // two classes, eight characters
        {"abcdefgh1A_", protect::Strength::Medium},     // eleven characters of four classes
        {"abcdefghij1A", protect::Strength::Strong},    // twelve of three
        {"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc12", protect::Strength::Medium},  // eight scalar values, fourteen bytes
        {"abcdefg\u0661", protect::Strength::Weak},     // an Arabic-Indic digit is a number, not an ASCII digit
        {"abc def!", protect::Strength::Medium},        // space and punctuation are the fourth class
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password);
        // The rating is tested as a plain function first; the dialog below then needs just a few
        // passwords to show that its line follows the rating.
        EXPECT_EQ(protect::strength(row.password), row.strength);
    }
    Dialog d;
    d.open();
    // A fresh dialog holds an empty password, for which no rating is shown, not even the lowest.
    EXPECT_FALSE(d.f.shows(Role::Label, "Strength: Weak"));
    d.type("Type Password", "abcdefg1");
    EXPECT_TRUE(d.f.shows(Role::Label, "Strength: Medium"));
    d.type("Type Password", "abcdefghij1A");
    EXPECT_TRUE(d.f.shows(Role::Label, "Strength: Strong"));
    d.type("Type Password", "");
    // Emptying the field must take the line away again, so each of the three ratings is looked
    // for.
    for (std::string_view s : {"Strength: Weak", "Strength: Medium", "Strength: Strong"})
        EXPECT_FALSE(d.f.shows(Role::Label, s));
}

// The metadata choice depends on the level: PDF's option to leave metadata readable has no meaning
// in the older RC4 encryption. Picking such a level has to reset the draft as well as grey out the
// row, or the draft would go on asking for something the file can't express.
TEST(ProtectDialog, AnRc4LevelEncryptsTheMetadataAgain) {
    Dialog d;
    d.open();
    d.advanced();
    // Has to come before the level changes, because this row takes clicks at the AES level the
    // dialog opens with and is disabled at the RC4 one.
    d.click(Role::RadioButton, kExceptMetadata);
    EXPECT_FALSE(d.f.app->protect_draft.options.encrypt_metadata);
    EXPECT_TRUE(d.toggled(Role::RadioButton, kExceptMetadata));
    d.choose("Compatibility", kRc4);
    // Draft and radio buttons are checked separately, since a row that merely looks reset could
    // leave the old value to be applied.
    EXPECT_TRUE(d.f.app->protect_draft.options.encrypt_metadata);
    EXPECT_TRUE(d.toggled(Role::RadioButton, "All document contents"));
    EXPECT_TRUE(d.f.h->get(Role::RadioButton, kExceptMetadata).disabled);
    // Back at an AES level the row takes clicks again.
    d.choose("Compatibility", kAes128);
    EXPECT_FALSE(d.f.h->get(Role::RadioButton, kExceptMetadata).disabled);
}

TEST(ProtectDialog, EditingShowsTheRestrictionRowsWithTheirChoices) {
    Dialog d;
    d.open();
    d.advanced();
    EXPECT_TRUE(d.f.shows(Role::ComboBox, "Compatibility"));
    EXPECT_TRUE(d.f.shows(Role::RadioButton, "All document contents"));
    // Restrictions belong to the editing password. While the dialog asks for a viewing password,
    // their rows are absent rather than disabled, hence shows() and not `disabled`.
    EXPECT_FALSE(d.f.shows(Role::ComboBox, "Printing allowed"));
    EXPECT_FALSE(d.f.shows(Role::CheckBox, "Enable copying of text, images, and other content"));
    EXPECT_TRUE(d.f.shows(Role::Label, "Anyone opening the document will need this password. It's "
                                       "applied when you save."));
    d.click(Role::RadioButton, "Editing");
    // The dialog has one pair of password fields for both kinds; this flag decides which of the
    // two passwords the typed text becomes.
    EXPECT_FALSE(d.f.app->protect_draft.for_viewing);
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Printing allowed").value_text, "High Resolution");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Changes allowed").value_text, "None");
    EXPECT_FALSE(d.toggled(Role::CheckBox, "Enable copying of text, images, and other content"));
    EXPECT_TRUE(d.toggled(Role::CheckBox,
                          "Enable text access for screen reader devices for the visually impaired"));
    // A value other than the default is needed here: if the row forgot its choice while hidden, it
    // would come back as "High Resolution" and the check after the return to "Editing" would fail.
    d.choose("Printing allowed", "Low Resolution (150 dpi)");
    d.click(Role::RadioButton, "Viewing");
    EXPECT_FALSE(d.f.shows(Role::ComboBox, "Printing allowed"));
    d.click(Role::RadioButton, "Editing");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Printing allowed").value_text, "Low Resolution (150 dpi)");
    EXPECT_TRUE(d.f.shows(Role::Label, "The document opens without a password; this password is "
                                       "needed to change the restrictions. It's applied when you save."));
    // Values without an entry of their own show the lists' fall-back entries.
    d.f.app->protect_draft.options.level = 9;
    // Set in the draft because the lists offer no entry for such numbers. Level 9 then reads as
    // the 40-bit entry, printing 7 as high resolution and changes 9 as the widest choice.
    d.f.app->protect_draft.options.printing = 7;
    d.f.app->protect_draft.options.changes = 9;
    d.f.run(2);
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Compatibility").value_text, "PDF 1.1 and later (RC4 40-bit)");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Printing allowed").value_text, "High Resolution");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Changes allowed").value_text, "Any except extracting pages");
}

// Every place a widget may report text: labels, values and descriptions.
bool tree_holds(const qt::AccessTree& tree, std::string_view text) {
    // Looks for `text` as a substring, so a password is found even inside a longer label or
    // description. One hit in any node is enough.
    for (const auto& n : tree.nodes()) {
        if (n.label.find(text) != std::string::npos || n.value_text.find(text) != std::string::npos ||
            n.description.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Follows one password from the fields into the edit and then looks for it in the places it could
// linger: the accessibility tree, the draft, the undo steps of the fields and the log.
TEST(ProtectDialog, ApplyMakesOneEditThenTheDefaultsComeBack) {
    const std::string secret = "Tr0ub4dor&3x";
    // Starts before the fixture is built, so that what the program logs while starting and opening
    // the document is captured too.
    testing::internal::CaptureStderr();
    Dialog d;
    d.open();
    // The ids are taken now because the fields are gone once Apply closes the dialog, while their
    // stored state is looked up by id afterwards.
    const qt::Id first = d.f.h->get(Role::TextField, "Type Password").id;
    const qt::Id second = d.f.h->get(Role::TextField, "Re-type Password").id;
    d.type("Type Password", secret);
    d.type("Re-type Password", secret);
    // Typed again after a slip, which a field with undo steps would remember.
    d.type("Re-type Password", secret + "x");
    d.type("Re-type Password", secret);
    d.advanced();
    d.click(Role::RadioButton, "Editing");
    d.choose("Printing allowed", "Low Resolution (150 dpi)");
    d.choose("Changes allowed", "Inserting, deleting, and rotating pages");
    d.click(Role::CheckBox, "Enable copying of text, images, and other content");
    // Must run before Apply, while both fields still hold the secret; afterwards the tree would
    // lack it in any case.
    EXPECT_FALSE(tree_holds(d.f.h->tree(), secret));
    d.click(Role::Button, "Apply");

    ASSERT_EQ(d.f.edits.size(), 1u);
    EXPECT_EQ(d.f.edits[0].label().text, "Protect with password");
    const auto& p = std::get<e::ProtectWithPassword>(d.f.edits[0].value).protection;
    // "Editing" sends the typed text to the permissions password and leaves the open password
    // unset, so the document opens without one.
    EXPECT_FALSE(p.open_password);
    ASSERT_TRUE(p.permissions_password);
    EXPECT_EQ(p.permissions_password->text(), secret);
    // The numbers stand for the list entries picked above: 1 is low resolution for printing and 1
    // is inserting, deleting and rotating pages for changes.
    EXPECT_EQ(p.printing, 1);
    EXPECT_EQ(p.changes, 1);
    EXPECT_TRUE(p.copy);
    EXPECT_TRUE(p.accessibility);
    EXPECT_EQ(p.level, 3);
    // The sum of four PDF permission bits: 0x4 print, 0x10 copy, 0x200 text access for screen
    // readers and 0x400 assemble pages, which makes 0x614. Bit 0x800, full-quality printing, is
    // missing because low resolution was chosen.
    EXPECT_EQ(p.permission_bits(), 0x614);
    EXPECT_FALSE(d.f.app->dialog);
    EXPECT_EQ(d.f.app->toast.value_or(""), "Password protection will be applied when you save");
    // Gone from the draft and from what the fields keep between frames.
    EXPECT_TRUE(d.f.app->protect_draft.password.empty());
    EXPECT_TRUE(d.f.app->protect_draft.confirm.empty());
    // A field with no stored state remembers nothing, which is fine, so it is passed over. Where
    // state exists, both histories must be empty: the slip typed above would otherwise leave the
    // secret in an undo step.
    for (qt::Id id : {first, second}) {
        const auto state = qt::TextEdit::load_state(d.f.h->ctx(), id);
        if (!state) continue;
        EXPECT_TRUE(state->undo.empty());
        EXPECT_TRUE(state->redo.empty());
    }

    d.open();
    // Finding the closed arrow again shows that the advanced section, too, starts folded in the
    // reopened dialog.
    d.advanced();
    EXPECT_TRUE(d.toggled(Role::RadioButton, "Viewing"));
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Compatibility").value_text, "PDF 1.7 extension level 3 and later (AES-256)");
    EXPECT_TRUE(d.toggled(Role::RadioButton, "All document contents"));
    d.click(Role::RadioButton, "Editing");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Printing allowed").value_text, "High Resolution");
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Changes allowed").value_text, "None");
    EXPECT_FALSE(d.toggled(Role::CheckBox, "Enable copying of text, images, and other content"));
    EXPECT_TRUE(d.toggled(Role::CheckBox,
                          "Enable text access for screen reader devices for the visually impaired"));
    const std::string log = testing::internal::GetCapturedStderr();
    // Guards the next check: an empty capture would lack the secret as well and let the test pass
    // without having looked at a log.
    EXPECT_FALSE(log.empty()) << "the program's log was not captured";
    EXPECT_EQ(log.find(secret), std::string::npos) << "the password reached the log";
}

TEST(ProtectDialog, CancelForgetsThePasswordAndChangesNothing) {
    Dialog d;
    d.open();
    // Just the first field is filled, so Cancel is shown to work from a state in which Apply would
    // be off.
    d.type("Type Password", "kept-nowhere");
    d.click(Role::Button, "Cancel");
    EXPECT_FALSE(d.f.app->dialog);
    EXPECT_TRUE(d.f.edits.empty());
    EXPECT_TRUE(d.f.app->protect_draft.password.empty());
}

// Soft hyphens are ignored in passwords: the dialog lets them through at AES-256, the engine
// refuses the edit and the document stays as it was.
TEST(ProtectDialog, APasswordOfSoftHyphensFailsInTheEngine) {
    // Real edits are needed because the refusal comes from the engine; with recorded edits the
    // dialog would have nothing to report.
    Dialog d(true);
    const auto* doc = d.f.app->tab_document(0);
    ASSERT_TRUE(doc);
    // Remembered by value so that it can be compared after the failed edit; equal counts mean the
    // engine left the document alone.
    const std::uint64_t changes = doc->changes;
    d.open();
    // The text is not empty, both fields agree and AES-256 takes more than ASCII, so none of the
    // dialog's three rules applies. The password becomes empty only when the engine drops the
    // ignored characters.
    d.type("Type Password", "\u00ad\u00ad");
    d.type("Re-type Password", "\u00ad\u00ad");
    EXPECT_EQ(d.message(), "");
    ASSERT_TRUE(d.apply_enabled());
    d.click(Role::Button, "Apply");
    EXPECT_EQ(d.f.app->toast.value_or(""),
              "Protect with password failed: passwords can't be empty or made only of characters "
              "that passwords ignore, such as soft hyphens");
    // A refusal closes the dialog just as success does; the toast is what tells the user.
    EXPECT_FALSE(d.f.app->dialog);
    EXPECT_EQ(d.f.app->tab_document(0)->changes, changes);
    EXPECT_FALSE(d.f.app->tab_document(0)->modified);
}

// One kind of password applied after the other: the saved file needs the open password, keeps
// the restrictions and answers to the owner password chosen first, unless the user untick the
// box that keeps them.
TEST(ProtectDialog, ApplyingOneKindOfPasswordKeepsTheOtherUnlessTold) {
    const std::string owner = "0wner-Secret", user = "open-me";
    const std::string_view keep_editing = "Keep the editing password and restrictions set earlier";
    const std::string_view keep_viewing = "Keep the password for viewing set earlier";
    struct Row {
        const char* name;
        // Which kind is applied first; the second application is then the other kind.
        bool editing_first;
        // Whether the "Keep…" box stays ticked in the second application. The test unticks it just
        // where a viewing password comes second.
        bool keep;
    };
    const Row rows[] = {
        {"restrictions, then a viewing password", true, true},
        {"a viewing password, then restrictions", false, true},
        {"restrictions, then a viewing password, not kept", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dialog d(true);
        // Fills in and applies the dialog once. `editing` picks the kind of password, `second`
        // says that the other kind is already set, which changes both the preselected kind and the
        // boxes on offer.
        auto apply = [&](bool editing, bool second) {
            d.open();
            // The second time the dialog offers the kind still missing.
            EXPECT_TRUE(d.toggled(Role::RadioButton, second && editing ? "Editing" : "Viewing"));
            // With nothing set earlier there is nothing to keep, so neither box may show. The
            // dialog starts on "Viewing" here, which is why only the editing case needs a click.
            if (!second) {
                EXPECT_FALSE(d.f.shows(Role::CheckBox, keep_editing));
                EXPECT_FALSE(d.f.shows(Role::CheckBox, keep_viewing));
                if (editing) d.click(Role::RadioButton, "Editing");
            }
            const std::string& password = editing ? owner : user;
            d.type("Type Password", password);
            d.type("Re-type Password", password);
            if (editing) {
                // The "Keep…" boxes are named after the password set earlier, not the one being
                // typed: an editing password offers to keep the viewing one, and the other way
                // round.
                if (second) {
                    EXPECT_TRUE(d.toggled(Role::CheckBox, keep_viewing));
                }
                d.advanced();
                d.choose("Printing allowed", "Low Resolution (150 dpi)");
                d.choose("Changes allowed",
                         "Commenting, filling in form fields, and signing existing signature fields");
            } else if (second) {
                EXPECT_TRUE(d.toggled(Role::CheckBox, keep_editing));
                if (!row.keep) d.click(Role::CheckBox, keep_editing);
                EXPECT_EQ(d.toggled(Role::CheckBox, keep_editing), row.keep);
            }
            d.click(Role::Button, "Apply");
            EXPECT_EQ(d.f.app->toast.value_or(""), "Password protection will be applied when you save");
        };
        apply(row.editing_first, false);
        apply(!row.editing_first, true);

        // The checks run on saved bytes, opened again as a new document, because the encryption
        // takes effect on saving.
        auto saved = d.f.app->session.save_bytes(d.f.app->docs[0].doc);
        ASSERT_TRUE(saved);
        auto& session = d.f.app->session;
        // Opening without a password has to fail in each row, whichever kind came first, since a
        // viewing password was set in all three.
        EXPECT_FALSE(session.open("locked.pdf", std::nullopt, *saved, std::nullopt))
            << "the file opens without its password";
        auto id = session.open("locked.pdf", std::nullopt, *saved, user);
        ASSERT_TRUE(id);
        auto doc = session.find(*id);
        ASSERT_TRUE(doc);
        const auto summary = quorvant_engine::queries::security_summary(**doc);
        ASSERT_TRUE(summary);
        // The user password opens the file without the owner's rights, so the restrictions apply
        // to this session.
        EXPECT_FALSE(summary->owner);
        // Builds the expected protection from the dialog's defaults plus what `apply` chose:
        // printing 1 is low resolution, changes 3 is commenting, form filling and signing.
        quorvant_engine::Protection chosen = protect::ProtectDraft::default_options();
        chosen.printing = 1;
        chosen.changes = 3;
        chosen.permissions_password = quorvant_crypt::SecretBytes::from_text(owner);
        // Restrictions applied second are in force whatever the box says. The rows give true, true
        // and false.
        const bool kept = row.keep || !row.editing_first;
        if (kept) {
            // The bits that grant something (ISO 32000-1 table 22: bits 3–6 and 9–12).
            constexpr std::uint32_t kGranting = 0xF3C;
            // Only the granting bits are compared: 0xF3C is 0x3C for bits 3 to 6 plus 0xF00 for
            // bits 9 to 12. The remaining bits of the value are reserved and may differ without
            // changing a right.
            EXPECT_EQ(summary->permissions & kGranting,
                      static_cast<std::uint32_t>(chosen.permission_bits()) & kGranting);
            EXPECT_TRUE(quorvant_engine::queries::can_unlock(**doc));
            EXPECT_TRUE(session.unlock(*id, owner)) << "the owner password chosen first was lost";
        } else {
            // With the restrictions dropped there is no owner password left to ask for, so
            // unlocking is not offered.
            EXPECT_FALSE(quorvant_engine::queries::can_unlock(**doc));
        }
    }
}

// The compatibility levels are named by what they write, and the restriction lists have the
// room their longest entries need, inside the dialog.
TEST(ProtectDialog, ListsNameTheirLevelsAndShowWholeEntries) {
    Dialog d;
    d.open();
    d.advanced();
    // The opening value covers the fourth level, which the loop below leaves out.
    EXPECT_EQ(d.f.h->get(Role::ComboBox, "Compatibility").value_text,
              "PDF 1.7 extension level 3 and later (AES-256)");
    for (std::string_view level : {"PDF 1.6 and later (AES-128)", "PDF 1.4 and later (RC4 128-bit)",
                                   "PDF 1.1 and later (RC4 40-bit)"}) {
        d.choose("Compatibility", level);
        EXPECT_EQ(d.f.h->get(Role::ComboBox, "Compatibility").value_text, level);
    }
    d.click(Role::RadioButton, "Editing");
    // The Apply button's right edge stands in for the dialog's inner edge, the line the list must
    // not cross.
    const float right = d.f.h->get(Role::Button, "Apply").bounds.max.x;
    qt::LabelFont font;
    // The text is measured at the body size of the current style, so the check follows the style
    // and not a fixed pixel width.
    font.size = d.f.h->ctx().style().body_size;
    for (std::string_view entry :
         {"Filling in form fields and signing existing signature fields",
          "Commenting, filling in form fields, and signing existing signature fields"}) {
        SCOPED_TRACE(entry);
        d.choose("Changes allowed", entry);
        const qt::Rect box = d.f.h->get(Role::ComboBox, "Changes allowed").bounds;
        // The box must be at least as wide as the bare text, or the entry would be cut off. The
        // half point granted in the next check absorbs rounding in the layout.
        EXPECT_GE(box.width(), d.f.h->ctx().labels().measure(entry, font, 0).x);
        EXPECT_LE(box.max.x, right + 0.5f) << "the box runs past the dialog's edge";
    }
}

}  // namespace
}  // namespace protect_dialog_test
