// The Accessibility and Tags panes: the screen's rows, menus and answers over hand-made reports,
// the tag editor's edits as tables, and both panes in the whole application on tagged files of
// the corpus, where the edits are applied and read back with qpdf.

#include "dialogs_fixture.hpp"

#include <variant>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_ui/app/command_services.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/app/tags_host.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_panel.hpp"

#include <gtest/gtest.h>

namespace dialogs_test {
namespace {

namespace au = quorvant_ui::workflows::a11y_ui;
namespace tu = quorvant_ui::tools::tags_ui;
namespace e = quorvant_engine::edit;
using quorvant_a11y::Finding;
using quorvant_a11y::Report;
using quorvant_a11y::Rule;
using quorvant_a11y::RuleResult;
using quorvant_a11y::Status;
using quorvant_ui::app::DocId;

// ---- the Accessibility screen over a hand-made state ----

RuleResult result(Rule rule, Status status, std::vector<Finding> findings = {}) {
    RuleResult r;
    r.rule = rule;
    r.status = status;
    r.findings = std::move(findings);
    return r;
}

// The mix of page and element decides what a click on the row answers: an element gives ShowTag, a
// page alone gives GoToPage, and neither leaves plain text. Pages count from zero, so a text that
// says "page 2" carries page 1.
Finding finding(std::string text, std::optional<std::size_t> page,
                std::optional<quorvant_cos::ObjRef> element = std::nullopt) {
    Finding f = Finding::plain(text);
    f.page = page;
    f.element = element;
    return f;
}

// Runs the panel alone over a state the test can read and change between frames. The members are
// initialised in the order they stand, so state, doc and last exist before the harness that is
// handed a callback reading them.
struct Screen {
    au::A11yState state;
    DocId doc{7};
    std::optional<au::A11yAction> last;
    qt::Harness h;
    // The callback keeps a pointer to this Screen, so a Screen must stay where it was built and
    // not be copied or moved.
    Screen()
        : h([this](qt::Ui& ui) {
              const auto tokens = quorvant_ui::theme::Tokens::get(ui.ctx());
              // Only a real answer overwrites last, so a click's action survives the further
              // frames that click() runs. It also survives into the next step, which is why tests
              // reset it before expecting a new one.
              if (auto a = au::panel(ui, tokens, state, doc)) last = a;
          },
          {420, 1400}) {}
    // Passing another id in `of` files the report under a document that is not the one on screen.
    void report(std::vector<RuleResult> results, std::optional<DocId> of = std::nullopt) {
        state.report = au::DocReport{of.value_or(doc), Report{std::move(results)}};
    }
    bool shows(std::string_view label) const { return !h.tree().find_by_label(label).empty(); }
    // Opens the rule menu on the first node with this label; the two frames after the click let
    // the menu reach the tree before a test looks for its items. A failed ASSERT here leaves only
    // this helper, and the calling test goes on.
    void secondary(std::string_view label) {
        const auto nodes = h.tree().find_by_label(label);
        ASSERT_FALSE(nodes.empty()) << label;
        h.click(nodes.front()->bounds.center(), qt::PointerButton::Secondary);
        h.run(2);
    }
    void click(std::string_view label) {
        const auto nodes = h.tree().find_by_label(label);
        ASSERT_FALSE(nodes.empty()) << label;
        h.click(nodes.front()->bounds.center());
        h.run(2);
    }
    // A missing label records a failure and returns false, so EXPECT_FALSE(disabled(...)) cannot
    // pass quietly on a widget that is not there. EXPECT is used because ASSERT does not compile
    // in a function that returns a value.
    bool disabled(std::string_view label) const {
        const auto nodes = h.tree().find_by_label(label);
        EXPECT_FALSE(nodes.empty()) << label;
        return !nodes.empty() && nodes.front()->disabled;
    }
};

// Each row of the table gets a new Screen, so no folded category or expanded rule carries over
// from the case before.
TEST(A11yScreen, WhatTheSummaryAndTheHeadersSay) {
    struct Case {
        const char* name;
        std::vector<RuleResult> results;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // Only failed rules count as issues. In the second case two failures under Document give "2
    // issues" and "Document (2 issues)", while the manual check under Page Content is counted on
    // its own line and leaves that header without a number. Counts of zero are not shown.
    const std::vector<Case> cases{
        {"no results", {}, {"No issues found", "Document", "Page Content", "Forms", "Alternate Text", "Tables", "Lists", "Headings"}, {"Compare"}},
        {"two failures and a manual check",
         {result(Rule::Title, Status::Failed), result(Rule::Bookmarks, Status::Failed),
          result(Rule::TaggedContent, Status::Manual)},
         {"2 issues", "Needs manual check: 1", "Document (2 issues)", "Page Content", "Title - Failed",
          "Tagged content - Needs manual check"},
         {"Page Content (1 issue)"}},
        {"one failure", {result(Rule::AppropriateNesting, Status::Failed)}, {"1 issue", "Headings (1 issue)"}, {"Needs manual check: 0"}},
        {"manual checks only", {result(Rule::ColorContrast, Status::Manual)}, {"Needs manual check: 1", "Document"}, {"Document (1 issue)"}},
        {"skipped only", {result(Rule::Title, Status::Skipped)}, {"Skipped: 1", "Title - Skipped"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        s.report(c.results);
        s.h.run(2);
        for (const auto& t : c.shown) EXPECT_TRUE(s.shows(t)) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(s.shows(t)) << t;
        // Drawing the panel without a click must not answer an action.
        EXPECT_FALSE(s.last);
    }
}

// The report belongs to document 8 and the screen shows document 7, so the failed title must stay
// hidden and the button must lead to the options, not straight to a check.
TEST(A11yScreen, AnotherDocumentsReportShowsTheInvitation) {
    Screen s;
    s.report({result(Rule::Title, Status::Failed)}, DocId{8});
    s.h.run(2);
    EXPECT_TRUE(s.shows("This document hasn't been checked yet."));
    EXPECT_FALSE(s.shows("Title - Failed"));
    s.click("Check for accessibility");
    ASSERT_TRUE(s.last);
    EXPECT_TRUE(std::holds_alternative<au::A11yAction::OpenOptions>(s.last->what));
}

TEST(A11yScreen, RowsExpandCategoriesCollapseAndFindingsAnswer) {
    Screen s;
    // The three findings cover the three answers: one with an element and a page, one with a page
    // only, one with neither.
    s.report({result(Rule::Title, Status::Failed),
              result(Rule::FiguresAltText, Status::Failed,
                     {finding("Figure on page 2 has no alternate text", 1, quorvant_cos::ObjRef{31, 0}),
                      finding("Page 3 shows an image", 2), finding("Somewhere", std::nullopt)})});
    s.h.run(2);
    // A rule without findings does nothing on a click.
    s.click("Title - Failed");
    EXPECT_TRUE(s.state.expanded.empty());
    EXPECT_FALSE(s.last);
    s.click("Figures alternate text - Failed");
    // Expanded rules are kept as a set in the state, apart from the collapsed categories, so the
    // test can check the click without reading the tree.
    EXPECT_EQ(s.state.expanded, std::set<Rule>{Rule::FiguresAltText});
    ASSERT_TRUE(s.shows("Page 3 shows an image"));
    s.click("Figure on page 2 has no alternate text");
    ASSERT_TRUE(s.last);
    // The finding has both an element and a page; the element decides the kind of action, and the
    // page travels along inside it.
    const auto* tag = std::get_if<au::A11yAction::ShowTag>(&s.last->what);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->element, (quorvant_cos::ObjRef{31, 0}));
    EXPECT_EQ(tag->page, std::optional<std::uint64_t>(1));
    // Without this reset the next ASSERT_TRUE would be satisfied by the old ShowTag action even if
    // the click did nothing.
    s.last.reset();
    s.click("Page 3 shows an image");
    ASSERT_TRUE(s.last);
    const auto* page = std::get_if<au::A11yAction::GoToPage>(&s.last->what);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page, 2u);
    s.last.reset();
    s.click("Somewhere");
    EXPECT_FALSE(s.last) << "a finding with neither is plain text";
    // The header folds its category; the rows go.
    s.click("Alternate Text (1 issue)");
    EXPECT_TRUE(s.state.collapsed.contains(quorvant_a11y::Category::AlternateText));
    EXPECT_FALSE(s.shows("Figures alternate text - Failed"));
    // A second click on the same header unfolds the category again.
    s.click("Alternate Text (1 issue)");
    EXPECT_TRUE(s.shows("Figures alternate text - Failed"));
}

TEST(A11yScreen, TheRuleMenuOffersFixOnlyWhereItCanAndExplainsOneRule) {
    struct Case {
        Rule rule;
        Status status;
        bool fix;
    };
    // Whether Fix is offered depends on rule and status together: Title can be fixed when it
    // failed but not when it needs a manual check, and Bookmarks cannot be fixed even when it
    // failed.
    for (const Case c : {Case{Rule::Title, Status::Failed, true}, Case{Rule::Title, Status::Manual, false},
                         Case{Rule::Bookmarks, Status::Failed, false}, Case{Rule::TabOrder, Status::Failed, true},
                         Case{Rule::PrimaryLanguage, Status::Failed, true}}) {
        EXPECT_EQ(au::fixable(c.rule, c.status), c.fix) << quorvant_a11y::rule_name(c.rule);
    }
    Screen s;
    s.report({result(Rule::Title, Status::Failed), result(Rule::Bookmarks, Status::Failed),
              result(Rule::ColorContrast, Status::Skipped)});
    s.h.run(2);
    // The menu stays open while its items are inspected, and the click on Explain below uses that
    // same open menu.
    s.secondary("Bookmarks - Failed");
    EXPECT_TRUE(s.disabled("Fix"));
    EXPECT_FALSE(s.disabled("Skip Rule"));
    s.click("Explain");
    EXPECT_EQ(s.state.explained, Rule::Bookmarks);
    EXPECT_TRUE(s.shows(au::explanation(Rule::Bookmarks)));
    s.secondary("Title - Failed");
    EXPECT_FALSE(s.disabled("Fix"));
    // The state holds at most one explained rule. Explaining Title replaces Bookmarks, and
    // choosing Explain on Title once more clears it.
    s.click("Explain");
    EXPECT_EQ(s.state.explained, Rule::Title);
    EXPECT_FALSE(s.shows(au::explanation(Rule::Bookmarks)));
    EXPECT_TRUE(s.shows(au::explanation(Rule::Title)));
    s.secondary("Title - Failed");
    s.click("Explain");
    EXPECT_FALSE(s.state.explained);
    s.secondary("Color contrast - Skipped");
    // A rule that is already skipped cannot be skipped again.
    EXPECT_TRUE(s.disabled("Skip Rule"));
    // Each item answers its action.
    const std::vector<std::pair<std::string, std::size_t>> items{
        {"Fix", 0}, {"Skip Rule", 1}, {"Check Again", 2}, {"Show Report", 3}, {"Options\u2026", 4}};
    // The numbers are positions of the alternatives in the action's variant, so reordering those
    // alternatives breaks this table even if the menu still works. The last label ends in a single
    // ellipsis character, not three dots.
    for (const auto& [item, index] : items) {
        s.last.reset();
        s.secondary("Title - Failed");
        s.click(item);
        ASSERT_TRUE(s.last) << item;
        EXPECT_EQ(s.last->what.index(), index) << item;
    }
    // The cast walks the rules by number and so relies on them running from zero to kRuleCount - 1
    // without gaps. A new rule without an explanation fails here.
    for (std::size_t i = 0; i < quorvant_a11y::kRuleCount; ++i)
        EXPECT_FALSE(au::explanation(static_cast<Rule>(i)).empty());
}

TEST(A11yScreen, CompareListsChangedRulesPresentInBoth) {
    Screen s;
    // The earlier report has Title failed, two figure findings and Bookmarks passed. The current
    // one differs in three ways: Title passes, one figure finding is gone, and Tab order is new.
    s.state.previous = au::DocReport{s.doc, Report{{result(Rule::Title, Status::Failed),
                                                   result(Rule::FiguresAltText, Status::Failed,
                                                          {finding("a", 0), finding("b", 0)}),
                                                   result(Rule::Bookmarks, Status::Passed)}}};
    s.report({result(Rule::Title, Status::Passed),
              result(Rule::FiguresAltText, Status::Failed, {finding("a", 0)}),
              result(Rule::Bookmarks, Status::Passed), result(Rule::TabOrder, Status::Failed)});
    s.h.run(2);
    // The totals count whole reports: failures go from Title and Figures to Figures and Tab order,
    // so 2 to 2, although Tab order gets no line of its own. Figures keeps its status but is
    // listed because its findings drop from 2 to 1.
    for (const char* line : {"Compare", "Passed: 1 \u2192 2", "Failed: 2 \u2192 2", "Needs manual check: 0 \u2192 0",
                             "Skipped: 0 \u2192 0", "Title: Failed (0) \u2192 Passed (0)",
                             "Figures alternate text: Failed (2) \u2192 Failed (1)"})
        EXPECT_TRUE(s.shows(line)) << line;
    // A rule with the same status and the same number of findings is left out of the comparison.
    EXPECT_TRUE(s.h.tree().find_by_label("Bookmarks: Passed (0) \u2192 Passed (0)").empty());
    // Searching for the text with its colon catches a comparison line whatever numbers it would
    // carry, and does not hit the rule's ordinary row, which reads "Tab order - Failed".
    for (const auto* n : s.h.tree().find_all(qt::Role::Label))
        EXPECT_EQ(n->label.find("Tab order:"), std::string::npos) << "a rule only in the current report";
    // Another document's previous report shows no comparison.
    s.state.previous->document = DocId{99};
    s.h.run(2);
    EXPECT_FALSE(s.shows("Compare"));
}

// ---- the tag editor's edits ----

tu::TagInfo tag(std::string type, std::optional<std::string> title = std::nullopt) {
    tu::TagInfo t;
    t.tag_type = std::move(type);
    t.title = std::move(title);
    // The edit checks below expect this object number in each edit, which shows that the edit
    // takes its target from the tag and not from the draft.
    t.id = {26, 0};
    return t;
}

TEST(TagsDraft, EditsFollowThePropertyOrderAndRemoveOnlyPresentValues) {
    // Title and alternate text are present, language and actual text are absent, so the cases can
    // tell clearing a value from leaving a missing one empty.
    tu::TagInfo base = tag("P", "Intro");
    base.alt = "A picture";
    const tu::Draft same = tu::Draft::from_tag(base);
    EXPECT_EQ(same.title, "Intro");
    // An absent value becomes an empty string in the draft, so edit() has to go back to the base
    // tag to know whether an empty field means removal or no change.
    EXPECT_TRUE(same.language.empty());
    struct Case {
        const char* name;
        std::function<void(tu::Draft&)> change;
        // (property, value) of each property edit in order; empty: no edit.
        std::vector<std::pair<int, std::optional<std::string>>> edits;
    };
    // The third case sets language before title and still expects 1 before 4, so the order comes
    // from the properties and not from the assignments. Clearing the present alternate text gives
    // property 3 with no value, a removal; clearing the absent actual text gives no edit.
    const std::vector<Case> cases{
        {"nothing changed", [](tu::Draft&) {}, {}},
        {"a title", [](tu::Draft& d) { d.title = "Summary"; }, {{1, "Summary"}}},
        {"title and language, title first", [](tu::Draft& d) { d.language = "en"; d.title = "X"; },
         {{1, "X"}, {4, "en"}}},
        {"a present alternate text cleared", [](tu::Draft& d) { d.alt_text.clear(); }, {{3, std::nullopt}}},
        {"an absent actual text left empty", [](tu::Draft& d) { d.actual_text.clear(); }, {}},
        {"the type", [](tu::Draft& d) { d.tag_type = "H1"; }, {{0, "H1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tu::Draft d = same;
        c.change(d);
        const auto edit = tu::Draft::edit(base, d);
        // unsaved() must agree with edit(): a draft counts as changed exactly when saving it would
        // produce an edit.
        EXPECT_EQ(tu::unsaved(base, d), !c.edits.empty());
        if (c.edits.empty()) {
            EXPECT_FALSE(edit);
            continue;
        }
        ASSERT_TRUE(edit);
        // The result may be one edit or a batch, and both are flattened into this list so the
        // checks below are the same. The pointers look into `edit`, which therefore has to stay
        // alive until the loop body ends.
        std::vector<const e::SetTagProperty*> sets;
        if (const auto* b = std::get_if<e::Batch>(&edit->value)) {
            EXPECT_EQ(b->label, "Change tag properties");
            // An edit of another kind in the batch gives a null pointer here, which the check for
            // null below turns into a failure.
            for (const auto& one : b->edits) sets.push_back(std::get_if<e::SetTagProperty>(&one.value));
        } else {
            sets.push_back(std::get_if<e::SetTagProperty>(&edit->value));
        }
        // Has to be an ASSERT, because the loop indexes c.edits by the length of sets.
        ASSERT_EQ(sets.size(), c.edits.size());
        for (std::size_t i = 0; i < sets.size(); ++i) {
            ASSERT_NE(sets[i], nullptr);
            EXPECT_EQ(sets[i]->property, c.edits[i].first);
            EXPECT_EQ(sets[i]->value, c.edits[i].second);
            EXPECT_EQ(sets[i]->element.num, 26u);
        }
    }
}

// ---- both panes in the application on corpus files ----

std::string corpus(const std::string& name) {
    return quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / name).string());
}

// A whole application with one corpus file open. The helpers work through the accessibility tree
// and read the panes' own state where the tree does not show enough.
struct App {
    Fixture f{true, {1500, 1600}};
    DocId doc;
    explicit App(const std::string& file) {
        f.app->services().commands.run_accessibility_check = [](QuorvantApp& a) { a.run_accessibility_check(); };
        f.app->services().commands.show_accessibility_report = [](QuorvantApp& a) { a.show_accessibility_report(); };
        // The document opens under its bare file name, so "pdfjs/issue12706.pdf" becomes
        // "issue12706.pdf", while the bytes are read with the full relative path.
        doc = f.open(std::filesystem::path(file).filename().string(), corpus(file));
    }
    tu::State& tags() { return tu::state(*f.app); }
    au::Records& rec() { return au::records(*f.app); }
    // Gives null when nothing matches. The tests look a node up again after running frames instead
    // of keeping the pointer.
    const qt::AccessNode* node(qt::Role role, std::string_view label) { return f.h->tree().find(role, label); }
    bool label_shows(std::string_view label) { return !f.h->tree().find_by_label(label).empty(); }
    // Clicks the widget labelled `label` through the accessibility tree, wherever it is scrolled.
    void click_label(std::string_view label) {
        // Takes the last match, where Screen takes the first, so with a repeated label the two
        // helpers can reach different widgets.
        const auto nodes = f.h->tree().find_by_label(label);
        ASSERT_FALSE(nodes.empty()) << label;
        f.h->act(nodes.back()->id, qt::AccessAction::Click);
        f.run(3);
    }
    void open_tags() {
        quorvant_ui::panels::side_panels::open_inspector(*f.app, st::RightPanel::Tags);
        // The list arrives some frames after the pane opens, so this waits for either outcome. It
        // knows only a file with 16 tags or one with none; a file with another count would run
        // into the time limit.
        ASSERT_TRUE(f.until([&] { return label_shows("16 tags") || label_shows("This document has no editable structure tags."); }));
    }
    // Gives the label of the newest undo step, or an empty string when there is no editor or
    // nothing to undo. A document must be active, since the optional is dereferenced.
    std::string undo_label() {
        const auto* d = f.app->tab_document(*f.app->active);
        return d && d->editor && !d->editor->undo.empty() ? d->editor->undo.back().label.text : "";
    }
    std::size_t undo_size() {
        const auto* d = f.app->tab_document(*f.app->active);
        return d && d->editor ? d->editor->undo.size() : 0;
    }
    // Each save in the same directory goes to the same file name and replaces the one before, so
    // whatever a test needs from an earlier save must be read before the next call. If saving
    // fails, the path is still returned and nothing is written.
    std::string saved(quorvant_testkit::TempDir& dir) {
        auto bytes = f.app->session.save_bytes(doc);
        EXPECT_TRUE(bytes);
        const std::string path = dir.file("saved.pdf");
        if (bytes) quorvant_testkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        return path;
    }
    void type_into(std::string_view field, std::string_view text) {
        const auto* n = node(qt::Role::TextField, field);
        ASSERT_NE(n, nullptr) << field;
        f.h->act(n->id, qt::AccessAction::Focus);
        f.run(2);
        // Selects the old text so that typing replaces it. With an empty text nothing is typed and
        // the old text stays selected, so a caller who wants the field cleared must press
        // Backspace afterwards.
        f.h->key(qt::Key::A, qt::Modifiers::ctrl_only());
        f.h->type(text);
        f.run(3);
    }
};

TEST(TagsPane, SearchesSelectsEditsAndMovesOnIssue12706) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    App a("pdfjs/issue12706.pdf");
    a.open_tags();
    ASSERT_TRUE(a.label_shows("16 tags"));
    // The first tag is selected and fills the editor.
    const auto list = tu::State::tags(a.f.app->workbench(), a.doc);
    ASSERT_TRUE(list && list->tags.size() == 16u);
    EXPECT_EQ(a.tags().selected, list->tags.front().id);
    a.type_into("Find a tag", "heading");
    EXPECT_TRUE(a.label_shows("4 tags"));
    a.type_into("Find a tag", "");
    a.f.h->key(qt::Key::Backspace);
    a.f.run(3);
    EXPECT_TRUE(a.label_shows("16 tags"));

    const auto at = list->find({26, 0});
    ASSERT_TRUE(at);
    // A row is labelled by its title, or by its type when the title is missing or empty, followed
    // by a middle dot and the object number. Building it from the list avoids depending on which
    // of the two this file has.
    const std::string row = (list->tags[*at].title && !list->tags[*at].title->empty() ? *list->tags[*at].title
                                                                                     : list->tags[*at].tag_type) +
                            " \u00b7 26";
    a.click_label(row);
    EXPECT_EQ(a.tags().selected, (quorvant_cos::ObjRef{26, 0}));
    EXPECT_TRUE(a.label_shows("26 0 R"));
    a.type_into("Title", "Intro");
    // Every other row is disabled while the draft differs; the move buttons too.
    std::size_t disabled = 0;
    for (const auto* n : a.f.h->tree().find_all(qt::Role::ListItem)) disabled += n->disabled;
    // Sixteen tags with one selected leave fifteen other rows; the test asks for a lower bound and
    // not for the exact number.
    EXPECT_GE(disabled, 10u);
    EXPECT_TRUE(a.node(qt::Role::Button, "Move tag later")->disabled);
    const std::size_t steps = a.undo_size();
    a.click_label("Save tag properties");
    // The undo step alone is not enough to wait for: the pane's list must also have been refreshed
    // before its buttons are judged.
    ASSERT_TRUE(a.f.until([&] { return a.undo_size() == steps + 1 && !a.tags().list_stale; }));
    EXPECT_EQ(a.undo_label(), "Change tag properties");
    // Passes when the button is gone as well as when it is there but disabled.
    EXPECT_FALSE(a.node(qt::Role::Button, "Save tag properties") && !a.node(qt::Role::Button, "Save tag properties")->disabled);
    quorvant_testkit::TempDir dir;
    const std::string path = a.saved(dir);
    // Reads the title back from the saved file with another program, so the edit must have reached
    // the PDF object and not just the pane.
    EXPECT_NE(quorvant_testkit::run_tool({"qpdf", "--show-object=26", path}).out.find("/T (Intro)"), std::string::npos);

    // Move later swaps it with 27 0 R in the parent's /K.
    const auto parent = list->tags[*at].parent;
    ASSERT_TRUE(parent);
    const std::string before = quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(parent->num), path}).out;
    // Fixes the starting order. If 26 did not stand before 27 already, the opposite order after
    // the move would prove nothing.
    ASSERT_LT(before.find("26 0 R"), before.find("27 0 R")) << before;
    // The move button was disabled while the draft differed, so the click has to wait until it is
    // enabled again.
    ASSERT_TRUE(a.f.until([&] { return a.node(qt::Role::Button, "Move tag later") && !a.node(qt::Role::Button, "Move tag later")->disabled; }));
    a.click_label("Move tag later");
    ASSERT_TRUE(a.f.until([&] { return a.undo_size() == steps + 2; }));
    EXPECT_EQ(a.undo_label(), "Move object");
    const std::string moved = a.saved(dir);
    const std::string after = quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(parent->num), moved}).out;
    EXPECT_GT(after.find("26 0 R"), after.find("27 0 R")) << after;
}

TEST(TagsPane, MarkAsArtifactDropsTheTagAndSelectsTheFirst) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a("pdfjs/issue12706.pdf");
    a.open_tags();
    const auto list = tu::State::tags(a.f.app->workbench(), a.doc);
    ASSERT_TRUE(list);
    a.tags().selected = quorvant_cos::ObjRef{28, 0};
    // Selection and draft are set together; a draft left over from the first tag would differ from
    // tag 28 and count as unsaved changes.
    a.tags().draft = tu::Draft::from_tag(list->tags[*list->find({28, 0})]);
    a.f.run(2);
    a.click_label("Mark as artifact");
    ASSERT_TRUE(a.f.until([&] { return a.label_shows("15 tags"); }));
    EXPECT_EQ(a.undo_label(), "Mark content as artifact");
    // Fetches the list anew, because the one above still describes the document with 16 tags.
    EXPECT_EQ(a.tags().selected, tu::State::tags(a.f.app->workbench(), a.doc)->tags.front().id);
}

TEST(TagsPane, ShowTagFromAFindingAndItsRefusals) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a("pdfjs/issue12706.pdf");
    namespace sp = quorvant_ui::panels::side_panels;
    // Before the first list has come, the request waits for it.
    tu::show_tag(*a.f.app, a.doc, {31, 0}, 0, std::nullopt);
    ASSERT_TRUE(a.f.until([&] { return a.f.app->right_panel == st::RightPanel::Tags && a.tags().selected; }));
    EXPECT_EQ(a.tags().selected, (quorvant_cos::ObjRef{31, 0}));
    a.f.run(3);
    EXPECT_TRUE(a.label_shows("31 0 R"));
    const auto* type = a.node(qt::Role::TextField, "Tag type");
    ASSERT_NE(type, nullptr);
    // The field shows a readable name for the structure type, which the nesting finding reports as
    // H3.
    EXPECT_EQ(type->value_text, "Heading 3");

    // Unsaved edits refuse another tag and keep the selection.
    a.type_into("Title", "Draft title");
    // Clears earlier messages so that the text checked below can only come from the refused
    // request.
    a.f.app->toast.reset();
    tu::show_tag(*a.f.app, a.doc, {26, 0}, 0, std::nullopt);
    EXPECT_EQ(a.f.app->toast, "Save or revert changes before selecting another tag.");
    EXPECT_EQ(a.tags().selected, (quorvant_cos::ObjRef{31, 0}));
    // The draft must be clean before the next request, or it could be refused for unsaved edits
    // instead of for the missing tag.
    a.click_label("Revert changes");

    // A tag not in the list goes to the page only.
    a.f.app->right_panel = st::RightPanel::Accessibility;
    tu::show_tag(*a.f.app, a.doc, {9999, 0}, 0, std::nullopt);
    EXPECT_EQ(a.f.app->right_panel, st::RightPanel::Accessibility);
    EXPECT_EQ(a.tags().selected, (quorvant_cos::ObjRef{31, 0}));
}

TEST(TagsPane, EmptyAndReadOnlyDocuments) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    {
        App a("qpdf/good17.pdf");
        a.open_tags();
        EXPECT_TRUE(a.label_shows("This document has no editable structure tags."));
    }
    // Returns instead of skipping, because the empty-document half has already run and its result
    // should stand.
    if (!quorvant_testkit::tool_exists("qpdf")) return;
    quorvant_testkit::TempDir dir;
    const std::string locked = dir.file("locked.pdf");
    // Makes an encrypted copy of the tagged file whose permissions forbid modification, to see how
    // the pane treats a document that may be read but not changed.
    const auto r = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "own", "256", "--modify=none", "--",
                                               (quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string(),
                                               locked});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Uses the fixture directly because App reads its file from the corpus, and this copy lies in
    // a temporary directory.
    Fixture f{true, {1500, 1000}};
    (void)f.open("locked.pdf", quorvant_testkit::read_file(locked));
    quorvant_ui::panels::side_panels::open_inspector(*f.app, st::RightPanel::Tags);
    // The tags are still listed in full; only the fields and buttons checked below are disabled.
    ASSERT_TRUE(f.until([&] { return !f.h->tree().find_by_label("16 tags").empty(); }));
    for (const char* field : {"Tag type", "Title", "Actual text", "Alternate text", "Language"}) {
        const auto* n = f.h->tree().find(qt::Role::TextField, field);
        ASSERT_NE(n, nullptr) << field;
        EXPECT_TRUE(n->disabled) << field;
    }
    for (const char* button : {"Move tag earlier", "Move tag later", "Mark as artifact"}) {
        const auto* n = f.h->tree().find(qt::Role::Button, button);
        ASSERT_NE(n, nullptr) << button;
        EXPECT_TRUE(n->disabled) << button;
    }
}

TEST(A11yPane, CheckSkipAndShowTheNestingFindingOnIssue12706) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a("pdfjs/issue12706.pdf");
    a.f.app->run_accessibility_check();
    ASSERT_TRUE(a.f.until([&] { return a.label_shows("Headings (1 issue)"); }));
    EXPECT_TRUE(a.node(qt::Role::Button, "Check again"));
    EXPECT_TRUE(a.node(qt::Role::Button, "Report"));
    a.click_label("Appropriate nesting - Failed");
    // The level jumps from 1 to 3 with no H2 between. The text counts pages from one, while the
    // page checked after the click is 0.
    const std::string message = "H3 element on page 1: H3 follows an H1; headings should not skip levels";
    ASSERT_TRUE(a.label_shows(message));
    a.click_label(message);
    // The finding names an element, so the click goes through to the Tags pane and selects that
    // tag there.
    ASSERT_TRUE(a.f.until([&] { return a.f.app->right_panel == st::RightPanel::Tags && a.label_shows("31 0 R"); }));
    EXPECT_EQ(a.f.app->docs[*a.f.app->active].page, 0u);

    // Skip Rule: the row says Skipped and keeps it through Check again.
    quorvant_ui::panels::side_panels::open_inspector(*a.f.app, st::RightPanel::Accessibility);
    a.f.run(3);
    const auto nodes = a.f.h->tree().find_by_label("Figures alternate text - Passed");
    // The test does not depend on whether this rule passes or fails on the file; it takes the row
    // that is shown and skips the rule from there.
    const std::string row = nodes.empty() ? "Figures alternate text - Failed" : "Figures alternate text - Passed";
    const auto rows = a.f.h->tree().find_by_label(row);
    ASSERT_FALSE(rows.empty());
    a.f.h->click(rows.front()->bounds.center(), qt::PointerButton::Secondary);
    a.f.run(2);
    a.click_label("Skip Rule");
    a.f.run(2);
    EXPECT_TRUE(a.label_shows("Figures alternate text - Skipped"));
    // The skip is stored under the document and the rule together, so the same rule is still
    // checked in other documents.
    EXPECT_TRUE(a.rec().skipped_rules.contains({a.doc, Rule::FiguresAltText}));
    a.click_label("Check again");
    // The row already reads Skipped, so its text cannot show that the second check is done. The
    // earlier report moving into `previous` can.
    ASSERT_TRUE(a.f.until([&] { return a.rec().state.previous.has_value(); }));
    a.f.run(2);
    EXPECT_TRUE(a.label_shows("Figures alternate text - Skipped"));
    EXPECT_TRUE(a.label_shows("Compare"));
}

TEST(A11yPane, FixTheTitleFromTheRuleMenu) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a("qpdf/good17.pdf");
    a.f.app->run_accessibility_check();
    ASSERT_TRUE(a.f.until([&] { return a.label_shows("Title - Failed"); }));
    const auto* row = a.node(qt::Role::Button, "Title - Failed");
    ASSERT_NE(row, nullptr);
    a.f.h->click(row->bounds.center(), qt::PointerButton::Secondary);
    a.f.run(2);
    // Counted before the fix so that the test can ask for exactly one new step.
    const std::size_t steps = a.undo_size();
    a.click_label("Fix");
    // The row turns to Passed without the test asking for another check.
    ASSERT_TRUE(a.f.until([&] { return a.label_shows("Title - Passed"); }));
    // One step covers the whole fix, so a single undo takes back both the title and the viewer
    // preference read from the file below.
    EXPECT_EQ(a.undo_size(), steps + 1);
    EXPECT_EQ(a.undo_label(), "Set document title");
    ASSERT_TRUE(a.f.app->dialog);
    EXPECT_EQ(st::kind_name(a.f.app->dialog->kind), "Properties");
    if (!quorvant_testkit::tool_exists("pdfinfo") || !quorvant_testkit::tool_exists("qpdf")) return;
    quorvant_testkit::TempDir dir;
    const std::string path = a.saved(dir);
    EXPECT_NE(quorvant_testkit::run_tool({"pdfinfo", path}).out.find("Title:"), std::string::npos);
    // Rewrites the file without compression or object streams, so that the preference can be found
    // by a plain text search.
    const std::string plain = quorvant_testkit::run_tool({"qpdf", "--qdf", "--object-streams=disable", path, "-"}).out;
    EXPECT_NE(plain.find("/DisplayDocTitle true"), std::string::npos) << "the viewer preferences show the title";
}

TEST(A11yPane, NoFixForFailedBookmarks) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a("qpdf/examples_qtest_bookmarks_5.pdf");
    a.f.app->run_accessibility_check();
    ASSERT_TRUE(a.f.until([&] { return a.label_shows("Bookmarks - Failed"); }));
    const auto* row = a.node(qt::Role::Button, "Bookmarks - Failed");
    ASSERT_NE(row, nullptr);
    a.f.h->click(row->bounds.center(), qt::PointerButton::Secondary);
    a.f.run(2);
    const auto fix = a.f.h->tree().find_by_label("Fix");
    ASSERT_FALSE(fix.empty());
    // Fix stays in the menu for a rule it cannot repair, but disabled, so the test looks for the
    // item first and then for its state.
    EXPECT_TRUE(fix.front()->disabled);
}

}  // namespace
}  // namespace dialogs_test
