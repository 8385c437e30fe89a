// The notice bars: which show, their texts and buttons, and what their buttons do.

#include <gtest/gtest.h>

#include "area_fixtures.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/canvas/notices.hpp"

namespace notices_test {

using namespace area_test;
namespace bars = quorvant_ui::canvas::bars;
using bars::Button;
using bars::NoticeKind;

namespace {

// These constants are compared whole, by string equality or by looking up a label in the
// accessibility tree, so a change of one word in the bars' wording has to be made here as well.
const std::string kSecured =
    "This document is secured. Some changes are restricted by its security settings.";
// The count is part of the text, so this fits facts with form.fields = 3 and documents given three
// fields by with_text_fields. The single-field row below spells out its own singular sentence.
const std::string kFields = "This document contains 3 interactive form fields.";
const std::string kRepaired =
    "This file was damaged and has been repaired. Saving keeps the repaired version.";

// Without `certifies` this is an approval signature. The certificate is left unset, so a test that
// expects a signer's name in the text has to add one afterwards, as SignatureLine does.
bars::SignatureFacts signed_one(bars::Verdict v, bool certifies = false) {
    bars::SignatureFacts s;
    s.is_signed = true;
    s.verdict = v;
    s.certifies = certifies;
    return s;
}

// `d` with `n` text fields in its inspected info.
quorvant_engine::document::Document with_text_fields(quorvant_engine::document::Document d,
                                                     int n) {
    // The fields are appended as f0, f1, f2 and so on, so fields the document already has are kept
    // and count towards the number in the bar's text.
    for (int i = 0; i < n; ++i) {
        ins::Field fl;
        fl.name = "f" + std::to_string(i);
        fl.kind = ins::FieldKind::Text;
        d.info.fields.push_back(fl);
    }
    return d;
}

// Keeps the list's order, so comparing the result checks the order of the bars as well as which of
// them exist.
std::vector<NoticeKind> kinds(const std::vector<bars::Notice>& list) {
    std::vector<NoticeKind> out;
    for (const auto& n : list) out.push_back(n.kind);
    return out;
}

}  // namespace

// One set of facts starts with everything on and loses one fact at a time. Each step shows what
// the removed fact had been hiding, so the order of the assignments matters.
TEST(Notices, WhichBarsShow) {
    bars::NoticeFacts f;
    f.file_changed = true;
    f.snapshot_from = "a.pdf";
    f.signatures = {signed_one(bars::Verdict::Valid)};
    f.repaired = true;
    // The snapshot, the valid signature and the repair are all set too, yet the changed file's bar
    // comes alone.
    EXPECT_EQ(kinds(bars::notices_for(f)), std::vector{NoticeKind::FileChanged});
    const auto alone = bars::notices_for(f);
    // Vectors compare in order: Dismiss comes first in the list, which the window test below finds
    // drawn furthest right.
    EXPECT_EQ(alone[0].buttons, (std::vector{Button::Dismiss, Button::Reload}));

    f.file_changed = false;
    // The repair is still set but gives no bar here: a signature bar takes the general notice's
    // place. Clearing the signatures in the next step brings General back.
    EXPECT_EQ(kinds(bars::notices_for(f)), (std::vector{NoticeKind::Snapshot, NoticeKind::Signature}));
    f.signatures.clear();
    EXPECT_EQ(kinds(bars::notices_for(f)), (std::vector{NoticeKind::Snapshot, NoticeKind::General}));
    // Hiding the notices removes the general bar but not the snapshot's, which tells the user that
    // changes here don't reach the original.
    f.hide_notices = true;
    EXPECT_EQ(kinds(bars::notices_for(f)), std::vector{NoticeKind::Snapshot});

    bars::NoticeFacts snap;
    snap.snapshot_from = "report.pdf";
    snap.snapshot_revision = 3;
    // This flag alone picks the wording. Both texts name revision 3, once as the thing viewed and
    // once in brackets after "the signed version".
    snap.snapshot_is_revision = true;
    EXPECT_EQ(bars::notices_for(snap)[0].text,
              "You are viewing revision 3 of \u201creport.pdf\u201d. It is a snapshot: changes here "
              "won't affect the original.");
    snap.snapshot_is_revision = false;
    EXPECT_EQ(bars::notices_for(snap)[0].text,
              "You are viewing the signed version of \u201creport.pdf\u201d (revision 3). It is a "
              "snapshot: changes here won't affect the original.");
}

// The general notice shows one text; the form's other notes get a bar of their own, each a
// sentence, so that a note behind the layout's notice (the scripts' opening changes) is read.
TEST(Notices, FormNotesTheGeneralNoticeLeavesOutGetTheirOwnBar) {
    // Left without a full stop on purpose of the check below: the bar has to add one, while
    // "another note." brings its own and must not get a second.
    const std::string opened =
        "This form's scripts changed it on opening (1 field value); saving keeps those changes";
    bars::NoticeFacts f;
    f.form.xfa = bars::FormFacts::Xfa::Dynamic;
    // The layout holds a page count, a field count and its warnings. The warning is repeated as
    // the first form note, which is how the test sees that a note already shown by the general
    // notice is left out of the second bar.
    f.form.layout = bars::FormFacts::Layout{1, 3, {"a layout warning"}};
    f.form_notes = {"a layout warning", opened, "another note."};
    auto list = bars::notices_for(f);
    // An ASSERT, because the next lines index list[1] and would read past the end if the second
    // bar were absent.
    ASSERT_EQ(kinds(list), (std::vector{NoticeKind::General, NoticeKind::FormNotes}));
    // Two of the three notes remain. Each starts with a capital and ends with one full stop, with
    // a space between them: "another note." becomes "Another note."
    EXPECT_EQ(list[1].text, opened + ". Another note.");
    EXPECT_EQ(list[1].buttons, std::vector{Button::Dismiss});
    // Without a form text the general notice is the first note; the bar holds the rest.
    bars::NoticeFacts plain;
    // The engine's notice has the same text as the first form note, so that note counts as shown
    // and only "two" is left for the other bar.
    plain.engine_notice = "XFA removed: one";
    plain.form_notes = {"XFA removed: one", "XFA removed: two"};
    list = bars::notices_for(plain);
    ASSERT_EQ(kinds(list), (std::vector{NoticeKind::General, NoticeKind::FormNotes}));
    EXPECT_EQ(list[0].text, "XFA removed: one");
    // The form notes' bar closes its sentence with a full stop, whereas the general notice above
    // shows the engine's text exactly as it came.
    EXPECT_EQ(list[1].text, "XFA removed: two.");
    // Now the general notice shows the one note there is. Nothing is left over, and no empty
    // second bar may appear.
    plain.form_notes.pop_back();
    EXPECT_EQ(kinds(bars::notices_for(plain)), std::vector{NoticeKind::General});
    // Dismissed, neither shows.
    f.hide_notices = true;
    EXPECT_TRUE(bars::notices_for(f).empty());
}

// Checks which verdict decides the line when several signatures differ, and how the certifier's
// name is put together from a certificate with parts missing.
TEST(Notices, SignatureLine) {
    using V = bars::Verdict;
    struct Row {
        const char* name;
        std::vector<bars::SignatureFacts> sigs;
        std::string icon;
        std::string text;
    };
    bars::SignatureFacts cert = signed_one(V::Valid, true);
    // The order is the signer's common name, the organization and the issuer's common name, as the
    // first row's expected text shows.
    cert.certificate = bars::SignatureFacts::Certificate{"Ada Lovelace", "Analytical Engines",
                                                         "Babbage CA"};
    // A copy, so `cert` keeps its full certificate. Without an organization its comma goes too,
    // and without an issuer name the text says "an unknown issuer".
    bars::SignatureFacts no_issuer = cert;
    no_issuer.certificate->issuer_common.reset();
    no_issuer.certificate->organization.reset();
    // A default SignatureFacts counts as a field nobody has signed. Beside a valid signature it
    // doesn't disturb "all signatures are valid", and on its own it gives no line.
    bars::SignatureFacts unsigned_one;
    // The rows also fix precedence: one invalid approval outweighs a valid certification, and one
    // signature with problems outweighs a valid one. A certification with no certificate still
    // gets its bar, with nothing after "Certified by ".
    const Row rows[] = {
        {"certified", {cert, signed_one(V::Valid)}, "badge-check",
         "Certified by Ada Lovelace, Analytical Engines, certificate issued by Babbage CA."},
        {"certified, unknown issuer", {no_issuer}, "badge-check",
         "Certified by Ada Lovelace, certificate issued by an unknown issuer."},
        {"certified without a certificate", {signed_one(V::Valid, true)}, "badge-check",
         "Certified by "},
        {"a certification and an invalid approval", {cert, signed_one(V::Invalid)}, "circle-x",
         "At least one signature is invalid."},
        {"problems", {signed_one(V::Valid), signed_one(V::Problems)}, "triangle-alert",
         "At least one signature has problems."},
        {"all valid", {signed_one(V::Valid), unsigned_one}, "circle-check",
         "Signed and all signatures are valid."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto n = bars::signature_line(r.sigs);
        // Stops the test before the dereferences below. An ASSERT leaves the whole test function,
        // so the rows after a missing line are not tried.
        ASSERT_TRUE(n);
        EXPECT_EQ(n->icon, r.icon);
        EXPECT_EQ(n->text, r.text);
        // The button doesn't depend on the verdict: the rows share this one expectation instead of
        // having a column for it.
        EXPECT_EQ(n->buttons, std::vector{Button::SignaturePanel});
    }
    EXPECT_FALSE(bars::signature_line({unsigned_one}));
}

// The facts are built by copying a simpler set and changing one thing, so a difference between two
// rows' texts or buttons comes from that change. An edit to an early set therefore reaches the
// sets copied from it.
TEST(Notices, GeneralNoticeTextsAndButtons) {
    struct Row {
        const char* name;
        bars::NoticeFacts f;
        // An empty optional means that no notice at all is expected, which differs from a notice
        // with an empty text.
        std::optional<std::string> text;
        std::vector<Button> buttons;
        std::string icon;
    };
    bars::NoticeFacts fields;
    fields.form.fields = 3;
    // With fields that aren't all push buttons, the notice counts them and offers the highlight
    // toggle. `buttons_only` below has a count of 2 but gets neither.
    fields.form.only_push_buttons = false;
    bars::NoticeFacts one_field = fields;
    one_field.form.fields = 1;
    bars::NoticeFacts secured_fields = fields;
    // Being secured adds its sentence after the fields' one and puts its buttons behind theirs.
    // The icon stays that of the fields.
    secured_fields.secured = true;
    secured_fields.can_unlock = true;
    bars::NoticeFacts scripts = secured_fields;
    // Stopped scripts replace the whole text, including the security sentence, and change the
    // icon. The field and security buttons stay, the console's is added between them, and "Don't
    // show again" goes.
    scripts.scripts_off = true;
    // can_unlock is not set here, and the expected buttons have no Unlock.
    bars::NoticeFacts secured_only;
    secured_only.secured = true;
    bars::NoticeFacts repaired;
    repaired.repaired = true;
    // The fields' text wins over the repair's, and the Details button goes with the repair text.
    bars::NoticeFacts repaired_fields = fields;
    repaired_fields.repaired = true;
    bars::NoticeFacts buttons_only;
    buttons_only.form.fields = 2;
    buttons_only.form.only_push_buttons = true;
    // Push buttons alone don't hide the repair text as other fields do. The Details button,
    // present for a repaired file without a form, is still not offered.
    buttons_only.repaired = true;
    bars::NoticeFacts noted;
    noted.engine_notice = "A note from the engine";
    // No layout is set, so the text has to explain the placeholder page. With a layout, in the
    // next set, it reports the result of laying out instead.
    bars::NoticeFacts xfa_dyn;
    xfa_dyn.form.xfa = bars::FormFacts::Xfa::Dynamic;
    bars::NoticeFacts xfa_laid = xfa_dyn;
    // One page and two fields check both the singular and the plural. The notes are joined by a
    // semicolon with only the first capitalised, unlike the form notes' bar, which makes each its
    // own sentence.
    xfa_laid.form.layout = bars::FormFacts::Layout{1, 2, {"first note", "second note"}};
    bars::NoticeFacts unrun = fields;
    // The names are listed in the order given, separated by commas, after the fields' sentence
    // rather than in place of it.
    unrun.form.unrun_events = {"will save", "page open"};
    // The copy is still marked repaired, so this row also shows that the sentence on unrun scripts
    // wins over the repair text.
    bars::NoticeFacts unrun_buttons = buttons_only;
    unrun_buttons.form.unrun_events = {"did print"};

    const Row rows[] = {
        {"nothing", {}, std::nullopt, {}, ""},
        {"fields", fields, kFields, {Button::Dismiss, Button::FieldToggle}, "text-cursor-input"},
        {"one field", one_field, "This document contains 1 interactive form field.",
         {Button::Dismiss, Button::FieldToggle}, "text-cursor-input"},
        {"secured with fields", secured_fields, kFields + " " + kSecured,
         {Button::Dismiss, Button::FieldToggle, Button::SecuritySettings, Button::Unlock,
          Button::DontShowAgain},
         "text-cursor-input"},
        {"secured, scripts stopped", scripts,
         "This form's scripts are turned off because one ran too long. Reopen the document to "
         "run them again.",
         {Button::Dismiss, Button::FieldToggle, Button::JavaScriptConsole, Button::SecuritySettings,
          Button::Unlock},
         "triangle-alert"},
        {"secured alone", secured_only, kSecured,
         {Button::Dismiss, Button::SecuritySettings, Button::DontShowAgain}, "lock"},
        {"repaired", repaired, kRepaired, {Button::Dismiss, Button::Details}, "bandage"},
        {"repaired with fields", repaired_fields, kFields, {Button::Dismiss, Button::FieldToggle},
         "text-cursor-input"},
        {"only push buttons", buttons_only, kRepaired, {Button::Dismiss}, "bandage"},
        {"scripts for events not run", unrun,
         kFields + " This form has scripts for events that aren't run: will save, page open.",
         {Button::Dismiss, Button::FieldToggle}, "text-cursor-input"},
        {"push buttons with scripts not run", unrun_buttons,
         "This form has scripts for events that aren't run: did print.", {Button::Dismiss},
         "triangle-alert"},
        {"engine note", noted, "A note from the engine", {Button::Dismiss}, "triangle-alert"},
        {"dynamic XFA placeholder", xfa_dyn,
         "This is a dynamic XFA form, which Kestrelon PDF can't display yet. What you see is the "
         "file's placeholder page.",
         {Button::Dismiss}, "triangle-alert"},
        {"dynamic XFA laid out", xfa_laid,
         "Dynamic XFA form laid out from its template: 1 page, 2 fields. First note; second note.",
         {Button::Dismiss, Button::FieldToggle}, "text-cursor-input"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto n = bars::general_notice(r.f);
        // Presence is compared first, so past this line either both the notice and the expected
        // text exist or neither does, and *r.text can be read.
        ASSERT_EQ(n.has_value(), r.text.has_value());
        // The "nothing" row ends here; its empty buttons and icon only fill the columns.
        if (!n) continue;
        EXPECT_EQ(n->text, *r.text);
        EXPECT_EQ(n->buttons, r.buttons);
        EXPECT_EQ(n->icon, r.icon);
    }
}

// The last argument is a set of permission bits. The bit of value 8 decides `secured`, while
// `can_unlock` also looks at others.
TEST(Notices, SecurityRules) {
    // 0xFFFFFFF4 ends in binary 0100, so the bit of value 8 is clear although nearly all higher
    // bits are set: changing the document is restricted, and the notice is due.
    EXPECT_TRUE(bars::secured(true, true, false, 0xFFFFFFF4u));
    EXPECT_FALSE(bars::secured(false, true, false, 0xFFFFFFF4u));  // "Don't show again"
    EXPECT_FALSE(bars::secured(true, true, true, 0));              // owner rights
    EXPECT_FALSE(bars::secured(true, true, false, 8));             // may modify
    EXPECT_FALSE(bars::secured(true, false, false, 0));
    // Works out to 0xFFFFF3FC: the bit of value 8 is set, but 1024 and 2048 are clear. Unlocking
    // can thus still gain something where `secured` would find no restriction.
    EXPECT_TRUE(bars::can_unlock(true, false, 0xFFFFF0C0u | 0x33Cu));
    EXPECT_FALSE(bars::can_unlock(true, false, 0xFFFFFFFFu));
    // With owner rights there is nothing to gain by unlocking, even when not a single permission
    // bit is set.
    EXPECT_FALSE(bars::can_unlock(true, true, 0));
}

// The bars drawn in a window: buttons right to left, and what a click does.
TEST(NoticeBars, ButtonsAndTheirEffects) {
    Host host;
    auto d = with_text_fields(plain_doc(2), 3);
    host.add(std::move(d));
    auto h = harness(host);
    h->step();
    const qt::AccessNode& dismiss = h->get(qt::Role::Button, "Dismiss");
    const qt::AccessNode& toggle = h->get(qt::Role::Button, "Hide field highlights");
    // Dismiss is first in the notice's button list and lies entirely to the right of the toggle:
    // the list is laid out from the right edge inwards.
    EXPECT_GT(dismiss.bounds.min.x, toggle.bounds.max.x);
    EXPECT_NE(h->tree().find(qt::Role::Label, kFields), nullptr);
    // The strip is 28 points plus its margins, above the pages.
    const qt::AccessNode* pages = h->tree().find(qt::Role::ScrollArea, "Pages");
    ASSERT_NE(pages, nullptr);
    // 42 is the strip's 28 points plus 14 of margins. The tests below use the same number for a
    // bar one line high.
    EXPECT_FLOAT_EQ(pages->bounds.min.y, 42);

    h->click_node(qt::Role::Button, "Hide field highlights");
    h->step();
    EXPECT_FALSE(host.views[0].highlight_fields);
    // The toggle changes the view and also tells the host, which records the call, so the choice
    // reaches the preference too.
    EXPECT_EQ(host.calls, std::vector<std::string>{"highlight pref off"});
    // The click takes effect during the step before this one. The button's new label is looked for
    // after one more frame, drawn from the changed state.
    h->step();
    h->get(qt::Role::Button, "Highlight fields");

    h->click_node(qt::Role::Button, "Dismiss");
    h->step();
    EXPECT_TRUE(host.views[0].hide_notices);
    h->step();
    EXPECT_EQ(h->tree().find(qt::Role::Button, "Dismiss"), nullptr);
    // The strip and its margins are both given back, so no gap stays above the pages.
    EXPECT_FLOAT_EQ(h->tree().find(qt::Role::ScrollArea, "Pages")->bounds.min.y, 0);
}

// After an edit the document holds its page list alone until the inspection comes back: the
// form's bar stays meanwhile, and so do the pages under it. A bar that went for that frame and
// came back moved the pages down by its height for good (the pages keep their place on the
// screen when a bar comes, and cannot go above their top when it goes).
TEST(NoticeBars, TheFormsBarStaysWhileAnEditsInspectionIsPending) {
    Host host;
    auto d = with_text_fields(plain_doc(2), 3);
    // A copy taken before `d` is moved into the host, to be put back later as the finished
    // inspection.
    const auto inspected = d.info;
    const cv::DocId id = host.add(std::move(d));
    auto h = harness(host);
    h->step();
    // Gives -1 when there is no scroll area, so the comparison with 42 fails with a message
    // instead of a null pointer being read.
    const auto pages_top = [&] {
        const qt::AccessNode* pages = h->tree().find(qt::Role::ScrollArea, "Pages");
        return pages ? pages->bounds.min.y : -1.0f;
    };
    ASSERT_NE(h->tree().find(qt::Role::Label, kFields), nullptr);
    EXPECT_FLOAT_EQ(pages_top(), 42);
    h->step();
    ASSERT_TRUE(host.painted_at);
    // The offset is kept as well as the top edge, because the pages could be shifted inside a
    // scroll area that itself hasn't moved.
    const auto offset = host.painted_at->y;

    auto& doc = **host.s.find(id);
    doc.info.fields.clear();  // what the page list alone holds
    // Set together with the emptied field list and before the next frame. The flag tells the bar
    // that the missing fields are unknown for now, not gone.
    doc.info_pending = true;
    h->step();
    EXPECT_NE(h->tree().find(qt::Role::Label, kFields), nullptr);
    EXPECT_FLOAT_EQ(pages_top(), 42);

    // The fields return and the pending flag falls before the same frame, so no frame sees an
    // empty list that claims to be final.
    doc.info = inspected;
    doc.info_pending = false;
    h->step();
    h->step();
    EXPECT_NE(h->tree().find(qt::Role::Label, kFields), nullptr);
    EXPECT_FLOAT_EQ(pages_top(), 42);
    // Equal to the offset from before the edit: neither the pending frame nor the return of the
    // inspection has scrolled the pages.
    EXPECT_DOUBLE_EQ(host.painted_at->y, offset);

    // The pending info of an open has no earlier inspection to keep: the bar waits for it.
    doc.info.fields.clear();
    doc.info_pending = true;
    // The fields and the pending flag are as in the edit above; this flag is the difference. The
    // bar must go even though the same view showed it a frame ago.
    doc.info_from_open = true;
    h->step();
    EXPECT_EQ(h->tree().find(qt::Role::Label, kFields), nullptr);
}

TEST(NoticeBars, SnapshotCloseClosesTheTabNextFrame) {
    for (bool unsaved : {false, true}) {
        SCOPED_TRACE(unsaved ? "unsaved work" : "nothing unsaved");
        Host host;
        host.unsaved = unsaved;
        host.add(plain_doc(1));
        // Being a snapshot is what gives this view the bar with the Close button.
        host.views[0].snapshot_of = cv::SnapshotOf{"a.pdf", 2, true};
        auto h = harness(host);
        h->step();
        h->click_node(qt::Role::Button, "Close");
        h->step();
        // The click only leaves a request on the view. The tab is still there after this frame,
        // and the host hears of it in the next step.
        EXPECT_TRUE(host.views[0].close_requested);
        h->step();
        if (unsaved) {
            EXPECT_EQ(host.calls, std::vector<std::string>{"confirm close"});
            // Asking uses the request up, so the tab is no longer marked for closing while the
            // question is open.
            EXPECT_FALSE(host.views[0].close_requested);
        } else {
            EXPECT_EQ(host.calls, std::vector<std::string>{"close tab 0"});
        }
    }
}

TEST(NoticeBars, FileChangedAndSecurityButtons) {
    Host host;
    host.add(plain_doc(1));
    host.views[0].file_changed = true;
    auto h = harness(host);
    h->step();
    h->click_node(qt::Role::Button, "Reload");
    h->step();
    // Reload doesn't take the bar away by itself: the button is still there to be clicked a frame
    // later, and it is Dismiss that clears the flag.
    h->click_node(qt::Role::Button, "Dismiss");
    h->step();
    EXPECT_FALSE(host.views[0].file_changed);
    // Still the one call, so dismissing tells the host nothing.
    EXPECT_EQ(host.calls, std::vector<std::string>{"reload"});
}

TEST(NoticeBars, NarrowBarCutsTheTextToOneLine) {
    Host host;
    auto d = plain_doc(1);
    // 400 letters without a space form a single word, so the text can't be broken at a word's end.
    // The document has no form fields; the note alone brings up the bar.
    d.form_notes.push_back(std::string(400, 'x'));
    host.add(std::move(d));
    auto wide = harness(host, {1440, 920});
    wide->step();
    const float wide_top = wide->tree().find(qt::Role::ScrollArea, "Pages")->bounds.min.y;
    EXPECT_GT(wide_top, 42);  // the long text wraps in a wide bar
    Host host2;
    auto d2 = plain_doc(1);
    d2.form_notes.push_back(std::string(400, 'x'));
    host2.add(std::move(d2));
    // At 150 points wide the same text would need many lines. The bar cuts it instead, and the
    // pages start at 42 as under any bar of one line.
    auto narrow = harness(host2, {150, 600});
    narrow->step();
    EXPECT_FLOAT_EQ(narrow->tree().find(qt::Role::ScrollArea, "Pages")->bounds.min.y, 42);
}

// With no pages the view shows a label in place of the page column, so the scroll area other tests
// look up doesn't exist at all.
TEST(NoticeBars, NoPagesShowsOnlyTheMessage) {
    Host host;
    host.add(plain_doc(0));
    auto h = harness(host);
    h->step();
    EXPECT_NE(h->tree().find(qt::Role::Label, "This document has no pages."), nullptr);
    EXPECT_EQ(h->tree().find(qt::Role::ScrollArea, "Pages"), nullptr);
}

// Real files, read back through the accessibility tree.
// The signature bar reads the session's validated list: untrusted, broken, and trusted once
// the root certificate the signature carries is trusted.
TEST(NoticeBars, SignatureVerdictsOfRealFiles) {
    QV_REQUIRE_CORPUS();
    const auto dir = quorvant_testkit::corpus_dir();
    const std::string problems = "At least one signature has problems.";
    const struct {
        const char* file;
        std::string text;
    } rows[] = {
        {"qpdf/digitally-signed.pdf", problems},
        {"verapdf/PDF_A-2b_6.1_File_structure_6.1.12_Permissions_veraPDF_test_suite_6-1-12-t02-fail-b.pdf",
         "At least one signature is invalid."},
        {"pdfjs/bug854315.pdf", problems},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        Host host;
        const auto bytes = file_bytes((dir / r.file).string());
        // The session opens the bytes under the row's file name. The last argument is the
        // password, which these files are opened without.
        auto id = host.s.open(r.file, std::nullopt,
                              std::make_shared<const std::vector<std::uint8_t>>(bytes), std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        // The session already holds the document, so the view is made from its id and info
        // directly instead of through host.add.
        host.views.push_back(cv::DocView::make(*id, (*host.s.find(*id))->info, {}));
        auto h = harness(host);
        h->step();
        EXPECT_NE(h->tree().find(qt::Role::Label, r.text), nullptr);
        // Only this file goes on to the trust step. The string_view makes the comparison one of
        // characters, not of pointers.
        if (std::string_view(r.file) != "pdfjs/bug854315.pdf") continue;
        const auto& listed = *(*host.s.find(*id))->signatures;
        // With exactly one signature, the final "all signatures are valid" can only come from this
        // one's verdict having changed.
        ASSERT_EQ(listed.size(), 1u);
        ASSERT_FALSE(listed[0].chain.empty());
        host.s.set_trusted_certificates({listed[0].chain.back().der});
        // One frame after the trusted list changes, the bar shows the new verdict without the
        // document being opened again.
        h->step();
        EXPECT_NE(h->tree().find(qt::Role::Label, "Signed and all signatures are valid."), nullptr);
    }
}

TEST(NoticeBars, RealFiles) {
    QV_REQUIRE_CORPUS();
    const auto dir = quorvant_testkit::corpus_dir();
    struct Row {
        const char* file;
        std::optional<std::string> password;
        std::string text;
        std::vector<std::string> buttons;
        // Buttons that must not be there: the repaired file offers nothing about security, and the
        // secured one has no repair details.
        std::vector<std::string> absent;
    };
    const Row rows[] = {
        {"qpdf/bad19.pdf", std::nullopt, kRepaired, {"Dismiss", "Details"}, {"Security settings"}},
        {"qpdf/enc-R3_V2_U_view_O_master.pdf", "view", kSecured,
         {"Dismiss", "Security settings", "Unlock\u2026", "Don't show again"}, {"Details"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        Host host;
        const auto bytes = file_bytes((dir / r.file).string());
        auto id = host.s.open(r.file, std::nullopt,
                              std::make_shared<const std::vector<std::uint8_t>>(bytes), r.password);
        // The error's message is printed on failure; the id is dereferenced right after, so the
        // test can't go on without it.
        ASSERT_TRUE(id) << id.error().message();
        host.views.push_back(cv::DocView::make(*id, (*host.s.find(*id))->info, {}));
        auto h = harness(host);
        h->step();
        EXPECT_NE(h->tree().find(qt::Role::Label, r.text), nullptr);
        for (const auto& b : r.buttons) EXPECT_NE(h->tree().find(qt::Role::Button, b), nullptr) << b;
        for (const auto& b : r.absent) EXPECT_EQ(h->tree().find(qt::Role::Button, b), nullptr) << b;
    }
}

}  // namespace notices_test
