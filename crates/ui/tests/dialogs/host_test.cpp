// The dialog host's frame: the kinds, the frame order and stacking, the footer and finishing a
// dialog, with the Properties drafts and recording stand-ins for the parts built later.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_ui/control/control.hpp"

#include <nlohmann/json.hpp>

namespace dialogs_test {

namespace host_test {

namespace {

namespace e = quorvant_engine::edit;
using K = st::DialogKind;

// Pins the numeric values of four kinds, the debug text, and which arguments a dialog keeps. A
// change that moves one of the checked kinds to another number fails here, even if the rest of the
// code still compiles.
TEST(DialogKinds, NumbersArgumentsAndDebugText) {
    EXPECT_EQ(std::to_underlying(K::WordCount), 0);
    EXPECT_EQ(std::to_underlying(K::Properties), 2);
    EXPECT_EQ(std::to_underlying(K::Optimize), 31);
    EXPECT_EQ(std::to_underlying(K::CertificateViewer), 45);
    const std::pair<st::Dialog, const char*> rows[] = {
        {st::Dialog(K::Print), "Print"},
        {st::Dialog::properties(st::PropsTab::Security), "Properties(Security)"},
        {st::Dialog::properties(st::PropsTab::SpaceAudit), "Properties(SpaceAudit)"},
        {st::Dialog::marks(st::MarkKind::Watermark), "Marks(Watermark)"},
        {st::Dialog::export_of(st::ExportKind::AllImages), "Export(AllImages)"},
        {st::Dialog::with(K::AuditSpace, 3), "AuditSpace"},
    };
    // The last row hands 3 to a kind that takes no argument, and the text is plain "AuditSpace"
    // with nothing in brackets. The kinds with an argument print its name, not its number.
    for (const auto& [dialog, text] : rows) EXPECT_EQ(st::debug_text(dialog), text);
    // Only the three kinds that take an argument keep one, so equality compares the rest whole.
    EXPECT_EQ(st::Dialog::with(K::Print, 7), st::Dialog(K::Print));
    // The counterpart of the check above: Properties does keep its argument, so the same kind on
    // two tabs makes two unequal dialogs.
    EXPECT_NE(st::Dialog::properties(st::PropsTab::Fonts), st::Dialog::properties(st::PropsTab::Custom));
}

// Modality is worked out from what can be shown, not from whether a request is set: the same field
// gives true for an open document and false for one that doesn't exist.
TEST(DialogHost, IsModalExactlyWhileSomethingShows) {
    Fixture f;
    const auto id = f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    EXPECT_FALSE(f.app->is_modal());
    f.app->full_screen_request = id;
    EXPECT_TRUE(f.app->is_modal());
    // Only one document is open, so its id plus 99 names none.
    f.app->full_screen_request = quorvant_ui::app::DocId{id.value + 99};
    EXPECT_FALSE(f.app->is_modal()) << "a request for a closed document shows nothing";
    // Asking is_modal() leaves the stale request in place; it is the next frame that clears it.
    f.step();
    EXPECT_FALSE(f.app->full_screen_request) << "and is dropped";
}

// Every kind has its body now; the text-field table, which has a window of its own, closes
// without a frame, and the field dialogs show once the form tools give them their panels.
TEST(DialogHost, EveryKindHasABody) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.run(2);
    // Casting each number below kDialogKinds covers the whole enumeration, so a kind added later
    // without a body fails here. The failure message prints the number, not the name.
    for (std::size_t k = 0; k < st::kDialogKinds; ++k) {
        const auto kind = static_cast<K>(k);
        if (kind == K::FieldProps || kind == K::BulkFieldProps) continue;
        EXPECT_EQ(d::can_show(*f.app, st::Dialog(kind)), kind != K::FieldTable) << k;
    }
    // Sets the kind that can_show refuses directly, as a caller might: one frame has to clear it,
    // or the app would be left with a dialog set and nothing drawn for it.
    f.app->dialog = st::Dialog(K::FieldTable);
    f.step();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.shows(Role::Dialog, ""));
}

// The order within a frame matters: the body runs and its requests are carried out first, and the
// Escape close comes after. Closing first would lose a request made in the very frame the key
// arrives.
TEST(DialogHost, EscapeAppliesTheFramesRequestsThenCloses) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.body_for(K::Print, [](qt::Ui& ui, d::Pending& p) {
        ui.label("Printer");
        p.print = true;
    });
    f.run(2);
    f.app->dialog = st::Dialog(K::Print);
    f.run(2);
    // The body asks to print each time it is drawn and never sets close, so two frames give two
    // calls and the dialog stays open. The Escape frame below adds the third.
    EXPECT_EQ(f.calls.size(), 2u);
    EXPECT_TRUE(f.app->dialog);
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_EQ(f.calls.size(), 3u) << "the frame's request still runs";
    EXPECT_FALSE(f.app->dialog);
}

// The body asks to print and to close in the same frame. When the print doesn't start, the close
// must not go through either, or the user would be left with neither a print job nor a dialog to
// try again from.
TEST(DialogHost, PrintThatDoesNotStartKeepsTheDialog) {
    Fixture f;
    f.print_starts = false;
    f.body_for(K::Print, [](qt::Ui&, d::Pending& p) {
        p.print = true;
        p.close = true;
    });
    f.run(2);
    f.app->dialog = st::Dialog(K::Print);
    f.step();
    EXPECT_EQ(f.app->dialog, st::Dialog(K::Print));
}

// Each row sends one command from the Properties dialog. `open_while_running` is compared with
// what the fixture recorded as the command ran, and `after` with the dialog left when the frame is
// over, so both the order and the outcome are checked.
TEST(DialogHost, ProtectCommandsCloseFirstOtherCommandsRunWithTheDialogOpen) {
    struct Row {
        const char* command;
        std::optional<st::Dialog> after;
        bool open_while_running;
    };
    const Row rows[] = {
        {"protect.password", st::Dialog(K::Protect), false},
        {"view.layout.single", st::Dialog::properties(st::PropsTab::Security), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Fixture f;
        f.open("a.pdf", pdf_with_info({}));
        // The body is called again for every drawing of the dialog. std::exchange gives true the
        // first time only, so the command is asked for once and the count of 1 below holds however
        // often the body runs.
        bool once = true;
        f.body_for(K::Properties, [&](qt::Ui&, d::Pending& p) {
            if (std::exchange(once, false)) p.command = row.command;
        });
        f.run(2);
        f.app->dialog = st::Dialog::properties(st::PropsTab::Security);
        f.step();
        ASSERT_EQ(f.commands.size(), 1u);
        EXPECT_EQ(f.commands[0].second, row.open_while_running);
        EXPECT_EQ(f.app->dialog, row.after);
    }
}

// There are two ways a body can try to change the dialog: through `next_dialog`, which is
// honoured, and by writing `app.dialog` itself, which the host puts back.
TEST(DialogHost, NextDialogSwitchesWithoutCleanUpAndOtherChangesAreUndone) {
    Fixture f;
    const auto id = f.open("a.pdf", pdf_with_info({}));
    f.services().has_body = [](st::Dialog) { return true; };
    // The first kind uses the proper request and the second writes the field directly, so the two
    // frames below try one way each.
    f.services().body = [&](qt::Ui&, QuorvantApp& a, st::Dialog dl, d::Pending& p) -> std::optional<bool> {
        if (dl.kind == K::AuditSpace) p.next_dialog = st::Dialog(K::Optimize);
        if (dl.kind == K::Optimize) a.dialog = st::Dialog(K::About);
        return false;
    };
    f.run(2);
    f.app->dialog = st::Dialog(K::AuditSpace);
    // A draft planted as a marker: closing a dialog clears the drafts, so finding it still there
    // after the first frame proves that the switch skipped that clean-up.
    f.app->info_draft = st::InfoDraft{id, {}};
    f.step();
    EXPECT_EQ(f.app->dialog, st::Dialog(K::Optimize));
    EXPECT_TRUE(f.app->info_draft) << "a switch is not a close";
    // In this frame the body of Optimize writes About into the app, yet Optimize is still the
    // dialog afterwards.
    f.step();
    EXPECT_EQ(f.app->dialog, st::Dialog(K::Optimize)) << "only next_dialog switches";
}

// One press of Escape closes one thing. The key goes to the open list first, and the dialog sees
// only the second press; otherwise leaving a list would throw away the whole dialog.
TEST(DialogHost, EscapeClosesAnOpenListFirst) {
    Fixture f;
    const qt::Id list = qt::Id::root().with("test_list");
    f.body_for(K::Print, [&](qt::Ui& ui, d::Pending&) {
        const qt::Response r = ui.button("Paper");
        qt::popup_below(ui, list, r, qt::PopupCloseBehavior::CloseOnClickOutside,
                        [](qt::Ui& in) { in.label("A4"); });
    });
    f.run(2);
    f.app->dialog = st::Dialog(K::Print);
    f.run(2);
    // Opens the list through the context under the same id the body passes to popup_below; with
    // another id the body would draw nothing for it.
    f.h->ctx().open_popup(list);
    f.run(2);
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_TRUE(f.app->dialog);
    EXPECT_FALSE(f.h->ctx().is_popup_open(list));
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->dialog);
}

// The unlock prompt can open over a dialog that is already showing. It has to lie on top and be
// the one that takes Escape, leaving the dialog beneath it open.
TEST(DialogHost, UnlockPromptOverADialogTakesEscape) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({}));
    f.body_for(K::Print, [](qt::Ui& ui, d::Pending&) { ui.label("Printer"); });
    f.run(2);
    f.app->dialog = st::Dialog(K::Print);
    f.run(2);
    f.app->request_unlock(std::nullopt);
    ASSERT_TRUE(f.app->unlock_prompt);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "Permissions password"));
    const auto dialogs = f.h->tree().find_all(Role::Dialog);
    ASSERT_EQ(dialogs.size(), 2u);
    // The prompt opened later lies on top although the dialog was drawn after the first prompts.
    const auto top = f.h->ctx().layer_at(dialogs[0]->bounds.center());
    // Asks which layer is uppermost at the centre of a dialog and compares its id with the
    // prompt's, built from the same chain of names. Finding two dialogs in the tree would not tell
    // which of them lies on top.
    ASSERT_TRUE(top);
    EXPECT_EQ(top->id, qt::Id::root().with("modal").with("unlock").value());
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->unlock_prompt);
    EXPECT_TRUE(f.app->dialog);
}

// The footer compares the draft with the document's own value, ignoring white space at the ends: "
// Report \t" still counts as "Report" and leaves only Close. An empty title is a real change,
// since it takes the title away.
TEST(PropertiesDrafts, FooterShowsOkOnlyForARealChange) {
    Fixture f;
    f.open("a.pdf", pdf_with_info({{"Title", "Report"}}));
    f.run(2);
    f.app->dialog = st::Dialog::properties(st::PropsTab::Description);
    f.run(2);
    ASSERT_TRUE(f.app->info_draft);
    EXPECT_EQ(f.app->info_draft->values[0], "Report");
    const std::pair<const char*, bool> rows[] = {
        {"Report", false}, {"  Report \t", false}, {"Annual report", true}, {"", true}};
    for (const auto& [title, changed] : rows) {
        SCOPED_TRACE(title);
        f.app->info_draft->values[0] = title;
        f.run(2);
        EXPECT_EQ(f.shows(Role::Button, "Close"), !changed);
        EXPECT_EQ(f.shows(Role::Button, "OK"), changed);
        EXPECT_EQ(f.shows(Role::Button, "Cancel"), changed);
    }
}

// Title is edited in one draft and Dept removed from the other, yet OK turns both into a single
// batch, so one undo has to bring both back.
TEST(PropertiesDrafts, OkAppliesOneBatchThatUndoesAtOnce) {
    Fixture f;
    const auto id = f.open("a.pdf", pdf_with_info({{"Title", "Report"}, {"Dept", "Sales"}, {"Code", "7"}}));
    f.run(2);
    f.app->dialog = st::Dialog::properties(st::PropsTab::Custom);
    f.run(2);
    ASSERT_TRUE(f.app->custom_draft);
    auto& entries = f.app->custom_draft->draft.entries;
    // The document has three entries, but Title belongs to the description draft, so the custom
    // list holds only Dept and Code.
    ASSERT_EQ(entries.size(), 2u);
    entries.erase(entries.begin());  // Dept
    f.app->info_draft->values[0] = "Annual";
    // draft_changes compares the drafts with the document and reports differences only: Title with
    // its new value, then Dept, which is gone from the list and so becomes an entry with an empty
    // value. Code is untouched and yields nothing, hence 2.
    auto changes = d::draft_changes(*f.app);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), 2u);
    // These pointers reach into the vector held by `changes`, so it has to stay alive and
    // unmodified while they are used.
    const auto* title = std::get_if<e::SetInfoEntry>(&(*changes)[0].value);
    const auto* removed = std::get_if<e::SetInfoEntry>(&(*changes)[1].value);
    ASSERT_TRUE(title && removed);
    EXPECT_EQ(title->key, "Title");
    EXPECT_EQ(title->value, "Annual");
    EXPECT_EQ(removed->key, "Dept");
    EXPECT_EQ(removed->value, "");
    // The Custom tab's list follows the draft, so the dialog settles a frame later.
    f.run(2);
    f.h->click_node(Role::Button, "OK");
    f.step();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->info_draft);
    const auto* doc = f.app->tab_document(0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info.title.value_or(""), "Annual") << f.app->toast.value_or("");
    // A single undo; if the batch had been applied as two steps, either the title here or the
    // count of custom entries below would be wrong.
    f.app->undo();
    doc = f.app->tab_document(0);
    EXPECT_EQ(doc->info.title.value_or(""), "Report");
    // One undo step takes both back: the custom entries the document's bytes hold again.
    f.app->dialog = st::Dialog::properties(st::PropsTab::Custom);
    f.run(2);
    ASSERT_TRUE(f.app->custom_draft);
    EXPECT_EQ(f.app->custom_draft->draft.entries.size(), 2u);
    (void)id;
}

// The drafts carry the id of the document they were built from. When the active tab differs from
// it, the next frame builds all three again, so text typed for one document can't be applied to
// another.
TEST(PropertiesDrafts, AnotherTabRebuildsThem) {
    Fixture f;
    const auto a = f.open("a.pdf", pdf_with_info({{"Title", "First"}}));
    const auto b = f.open("b.pdf", pdf_with_info({{"Title", "Second"}}));
    f.app->active = 0;
    f.run(2);
    f.app->dialog = st::Dialog::properties(st::PropsTab::Description);
    f.step();
    ASSERT_TRUE(f.app->info_draft);
    EXPECT_EQ(f.app->info_draft->doc, a);
    // An edit not yet applied, made to the first document's draft. After the switch the field must
    // read "Second", not "Edited".
    f.app->info_draft->values[0] = "Edited";
    f.app->active = 1;
    f.step();
    EXPECT_EQ(f.app->info_draft->doc, b);
    EXPECT_EQ(f.app->info_draft->values[0], "Second");
    EXPECT_EQ(f.app->view_draft->doc, b);
    EXPECT_EQ(f.app->custom_draft->doc, b);
}

// Each request of `Pending` reaches its operation; the dialog closes only when asked.
TEST(FinishDialog, StepsReachTheirOperations) {
    struct Row {
        const char* name;
        st::Dialog kind;
        std::function<void(d::Pending&)> set;
        std::vector<std::string> calls;
        bool stays_open;
    };
    // In most rows `stays_open` is simply the opposite of `close`. Two differ: bulk fields stay
    // open although close is set, and opening a revision closes the dialog although it isn't. For
    // recovery, false is an answer of its own and not the same as unset: it discards, while the
    // other rows leave it unset and discard nothing.
    const Row rows[] = {
        {"replace", st::Dialog(K::ReplacePages), [](d::Pending& p) { p.replace_pages = true; }, {"replace_pages"}, true},
        {"summarize", st::Dialog(K::SummarizeComments), [](d::Pending& p) { p.summarize = true; p.close = true; }, {"summarize"}, false},
        {"optimize", st::Dialog(K::Optimize), [](d::Pending& p) { p.optimize = true; }, {"optimize"}, true},
        {"extract", st::Dialog(K::Extract), [](d::Pending& p) { p.extract = true; }, {"extract"}, true},
        {"rotate", st::Dialog(K::RotatePages), [](d::Pending& p) { p.rotate = true; }, {"rotate"}, true},
        {"word list", st::Dialog(K::RedactSearch), [](d::Pending& p) { p.pick_files = true; }, {"pick_word_list"}, true},
        {"redact pages", st::Dialog(K::RedactPages), [](d::Pending& p) { p.finish = st::Dialog(K::RedactPages); }, {"redact_pages"}, true},
        {"redact search", st::Dialog(K::RedactSearch), [](d::Pending& p) { p.finish = st::Dialog(K::RedactSearch); }, {"redact_search"}, true},
        {"bulk fields stay open", st::Dialog(K::BulkFieldProps), [](d::Pending& p) { p.bulk_field_props = true; p.close = true; }, {"bulk_field_props"}, true},
        {"field", st::Dialog(K::FieldProps), [](d::Pending& p) { p.field_props = true; p.close = true; }, {"field_props"}, false},
        {"comment", st::Dialog(K::CommentProps), [](d::Pending& p) { p.comment_props = true; }, {"comment_props"}, true},
        {"export text", st::Dialog::export_of(st::ExportKind::Text), [](d::Pending& p) { p.export_ = true; p.close = true; }, {"export(1)"}, false},
        {"export from another kind", st::Dialog(K::Print), [](d::Pending& p) { p.export_ = true; }, {"print_now"}, true},
        // The marks' own finishing step makes no edit of an empty watermark.
        {"watermark", st::Dialog::marks(st::MarkKind::Watermark), [](d::Pending& p) { p.marks = true; }, {}, true},
        {"split", st::Dialog(K::Split), [](d::Pending& p) { p.split = d::SplitPlan{0, 3, 2.0}; p.close = true; }, {"split(3)"}, false},
        {"revision", st::Dialog::properties(st::PropsTab::Advanced), [](d::Pending& p) { p.open_revision = 2; }, {"open_revision(2)"}, false},
        {"alt text", st::Dialog(K::AltText), [](d::Pending& p) { p.alt_text = true; }, {"alt_text"}, true},
        {"stamp", st::Dialog(K::CreateStamp), [](d::Pending& p) { p.create_stamp = true; }, {"create_stamp"}, true},
        {"images", st::Dialog(K::CreateImages), [](d::Pending& p) { p.create_images = true; }, {"create_images"}, true},
        {"ocr", st::Dialog(K::RecognizeText), [](d::Pending& p) { p.recognize = true; }, {"ocr"}, true},
        {"compare", st::Dialog(K::CompareFiles), [](d::Pending& p) { p.compare = true; }, {"compare"}, true},
        {"checker", st::Dialog(K::AccessibilityOptions), [](d::Pending& p) { p.check_accessibility = true; }, {"check"}, true},
        {"recover", st::Dialog(K::Recovery), [](d::Pending& p) { p.recover = true; p.close = true; }, {"recover(k1)", "recover(k2)"}, false},
        {"discard", st::Dialog(K::Recovery), [](d::Pending& p) { p.recover = false; p.close = true; }, {"discard(k1)", "discard(k2)"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(false);
        f.open("a.pdf", pdf_with_info({}));
        // Two offers, so that the recovery rows show one call per offer, in order. The other rows
        // must leave them alone.
        f.app->recovery_offers = {{"k1", "a.pdf"}, {"k2", "b.pdf"}};
        f.app->dialog = row.kind;
        d::Pending p;
        row.set(p);
        // The Print row sets only `export_`; adding `print` here and expecting "print_now" alone
        // shows that an export request from a dialog of another kind is ignored.
        if (row.kind.kind == K::Print) p.print = true;
        // Called directly, with no frame drawn, so the outcome depends on nothing but the kind,
        // its argument and the requests in `p`.
        d::finish_dialog(*f.app, row.kind.kind, row.kind.argument, false, p);
        EXPECT_EQ(f.calls, row.calls);
        EXPECT_EQ(f.app->dialog.has_value(), row.stays_open);
    }
}

// Zero takes the plural just as two does: "0 redaction marks", "1 redaction mark", "2 redaction
// marks". Sanitize has no count in its message.
TEST(FinishDialog, CountedMessagesUseTheSingularOnlyForOne) {
    struct Row {
        K kind;
        std::uint64_t n;
        const char* toast;
    };
    const Row rows[] = {
        {K::RedactApply, 0, "Applied 0 redaction marks. Save to remove the content from the file."},
        {K::RedactApply, 1, "Applied 1 redaction mark. Save to remove the content from the file."},
        {K::RedactApply, 2, "Applied 2 redaction marks. Save to remove the content from the file."},
        {K::RemoveHidden, 0, "Removed 0 hidden items. Save to remove them from the file."},
        {K::RemoveHidden, 1, "Removed 1 hidden item. Save to remove them from the file."},
        {K::RemoveHidden, 2, "Removed 2 hidden items. Save to remove them from the file."},
        {K::Sanitize, 0, "Document sanitized. Save to finish: saving rewrites the whole file."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(st::kind_name(row.kind));
        SCOPED_TRACE(row.n);
        Fixture f(false);
        f.open("a.pdf", pdf_with_info({}));
        // The number the fixture reports back for the edit, which is where the message gets its
        // count.
        f.marks = row.n;
        d::Pending p;
        p.finish = st::Dialog(row.kind);
        p.close = true;
        d::finish_dialog(*f.app, row.kind, 0, false, p);
        EXPECT_EQ(f.app->toast.value_or(""), row.toast);
        // The edit is made exactly once, also when it turns out to have found nothing.
        EXPECT_EQ(f.edits.size(), 1u);
    }
}

// The waiting save is kept as a callback beside the question. Closing the question without an
// answer must drop the callback unrun, or a later step could still overwrite the file.
TEST(FinishDialog, ClosingTheOverwriteQuestionDropsTheWaitingSave) {
    Fixture f(false);
    const auto id = f.open("a.pdf", pdf_with_info({}));
    int ran = 0;
    f.app->pending_overwrite = quorvant_ui::app::PendingOverwrite{"/tmp/x.pdf", id, false,
                                                                  [&](QuorvantApp&) { ++ran; }};
    f.app->dialog = st::Dialog(K::OverwriteChanged);
    d::Pending p;
    // Here the fourth argument is true and the requests are empty: that flag alone closes the
    // dialog, with no `close` set.
    d::finish_dialog(*f.app, K::OverwriteChanged, 0, true, p);
    EXPECT_FALSE(f.app->pending_overwrite);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(ran, 0);
}

// The draft's values have to reach the edit before the draft is reset, and the reset must leave no
// password behind in the app.
TEST(FinishDialog, ProtectAppliesTheDraftAndResetsIt) {
    Fixture f(false);
    f.open("a.pdf", pdf_with_info({}));
    f.app->protect_draft.password = "open-secret";
    f.app->protect_draft.confirm = "open-secret";
    // A level other than the default of 3, so the test can tell both that the chosen level reached
    // the edit and that the draft went back afterwards.
    f.app->protect_draft.options.level = 1;
    d::Pending p;
    p.protect = true;
    p.close = true;
    d::finish_dialog(*f.app, K::Protect, 0, false, p);
    ASSERT_EQ(f.edits.size(), 1u);
    const auto* protect = std::get_if<e::ProtectWithPassword>(&f.edits[0].value);
    ASSERT_TRUE(protect);
    ASSERT_TRUE(protect->protection.open_password);
    EXPECT_EQ(protect->protection.open_password->text(), "open-secret");
    // No permissions password was entered, so the edit carries none at all rather than an empty
    // one.
    EXPECT_FALSE(protect->protection.permissions_password);
    EXPECT_EQ(protect->protection.level, 1);
    EXPECT_TRUE(f.app->protect_draft.password.empty());
    EXPECT_EQ(f.app->protect_draft.options.level, 3);
    EXPECT_EQ(f.app->toast.value_or(""), "Password protection will be applied when you save");
}

// Control requests that come while the window starts are answered from the first drawn frame:
// a dialog open from the start is reported with its cautious button focused, whether the
// requests came before the first frame or in the one the fonts came in, never from a pass
// that drew nothing yet.
TEST(DialogHost, HeldControlRequestsSeeTheWidgetsOfTheFirstDrawnFrame) {
    // With 0 both requests are waiting before any frame has run; with 1 they arrive after the
    // first step. The answers must be the same.
    for (const int frames_before : {0, 1}) {
        SCOPED_TRACE(frames_before);
        Fixture f;
        auto client = f.app->attach_control(f.h->ctx());
        quorvant_ui::app::RecoveryMeta offer;
        offer.key = "1-2-3";
        offer.name = "turned.pdf";
        offer.saved_at = 1000;
        f.app->recovery_offers = {offer};
        // Set before the first step, so the dialog belongs to the window from its very start.
        f.app->dialog = st::Dialog(K::Recovery);
        for (int i = 0; i < frames_before; ++i) f.step();
        auto state_rx = client.send("ui.state", nullptr);
        auto focus_rx = client.send("ui.inspect", nlohmann::json{{"focused", true}});
        std::optional<quorvant_ui::control::Answer> state, focus;
        // The answers are produced by the frames that this same thread steps, so waiting for them
        // in a blocking way would stall. Each turn runs one frame and then looks without waiting,
        // and an answer once received is kept and not asked for again. The limit of 20 frames
        // turns a missing answer into a failure instead of an endless loop.
        for (int i = 0; i < 20 && !(state && focus); ++i) {
            f.step();
            if (!state) state = state_rx.wait_until(std::chrono::steady_clock::now());
            if (!focus) focus = focus_rx.wait_until(std::chrono::steady_clock::now());
        }
        // Two layers are checked: whether an answer came at all, and whether it is a result or an
        // error. The message tells the two failures apart.
        ASSERT_TRUE(state && *state) << (state ? state->error() : "no answer");
        ASSERT_TRUE(focus && *focus) << (focus ? focus->error() : "no answer");
        EXPECT_EQ((**state)["dialog"], "Recovery");
        const nlohmann::json& widgets = (**focus)["widgets"];
        // The request asked for the focused widget only, so exactly one is expected; an empty list
        // would mean the answer came from a pass without widgets.
        ASSERT_EQ(widgets.size(), 1u) << focus->value().dump();
        EXPECT_EQ(widgets[0]["label"], "Recover");
    }
}

}  // namespace

}  // namespace host_test

}  // namespace dialogs_test
