// The watermark, background and header-and-footer dialog through the real host: when OK may
// apply, the insert buttons and the Bates opening, the edit OK sends for each kind, the file
// picker's answers (kept, dropped, failed), the preview's page and geometry, and real marks
// through the engine read back with pdftotext, qpdf and mutool.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/marks_ui.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"

#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marks_dialog_test {
namespace {

using namespace dialogs_test;
namespace mu = quorvant_ui::dialogs::marks_ui;
namespace e = quorvant_engine::edit;
namespace pk = quorvant_ui::platform::pickers;
namespace tk = quorvant_testkit;
using MK = st::MarkKind;

// A document of `n` pages of 612 × 792 (page 2, when there, 300 × 400).
std::string pages_pdf(std::size_t n) {
    // Objects 1 and 2 are the catalog and the page tree, so page i is object 3 + i. For n = 3 the
    // list reads "3 0 R 4 0 R 5 0 R ", and the loop below must number its objects the same way.
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
    std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >> endobj\n";
    for (std::size_t i = 0; i < n; ++i) {
        text += std::to_string(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                (i == 1 ? "300 400" : "612 792") + "] >> endobj\n";
    }
    // The names in double braces are left for build_pdf, so no offset or object count has to be
    // kept in step here when n changes.
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

// Reads a whole corpus file by its path under the corpus folder. The tests that call this run
// QV_REQUIRE_CORPUS first.
std::string corpus(const std::string& rel) { return tk::read_file((tk::corpus_dir() / rel).string()); }

// Copies the characters into a shared, constant byte vector, the form a chosen file is held in.
// Because the pointer is shared, a test can later check that an edit carries the same bytes and
// not a copy of them.
quorvant_engine::doc_state::Bytes bytes_of(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// One window with one open document and the marks dialog's helpers. A test usually fills the
// draft, opens the dialog by command, then clicks and reads the result. Without real edits the
// tests read what OK sent from the fixture's list; with them they wait for the document itself to
// change.
struct Dialog {
    Fixture f;
    // The file dialogs asked for, answered by the test.
    std::vector<pk::Waiting> asked;
    // The picker callback set below captures this object's address, so a Dialog must stay where it
    // was built: copying or moving it would leave the callback writing to the old one.
    explicit Dialog(const std::string& bytes, bool real_edits = false) : f(real_edits, {1200, 950}) {
        f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
        // Stores the request in place of showing a file dialog. The test decides later, through
        // answer(), what was picked, and may change the dialog's state in between.
        f.app->services().show_picker = [this](QuorvantApp&, pk::Waiting w) { asked.push_back(std::move(w)); };
        // This is the first document opened, so it is tab 0, which the tests below read as docs[0]
        // and tab_document(0).
        f.open("doc.pdf", bytes);
        f.run(2);
    }
    // What a test wrote to the draft beforehand is still there once the dialog is open. A failed
    // ASSERT here returns from this helper alone, so the calling test goes on to its next
    // statement.
    void open(std::string_view command) {
        ASSERT_TRUE(f.app->execute(command)) << command;
        ASSERT_TRUE(f.app->dialog && f.app->dialog->kind == st::DialogKind::Marks);
        f.run(3);
    }
    // The application's live draft, not a copy. A write shows in the dialog after the next frames
    // have run, which is why tests call run() between a change and the check on labels or buttons.
    mu::MarksDraft& draft() { return f.app->marks_draft; }
    bool ok_enabled() const { return !f.h->get(Role::Button, "OK").disabled; }
    // Sets a number field through its accessibility action. The value is in the unit the field
    // shows, so 10 in a millimetre field ends up in the draft as about 28.35 points.
    void set(std::string_view field, double value) {
        f.h->act(f.h->get(Role::SpinButton, field).id, qt::AccessAction::SetValue, value);
        f.run(2);
    }
    // Answers the oldest file dialog with `paths` (none: cancelled).
    void answer(std::vector<std::string> paths) {
        ASSERT_FALSE(asked.empty());
        // The request is moved out and erased before the frames run, so a new request made during
        // those frames is not mistaken for this one.
        pk::Waiting w = std::move(asked.front());
        asked.erase(asked.begin());
        {
            // The inner block ends the guard's life as soon as the answer is queued, before the
            // frames below run.
            pk::Showing guard(f.app->pickers.showing, nullptr);
            // The answer carries the request's own guard and continuation, so it stays tied to the
            // dialog that asked, even if another one is on screen by now.
            f.app->pickers.picked->push(pk::Picked{w.guard, std::move(paths), std::move(w.then)});
        }
        f.run(2);
    }
    // The newest recorded edit. At least one must exist, so the callers first assert the size of
    // the list.
    const e::Edit& sent() const { return f.edits.back(); }
    // The dialog's own widget of this role and label: the window has page arrows too.
    const qt::AccessNode& in_dialog(Role role, std::string_view label) const {
        const auto& tree = f.h->tree();
        // A label alone is not enough, so each match is traced up through its parents until a
        // dialog is met. The climb ends at a missing parent or at a node that is its own parent,
        // which would otherwise loop for ever.
        for (const auto& n : tree.nodes()) {
            if (n.role != role || n.label != label) continue;
            for (const auto* up = tree.get(n.parent); up && up->parent != up->id; up = tree.get(up->parent))
                if (up->role == Role::Dialog) return n;
        }
        // With no match inside a dialog, the window-wide lookup decides the result.
        return f.h->get(role, label);
    }
    void click_in_dialog(Role role, std::string_view label) {
        // Clicks by position, since a click by role and label could land on the window's own
        // button of the same name.
        f.h->click(in_dialog(role, label).bounds.center());
        f.run(2);
    }
};

// Checks the OK button from both sides: its enabled state, and whether clicking it really sends an
// edit. A row is applied to the draft before the command opens the dialog, so the very first
// frames already have to judge it.
TEST(MarksDialog, OkOnlyWithDrawableContentOnSomePages) {
    struct Row {
        const char* name;
        const char* command;
        std::function<void(mu::MarksDraft&)> set;
        bool ok;
        // The character the dialog must name as undrawable. Left empty, the row makes no claim
        // about a message.
        std::optional<char32_t> red;
    };
    // The rows differ in which rule turns OK off: blank text, a character outside WinAnsi, an
    // empty page range or a missing file. The euro sign is there because WinAnsi has it although
    // it lies outside Latin-1.
    const Row rows[] = {
        {"all six boxes blank", "edit.header_footer", [](mu::MarksDraft& d) { d.header_footer.texts = {" ", "", "\n", "", "", ""}; }, false, {}},
        {"a centre footer", "edit.header_footer", [](mu::MarksDraft& d) { d.header_footer.texts[4] = "Page <<1>>"; }, true, {}},
        {"a header with the euro sign", "edit.header_footer", [](mu::MarksDraft& d) { d.header_footer.texts[0] = "5 \u20ac"; }, true, {}},
        {"a header outside WinAnsi", "edit.header_footer", [](mu::MarksDraft& d) { d.header_footer.texts[0] = "\u0416"; }, false, U'\u0416'},
        {"pages from 5 to 2", "edit.header_footer",
         [](mu::MarksDraft& d) { d.header_footer.texts[1] = "x"; d.range.all_pages = false; d.range.from = 5; d.range.to = 2; }, false, {}},
        {"even pages of one page", "edit.watermark", [](mu::MarksDraft& d) { d.watermark.text = "A"; d.range.subset = mu::PageRange::PageParity::Even; }, false, {}},
        {"a watermark of spaces", "edit.watermark", [](mu::MarksDraft& d) { d.watermark.text = "   "; }, false, {}},
        {"a watermark text", "edit.watermark", [](mu::MarksDraft& d) { d.watermark.text = "DRAFT"; }, true, {}},
        {"a watermark outside WinAnsi", "edit.watermark", [](mu::MarksDraft& d) { d.watermark.text = "\u0416"; }, false, U'\u0416'},
        {"a picture watermark without a file", "edit.watermark", [](mu::MarksDraft& d) { d.from_file = true; d.watermark.text = "\u0416"; }, false, {}},
        {"a picture watermark", "edit.watermark", [](mu::MarksDraft& d) { d.from_file = true; d.file = mu::ChosenFile{"a.png", bytes_of("png")}; }, true, {}},
        {"a colour background", "edit.background", [](mu::MarksDraft&) {}, true, {}},
        {"a picture background without a file", "edit.background", [](mu::MarksDraft& d) { d.from_file = true; }, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new dialog for each row keeps one row's draft out of the next. One page with the even
        // subset leaves nothing to mark, while six pages make "from 5 to 2" empty through its
        // order and not through the document's length.
        Dialog d(pages_pdf(std::string_view(row.name) == "even pages of one page" ? 1 : 6));
        row.set(d.draft());
        d.open(row.command);
        EXPECT_EQ(d.ok_enabled(), row.ok);
        const std::string red = row.red ? quorvant_ui::tools::content_ui::undrawable_message(*row.red) : "";
        if (row.red) {
            EXPECT_TRUE(d.f.shows(Role::Label, red)) << red;
        }
        // Clicked even when disabled: a disabled OK must send nothing, an enabled one exactly one
        // edit.
        d.f.click(Role::Button, "OK");
        EXPECT_EQ(d.f.edits.size(), row.ok ? 1u : 0u);
    }
}

TEST(MarksDialog, HeadingsFollowTheKindAndTheMode) {
    Dialog d(pages_pdf(3));
    d.open("edit.watermark");
    EXPECT_TRUE(d.f.shows(Role::Label, "Add Watermark"));
    EXPECT_FALSE(d.f.shows(Role::Label, "Replaces the existing one on those pages."));
    d.f.click(Role::Button, "Cancel");
    EXPECT_FALSE(d.f.app->dialog);
    // The update commands need a mark of the kind; the mode is what they set.
    d.draft().update = true;
    // Sets the dialog directly instead of running a command, so the update flag written to the
    // draft just before is what the heading is drawn from.
    d.f.app->dialog = st::Dialog::marks(MK::Background);
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Update Background"));
    EXPECT_TRUE(d.f.shows(Role::Label, "Replaces the existing one on those pages."));
    // Swaps the kind while a dialog is already open. The flag is still set, so the heading changes
    // its noun and keeps "Update".
    d.f.app->dialog = st::Dialog::marks(MK::HeaderFooter);
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Update Header and Footer"));
}

TEST(MarksDialog, InsertButtonsAppendToTheFocusedBoxAndBatesUsesTheRightFooter) {
    Dialog d(pages_pdf(3));
    d.open("edit.header_footer");
    // Boxes are numbered header first, then footer, each left, centre, right: 0 to 2 are the
    // header and 3 to 5 the footer. Before a box is clicked, inserts go to 1, the centre header.
    EXPECT_EQ(d.draft().current_box, 1u);
    d.f.click(Role::TextField, "Center Header Text");
    d.f.h->type("Page ");
    d.f.run(2);
    d.f.choose("Page number token", "1 of n");
    // The caret back at the start: the token still goes at the end.
    d.f.h->key(qt::Key::Home);
    // The button takes the focus from the text field, so the box to fill has to be remembered in
    // the draft. The expected "Page <<1 of n>>" proves the token is appended and not put at the
    // caret.
    d.f.click(Role::Button, "Insert Page Number");
    EXPECT_EQ(d.draft().header_footer.texts[1], "Page <<1 of n>>");
    d.f.click(Role::TextField, "Left Footer Text");
    // Clicking into a box is what moves the insert target; the third box counted from zero is the
    // left footer.
    EXPECT_EQ(d.draft().current_box, 3u);
    d.f.choose("Date token", "yyyy-mm-dd");
    d.f.click(Role::Button, "Insert Date");
    EXPECT_EQ(d.draft().header_footer.texts[3], "<<yyyy-mm-dd>>");
    d.f.click(Role::Button, "Cancel");

    // Bates: the right footer's text is replaced once, and inserts go there.
    d.draft().header_footer.texts[5] = "old";
    d.open("edit.bates");
    EXPECT_EQ(d.draft().header_footer.texts[5], mu::kBatesToken);
    EXPECT_EQ(d.draft().current_box, 5u);
    // The "1 of n" format chosen before Cancel still applies after reopening, and the token lands
    // behind the Bates token in the right footer.
    d.f.click(Role::Button, "Insert Page Number");
    EXPECT_EQ(d.draft().header_footer.texts[5], std::string(mu::kBatesToken) + "<<1 of n>>");
    d.f.click(Role::Button, "OK");
    ASSERT_EQ(d.f.edits.size(), 1u);
    const auto& hf = std::get<e::SetHeaderFooter>(d.sent().value);
    EXPECT_EQ(hf.spec.texts[5], std::string(mu::kBatesToken) + "<<1 of n>>");
    // The edit lists pages from zero, so all three pages are 0, 1 and 2.
    EXPECT_EQ(hf.pages, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_FALSE(hf.update);
    EXPECT_EQ(hf.spec.size, 8);
    EXPECT_EQ(hf.spec.margin_left, 72);
}

// After a header and footer were added, Bates numbering adds only the number: the boxes it
// sends hold the Bates token and nothing of the header and footer already on the pages.
TEST(MarksDialog, BatesNumberingDoesNotWriteTheHeaderAndFooterAgain) {
    struct Row {
        const char* name;
        std::array<std::string, 6> before;
        // The one box expected to hold text in the edit; the other five must be empty.
        std::size_t bates_box;
        std::string bates_text;
    };
    // A Bates token with its own settings and some text before it. It must come through unchanged,
    // not be swapped for the default token.
    const std::string kept = "BX-<<Bates Number#4#20#BX-#-C>>";
    const Row rows[] = {
        {"no Bates token yet", {"", "User Manual", "", "<<yyyy-mm-dd>>", "Page <<1 of n>>", "Confidential"},
         5, std::string(mu::kBatesToken)},
        {"a Bates token in a box already", {"Draft", "", kept, "", "<<1>>", ""}, 2, kept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dialog d(pages_pdf(3));
        // Puts the draft in the state an earlier header and footer would leave it in. In the
        // second row box 2 already has a Bates token, so that box is used and the right footer
        // stays empty.
        d.draft().header_footer.texts = row.before;
        d.open("edit.bates");
        d.f.click(Role::Button, "OK");
        ASSERT_EQ(d.f.edits.size(), 1u);
        const auto& hf = std::get<e::SetHeaderFooter>(d.sent().value);
        EXPECT_FALSE(hf.update) << "the marks already on the pages stay";
        // Checks all six boxes, so leftover text such as "User Manual" or "Confidential" would
        // fail under its own box number.
        for (std::size_t box = 0; box < 6; ++box) {
            SCOPED_TRACE(box);
            EXPECT_EQ(hf.spec.texts[box], box == row.bates_box ? row.bates_text : "");
        }
    }
}

TEST(MarksDialog, MarginsShowInTheUnitAndStayWithinTheirLimits) {
    Dialog d(pages_pdf(1));
    d.f.app->units = quorvant_ui::persist::units::Unit::Millimetres;
    d.open("edit.header_footer");
    EXPECT_TRUE(d.f.shows(Role::Label, "Margins (mm)"));
    // The default left margin is 72 points, one inch, which is 25.4 mm.
    EXPECT_EQ(d.f.h->get(Role::SpinButton, "Left").value_text, "25.4");
    // 400 mm is about 1134 points, so the stored margin stops at 720. The draft keeps points
    // whatever unit is shown.
    d.set("Top", 400);  // more than 720 points
    EXPECT_NEAR(d.draft().header_footer.margin_top, 720, 1e-9);
    // Within the limits the value is just converted: 10 × 72 / 25.4 is about 28.35 points.
    d.set("Bottom", 10);
    EXPECT_NEAR(d.draft().header_footer.margin_bottom, 10 * 72 / 25.4, 1e-9);
}

TEST(MarksDialog, WatermarkEditCarriesFitSizeAndTheFilePage) {
    Dialog d(pages_pdf(4));
    d.draft().watermark.text = "DRAFT";
    d.open("edit.watermark");
    // The size field shows 72 the first time; with "Fit to page" the edit carries 0.
    EXPECT_EQ(d.f.h->get(Role::SpinButton, "Size").value_text, "72");
    // The field still shows its 72 but cannot be edited while the text is fitted to the page. Zero
    // in the edit is what asks for the fit.
    EXPECT_TRUE(d.f.h->get(Role::SpinButton, "Size").disabled);
    d.f.click(Role::Button, "OK");
    ASSERT_EQ(d.f.edits.size(), 1u);
    const auto& w = std::get<e::SetWatermark>(d.sent().value);
    EXPECT_EQ(w.spec.size, 0);
    EXPECT_EQ(w.spec.rotation, 45);
    EXPECT_EQ(w.spec.opacity, 0.5);
    EXPECT_FALSE(w.picture);

    // A PDF file offers its page number, sent as an index.
    d.draft().from_file = true;
    d.draft().file = mu::ChosenFile{"pages.pdf", bytes_of("%PDF-1.4 ...")};
    d.open("edit.watermark");
    // The field counts from 1 and the edit from 0, so 3 is sent as page 2.
    d.set("Page number", 3);
    d.f.click(Role::Button, "OK");
    ASSERT_EQ(d.f.edits.size(), 2u);
    const auto& p = std::get<e::SetWatermark>(d.sent().value);
    ASSERT_TRUE(p.picture);
    EXPECT_EQ(p.picture->page, 2u);
    EXPECT_EQ(p.picture->name, "pages.pdf");
    // Comparing shared pointers compares addresses, so a copy with equal contents would fail here.
    EXPECT_EQ(p.picture->bytes, d.draft().file->bytes);  // the same shared bytes
    // A PNG does not; the background shares the file and the File choice.
    d.draft().file = mu::ChosenFile{"logo.png", bytes_of("\x89PNG")};
    d.open("edit.background");
    EXPECT_FALSE(d.f.shows(Role::SpinButton, "Page number"));
    EXPECT_TRUE(d.f.shows(Role::Label, "logo.png"));
    // Accepts either way the accessibility tree may report a chosen radio button, as selected or
    // as toggled.
    EXPECT_TRUE(d.f.h->get(Role::RadioButton, "File").selected || d.f.h->get(Role::RadioButton, "File").toggled == true);
}

TEST(MarksDialog, PickerAnswersAreKeptDroppedOrClearTheChoice) {
    tk::TempDir dir;
    const std::string png = dir.file("logo.png");
    // Eight bytes, which the size check after the pick relies on.
    tk::write_file(png, "\x89PNG\r\n\x1a\n");
    Dialog d(pages_pdf(2));
    d.draft().from_file = true;
    d.open("edit.watermark");
    EXPECT_TRUE(d.f.shows(Role::Label, "No file chosen"));
    d.f.click(Role::Button, "Browse\u2026");
    ASSERT_EQ(d.asked.size(), 1u);
    ASSERT_EQ(d.asked[0].ask.filters.size(), 1u);
    EXPECT_EQ(d.asked[0].ask.filters[0].first, "PDF or image");
    EXPECT_EQ(d.asked[0].ask.filters[0].second.size(), 11u);
    d.answer({png});
    // Waits for the file to arrive in the draft instead of counting frames, as the read may take
    // longer than the frames answer() runs.
    ASSERT_TRUE(d.f.until([&] { return d.draft().file.has_value(); }));
    EXPECT_EQ(d.draft().file->name, "logo.png");
    EXPECT_EQ(d.draft().file->bytes->size(), 8u);

    // Cancelled: nothing changes.
    d.f.click(Role::Button, "Browse\u2026");
    // An empty list of paths is how a cancelled picker answers. The earlier choice must survive
    // it.
    d.answer({});
    d.f.run(3);
    EXPECT_TRUE(d.draft().file.has_value());

    // Switched to the background before the answer: dropped.
    const std::string other = dir.file("other.png");
    // The file exists and can be read, so if "logo.png" is still chosen afterwards it is because
    // the answer was dropped, not because the read failed.
    tk::write_file(other, "\x89PNG other");
    d.f.click(Role::Button, "Browse\u2026");
    // The request was made for the watermark. Changing the kind while it is pending makes its
    // answer belong to a dialog that is no longer shown.
    d.f.app->dialog = st::Dialog::marks(MK::Background);
    d.f.run(2);
    d.answer({other});
    d.f.run(5);
    EXPECT_EQ(d.draft().file->name, "logo.png");

    // A folder is a failed read: the choice goes.
    d.f.click(Role::Button, "Browse\u2026");
    // This request comes from the background dialog now on screen, so its answer is accepted;
    // reading a folder then fails and clears the draft's file.
    d.answer({dir.path()});
    ASSERT_TRUE(d.f.until([&] { return !d.draft().file.has_value(); }));
    EXPECT_TRUE(d.f.shows(Role::Label, "No file chosen"));
}

TEST(MarksDialog, PreviewFollowsTheRange) {
    Dialog d(pages_pdf(6));
    d.draft().watermark.text = "X";
    d.draft().range.subset = mu::PageRange::PageParity::Even;
    d.open("edit.watermark");
    // The view's first page is odd: the preview shows the range's first page, and keeps
    // following the view.
    EXPECT_TRUE(d.f.shows(Role::Label, "Preview: page 2 of 6"));
    // The draft stores a page only once the user moves. While it is empty, the preview works out
    // its page afresh.
    EXPECT_FALSE(d.draft().preview_page);
    EXPECT_TRUE(d.f.shows(Role::Label, "Applies to 3 pages"));
    // The arrows step through the range, not the document: with even pages of six the stops are 2,
    // 4 and 6, so page 2 has nothing before it.
    EXPECT_TRUE(d.in_dialog(Role::Button, "Previous page").disabled);
    d.click_in_dialog(Role::Button, "Next page");
    // Stored from zero, so 3 is page 4.
    EXPECT_EQ(d.draft().preview_page, 3u);
    EXPECT_TRUE(d.f.shows(Role::Label, "Preview: page 4 of 6"));
    d.click_in_dialog(Role::Button, "Previous page");
    EXPECT_EQ(d.draft().preview_page, 1u);
    // A set page outside the range is moved and stored.
    d.draft().preview_page = 2;
    // Index 2 is page 3, an odd page outside the range. It moves back to index 1, page 2, and the
    // draft is corrected too.
    d.f.run(2);
    EXPECT_EQ(d.draft().preview_page, 1u);
    // An empty range: the view's page, both arrows off, nothing to apply.
    d.draft().range.all_pages = false;
    d.draft().range.from = 5;
    d.draft().range.to = 2;
    // Cleared so that no stored page is left to choose from, and the view's own page is what
    // remains.
    d.draft().preview_page.reset();
    d.f.run(3);
    const std::string shown = "Preview: page " + std::to_string(d.f.app->docs[0].page + 1) + " of 6";
    EXPECT_TRUE(d.f.shows(Role::Label, shown)) << shown;
    EXPECT_TRUE(d.f.shows(Role::Label, "Applies to 0 pages"));
    EXPECT_TRUE(d.in_dialog(Role::Button, "Next page").disabled);
    EXPECT_TRUE(d.in_dialog(Role::Button, "Previous page").disabled);
    EXPECT_FALSE(d.ok_enabled());
    d.draft().range.from = 3;
    d.draft().range.to = 3;
    // From 3 to 3 with the even subset is still empty: the range and the subset must both accept a
    // page.
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Applies to 0 pages"));
    // Dropping the parity lets page 3 in, and the label uses the singular for one page.
    d.draft().range.subset = mu::PageRange::PageParity::All;
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Applies to 1 page"));
}

// Calls the drawing calculation directly, without a window or frames. Sizes are compared in
// preview units: the longer page side is 190, so a 792-point side is scaled by 190 / 792, about
// 0.24.
TEST(MarksDialog, PreviewGeometry) {
    const qt::Vec2 o{100, 50};
    mu::MarksDraft d;
    // A missing page is drawn as 612 × 792: 190 high, centred in the 210 square.
    auto pic = mu::preview_picture(d, MK::Watermark, o, std::nullopt);
    EXPECT_NEAR(pic.page.height(), 190, 1e-3);
    EXPECT_NEAR(pic.page.width(), 612.0 * 190 / 792, 1e-3);
    // The square starts at (100, 50) and is 210 wide, so its centre is 105 further on each axis:
    // (205, 155).
    EXPECT_NEAR(pic.page.center().x, 205, 1e-3);
    EXPECT_NEAR(pic.page.center().y, 155, 1e-3);
    // A blank text reads CONFIDENTIAL, fitted to half the diagonal.
    d.watermark.text = "  \n ";
    pic = mu::preview_picture(d, MK::Watermark, o, std::pair{612.0, 792.0});
    ASSERT_TRUE(pic.watermark);
    EXPECT_EQ(pic.watermark->text, "CONFIDENTIAL");
    // The drawn page is about 146.8 by 190, with a diagonal near 240.1. Half of that over 12
    // letters at 0.55 of the size each gives about 18.2.
    const double diag = std::hypot(612.0 * 190 / 792, 190.0);
    EXPECT_NEAR(pic.watermark->size, diag / 2 / (0.55 * 12), 1e-3);
    // The default opacity of 0.5 times 255 is 127.5, rounded up.
    EXPECT_EQ(pic.watermark_alpha, 128);
    // Long and short texts stay within 6…80; without fit the size is scaled, at least 5.
    d.watermark.text = std::string(200, 'W');
    // 200 letters would fit at about 1.1, so the lower limit of 6 applies.
    EXPECT_EQ(mu::preview_picture(d, MK::Watermark, o, std::nullopt).watermark->size, 6);
    d.watermark.text = "A";
    // One letter would fit at about 218, so the upper limit of 80 applies.
    EXPECT_EQ(mu::preview_picture(d, MK::Watermark, o, std::nullopt).watermark->size, 80);
    d.fit = false;
    d.watermark.size = 10;
    // 10 × 0.24 is about 2.4, raised to the minimum of 5.
    EXPECT_EQ(mu::preview_picture(d, MK::Watermark, o, std::nullopt).watermark->size, 5);
    // Offsets move the text right and up.
    d.watermark.offset_x = 100;
    d.watermark.offset_y = 100;
    const double s = 190.0 / 792;
    pic = mu::preview_picture(d, MK::Watermark, o, std::pair{792.0, 792.0});
    EXPECT_NEAR(pic.watermark->anchor.x, 205 + 100 * s, 1e-3);
    // Screen y grows downwards while a positive offset moves the text up the page, hence the minus
    // sign: 155 - 24 is about 131.
    EXPECT_NEAR(pic.watermark->anchor.y, 155 - 100 * s, 1e-3);

    // The background's fill: red at half opacity over white; not a number counts as opaque.
    d.background.color = {1, 0, 0};
    d.background.opacity = 0.5;
    // Blending over white gives 1 × 0.5 + 0.5 = 1 for red and 0 × 0.5 + 0.5 = 0.5 for the others,
    // so 255, 128, 128.
    EXPECT_EQ(mu::preview_picture(d, MK::Background, o, std::nullopt).fill, (std::array<std::uint8_t, 3>{255, 128, 128}));
    d.background.opacity = std::nan("");
    EXPECT_EQ(mu::preview_picture(d, MK::Background, o, std::nullopt).fill, (std::array<std::uint8_t, 3>{255, 0, 0}));
    // The draft holds the settings of all kinds at once. The red background set above must not
    // show through in a watermark preview.
    EXPECT_EQ(mu::preview_picture(d, MK::Watermark, o, std::nullopt).fill, (std::array<std::uint8_t, 3>{255, 255, 255}));

    // Header and footer: tokens' brackets gone, anchors at the margins, the shrink rectangle.
    mu::MarksDraft h;
    h.header_footer.texts = {"L", "", "", "", "Page <<1>> of <<n>>", ""};
    h.header_footer.size = 10;
    h.header_footer.shrink = true;
    pic = mu::preview_picture(h, MK::HeaderFooter, o, std::pair{792.0, 792.0});
    // Empty boxes give no text, so boxes 0 and 4 become entries 0 and 1; the list cannot be
    // indexed by box number.
    ASSERT_EQ(pic.texts.size(), 2u);
    EXPECT_NEAR(pic.texts[0].anchor.x, double{pic.page.min.x} + 72 * s, 1e-3);
    EXPECT_NEAR(pic.texts[0].anchor.y, double{pic.page.min.y} + 36 * s, 1e-3);
    // No page values are passed here, so the defaults number it as page 1 of 1.
    EXPECT_EQ(pic.texts[1].text, "Page 1 of 1");
    EXPECT_EQ(pic.texts[1].align, 0);
    EXPECT_NEAR(pic.texts[1].size, 5, 1e-6);  // 10 × s is below 5
    ASSERT_TRUE(pic.shrunk);
    // In page points the header takes 51 and the footer 49, leaving 692 of 792.
    const double H = 5 + 36 + 10, F = 5 + 8 + 36;
    EXPECT_NEAR(pic.shrunk->min.y, double{pic.page.min.y} + H * s, 1e-3);
    EXPECT_NEAR(pic.shrunk->max.y, double{pic.page.max.y} - F * s, 1e-3);
    // The width shrinks by the same 692 / 792 as the height, to about 166, so the page keeps its
    // proportions and stays centred.
    EXPECT_NEAR(pic.shrunk->width(), 190 * (792 - H - F) / 792, 1e-3);
    EXPECT_NEAR(pic.shrunk->center().x, pic.page.center().x, 1e-3);

    // The tokens show their values on the page previewed: its number from the start number, the
    // document's page count, the day and the Bates number; an unknown token loses its brackets.
    {
        mu::MarksDraft t;
        t.header_footer.texts = {"<<m/d/yyyy>>", "Page <<1>> of <<n>>", "<<Page 1 of n>>",
                                 "BX-<<Bates Number#6#20#BX-#-C>>", "<<yyyy-mm-dd>> <<nope>>", "<<1 of n>>"};
        t.header_footer.start_number = 3;
        // With start number 3 the first value, 4, gives page 7; the second is the page count. The
        // Bates token asks for six digits from 20, so 20 + 4 becomes 000024. Its own prefix
        // follows the "BX-" typed before it, which is why "BX-" appears twice.
        const mu::PreviewValues at{4, 10, {2027, 1, 2}};
        const auto shown = mu::preview_picture(t, MK::HeaderFooter, o, std::nullopt, at);
        std::vector<std::string> texts;
        for (const auto& x : shown.texts) texts.push_back(x.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"1/2/2027", "Page 7 of 10", "Page 7 of 10", "BX-BX-000024-C",
                                                   "2027-01-02 nope", "7 of 10"}));
    }

    // A 50,000-character header is cut for the preview, on a character boundary: the frame
    // never lays out what the 190-point page cannot show.
    h.header_footer.texts[0].clear();
    // The letter takes two bytes in UTF-8, so the text is 50,000 bytes long.
    for (int i = 0; i < 25000; ++i) h.header_footer.texts[0] += "\u00e9";
    pic = mu::preview_picture(h, MK::HeaderFooter, o, std::nullopt);
    ASSERT_FALSE(pic.texts.empty());
    EXPECT_LE(pic.texts[0].text.size(), 400u);
    // An even length shows the cut did not split a letter in half.
    EXPECT_EQ(pic.texts[0].text.size() % 2, 0u);
}

// ---- real marks through the engine ----

std::string save_to(Dialog& d, tk::TempDir& dir, const std::string& name) {
    // A failed save is reported but does not stop the helper; the path is then returned without a
    // file having been written.
    auto bytes = d.f.app->session.save_bytes(d.f.app->docs[0].doc);
    EXPECT_TRUE(bytes);
    const std::string path = dir.file(name);
    if (bytes) tk::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
    // The structure check runs where qpdf is installed. Exit code 0 means it found neither errors
    // nor warnings.
    if (tk::tool_exists("qpdf")) {
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0) << name;
    }
    return path;
}

// Page numbers count from 1 here, as pdftotext does. The final "-" sends the text to standard
// output.
std::string text_of(const std::string& path, int page) {
    const std::string p = std::to_string(page);
    return tk::run_tool({"pdftotext", "-f", p, "-l", p, path, "-"}).out;
}

// The text without white space: a turned watermark comes out a few letters a line.
std::string squeezed(const std::string& s) {
    std::string out;
    // The cast matters: isspace is undefined for negative values, which bytes above 127 can be
    // where char is signed.
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

std::size_t count(const std::string& s, std::string_view what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too.
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Clicks OK and waits for the engine's work to finish. The change counter is read before the
// click, since afterwards the edit might already be in.
void apply_and_wait(Dialog& d) {
    const auto before = d.f.app->tab_document(0)->changes;
    d.f.click(Role::Button, "OK");
    // Both conditions are needed: an empty job list may also be seen before the work starts, and a
    // changed counter alone does not say that nothing is still running.
    ASSERT_TRUE(d.f.until([&] { return d.f.app->tab_document(0)->changes != before && d.f.app->doc_jobs.empty(); }));
}

TEST(MarksDialog, FooterOnOddPagesOfARealDocument) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    tk::TempDir dir;
    Dialog d(corpus("pdfjs/tracemonkey.pdf"), true);
    d.draft().header_footer.texts[4] = "Page <<1>> of <<n>>";
    d.draft().range.subset = mu::PageRange::PageParity::Odd;
    d.open("edit.header_footer");
    apply_and_wait(d);
    const std::string path = save_to(d, dir, "footer.pdf");
    const std::string third = text_of(path, 3);
    // The number counts the marked pages: page 3 is the second odd page, so it reads 2, while the
    // total is the document's 14 pages.
    EXPECT_NE(third.find("Page 2 of 14"), std::string::npos) << third;
    EXPECT_EQ(count(text_of(path, 2), " of 14"), 0u) << text_of(path, 2);
    EXPECT_EQ(d.f.app->tab_document(0)->editor->undo.back().label.text, "Add header & footer");
    ASSERT_TRUE(d.f.app->execute("edit.undo"));
    // Undo is waited for as well. The stack is empty again because the footer was the one edit
    // made.
    ASSERT_TRUE(d.f.until([&] { return d.f.app->doc_jobs.empty() && d.f.app->tab_document(0)->editor->undo.empty(); }));
    // Saved anew and read back, so the check covers the written file and not just the undo list.
    EXPECT_EQ(text_of(save_to(d, dir, "undone.pdf"), 3).find("Page 2 of 14"), std::string::npos);
}

TEST(MarksDialog, UpdateWatermarkReplacesTheEarlierOne) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    tk::TempDir dir;
    Dialog d(corpus("qpdf/good17.pdf"), true);
    d.draft().watermark.text = "DRAFT";
    d.open("edit.watermark");
    apply_and_wait(d);
    d.draft().watermark.text = "FINAL";
    // The update command sets the mode itself, unlike the headings test, which writes the flag by
    // hand.
    d.open("edit.watermark.update");
    EXPECT_TRUE(d.f.shows(Role::Label, "Update Watermark"));
    apply_and_wait(d);
    EXPECT_EQ(d.f.app->tab_document(0)->editor->undo.back().label.text, "Update watermark");
    const std::string path = save_to(d, dir, "watermark.pdf");
    // Samples pages across the document. One "FINAL" and no "DRAFT" shows the old mark was
    // replaced and not drawn over.
    for (int page : {1, 17, 30}) {
        const std::string t = squeezed(text_of(path, page));
        EXPECT_EQ(count(t, "FINAL"), 1u) << page << ": " << t;
        EXPECT_EQ(count(t, "DRAFT"), 0u) << page << ": " << t;
    }
}

TEST(MarksDialog, PictureMarksFromFiles) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext") || !tk::tool_exists("convert") || !tk::tool_exists("mutool"))
        GTEST_SKIP() << "a peer tool is missing";
    tk::TempDir dir;
    const std::string png = dir.file("red.png");
    ASSERT_EQ(tk::run_tool({"convert", "-size", "200x200", "xc:#ff0000", png}).exit_code, 0);
    Dialog d(corpus("pdfjs/tracemonkey.pdf"), true);
    d.draft().from_file = true;
    d.draft().background.scale = 0.5;
    d.draft().range.all_pages = false;
    // Limits the marks to page 1. The range stays in the draft, so the picture watermark at the
    // end uses it too.
    d.draft().range.from = 1;
    d.draft().range.to = 1;
    d.open("edit.background");
    d.f.click(Role::Button, "Browse\u2026");
    d.answer({png});
    ASSERT_TRUE(d.f.until([&] { return d.draft().file.has_value(); }));
    apply_and_wait(d);
    const std::string path = save_to(d, dir, "background.pdf");
    // Under the text: the page still reads, and its centre is red where no text lies.
    EXPECT_NE(text_of(path, 1).find("Trace-based"), std::string::npos);
    const std::string shot = dir.file("page.pnm");
    // 36 dots per inch is half a pixel per point, which keeps the image small. Without
    // anti-aliased text in the way, plain areas of the picture stay pure red.
    ASSERT_EQ(tk::run_tool({"mutool", "draw", "-r", "36", "-c", "rgb", "-o", shot, path, "1"}).exit_code, 0);
    const std::string ppm = tk::read_file(shot);
    std::size_t red = 0;
    // The header of the image ends with the maximum value 255 and a line break; the pixels follow
    // as three bytes each, so the loop starts just behind it and steps by three.
    for (std::size_t i = ppm.find("255\n") + 4; i + 2 < ppm.size(); i += 3)
        red += static_cast<unsigned char>(ppm[i]) > 200 && static_cast<unsigned char>(ppm[i + 1]) < 80;
    EXPECT_GT(red, 500u);

    // A picture watermark from page 2 of a PDF.
    d.draft().file = mu::ChosenFile{"tracemonkey.pdf", bytes_of(corpus("pdfjs/tracemonkey.pdf"))};
    // Counts from 1, like the dialog's page field. The file is put in the draft directly, so no
    // picker takes part this time.
    d.draft().file_page = 2;
    d.open("edit.watermark");
    apply_and_wait(d);
    EXPECT_EQ(d.f.app->tab_document(0)->editor->undo.back().label.text, "Add watermark");
    (void)save_to(d, dir, "picture.pdf");
}

}  // namespace
}  // namespace marks_dialog_test
