// The Organize pages panel and the Pages list's cell menu on real files with the real command
// handlers: what they ask for, applied by the shell and saved, is what pdfinfo and qpdf read.

#include <algorithm>
#include <sstream>

#include "app/handlers/handlers.hpp"
#include "panels_fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace panels_test {

namespace organize_real_test {

namespace {

using quorvant_ui::state::LeftPanel;
using qt::Role;

std::string saved(Panels& p, quorvant_testkit::TempDir& dir, const std::string& name) {
    auto bytes = p.app->session.save_bytes(p.view().doc);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    const std::string path = dir.file(name);
    if (bytes) quorvant_testkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
    return path;
}

std::uint64_t page_count(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--show-npages", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::stoull(r.out);
}

// `pdfinfo -box` of pages first…last: each page's turn, and its boxes by name.
struct PageBoxes {
    int rotation = 0;
    std::map<std::string, std::string> boxes;  // "MediaBox" → "0.00 0.00 612.00 792.00"
};
std::map<int, PageBoxes> boxes(const std::string& path, int first, int last) {
    const auto r = quorvant_testkit::run_tool(
        {"pdfinfo", "-box", "-f", std::to_string(first), "-l", std::to_string(last), path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<int, PageBoxes> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // "Page    2 rot:   90", "Page    2 MediaBox:      0.00     0.00   612.00   792.00"
        std::istringstream words(line);
        std::string word, key;
        int page = 0;
        if (!(words >> word >> page >> key) || word != "Page" || key.empty() || key.back() != ':') continue;
        key.pop_back();
        std::string joined, n;
        while (words >> n) joined += (joined.empty() ? "" : " ") + n;
        if (key == "rot") out[page].rotation = std::stoi(joined);
        if (key.ends_with("Box")) out[page].boxes[key] = joined;
    }
    return out;
}

// The application over a real file with the real command handlers, drawn by the side panels.
struct Real {
    Panels p;
    std::unique_ptr<Frame> f;
    explicit Real(const std::string& file) {
        p.app->services().handle_command = quorvant_ui::app::handlers::run;
        p.app->services().panels.inspector_body = quorvant_ui::panels::side_panels::PanelServices::defaults().inspector_body;
        p.open_corpus(file);
        f = std::make_unique<Frame>(p, qt::Vec2{1400, 1100});
    }
    void click(Role role, std::string_view label) {
        f->h.click_node(role, label);
        f->h.step();
        f->h.step();
    }
    // What the panels left for the shell, done as the next frame would.
    void shell() {
        ASSERT_TRUE(p.view().pending_edit || p.view().page_action);
        p.app->process_pending_edits();
        f->h.run(2);
    }
};

TEST(OrganizeOnRealFiles, TypedRangeTurnedAndBlankPageInserted) {
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfinfo"))
        GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    const std::string file = "perf/abuild-manual-1-100.pdf";
    Real r(file);
    r.p.app->left_panel_open = true;
    r.p.app->left_panel = LeftPanel::of_tool("organize");
    r.p.view().open_organize();
    r.f->h.run(2);
    r.click(Role::TextField, "Selected pages");
    r.f->h.type("2-4, 10");
    r.f->h.step();
    r.f->h.key(qt::Key::Enter);
    r.f->h.run(2);
    EXPECT_EQ(r.p.view().selected_pages, (std::set<std::uint64_t>{1, 2, 3, 9}));

    r.click(Role::Button, "Rotate clockwise");
    r.shell();
    quorvant_testkit::TempDir dir;
    const auto turned = boxes(saved(r.p, dir, "turned.pdf"), 1, 12);
    ASSERT_EQ(turned.size(), 12u);
    for (const auto& [page, b] : turned) EXPECT_EQ(b.rotation, (page >= 2 && page <= 4) || page == 10 ? 90 : 0) << page;

    r.click(Role::Button, "Insert");
    r.click(Role::MenuItem, "Insert a blank page after the selection");
    r.shell();
    const std::string inserted = saved(r.p, dir, "inserted.pdf");
    EXPECT_EQ(page_count(inserted), 101u);
    const auto original = boxes((quorvant_testkit::corpus_dir() / file).string(), 10, 10);
    const auto blank = boxes(inserted, 11, 11);
    ASSERT_TRUE(original.contains(10) && blank.contains(11));
    EXPECT_EQ(blank.at(11).boxes.at("MediaBox"), original.at(10).boxes.at("CropBox"));
    EXPECT_EQ(blank.at(11).rotation, 0);
}

TEST(PagesPaneOnRealFiles, CellMenuDeletesAndDuplicatesAndPageToolsTurns) {
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfinfo"))
        GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    const std::string file = "qpdf/examples_qtest_bookmarks_5.pdf";
    const std::uint64_t n = page_count((quorvant_testkit::corpus_dir() / file).string());
    ASSERT_GE(n, 6u);
    Real r(file);
    sp::open_inspector(*r.p.app, quorvant_ui::state::RightPanel::Pages);
    r.f->h.run(3);
    // The cells in page order (the file's labels repeat, so a caption may name two pages).
    auto cell = [&](std::uint64_t i) {
        std::vector<qt::Rect> cells;
        for (const qt::AccessNode* c : r.f->h.tree().find_all(Role::ListItem)) {
            if (c->label.starts_with("Page ")) cells.push_back(c->bounds);
        }
        std::sort(cells.begin(), cells.end(), [](const qt::Rect& a, const qt::Rect& b) { return a.min.y < b.min.y; });
        EXPECT_LT(i, cells.size());
        return i < cells.size() ? cells[i] : qt::Rect{};
    };
    auto right_click = [&](std::uint64_t i) {
        // Away first, and past the double-click interval, so that each right-click opens anew.
        r.f->h.move_to({1, 1});
        r.f->h.advance(1.0);
        r.f->h.run(2);
        r.f->h.click(cell(i).center(), qt::PointerButton::Secondary);
        r.f->h.run(2);
    };
    quorvant_testkit::TempDir dir;

    // Pages 2 and 4 deleted from page 2's menu while page 5 is current: page 5 becomes page 3.
    r.p.view().page = 4;
    r.p.view().selected_pages = {1, 3};
    r.f->h.run(2);
    right_click(1);
    r.click(Role::MenuItem, "Delete pages");
    EXPECT_EQ(r.p.view().page, 2u);
    r.shell();
    EXPECT_EQ(page_count(saved(r.p, dir, "deleted.pdf")), n - 2);

    // Page 1 copied and pasted after itself: one page more.
    r.p.view().selected_pages.clear();
    r.p.view().page = 0;
    r.f->h.run(2);
    right_click(0);
    r.click(Role::MenuItem, "Copy");
    r.shell();
    right_click(0);
    r.click(Role::MenuItem, "Paste after");
    r.shell();
    EXPECT_EQ(page_count(saved(r.p, dir, "pasted.pdf")), n - 1);

    // Page 3 turned through Page tools.
    r.p.view().selected_pages = {2};
    r.f->h.run(2);
    r.click(Role::Button, "Page tools");
    r.click(Role::MenuItem, "Rotate the selected pages clockwise");
    r.f->h.run(2);
    const auto turned = boxes(saved(r.p, dir, "turned.pdf"), 1, 4);
    for (const auto& [page, b] : turned) EXPECT_EQ(b.rotation, page == 3 ? 90 : 0) << page;
}

}  // namespace

}  // namespace organize_real_test

}  // namespace panels_test
