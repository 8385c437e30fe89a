// The compare screen through the real window frame: the Compare Files dialog, the comparison
// on its file job, the shading of both documents, the Compare pane and its requests, with the
// engine comparing real corpus files.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/compare.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"

#include <filesystem>

namespace compare_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace cu = quorvant_ui::workflows::compare_ui;
using quorvant_compare::Change;
using quorvant_compare::ChangeKind;

std::string read(const std::filesystem::path& p) { return quorvant_testkit::read_file(p.string()); }

Change change(ChangeKind kind, std::size_t page, std::array<double, 4> old_box,
              std::array<double, 4> new_box, std::string old_text = "a", std::string new_text = "b") {
    Change c;
    c.kind = kind;
    c.old_side.page = page;
    c.new_side.page = page;
    c.old_side.text = std::move(old_text);
    c.new_side.text = std::move(new_text);
    if (kind != ChangeKind::Inserted) c.old_side.boxes.push_back(old_box);
    if (kind != ChangeKind::Deleted) c.new_side.boxes.push_back(new_box);
    return c;
}

// Installs the application's own comparison in place of the fixture's recorder, and runs the
// file jobs when `hold` lets them (held jobs wait in `held`).
struct CompareFixture : Fixture {
    std::vector<std::function<void()>> held;
    bool hold = false;
    explicit CompareFixture(qt::Vec2 size = {1200, 800}) : Fixture(true, size) {
        services().run_compare = [](QuorvantApp& a) { a.run_compare(); };
        app->services().run_file_job = [this](std::function<void()> work) {
            if (hold) held.push_back(std::move(work));
            else std::thread(std::move(work)).detach();
        };
    }
    std::size_t rows() const {
        std::size_t n = 0;
        for (const auto& node : h->tree().nodes()) n += node.role == Role::ListItem && !node.label.empty() &&
                                                      (node.label.starts_with("+ ") || node.label.starts_with("\u2212 ") ||
                                                       node.label.find(" \u2192 ") != std::string::npos);
        return n;
    }
    bool has_label(std::string_view label) const {
        for (const auto& node : h->tree().nodes()) {
            if (node.label == label) return true;
        }
        return false;
    }
};

struct Versions {
    std::string old_bytes, new_bytes;
};

// tracemonkey.pdf and its copy without page 5, made by qpdf.
std::optional<Versions> tracemonkey_pair(const quorvant_testkit::TempDir& dir) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path) || !quorvant_testkit::tool_exists("qpdf")) return std::nullopt;
    const std::string out = dir.file("without5.pdf");
    auto r = quorvant_testkit::run_tool(
        {"qpdf", "--empty", "--pages", path.string(), "1-4,6-14", "--", out});
    if (r.exit_code != 0) return std::nullopt;
    return Versions{read(path), quorvant_testkit::read_file(out)};
}

}  // namespace

TEST(CompareShading, SidesRegionsAndOrder) {
    cu::CompareState s;
    s.comparison.changes = {
        change(ChangeKind::Inserted, 0, {}, {10, 10, 20, 20}),
        change(ChangeKind::Deleted, 0, {30, 30, 40, 40}, {}),
        change(ChangeKind::Replaced, 1, {50, 50, 60, 60}, {50, 50, 70, 60}),
    };
    s.visual = {
        {0, {20, 0, 25, 10}, 0},    // touches the inserted box's corner on the new side only
        {2, {0, 0, 100, 100}, 2},   // overlaps the next one
        {2, {50, 50, 150, 150}, 2},
        {1, {200, 200, 210, 210}, 1},
    };
    const auto new_side = cu::shading(s, false);
    const auto old_side = cu::shading(s, true);
    // New side: the inserted and replaced boxes (the deleted change has none there), then
    // both overlapping regions and the far one; the touching region is dropped.
    ASSERT_EQ(new_side.size(), 5u);
    EXPECT_EQ(new_side[0].color, (std::array<std::uint8_t, 4>{51, 191, 76, 255}));
    EXPECT_EQ(new_side[1].color, (std::array<std::uint8_t, 4>{51, 114, 242, 255}));
    EXPECT_EQ(new_side[2].page, 2u);
    EXPECT_EQ(new_side[3].page, 2u);
    EXPECT_EQ(new_side[4].page, 1u);
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_EQ(new_side[i].color, (std::array<std::uint8_t, 4>{240, 140, 26, 255}));
    // Old side: no inserted entry; deleted red and replaced; the touching region is kept here
    // (no inserted box on the old side), the overlapping pair shaded once.
    ASSERT_EQ(old_side.size(), 5u);
    EXPECT_EQ(old_side[0].color, (std::array<std::uint8_t, 4>{229, 63, 63, 255}));
    EXPECT_EQ(old_side[1].page, 1u);
    EXPECT_EQ(old_side[2].page, 0u);
    EXPECT_EQ(old_side[3].page, 2u);
    EXPECT_EQ(old_side[4].page, 1u);

    // Text unticked: the text entries still drop the touching region.
    s.show_text = false;
    const auto visual_only = cu::shading(s, false);
    ASSERT_EQ(visual_only.size(), 3u);
    for (const auto& e : visual_only) EXPECT_NE(e.page, 0u);
    s.show_visual = false;
    EXPECT_TRUE(cu::shading(s, false).empty());
}

TEST(CompareRows, TheThreeTexts) {
    EXPECT_EQ(cu::row_text(change(ChangeKind::Inserted, 0, {}, {}, "x", "Hello World")), "+ \"Hello World\"");
    EXPECT_EQ(cu::row_text(change(ChangeKind::Deleted, 0, {}, {}, "gone", "x")), "\u2212 \"gone\"");
    EXPECT_EQ(cu::row_text(change(ChangeKind::Replaced, 0, {}, {}, "old", "new")),
              "\"old\" \u2192 \"new\"");
}

// No other document: the closed text asks for the older version and Compare is disabled; with
// three tabs the first other tab is chosen, and closing it moves the choice to the next.
TEST(CompareDialog, CandidatesAndTheSettledChoice) {
    CompareFixture f;
    const auto a = f.open("a.pdf", pdf_with_info({{"Title", "A"}}));
    f.app->dialog = st::Dialog(K::CompareFiles);
    f.run(3);
    ASSERT_TRUE(f.shows(Role::Label, "Compare Files"));
    EXPECT_EQ(f.h->get(Role::ComboBox, "Old file:").value_text, "Open the older version first");
    EXPECT_TRUE(f.h->get(Role::Button, "Compare").disabled);
    EXPECT_TRUE(f.has_label("a.pdf")) << "the new file's name";
    f.h->click_node(Role::Button, "Cancel");
    f.run(2);

    const auto b = f.open("b.pdf", pdf_with_info({{"Title", "B"}}));
    const auto c = f.open("c.pdf", pdf_with_info({{"Title", "C"}}));
    f.app->active = 2;
    f.app->dialog = st::Dialog(K::CompareFiles);
    f.run(3);
    EXPECT_EQ(f.app->compare_choice, a);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Old file:").value_text, "a.pdf");
    EXPECT_FALSE(f.h->get(Role::Button, "Compare").disabled);
    // Closing the chosen tab: the choice moves to the first candidate left.
    f.app->close_tab(0);
    f.app->active = 1;
    f.run(3);
    EXPECT_EQ(f.app->compare_choice, b);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Old file:").value_text, "b.pdf");
    (void)c;
}

// The real engine: tracemonkey and its copy without page 5, the copy new and active.
// Without page 5 the later pages move up one: each is compared with and shown beside the page
// that holds its words, so the deletion is the only difference.
TEST(CompareScreen, PagesAfterADeletionArePairedByTheirWords) {
    quorvant_testkit::TempDir dir;
    const auto pair = tracemonkey_pair(dir);
    if (!pair) GTEST_SKIP() << "corpus or qpdf missing";
    CompareFixture f;
    f.open("tracemonkey.pdf", pair->old_bytes);
    f.open("tracemonkey-4.pdf", pair->new_bytes);
    f.app->dialog = st::Dialog(K::CompareFiles);
    f.run(3);
    f.h->click_node(Role::Button, "Compare");
    ASSERT_TRUE(f.until([&] { return f.app->comparison.has_value(); }));
    f.run(3);
    EXPECT_TRUE(f.has_label("1 Deleted"));
    EXPECT_TRUE(f.has_label("0 Visual"));
    EXPECT_TRUE(f.app->comparison->visual.empty());
    // Old pages 1-4 and 6-14 beside new pages 1-13; old page 5 beside none.
    const auto& state = *f.app->comparison;
    struct Case {
        bool old_leads;
        std::size_t page;
        std::optional<std::size_t> other;
    };
    for (const Case& c : {Case{false, 0, 0}, Case{false, 3, 3}, Case{false, 4, 5}, Case{false, 12, 13},
                          Case{false, 13, std::nullopt}, Case{true, 4, std::nullopt}, Case{true, 5, 4},
                          Case{true, 13, 12}}) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(cu::beside(state, c.old_leads, c.page, 14, 13), c.other);
    }
    // Scrolling the new side to its page 9 brings the old side to page 10.
    f.app->docs[1].scroll_to = quorvant_ui::canvas::ScrollTo{8, 0};
    ASSERT_TRUE(f.until([&] { return f.app->docs[0].page == 9; }))
        << "old side on page " << f.app->docs[0].page + 1 << ", new side on page "
        << f.app->docs[1].page + 1;
}

TEST(CompareScreen, TracemonkeyWithoutPageFive) {
    quorvant_testkit::TempDir dir;
    const auto pair = tracemonkey_pair(dir);
    if (!pair) GTEST_SKIP() << "corpus or qpdf missing";
    CompareFixture f;
    const auto old_doc = f.open("tracemonkey.pdf", pair->old_bytes);
    const auto new_doc = f.open("tracemonkey-4.pdf", pair->new_bytes);
    f.app->dialog = st::Dialog(K::CompareFiles);
    f.run(3);
    EXPECT_EQ(f.h->get(Role::ComboBox, "Old file:").value_text, "tracemonkey.pdf");
    f.h->click_node(Role::Button, "Compare");
    ASSERT_TRUE(f.until([&] { return f.app->comparison.has_value(); }));
    EXPECT_EQ(f.app->toast, "1 difference found");
    EXPECT_EQ(f.app->comparison->old_doc, old_doc);
    EXPECT_EQ(f.app->comparison->new_doc, new_doc);
    EXPECT_TRUE(f.app->comparison->side_by_side) << "a wide window starts side by side";
    EXPECT_EQ(f.app->right_panel, st::RightPanel::Compare);
    EXPECT_FALSE(f.app->docs[0].compare_shading.empty()) << "the deleted page on the old side";
    f.run(3);
    EXPECT_EQ(f.rows(), 1u);
    EXPECT_TRUE(f.has_label("0 Replaced"));
    EXPECT_TRUE(f.has_label("0 Inserted"));
    EXPECT_TRUE(f.has_label("1 Deleted"));

    // The row brings both views to page 5 (the new one to its neighbour's page).
    const auto& change = f.app->comparison->comparison.changes.at(0);
    EXPECT_EQ(change.old_side.page, 4u);
    for (const auto& n : f.h->tree().nodes()) {
        if (n.role == Role::ListItem && n.label.starts_with("\u2212 ")) {
            f.h->act(n.id, qt::AccessAction::Click);
            break;
        }
    }
    f.run(3);
    EXPECT_EQ(f.app->comparison->selected, std::optional<std::size_t>(0));
    EXPECT_EQ(f.app->docs[0].page, 4u);
    EXPECT_EQ(f.app->docs[1].page, change.new_side.page);
    EXPECT_FALSE(f.app->docs[0].back.empty()) << "the jump is in the back history";

    // Mark as comments adds one note from "Compare", made on a job and added by the frame.
    f.h->click_node(Role::Button, "Mark as comments");
    ASSERT_TRUE(f.until([&] { return f.app->toast == "Added 1 comment"; })) << f.app->toast.value_or("");
    const auto* doc = f.app->tab_document(1);
    ASSERT_TRUE(doc);
    std::size_t notes = 0;
    for (const auto& a : doc->info.annotations) notes += a.author == "Compare";
    EXPECT_EQ(notes, 1u) << "one note from \"Compare\"";

    // Saved, qpdf reads the note: a text note titled "Compare", with contents and a colour.
    if (quorvant_testkit::tool_exists("qpdf")) {
        auto saved = f.app->session.save_bytes(new_doc);
        ASSERT_TRUE(saved);
        const std::string path = dir.file("marked.pdf");
        quorvant_testkit::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json", path});
        ASSERT_EQ(json.exit_code, 0) << json.out;
        const auto note = json.out.find("\"/T\": \"u:Compare\"");
        ASSERT_NE(note, std::string::npos) << "a note titled Compare";
        // The object holding the title: from its opening brace to its closing one.
        const auto open = json.out.rfind("\"value\": {", note);
        const auto close = json.out.find('}', note);
        ASSERT_NE(open, std::string::npos);
        const std::string object = json.out.substr(open, close - open);
        EXPECT_NE(object.find("\"/Subtype\": \"/Text\""), std::string::npos) << object;
        EXPECT_NE(object.find("\"/Contents\": \"u:"), std::string::npos) << object;
        EXPECT_NE(object.find("\"/C\": ["), std::string::npos) << object;
    }

    // The report opens as a new tab once its job is done; pdftotext reads its title and both
    // files' names.
    const auto tabs = f.app->docs.size();
    f.h->click_node(Role::Button, "Report\u2026");
    ASSERT_TRUE(f.until([&] { return f.app->docs.size() == tabs + 1; }));
    const auto* report = f.app->tab_document(tabs);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "Compare Report.pdf");
    if (quorvant_testkit::tool_exists("pdftotext")) {
        auto bytes = f.app->session.save_bytes(f.app->docs[tabs].doc);
        ASSERT_TRUE(bytes);
        const std::string path = dir.file("report.pdf");
        quorvant_testkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        const auto text = quorvant_testkit::run_tool({"pdftotext", "-layout", path, "-"});
        ASSERT_EQ(text.exit_code, 0);
        EXPECT_TRUE(text.out.starts_with("Compare Report")) << text.out.substr(0, 200);
        EXPECT_NE(text.out.find("tracemonkey.pdf"), std::string::npos) << text.out.substr(0, 400);
        EXPECT_NE(text.out.find("tracemonkey-4.pdf"), std::string::npos) << text.out.substr(0, 400);
    }

    // Back to the new file and Clear: both shading lists empty, the panel closed.
    f.app->active = 1;
    f.app->right_panel = st::RightPanel::Compare;
    f.run(3);
    f.h->click_node(Role::Button, "Clear");
    f.run(3);
    EXPECT_FALSE(f.app->comparison);
    EXPECT_TRUE(f.app->docs[0].compare_shading.empty());
    EXPECT_TRUE(f.app->docs[1].compare_shading.empty());
    EXPECT_FALSE(f.app->right_panel);
}

// On the old tab the pane points to the workflow; identical documents have no differences;
// a narrow window starts with the new file only; marking nothing says "Added 0 comments".
TEST(CompareScreen, SameTextNarrowWindowAndTheOldTab) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    CompareFixture f({900, 700});
    const auto bytes = read(path);
    f.open("one.pdf", bytes);
    f.open("two.pdf", bytes);
    f.app->dialog = st::Dialog(K::CompareFiles);
    f.run(3);
    f.h->click_node(Role::Button, "Compare");
    ASSERT_TRUE(f.until([&] { return f.app->comparison.has_value(); }));
    EXPECT_EQ(f.app->toast, "The text is the same");
    EXPECT_FALSE(f.app->comparison->side_by_side);
    f.run(3);
    EXPECT_TRUE(f.has_label("No differences in the text."));
    EXPECT_TRUE(f.h->get(Role::Button, "New file only").toggled.value_or(true));
    f.h->click_node(Role::Button, "Mark as comments");
    ASSERT_TRUE(f.until([&] { return f.app->toast == "Added 0 comments"; })) << f.app->toast.value_or("");
    f.app->active = 0;
    f.run(3);
    EXPECT_TRUE(f.has_label("Compare this file with an older version: Compare files\u2026 in All tools."));
    EXPECT_FALSE(f.has_label("No differences in the text."));
}

// 2,500 changes list 2,000 rows while the summary counts all; Text off hides the rows; a
// quiet frame leaves the request slot empty.
TEST(ComparePane, RowCapTextOffAndTheQuietSlot) {
    cu::CompareState s;
    s.new_doc = quorvant_ui::app::DocId{7};
    for (std::size_t i = 0; i < 2500; ++i)
        s.comparison.changes.push_back(change(ChangeKind::Inserted, i / 50, {}, {0, 0, 1, 1}, "", "w" + std::to_string(i)));
    std::optional<quorvant_ui::panels::side_panels::CompareRequest> slot =
        quorvant_ui::panels::side_panels::CompareRequest{quorvant_ui::panels::side_panels::CompareRequest::Clear{}};
    const auto tokens = quorvant_ui::theme::Tokens::light();
    auto draw = [&](qt::Ui& ui) { cu::panel(ui, &s, s.new_doc, slot, tokens); };
    qt::Harness h(draw, {400, 60000});
    h.run(2);
    std::size_t rows = 0;
    bool counted = false;
    for (const auto& n : h.tree().nodes()) {
        rows += n.role == Role::ListItem;
        counted = counted || n.label == "2500 Inserted";
    }
    EXPECT_EQ(rows, 2000u);
    EXPECT_TRUE(counted);
    EXPECT_FALSE(slot) << "nothing asked for";
    h.click_node(Role::CheckBox, "Text");
    h.step();
    ASSERT_TRUE(slot);
    const auto* show = std::get_if<quorvant_ui::panels::side_panels::CompareRequest::Show>(&slot->what);
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->text);
    EXPECT_TRUE(show->visual);
    s.show_text = false;
    h.run(2);
    rows = 0;
    for (const auto& n : h.tree().nodes()) rows += n.role == Role::ListItem;
    EXPECT_EQ(rows, 0u);
    EXPECT_TRUE(h.get(Role::Button, "Mark as comments").label == "Mark as comments");
}

// An edit of the new document while the comparison runs drops the answer and compares again.
TEST(CompareScreen, AnEditWhileTheJobRunsRestartsIt) {
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
    CompareFixture f;
    const auto bytes = read(path);
    f.open("one.pdf", bytes);
    f.open("two.pdf", bytes);
    f.hold = true;
    f.app->compare_choice = f.app->docs[0].doc;
    f.app->run_compare();
    ASSERT_EQ(f.held.size(), 1u);
    // The edit: page 1 of the new document is deleted.
    ASSERT_TRUE(f.app->services().commands.apply_edit(
        *f.app, quorvant_engine::edit::DeletePages{{0}}));
    f.held.front()();
    f.held.erase(f.held.begin());
    f.run(3);
    EXPECT_FALSE(f.app->comparison) << "the stale answer is dropped";
    ASSERT_EQ(f.held.size(), 1u) << "a new comparison started";
    f.hold = false;
    f.held.front()();
    ASSERT_TRUE(f.until([&] { return f.app->comparison.has_value(); }));
    EXPECT_FALSE(f.app->comparison->comparison.changes.empty());
}

// An edit of the new document while the marks are made drops them and makes them again, so
// the one batch is added to the document as it is.
TEST(CompareScreen, AnEditWhileMarkingRestartsIt) {
    quorvant_testkit::TempDir dir;
    const auto pair = tracemonkey_pair(dir);
    if (!pair) GTEST_SKIP() << "corpus or qpdf missing";
    CompareFixture f;
    f.open("tracemonkey.pdf", pair->old_bytes);
    const auto new_doc = f.open("tracemonkey-4.pdf", pair->new_bytes);
    f.app->compare_choice = f.app->docs[0].doc;
    f.app->run_compare();
    ASSERT_TRUE(f.until([&] { return f.app->comparison.has_value(); }));
    f.run(3);
    auto notes = [&] {
        std::size_t n = 0;
        for (const auto& a : f.app->tab_document(1)->info.annotations) n += a.author == "Compare";
        return n;
    };
    f.hold = true;
    f.h->click_node(Role::Button, "Mark as comments");
    f.run(2);
    ASSERT_EQ(f.held.size(), 1u) << "the marks are made on a job";
    EXPECT_EQ(notes(), 0u) << "nothing added on the frame";
    // The edit: the last page's rotation.
    ASSERT_TRUE(f.app->services().commands.apply_edit(
        *f.app, quorvant_engine::edit::RotatePages{{12}, 90}));
    f.held.front()();
    f.held.erase(f.held.begin());
    f.run(3);
    EXPECT_EQ(notes(), 0u) << "the stale marks are dropped";
    ASSERT_EQ(f.held.size(), 1u) << "marking started again";
    f.hold = false;
    f.held.front()();
    ASSERT_TRUE(f.until([&] { return f.app->toast == "Added 1 comment"; })) << f.app->toast.value_or("");
    EXPECT_EQ(notes(), 1u);
    (void)new_doc;
}

}  // namespace compare_test
