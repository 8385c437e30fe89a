// The Combine tab's page in headless frames: corpus files staged through the application, keys
// and pointer scripted on the harness, widgets found in the accessibility tree by their labels,
// and the effects read on the staged list, the undo stack, the page-size request, the prompts
// and the notices. The footer's texts and the page-size keys' rule as tables.
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/combine_host.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace page_test {

namespace {

namespace qt = quorvant_toolkit;
namespace qa = quorvant_ui::app;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
namespace view = cu::view;
using qt::Key;
using qt::Role;
using qt::Vec2;
using CombineView = quorvant_ui::persist::settings::CombineView;

// Drives the page in a headless harness and reads the effects back from the application's state
// and the accessibility tree. The Page fixture owns both the application and the harness: tests
// stage files, send keys or clicks, run frames so that the page sees them, and call jobs() when a
// result has to come back from file work. Several tests write the tab's state directly to reach a
// situation quickly, and then need a frame before the widgets reflect it. The footer and zoom
// rules are plain functions and are tested without any frame.
std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

// The seed shifts the sequence, so files made with different seeds differ in content: seed 0
// begins with byte 11 and seed 1 with byte 12.
files::Bytes noise_bytes(int seed) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < 200; ++i) b.push_back(static_cast<std::uint8_t>((i * 53 + 11 + seed) & 0xff));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
}

// The id names the entry and the source names the added file it came from. Two entries with
// different ids and one source are pieces of the same file.
files::CombineFile entry(std::uint64_t id, std::uint64_t source, std::size_t bytes) {
    files::CombineFile f;
    f.id = id;
    f.source = source;
    f.name = "f" + std::to_string(id) + ".pdf";
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes, std::uint8_t{'x'});
    return f;
}

// The page in a harness, with file jobs that run at once unless held.
struct Page {
    std::deque<std::function<void()>> queued;
    bool immediate = true;
    std::vector<qt::DroppedFile> hovering;  // fed as the window system would report them
    std::unique_ptr<qa::QuorvantApp> app;
    // Declared after app, so app exists as a null pointer while the harness is being built.
    qt::Harness h;

    // The draw callback and the job runner both keep this pointer, so a Page must stay where it
    // was constructed. The application is created in the body, after the harness, so no frame may
    // be drawn before the constructor ends.
    explicit Page(Vec2 size = {1100, 800}) : h([this](qt::Ui& ui) { draw(ui); }, size) {
        qa::FrameServices s;
        s.run_file_job = [this](std::function<void()> work) {
            if (immediate) {
                work();
            } else {
                queued.push_back(std::move(work));
            }
        };
        app = std::make_unique<qa::QuorvantApp>(std::move(s));
        app->combine_view = CombineView::List;
        app->show_combine_tab();
    }
    void draw(qt::Ui& ui) {
        // Written again on each frame, so what a test puts into hovering lasts until the test
        // clears it.
        ui.ctx().input().hovered_files = hovering;
        view::page(*app, ui);
        // Thumbnail requests are dropped instead of rendered, which keeps them from piling up over
        // the frames; these tests do not look at page pictures.
        app->combine_thumbs.wants.clear();
    }
    // Taking the job off the queue before running it lets a job add another, which the loop then
    // runs too. The poll comes last so that it finds the finished results.
    void jobs() {
        while (!queued.empty()) {
            auto w = std::move(queued.front());
            queued.pop_front();
            w();
        }
        app->poll_file_jobs(nullptr);
    }
    void stage(const std::vector<std::string>& rels) {
        std::vector<files::Incoming> in;
        for (const auto& rel : rels) {
            files::Incoming f;
            f.read_from = corpus_path(rel);
            in.push_back(std::move(f));
        }
        app->stage_combine_with(std::move(in));
        jobs();
    }
    // Passes names and bytes directly, with no path to read. The files are called noise0.pdf,
    // noise1.pdf and so on, and cannot be read as PDF.
    void stage_noise(int n) {
        std::vector<files::Incoming> in;
        for (int i = 0; i < n; ++i) {
            files::Incoming f;
            f.name = "noise" + std::to_string(i) + ".pdf";
            f.bytes = noise_bytes(i);
            in.push_back(std::move(f));
        }
        app->stage_combine_with(std::move(in));
        jobs();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& f : app->combine_files) out.push_back(f.name);
        return out;
    }
    // Returns the first node with exactly this role and label, or null. The pointer leads into the
    // harness's tree, so tests look a widget up again after running more frames.
    const qt::AccessNode* find(Role role, std::string_view label) const {
        for (const auto* n : h.tree().find_all(role))
            if (n->label == label) return n;
        return nullptr;
    }
    // Compares whole labels of nodes of any role; a text that merely contains the words does not
    // count.
    bool has_text(std::string_view text) const {
        for (const auto& n : h.tree().nodes())
            if (n.label == text) return true;
        return false;
    }
    // Writes the selection into the state directly, so it does not depend on Ctrl+A or on where
    // the focus is.
    void select_all() {
        app->combine_tab.selected.clear();
        for (const auto& f : app->combine_files) app->combine_tab.selected.insert(f.id);
    }
    std::string notice() const { return app->toast.value_or(""); }
};

constexpr qt::Modifiers kCtrl = qt::Modifiers::command_only();

TEST(CombineFooter, SizesCountsAndTheAttentionNote) {
    struct Row {
        std::uint64_t bytes;
        // The unit is chosen from the exact byte count and rounding comes afterwards. 1048575
        // bytes are just under 1024 KB and print as "1024.0 KB"; one byte more switches to MB.
        const char* want;
    } rows[] = {{0, "0 bytes"},           {1, "1 byte"},          {1023, "1023 bytes"},
                {1024, "1.0 KB"},         {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                {5 * 1048576 + 104858, "5.1 MB"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(view::footer_size(r.bytes), r.want);
    }
    using Range = view::CheckedRange;
    // Two pieces of one added file count once for files and size, each adds its pages.
    std::vector<files::CombineFile> staged{entry(1, 7, 1000), entry(2, 7, 1000), entry(3, 8, 24)};
    // Matched to the staged entries by position, so the two vectors must have the same length and
    // order.
    std::vector<Range> ranges{Range(std::pair<std::uint64_t, std::uint64_t>{3, 0}),
                              Range(std::pair<std::uint64_t, std::uint64_t>{2, 5}),
                              Range(std::pair<std::uint64_t, std::uint64_t>{1, 0})};
    // Sources 7 and 8 make 2 files with 1000 + 24 = 1024 bytes, and the pages are 3 + 2 + 1 = 6.
    // The 5 in the second range is not a page count and does not enter the sum.
    EXPECT_EQ(view::footer_text(staged, ranges), "2 files \u00b7 6 pages \u00b7 1.0 KB");
    EXPECT_EQ(view::needing_attention(staged, ranges), 0u);
    // A failing range adds nothing and needs attention; so does a problem, once per source.
    ranges[2] = Range(std::unexpected(std::string("No such page")));
    staged[0].problem = "Can't be read: x";
    staged[1].problem = "Can't be read: x";
    // A problem does not take an entry's pages out: 3 + 2 = 5 are still counted. The entry with
    // the failing range adds no pages, yet its file and its 24 bytes stay in the totals.
    EXPECT_EQ(view::footer_text(staged, ranges), "2 files \u00b7 5 pages \u00b7 1.0 KB");
    // One for the problem that both pieces of source 7 share, and one for the failing range of the
    // third entry.
    EXPECT_EQ(view::needing_attention(staged, ranges), 2u);
    // One file, every range failing: "0 pages", never "0 page".
    std::vector<files::CombineFile> one{entry(1, 1, 10)};
    std::vector<Range> bad{Range(std::unexpected(std::string("x")))};
    EXPECT_EQ(view::footer_text(one, bad), "1 file \u00b7 0 pages \u00b7 10 bytes");
}

TEST(CombinePageKeys, ZoomRequestsByTheKeysPressed) {
    struct Row {
        bool larger, smaller, zero;
        // Empty means no request. The steps are inverse factors, 1.25 and 0.8, so one step up and
        // one down lead back to 1.0. Larger and smaller together cancel out, and zero wins over
        // both.
        std::optional<float> want;
    } rows[] = {
        {true, false, false, 1.25f}, {false, true, false, 0.8f}, {true, true, false, std::nullopt},
        {false, false, false, std::nullopt}, {true, true, true, 1.0f}, {false, false, true, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.larger << r.smaller << r.zero);
        EXPECT_EQ(view::zoom_request(1.0f, r.larger, r.smaller, r.zero), r.want);
    }
}

TEST(CombinePageFrames, EmptyStateThenFilesWithTheirFooter) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.h.run(2);
    EXPECT_TRUE(p.has_text("Add the files to combine"));
    EXPECT_TRUE(p.find(Role::Button, "Add folder…"));
    EXPECT_TRUE(p.find(Role::Button, "More ways to add files"));
    const qt::AccessNode* combine = p.find(Role::Button, "Combine");
    ASSERT_TRUE(combine);
    EXPECT_TRUE(combine->disabled);
    EXPECT_EQ(combine->description, "Add at least two files");
    EXPECT_FALSE(p.has_text("0 files \u00b7 0 pages \u00b7 0 bytes")) << "no footer while empty";

    p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    p.h.run(2);
    EXPECT_FALSE(p.has_text("Add the files to combine"));
    // Read from the staged bytes, so the expected footer does not depend on a corpus file size
    // written down here.
    const std::uint64_t size = p.app->combine_files[0].bytes->size() + p.app->combine_files[1].bytes->size();
    // 14 pages of the article and 2 of the form make 16.
    EXPECT_TRUE(p.has_text("2 files \u00b7 16 pages \u00b7 " + view::footer_size(size)));
    // Looked up again because the earlier node belongs to a tree from before the new frames.
    combine = p.find(Role::Button, "Combine");
    ASSERT_TRUE(combine);
    EXPECT_FALSE(combine->disabled);
    EXPECT_TRUE(p.has_text("Files are combined from top to bottom. Leave Pages empty to take every page."));
    // More files are added from where the first ones were: the frame's foot keeps both buttons,
    // below the toolbar's, in the list and in the grid.
    const auto foot_buttons = [&] {
        // The toolbar and the frame's foot each have a button with this label. They are told apart
        // by position: the lower one must start more than 200 points down.
        std::vector<const qt::AccessNode*> adds;
        for (const auto* n : p.h.tree().find_all(Role::Button))
            if (n->label == "Add files…" && !n->disabled) adds.push_back(n);
        EXPECT_EQ(adds.size(), 2u);
        EXPECT_TRUE(p.find(Role::Button, "Add folder…"));
        // The count above is a non-fatal check, so this guard keeps the indexing valid when it
        // fails.
        if (adds.size() == 2) {
            EXPECT_GT(std::max(adds[0]->bounds.min.y, adds[1]->bounds.min.y), 200);
        }
    };
    foot_buttons();
    p.app->combine_view = CombineView::Grid;
    p.h.run(2);
    foot_buttons();
    EXPECT_TRUE(p.has_text("Files are combined in the order shown. Drag them to change it."));
    EXPECT_TRUE(p.find(Role::Button, "Expand all"));
}

TEST(CombinePageFrames, KeysWithPromptsFocusAndViews) {
    QV_REQUIRE_CORPUS();
    const std::vector<std::string> three{"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf",
                                         "qpdf/minimal-linearize-pass1.pdf"};
    // No key changes anything while a prompt or the preview is up.
    for (int prompt = 0; prompt < 3; ++prompt) {
        SCOPED_TRACE(prompt);
        Page p;
        p.stage(three);
        // The grid is used because the page-size keys act there; in the list a zoom request is
        // dropped anyway, which would hide a key that got through.
        p.app->combine_view = CombineView::Grid;
        p.h.run(2);
        // With everything selected, Delete would empty the list if a prompt let it through.
        p.select_all();
        if (prompt == 0) {
            files::UnlockPrompt u;
            u.ids = {p.app->combine_files[0].id};
            u.focused = true;
            p.app->combine_tab.unlock = u;
        }
        if (prompt == 1) p.app->combine_tab.preview = files::Preview{{}, {}, p.app->combine_files[1].id, 0};
        if (prompt == 2) p.app->combine_tab.skip_prompt = true;
        // The zoom is checked twice below, as a pending request in zoom_to and as the applied
        // value, since a key may first leave just a request.
        const float zoom = p.app->combine_zoom;
        p.h.key(Key::Delete);
        p.h.key(Key::Plus, kCtrl);
        p.h.step();
        p.h.key(Key::ArrowDown, qt::Modifiers::alt_only());
        p.h.step();
        EXPECT_EQ(p.names().size(), 3u);
        EXPECT_EQ(p.names()[0], "tracemonkey.pdf");
        EXPECT_FALSE(p.app->combine_tab.zoom_to);
        EXPECT_EQ(p.app->combine_zoom, zoom);
    }
    // Ctrl+A while the page-size slider has the focus selects nothing; the zoom keys still act,
    // and Plus with Minus together asks nothing while Ctrl+0 wins.
    {
        Page p;
        p.stage(three);
        p.app->combine_view = CombineView::Grid;
        p.h.run(2);
        // The slider's id is recorded when the grid's toolbar is drawn; 0 would mean there is
        // nothing to focus.
        ASSERT_NE(p.app->combine_tab.zoom_slider, 0u);
        p.h.ctx().request_focus(qt::Id::from_value(p.app->combine_tab.zoom_slider));
        p.h.step();
        p.h.key(Key::A, kCtrl);
        p.h.step();
        EXPECT_TRUE(p.app->combine_tab.selected.empty());
        p.h.ctx().clear_focus();
        p.app->combine_zoom = 1.0f;
        // Both keys are sent before a single step, so the page sees them in the same frame.
        p.h.key(Key::Plus, kCtrl);
        p.h.key(Key::Minus, kCtrl);
        p.h.step();
        EXPECT_FLOAT_EQ(p.app->combine_zoom, 1.0f);
        // The Equals key counts as larger too, taking the zoom from 1.0 to 1.25.
        p.h.key(Key::Equals, kCtrl);
        p.h.run(2);
        EXPECT_FLOAT_EQ(p.app->combine_zoom, 1.25f);
        // Sent together from 1.25: if Plus had any effect, the result would not be exactly 1.0.
        p.h.key(Key::Plus, kCtrl);
        p.h.key(Key::Num0, kCtrl);
        p.h.run(2);
        EXPECT_FLOAT_EQ(p.app->combine_zoom, 1.0f);
        // Space with nothing selected previews nothing.
        p.h.key(Key::Space);
        p.h.step();
        EXPECT_FALSE(p.app->combine_tab.preview);
    }
    // In the list view: Left and Right do nothing, Down moves the selection by one file, Alt+Up
    // moves the file, Delete removes it, each as one undo step; a pending zoom is dropped.
    {
        Page p;
        p.stage(three);
        p.h.run(2);
        // Selection, anchor and focus all name the first file, so Down has a definite row to start
        // from.
        p.app->combine_tab.selected = {p.app->combine_files[0].id};
        p.app->combine_tab.anchor = p.app->combine_files[0].id;
        p.app->combine_tab.focus = p.app->combine_files[0].id;
        p.app->combine_tab.zoom_to = 2.0f;
        p.h.key(Key::ArrowRight);
        p.h.step();
        EXPECT_FALSE(p.app->combine_tab.zoom_to);
        EXPECT_EQ(p.app->combine_tab.selected, (std::set<std::uint64_t>{p.app->combine_files[0].id}));
        p.h.key(Key::ArrowDown);
        p.h.step();
        EXPECT_EQ(p.app->combine_tab.selected, (std::set<std::uint64_t>{p.app->combine_files[1].id}));
        // Staging may have recorded steps of its own, so the edits are counted from here.
        const std::size_t undo = p.app->combine_tab.undo.size();
        p.h.key(Key::ArrowUp, qt::Modifiers::alt_only());
        p.h.step();
        EXPECT_EQ(p.names()[0], "form_two_pages.pdf");
        EXPECT_EQ(p.app->combine_tab.undo.size(), undo + 1);
        // The selection is kept by id and so followed the form to the top. Delete removes that
        // file and not the one now in second place.
        p.h.key(Key::Delete);
        p.h.step();
        EXPECT_EQ(p.names(), (std::vector<std::string>{"tracemonkey.pdf", "minimal-linearize-pass1.pdf"}));
        EXPECT_EQ(p.app->combine_tab.undo.size(), undo + 2);
        // Space with a selection opens the preview; then keys go to it.
        p.app->combine_tab.selected = {p.app->combine_files[0].id};
        p.h.key(Key::Space);
        p.h.step();
        ASSERT_TRUE(p.app->combine_tab.preview);
        EXPECT_EQ(p.app->combine_tab.preview->file, p.app->combine_files[0].id);
    }
}

TEST(CombinePageFrames, ToolbarEnablingAndTooltips) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf", "qpdf/20-pages.pdf"});
    p.h.run(2);
    // A missing button is reported and then treated as disabled, so the helper does not read
    // through a null pointer.
    auto disabled = [&](std::string_view label) {
        const qt::AccessNode* n = p.find(Role::Button, label);
        EXPECT_TRUE(n) << label;
        return n ? n->disabled : true;
    };
    EXPECT_TRUE(disabled("Add open documents"));
    // The description gives the reason while the button is disabled.
    EXPECT_EQ(p.find(Role::Button, "Add open documents")->description, "No documents are open");
    EXPECT_TRUE(disabled("Move up"));
    EXPECT_TRUE(disabled("Move down"));
    EXPECT_TRUE(disabled("Remove"));
    EXPECT_TRUE(disabled("Unlock…"));
    EXPECT_EQ(p.find(Role::Button, "Unlock…")->description, "Select a password-protected file first");
    EXPECT_FALSE(p.find(Role::Button, "Expand all")) << "no grid group in the list view";

    // The first file alone: down only; its name in Remove's tooltip.
    p.app->combine_tab.selected = {p.app->combine_files[0].id};
    p.h.run(2);
    EXPECT_TRUE(disabled("Move up"));
    EXPECT_FALSE(disabled("Move down"));
    // The button's label changes with the selection, so it has to be looked up under its new name.
    EXPECT_FALSE(disabled("Remove tracemonkey.pdf"));
    EXPECT_TRUE(disabled("Unlock…"));
    // A single selected file shows no count; the text appears further down with three.
    EXPECT_FALSE(p.has_text("1 selected"));
    // Every file: both moves off; the locked one selected turns Unlock on.
    p.select_all();
    p.h.run(2);
    EXPECT_TRUE(disabled("Move up"));
    EXPECT_TRUE(disabled("Move down"));
    EXPECT_FALSE(disabled("Remove 3 files"));
    EXPECT_FALSE(disabled("Unlock…"));
    EXPECT_TRUE(p.has_text("3 selected"));
    // Undo after an edit, then its redo, through the shell's commands.
    p.app->combine_tab.selected = {p.app->combine_files[2].id};
    // The toolbar must be drawn with the new selection first, otherwise the click would land on a
    // button that is still disabled.
    p.h.run(1);
    p.h.click_node(Role::Button, "Move up");
    p.h.run(2);
    EXPECT_EQ(p.names()[1], "20-pages.pdf");
    EXPECT_FALSE(disabled("Undo"));
    EXPECT_TRUE(disabled("Redo"));
    p.h.click_node(Role::Button, "Undo");
    p.h.run(2);
    EXPECT_EQ(p.names()[2], "20-pages.pdf");
    EXPECT_FALSE(disabled("Redo"));
    // The views' buttons.
    p.h.click_node(Role::Button, "Grid view");
    p.h.run(2);
    EXPECT_EQ(p.app->combine_view, CombineView::Grid);
    EXPECT_TRUE(p.find(Role::Button, "Expand all"));
    // Nothing is expanded yet, so there is nothing to collapse; this turns around below once a
    // file is expanded.
    EXPECT_TRUE(disabled("Collapse all"));
    EXPECT_FALSE(disabled("Expand all"));
    EXPECT_TRUE(p.find(Role::Button, "Larger pages"));
    // Pages first in Remove's tooltip, with two files selected as well.
    p.app->combine_tab.expanded.insert(p.app->combine_files[0].id);
    p.app->combine_tab.selected_pages = {{p.app->combine_files[0].id, 1}};
    p.app->combine_tab.selected = {p.app->combine_files[1].id, p.app->combine_files[2].id};
    p.h.run(1);
    EXPECT_FALSE(disabled("Remove page"));
    EXPECT_FALSE(disabled("Collapse all"));
    p.app->combine_tab.selected_pages.insert({p.app->combine_files[0].id, 2});
    // One page is named without a number, while two bring the count into the label.
    p.h.run(1);
    EXPECT_TRUE(p.find(Role::Button, "Remove 2 pages"));
}

TEST(CombinePageFrames, SplitButtonHalvesAndTheMenu) {
    Page p;
    p.h.run(2);
    const qt::AccessNode* more = p.find(Role::Button, "More ways to add files");
    ASSERT_TRUE(more);
    // The two halves share one outline: the chevron half is 28 points wide, at the right.
    std::vector<const qt::AccessNode*> mains;
    for (const auto* n : p.h.tree().find_all(Role::Button))
        if (n->label == "Add files…") mains.push_back(n);
    ASSERT_FALSE(mains.empty());
    // The empty page shows another button with this label further down, so the topmost one is
    // taken as the toolbar's.
    const qt::AccessNode* main = *std::min_element(mains.begin(), mains.end(), [](auto* a, auto* b) {
        return a->bounds.min.y < b->bounds.min.y;
    });
    EXPECT_FLOAT_EQ(more->bounds.width(), 28);
    // The chevron starts exactly where the main half ends, so there is no gap between them.
    EXPECT_FLOAT_EQ(more->bounds.min.x, main->bounds.max.x);
    EXPECT_FLOAT_EQ(main->bounds.height(), 30);
    // The chevron opens the menu and closes it again.
    p.h.click(more->bounds.center());
    p.h.run(2);
    EXPECT_TRUE(p.find(Role::MenuItem, "Add folder and subfolders…"));
    EXPECT_TRUE(p.find(Role::MenuItem, "Add folder…"));
    // Found again instead of reusing the first pointer, because frames have run and the tree has
    // changed since.
    p.h.click(p.find(Role::Button, "More ways to add files")->bounds.center());
    p.h.run(2);
    EXPECT_FALSE(p.find(Role::MenuItem, "Add folder and subfolders…"));
}

TEST(CombinePageFrames, SkipPromptListsEightAndCombinesTheRest) {
    QV_REQUIRE_CORPUS();
    {
        Page p;
        p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        // Two readable files and nine unreadable ones make 11 entries. The prompt names noise0 to
        // noise7, and the ninth is covered by "and 1 more".
        p.stage_noise(9);
        p.h.run(2);
        p.h.click_node(Role::Button, "Combine");
        p.h.run(2);
        ASSERT_TRUE(p.app->combine_tab.skip_prompt);
        EXPECT_TRUE(p.has_text("Leave out files that can't be read?"));
        EXPECT_TRUE(p.has_text("\u2022 noise7.pdf"));
        EXPECT_FALSE(p.has_text("\u2022 noise8.pdf"));
        EXPECT_TRUE(p.has_text("and 1 more"));
        // Keys take nothing meanwhile; Cancel changes nothing.
        p.h.key(Key::A, kCtrl);
        p.h.step();
        EXPECT_TRUE(p.app->combine_tab.selected.empty());
        p.h.click_node(Role::Button, "Cancel");
        p.h.run(2);
        EXPECT_FALSE(p.app->combine_tab.skip_prompt);
        EXPECT_EQ(p.names().size(), 11u);
        // No document was opened, so cancelling did not start combining.
        EXPECT_TRUE(p.app->docs.empty());
    }
    {
        Page p;
        p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        p.stage_noise(1);
        p.h.run(2);
        p.h.click_node(Role::Button, "Combine");
        p.h.run(2);
        ASSERT_TRUE(p.app->combine_tab.skip_prompt);
        // Escape dismisses the prompt as Cancel does, and leaves Combine ready to be pressed
        // again.
        p.h.key(Key::Escape);
        p.h.run(2);
        EXPECT_FALSE(p.app->combine_tab.skip_prompt);
        p.h.click_node(Role::Button, "Combine");
        p.h.run(2);
        p.h.click_node(Role::Button, "Combine the rest");
        p.h.run(1);
        // Combining is file work, so its result has to be collected before the notice and the new
        // document can be read.
        p.jobs();
        EXPECT_EQ(p.notice(), "Combined 2 files");
        ASSERT_EQ(p.app->docs.size(), 1u);
        // After success the result is the one open document and the Combine tab has closed.
        EXPECT_FALSE(p.app->combine_tab.open);
    }
}

TEST(CombinePageFrames, UnlockPromptWrongThenRightPassword) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.stage({"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf"});
    p.h.run(2);
    // The rest needs a file that starts out locked; otherwise the button would be disabled.
    ASSERT_NE(p.app->combine_files[1].lock, files::Lock::Ready);
    p.app->combine_tab.selected = {p.app->combine_files[1].id};
    p.h.run(1);
    // The bounds are copied before the click, because the prompt's position is worked out from
    // them: the button's left edge, and 6 points below its bottom.
    const qt::Rect button = p.h.get(Role::Button, "Unlock…").bounds;
    p.h.click_node(Role::Button, "Unlock…");
    p.h.run(2);
    ASSERT_TRUE(p.app->combine_tab.unlock);
    EXPECT_FLOAT_EQ(p.app->combine_tab.unlock->pos.first, button.min.x);
    EXPECT_FLOAT_EQ(p.app->combine_tab.unlock->pos.second, button.max.y + 6);
    EXPECT_TRUE(p.has_text("Unlock 20-pages.pdf"));
    EXPECT_TRUE(p.has_text("Enter the password that opens it"));
    // This hint belongs to prompts for several files and appears at the end of the test, where two
    // ids are given.
    EXPECT_FALSE(p.has_text("The same password is tried on each file."));
    const qt::AccessNode* unlock = p.find(Role::Button, "Unlock");
    ASSERT_TRUE(unlock);
    EXPECT_TRUE(unlock->disabled) << "nothing typed";
    // Enter with nothing typed does nothing.
    p.h.key(Key::Enter);
    p.h.run(2);
    ASSERT_TRUE(p.app->combine_tab.unlock);
    // No job was started, so the empty password was not tried on the file.
    EXPECT_TRUE(p.app->file_jobs.empty());
    // A wrong password: the error, the field focused again, the typed text kept.
    p.h.type("nope");
    p.h.run(1);
    const qt::AccessNode* field = p.find(Role::TextField, "Password");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->value_text.empty()) << "the tree never carries the password";
    const auto kept = qt::TextEdit::load_state(p.h.ctx(), field->id);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->undo.empty()) << "no earlier texts kept beside the prompt's";
    EXPECT_TRUE(p.find(Role::Button, "Show password"));
    p.h.click_node(Role::Button, "Show password");
    p.h.run(2);
    EXPECT_TRUE(p.app->combine_tab.unlock->reveal);
    EXPECT_TRUE(p.find(Role::Button, "Hide password"));
    // Showing the password changes what is painted and not what the accessibility tree exposes.
    EXPECT_TRUE(p.find(Role::TextField, "Password")->value_text.empty());
    p.h.click_node(Role::Button, "Unlock");
    // One frame handles the click, jobs() brings back the outcome of the attempt, and the frames
    // after that show it.
    p.h.run(1);
    p.jobs();
    p.h.run(2);
    ASSERT_TRUE(p.app->combine_tab.unlock);
    EXPECT_EQ(p.app->combine_tab.unlock->error, "Wrong password");
    EXPECT_TRUE(p.has_text("Wrong password"));
    EXPECT_TRUE(p.find(Role::TextField, "Password")->focused);
    // Typing clears the error; Enter submits; the lock goes and the prompt closes.
    for (int i = 0; i < 4; ++i) p.h.key(Key::Backspace);
    // The four Backspaces match the four letters of "nope", so the field is empty before the right
    // password is typed.
    p.h.step();
    EXPECT_FALSE(p.app->combine_tab.unlock->error);
    p.h.type("user");
    p.h.step();
    p.h.key(Key::Enter);
    p.h.run(1);
    p.jobs();
    p.h.run(2);
    EXPECT_FALSE(p.app->combine_tab.unlock);
    EXPECT_EQ(p.app->combine_files[1].lock, files::Lock::Ready);
    // A click outside cancels the prompt without unlocking anything.
    p.app->combine_tab.unlock = files::UnlockPrompt{};
    // The prompt counts the ids it was given, without regard to their lock: both files are Ready
    // by now and the title still says 2 files.
    p.app->combine_tab.unlock->ids = {p.app->combine_files[0].id, p.app->combine_files[1].id};
    p.h.run(2);
    EXPECT_TRUE(p.has_text("Unlock 2 files"));
    EXPECT_TRUE(p.has_text("The same password is tried on each file."));
    // A point inside the 1100 by 800 window but away from the prompt.
    p.h.click({1000, 700});
    p.h.run(2);
    EXPECT_FALSE(p.app->combine_tab.unlock);
}

TEST(CombinePageFrames, PreviewStepsClampsAndCloses) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    p.app->combine_view = CombineView::Grid;
    p.h.run(2);
    const std::uint64_t id = p.app->combine_files[0].id;
    p.app->combine_files[0].range = "3-5";
    p.app->combine_tab.preview = files::Preview{{}, {}, id, 0};
    p.h.run(2);
    ASSERT_TRUE(p.app->combine_tab.preview);
    // The page is a zero-based position in the file, while the index counts within the range.
    // "3-5" holds pages 2, 3 and 4, so index 0 shows page 2.
    EXPECT_EQ(p.app->combine_tab.preview->page, 2u);
    p.h.key(Key::ArrowRight);
    p.h.run(1);
    // PageDown steps forward like the right arrow. Three steps from index 0 go to 1, 2 and then
    // stay at 2.
    p.h.key(Key::PageDown);
    p.h.run(1);
    p.h.key(Key::ArrowRight);
    p.h.run(2);
    EXPECT_EQ(p.app->combine_tab.preview->index, 2u) << "the last page stays";
    EXPECT_EQ(p.app->combine_tab.preview->page, 4u);
    // Ctrl+Plus does not zoom the grid behind it.
    const float z = p.app->combine_zoom;
    p.h.key(Key::Plus, kCtrl);
    p.h.run(2);
    EXPECT_EQ(p.app->combine_zoom, z);
    // A shorter range clamps the index; a failing one closes the preview.
    p.app->combine_files[0].range = "3-4";
    p.h.run(2);
    // The index was 2, but "3-4" has just two pages, so it falls back to the last one, 1.
    EXPECT_EQ(p.app->combine_tab.preview->index, 1u);
    p.h.key(Key::ArrowLeft);
    p.h.run(2);
    EXPECT_EQ(p.app->combine_tab.preview->index, 0u);
    // The file has 14 pages, so this range fails and leaves nothing to show.
    p.app->combine_files[0].range = "99";
    p.h.run(2);
    EXPECT_FALSE(p.app->combine_tab.preview);
    // Escape closes it.
    p.app->combine_files[0].range.clear();
    p.app->combine_tab.preview = files::Preview{{}, {}, id, 0};
    p.h.run(2);
    ASSERT_TRUE(p.app->combine_tab.preview);
    p.h.key(Key::Escape);
    p.h.run(2);
    EXPECT_FALSE(p.app->combine_tab.preview);
}

TEST(CombinePageFrames, RangeEditIsOneUndoStepAndNeighboursRejoin) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    p.h.run(2);
    const std::size_t undo = p.app->combine_tab.undo.size();
    const qt::AccessNode* field = nullptr;
    // The fields are told apart by position: the topmost belongs to the first file's row.
    for (const auto* n : p.h.tree().find_all(Role::TextField)) {
        if (!field || n->bounds.min.y < field->bounds.min.y) field = n;
    }
    ASSERT_TRUE(field);
    p.h.click(field->bounds.center());
    p.h.run(2);
    EXPECT_EQ(p.app->combine_tab.undo.size(), undo) << "focusing records nothing";
    // The text is typed in two parts with a frame between them, so the single undo step checked
    // below shows that later typing joins the step already recorded.
    p.h.type("3");
    p.h.step();
    p.h.type("-1");
    p.h.run(2);
    // The range follows the typing at once; neither Enter nor leaving the field is needed.
    EXPECT_EQ(p.app->combine_files[0].range, "3-1");
    EXPECT_EQ(p.app->combine_tab.undo.size(), undo + 1);
}

} // namespace

namespace {

TEST(CombinePageFrames, ToolbarGroupsWrapShortOfTheirRoom) {
    // The room left after "Add open documents" decides whether the edit group's rule is drawn
    // (149 points left) or the group starts a row (147).
    float pill_right = 0;
    {
        Page p;
        p.h.run(2);
        // Measured on a page of the default width, so the rows below do not rely on a fixed text
        // width. The value is copied out because this Page ends with the block.
        pill_right = p.h.get(Role::Button, "Add open documents").bounds.max.x;
    }
    struct Row {
        float room;
        bool same_row;
    } rows[] = {{149, true}, {147, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.room);
        // Works backwards from the wanted room: the button's right edge, a 6-point gap, the room
        // itself and the 28-point margin on the right.
        const float width = pill_right + 6 + r.room + 28;  // the gap, the room, the margin
        Page p({width, 700});
        p.h.run(2);
        const qt::Rect pill = p.h.get(Role::Button, "Add open documents").bounds;
        const qt::Rect up = p.h.get(Role::Button, "Move up").bounds;
        if (r.same_row) {
            EXPECT_LT(up.min.y, pill.max.y);
            // On the shared row the group starts 16 points after the button, which is where the
            // rule and the gaps around it go.
            EXPECT_NEAR(up.min.x, pill.max.x + 6 + 4 + 6, 0.01);
        } else {
            EXPECT_GE(up.min.y, pill.max.y);
            EXPECT_NEAR(up.min.x, 28, 0.01) << "the group starts its own row";
        }
    }
}

} // namespace

namespace {

TEST(CombinePageFrames, TheTidyUpJoinsPiecesThatBecameNeighbours) {
    QV_REQUIRE_CORPUS();
    Page p;
    p.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    auto& list = p.app->combine_files;
    // tracemonkey split around the form: 1-3, the form, 4-6.
    files::CombineFile second = list[0];
    // A new id is needed because selecting and deleting go by id; with the old one both pieces
    // would be the same entry to them.
    second.id = p.app->combine_tab.take_id();
    second.range = "4-6";
    list[0].range = "1-3";
    // Added at the end, so the form at index 1 keeps the two pieces apart until it is deleted.
    list.push_back(second);
    p.h.run(2);
    p.app->combine_tab.selected = {list[1].id};
    p.h.key(Key::Delete);
    p.h.run(2);
    ASSERT_EQ(list.size(), 1u) << "the two pieces of one file join when they meet";
    EXPECT_EQ(list[0].name, "tracemonkey.pdf");
    ASSERT_TRUE(list[0].checked_range());
    // The joined entry takes the pages of both pieces, 3 + 3 = 6. The check is on the count, so
    // the wording of the joined range is left free.
    EXPECT_EQ(list[0].checked_range()->first, 6u);
    // When nothing regroups, a range stays as typed.
    p.app->combine_files[0].range = "1-3, 4-6";
    // Selecting is an action that moves nothing, so the range must not be rewritten into the
    // shorter "1-6".
    p.h.key(Key::A, kCtrl);
    p.h.run(2);
    EXPECT_EQ(p.app->combine_files[0].range, "1-3, 4-6");
}

} // namespace

namespace {

// Vertices painted in exactly this colour in the last pass.
std::size_t painted_in(const qt::Harness& h, qt::Color c) {
    std::size_t n = 0;
    for (const auto& v : h.output().primitives.vertices)
        n += v.color.r == c.r && v.color.g == c.g && v.color.b == c.b && v.color.a == c.a;
    return n;
}

TEST(CombinePageFrames, FilesHoveringOverTheWindowLightTheContentArea) {
    // Only what the toolkit reports as hovering lights the area (SDL on X11 reports a drop
    // without any hover), so the test feeds the hovered files itself.
    Page p;
    p.h.run(2);
    const qt::Color accent = quorvant_ui::theme::Tokens::get(p.h.ctx()).accent.color();
    // The resting page may already use the accent colour, so the test compares against this count
    // and not against zero.
    const std::size_t resting = painted_in(p.h, accent);
    p.hovering.push_back(qt::DroppedFile{"/tmp/a.pdf", nullptr});
    p.h.run(1);
    const std::size_t lit = painted_in(p.h, accent);
    EXPECT_GT(lit, resting) << "the 2-point accent stroke and the accent icon";
    p.hovering.clear();
    p.h.run(1);
    // The count must return to exactly the resting value, so no part of the highlight stays once
    // nothing hovers.
    EXPECT_EQ(painted_in(p.h, accent), resting);
}

} // namespace

}  // namespace page_test
