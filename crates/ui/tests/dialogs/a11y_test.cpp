// The accessibility commands, the check-options dialog and the alternate-text editor on the
// real dialog host, with the check and the figure listing running on their workers.

#include "dialogs_fixture.hpp"

#include "quorvant_a11y/alt.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/command_services.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include <gtest/gtest.h>

namespace dialogs_test {
namespace {

namespace au = quorvant_ui::workflows::a11y_ui;
namespace e = quorvant_engine::edit;
using quorvant_a11y::Rule;
using K = st::DialogKind;

// Takes a path relative to the corpus folder and returns the file's contents as a string. The
// tests that call it first skip themselves when the corpus is not available.
std::string corpus(const std::string& name) {
    return quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / name).string());
}

// The fixture with the application's own check and alternate-text save in place of the
// recorders.
struct A11y {
    Fixture f;
    // Both replacements have to be in place before a test clicks anything: Start Checking and Save
    // & Close are expected to change the real report and the real document. The alternate-text
    // service alone is taken from the defaults; the fixture's other services stay as they were.
    A11y() {
        f.app->services().commands.run_accessibility_check = [](QuorvantApp& a) {
            a.run_accessibility_check();
        };
        f.services().alt_text = d::Services::defaults().alt_text;
    }
    // A reference to the application's live records, not a copy, so a test can change settings or
    // the draft between frames and the open dialog works on the same data.
    au::Records& rec() { return au::records(*f.app); }
    std::string toast() const { return f.app->toast.value_or(""); }
    std::string dialog() const {
        return f.app->dialog ? std::string(st::kind_name(f.app->dialog->kind)) : "";
    }
    // Label of the newest undo entry of the active tab, or an empty string when there is no
    // document, no editor yet or nothing to undo. It dereferences the active tab, so a document
    // must be open.
    std::string undo_label() {
        const auto* doc = f.app->tab_document(*f.app->active);
        return doc && doc->editor && !doc->editor->undo.empty() ? doc->editor->undo.back().label.text : "";
    }
};

TEST(A11yRecords, PagesOfTheRange) {
    struct Row {
        bool all;
        std::uint64_t from, to, pages;
        std::optional<std::vector<std::size_t>> want;
    };
    // Pages are typed from 1 and returned as indexes from 0; the full range gives nullopt whatever
    // the two numbers say. An end before the start wins: 5-3 of 10 becomes page 3, index 2. 1-20
    // of 3 is cut to indexes 0 to 2, page 0 counts as page 1, and a document of no pages still
    // yields index 0.
    const std::vector<Row> rows{
        {true, 5, 3, 10, std::nullopt},
        {false, 5, 3, 10, std::vector<std::size_t>{2}},
        {false, 1, 20, 3, std::vector<std::size_t>{0, 1, 2}},
        {false, 0, 0, 10, std::vector<std::size_t>{0}},
        {false, 2, 4, 0, std::vector<std::size_t>{0}},
    };
    for (const Row& row : rows) {
        au::CheckSettings s;
        s.all_pages = row.all;
        s.from_page = row.from;
        s.to_page = row.to;
        EXPECT_EQ(au::pages_of(s, row.pages), row.want) << row.from << "-" << row.to;
    }
}

TEST(A11yRecords, NoticesNamesAndPreviewScale) {
    // The arguments are failed, manual and skipped counts. The first that is not zero decides the
    // text and hides the later ones: 1 failed with 4 manual mentions just the problem, and 2
    // manual with 1 skipped just the manual checks.
    EXPECT_EQ(au::check_notice(1, 4, 0),
              "The checker found 1 problem which may prevent the document from being fully accessible.");
    EXPECT_EQ(au::check_notice(3, 0, 0),
              "The checker found 3 problems which may prevent the document from being fully accessible.");
    EXPECT_EQ(au::check_notice(0, 2, 1), "Needs manual check: 2");
    EXPECT_EQ(au::check_notice(0, 0, 5), "Skipped: 5");
    EXPECT_EQ(au::check_notice(0, 0, 0), "The checker found no problems in this document.");

    // Repeated lower-case endings all go, so "a.pdf.pdf" gives "a", while "c.pdf.PDF" loses just
    // the upper-case ending and keeps the inner ".pdf". A name that is nothing but ".pdf" leaves
    // an empty stem.
    for (const auto& [name, want] : std::vector<std::pair<std::string, std::string>>{
             {"a.pdf.pdf", "a"}, {"b.PDF", "b"}, {"c.pdf.PDF", "c.pdf"}, {"plain", "plain"},
             {".pdf", ""}}) {
        EXPECT_EQ(au::report_file_name(name), want + " Accessibility Report.html") << name;
    }
    EXPECT_EQ(au::date_text(2027, 1, 5), "2027-01-05");

    // A tiny area renders at most at 32, a huge one at least at 0.05; at least one pixel a side.
    EXPECT_FLOAT_EQ(au::preview_clip({0, 0}, {0.01f, 0.01f}, 1).scale, 32);
    EXPECT_FLOAT_EQ(au::preview_clip({0, 0}, {1e7f, 1e7f}, 2).scale, 0.05f);
    const auto clip = au::preview_clip({10.5f, -3}, {190, 50}, 2);
    EXPECT_FLOAT_EQ(clip.scale, 4);  // min(760 / 190, 440 / 50)
    // The origin is the area's corner times the scale: 10.5 * 4 = 42, while -3 * 4 = -12 is raised
    // to 0. The size is not shortened for that: 190 * 4 = 760 and 50 * 4 = 200.
    EXPECT_EQ(clip.origin, (std::array<std::int32_t, 2>{42, 0}));
    EXPECT_EQ(clip.size, (std::array<std::int32_t, 2>{760, 200}));
}

TEST(A11yRecords, SavedEditsOfTheDraft) {
    auto figure = [](std::uint32_t num, std::optional<std::string> alt) {
        quorvant_a11y::alt::Figure fig;
        // The object number is what the resulting edits carry as their element, so 12 and 13 below
        // identify the figures.
        fig.id = quorvant_cos::ObjRef{num, 0};
        fig.alt = std::move(alt);
        return fig;
    };
    au::AltDraft d;
    // Figures, texts and ticks are parallel lists: entry i of each describes the same figure, so
    // all three need the same length. The edits come out in that order.
    d.figures = {figure(10, std::nullopt), figure(11, "Chart"), figure(12, "Old"),
                 figure(13, "Logo"), figure(14, std::nullopt)};
    d.texts = {"   ", "  Chart ", "New text", "changed too", "Typed"};
    d.decorative = {false, false, false, true, false};
    const auto edit = au::alt_edit(d);
    ASSERT_TRUE(edit);
    const auto* batch = std::get_if<e::Batch>(&edit->value);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, "Set alternate text");
    ASSERT_EQ(batch->edits.size(), 3u);  // spaces only and the same text trimmed: no edit
    const auto* set = std::get_if<e::SetAltText>(&batch->edits[0].value);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->element, 12u);
    EXPECT_EQ(set->text, "New text");
    const auto* deco = std::get_if<e::MarkDecorative>(&batch->edits[1].value);
    ASSERT_TRUE(deco) << "the decorative tick wins over the changed text";
    EXPECT_EQ(deco->element, 13u);
    EXPECT_TRUE(std::holds_alternative<e::SetAltText>(batch->edits[2].value));

    // An empty text matches a figure that has no alternate text, so the first and last figures
    // count as unchanged along with the three whose text is as stored.
    d.texts = {"", "Chart", "Old", "Logo", ""};
    d.decorative.assign(5, false);
    EXPECT_FALSE(au::alt_edit(d)) << "nothing changed: nothing applied";
}

TEST(A11yOptions, TheDialogEditsTheSettingsAndStartsTheCheck) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    A11y t;
    const auto id = t.f.open("issue12706.pdf", corpus("pdfjs/issue12706.pdf"));
    t.f.app->dialog = st::Dialog(K::AccessibilityOptions);  // as "a11y.check" opens it
    t.f.run(10);  // the modal settles in place before it is clicked
    ASSERT_EQ(t.dialog(), "AccessibilityOptions");
    // One rule of the 32 is off at the start: color contrast, as the settings confirm below.
    EXPECT_TRUE(t.f.shows(Role::Label, "Checking Options (31 of 32 in all categories)"));
    EXPECT_TRUE(t.f.shows(Role::CheckBox, "Document title is showing in title bar"));
    EXPECT_TRUE(t.f.shows(Role::CheckBox, "Document has appropriate color contrast"));
    EXPECT_FALSE(t.rec().settings.rules.contains(Rule::ColorContrast));

    t.f.click(Role::Button, "Select All");
    EXPECT_TRUE(t.f.shows(Role::Label, "Checking Options (32 of 32 in all categories)"));
    t.f.choose("Category:", "Forms");
    t.f.click(Role::Button, "Clear All");
    // Clear All reaches just the chosen category: Forms holds two rules, so 32 - 2 = 30 stay on.
    EXPECT_TRUE(t.f.shows(Role::Label, "Checking Options (30 of 32 in all categories)"));
    EXPECT_TRUE(t.rec().settings.rules.contains(Rule::ColorContrast)) << "other categories stay";

    // A range beyond this one-page file is brought back on the next frame.
    t.rec().settings.all_pages = false;
    t.rec().settings.from_page = 5;
    t.rec().settings.to_page = 3;
    t.f.run(1);
    EXPECT_EQ(t.rec().settings.from_page, 1u);
    EXPECT_EQ(t.rec().settings.to_page, 1u);

    // Cancel keeps every change.
    t.f.click(Role::Button, "Cancel");
    EXPECT_EQ(t.dialog(), "");
    // The dialog edits the stored settings directly, with no working copy to throw away, so the 30
    // rules outlast Cancel.
    EXPECT_EQ(t.rec().settings.rules.size(), 30u);

    // Start Checking forgets this document's skipped rules, not another's.
    const au::DocId other{id.value + 100};
    t.rec().skipped_rules = {{id, Rule::Title}, {other, Rule::Title}};
    t.f.app->dialog = st::Dialog(K::AccessibilityOptions);  // as "a11y.check" opens it
    t.f.run(2);
    t.f.click(Role::Button, "Start Checking");
    EXPECT_EQ(t.dialog(), "");
    // The dialog closes on the click, but the report comes later from the worker, so frames are
    // run until it is there.
    ASSERT_TRUE(t.f.until([&] { return t.rec().state.report.has_value(); }));
    EXPECT_EQ(t.rec().skipped_rules, (std::set<std::pair<au::DocId, Rule>>{{other, Rule::Title}}));
    EXPECT_EQ(t.f.app->right_panel, st::RightPanel::Accessibility);
    const auto& report = *t.rec().state.report;
    EXPECT_EQ(report.document, id);
    // One counter per status, indexed by the enum's value, which must therefore stay within 0 to
    // 3. Entries 1 to 3 are failed, manual and skipped, in the order the notice takes them.
    std::array<std::size_t, 4> counts{};
    for (const auto& r : report.report->results) ++counts[static_cast<std::size_t>(r.status)];
    EXPECT_EQ(t.toast(), au::check_notice(counts[1], counts[2], counts[3]));
    EXPECT_FALSE(t.rec().state.previous);

    // The same options again keep the first report as previous; a skipped rule is Skipped.
    t.rec().skipped_rules.insert({id, Rule::Title});
    // Called directly rather than through the dialog, because Start Checking would forget the
    // skipped rule just inserted.
    t.f.app->run_accessibility_check();
    // A report is already present from the first check, so its presence says nothing about this
    // one; the appearance of a previous report does.
    ASSERT_TRUE(t.f.until([&] { return t.rec().state.previous.has_value(); }));
    // Results are looked up by the rule's enum value, so the report must list them in enum order
    // and keep an entry for a skipped rule.
    const auto& title = t.rec().state.report->report->results[static_cast<std::size_t>(Rule::Title)];
    EXPECT_EQ(title.status, quorvant_a11y::Status::Skipped);
    EXPECT_TRUE(title.findings.empty());

    // Find untagged drops previous and checks the three rules.
    t.f.app->find_untagged_content();
    // Here the signal is the reverse: the previous report set by the last check goes away once the
    // new result is in.
    ASSERT_TRUE(t.f.until([&] { return !t.rec().state.previous.has_value(); }));
    EXPECT_EQ(t.rec().state.last_options->rules,
              (std::set<Rule>{Rule::TaggedContent, Rule::TaggedAnnotations, Rule::TaggedFormFields}));
}

TEST(A11yCommands, FindUntaggedContentSaysHowManyRulesFailed) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    A11y t;
    (void)t.f.open("comments.pdf", corpus("pdfjs/comments.pdf"));
    t.f.app->find_untagged_content();
    // The toast marks the end of the check, so none may be left over from opening the file, or the
    // wait would end at once.
    ASSERT_TRUE(t.f.until([&] { return t.f.app->toast.has_value(); }));
    EXPECT_EQ(t.toast(), "Found 2 untagged content problems.");
    EXPECT_EQ(t.f.app->right_panel, st::RightPanel::Accessibility);
}

TEST(A11yAltText, WalksTheFiguresAndSavesOneStep) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    A11y t;
    (void)t.f.open("marked.pdf", corpus("pdfjs/chrome-text-selection-markedContent.pdf"));
    t.f.app->start_alt_text();
    // The figures are listed on a worker and the dialog opens once the list is ready, so the test
    // waits for the dialog rather than a fixed number of frames.
    ASSERT_TRUE(t.f.until([&] { return t.dialog() == "AltText"; }));
    t.f.run(2);
    ASSERT_TRUE(t.rec().alt);
    const std::size_t n = t.rec().alt->figures.size();
    // The steps below use the second and third figures, so fewer than three would index past the
    // draft's lists.
    ASSERT_GE(n, 3u);
    const std::string first = "Figure 1 of " + std::to_string(n) + " on page 1";
    EXPECT_TRUE(t.f.shows(Role::Label, first));
    // The preview arrives from its worker.
    EXPECT_TRUE(t.f.until([&] { return t.rec().alt->preview.has_value(); }));

    t.f.click(Role::Button, "Next figure");
    EXPECT_EQ(t.rec().alt->index, 1u);
    t.rec().alt->texts[1] = "Quarterly chart";
    t.f.click(Role::Button, "Next figure");
    t.f.click(Role::CheckBox, "Decorative figure");
    EXPECT_TRUE(t.rec().alt->decorative[2]);
    t.f.click(Role::Button, "Previous figure");
    EXPECT_EQ(t.rec().alt->texts[1], "Quarterly chart") << "texts are kept per figure";
    // The identity is taken before saving, since positions in the list can shift once the
    // decorative figure has left it.
    const auto figure2 = t.rec().alt->figures[1].id;

    t.f.click(Role::Button, "Save & Close");
    EXPECT_EQ(t.dialog(), "");
    EXPECT_EQ(t.undo_label(), "Set alternate text");
    const auto* doc = t.f.app->tab_document(*t.f.app->active);
    ASSERT_TRUE(doc && doc->editor);
    // Lists the figures afresh from the edited document, so the checks below see what was written
    // and not what the draft holds.
    const auto after = quorvant_a11y::alt::figures(doc->editor->doc);
    EXPECT_EQ(after.size(), n - 1) << "the decorative figure left the structure tree";
    bool found = false;
    // Matched by identity: the flag stays false both when the figure is gone and when its text
    // differs.
    for (const auto& fig : after)
        if (fig.id == figure2) found = fig.alt == std::optional<std::string>("Quarterly chart");
    EXPECT_TRUE(found);

    // Cancel writes nothing.
    t.f.app->start_alt_text();
    ASSERT_TRUE(t.f.until([&] { return t.dialog() == "AltText"; }));
    t.rec().alt->texts[0] = "Never saved";
    // Gives the dialog a frame with the changed draft before it is cancelled.
    t.f.run(1);
    t.f.click(Role::Button, "Cancel");
    EXPECT_EQ(t.undo_label(), "Set alternate text");
    EXPECT_EQ(t.rec().alt->texts[0], "Never saved") << "the draft outlives a cancelled dialog";
}

TEST(A11yAltText, ADocumentWithoutFiguresOffersOnlyClose) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    A11y t;
    (void)t.f.open("good17.pdf", corpus("qpdf/good17.pdf"));
    t.f.app->start_alt_text();
    // An empty listing still opens the dialog, which then explains itself instead of leaving the
    // command without a visible answer.
    ASSERT_TRUE(t.f.until([&] { return t.dialog() == "AltText"; }));
    t.f.run(2);
    EXPECT_TRUE(t.f.shows(Role::Label, "This document has no tagged figures."));
    EXPECT_FALSE(t.f.shows(Role::Button, "Save & Close"));
    t.f.click(Role::Button, "Close");
    EXPECT_EQ(t.dialog(), "");
}

}  // namespace
}  // namespace dialogs_test
