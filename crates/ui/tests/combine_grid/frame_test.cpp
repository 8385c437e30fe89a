// The end of every frame for the Combine tab's thumbnails, in the headless application with
// corpus files staged: which pages stay cached as ranges, expansion, entries of one source, the
// preview and the list change, and the thread cap through a run over many files.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace frame_test {

namespace {

namespace qa = quorvant_ui::app;
namespace tk = quorvant_toolkit;
namespace files = quorvant_ui::workflows::combine_ui::files;
using namespace quorvant_ui::workflows::combine_grid::thumbs;
using qa::QuorvantApp;
using Kind = ThumbState::Kind;

files::Bytes read_bytes(const std::string& path) {
    const std::string s = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}
std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

struct Rig {
    tk::Harness h{[](tk::Ui&) {}};
    std::unique_ptr<QuorvantApp> app;

    Rig() {
        qa::FrameServices s;
        s.run_file_job = [](std::function<void()> work) { work(); };
        app = std::make_unique<QuorvantApp>(std::move(s));
        h.ctx().textures().set_max_side(8192);
        h.step();
    }
    void stage(const std::vector<std::string>& rels) {
        std::vector<files::Incoming> in;
        for (const auto& rel : rels) {
            files::Incoming i;
            i.name = rel.substr(rel.rfind('/') + 1);
            i.bytes = read_bytes(corpus_path(rel));
            in.push_back(std::move(i));
        }
        app->stage_combine_with(std::move(in));
        app->poll_file_jobs(nullptr);
    }
    files::CombineFile& file(std::size_t i) { return app->combine_files.at(i); }
    void frame() {
        h.step();
        app->combine_thumbs_frame(h.ctx());
    }
    Want want(const files::CombineFile& f, std::size_t page, bool preview = false) const {
        Want w;
        w.bytes = f.bytes;
        w.key = preview ? kPreviewKey : ThumbKey{f.source, page};
        w.spec = ThumbSpec{reinterpret_cast<std::uintptr_t>(f.bytes.get()), f.auth, page,
                           preview ? 256u : 64u, preview ? 336u : 96u};
        w.scale = preview ? 0.4f : 0.1f;
        w.visible = true;
        return w;
    }
    ThumbState state(const files::CombineFile& f, std::size_t page) const {
        return app->combine_thumbs.state(ThumbKey{f.source, page});
    }
    // Frames with the wants queued again while they miss, until none does.
    bool settle(const std::vector<Want>& wants) {
        for (int i = 0; i < 6000; ++i) {
            bool done = true;
            for (const auto& w : wants) {
                if (app->combine_thumbs.look(w.key, w.spec).kind == ThumbLook::Kind::Missing) {
                    app->combine_thumbs.wants.push_back(w);
                    done = false;
                }
            }
            if (done) return true;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST(CombineThumbsFrame, RangesAndExpansionDecideWhatStays) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    rig.stage({"pdfjs/tracemonkey.pdf"});
    ASSERT_EQ(rig.app->combine_files.size(), 1u);
    auto& f = rig.file(0);
    f.range = "1-3";
    rig.app->combine_tab.expanded.insert(f.id);
    ASSERT_TRUE(rig.settle({rig.want(f, 0), rig.want(f, 1), rig.want(f, 2)}));

    // Collapsing keeps the card's page only.
    rig.app->combine_tab.expanded.clear();
    rig.frame();
    EXPECT_EQ(rig.state(f, 0).kind, Kind::Ready);
    EXPECT_EQ(rig.state(f, 1).kind, Kind::None);
    EXPECT_EQ(rig.state(f, 2).kind, Kind::None);

    // Expanded, "2-5, 1" still shows page 1 (index 0); "2-5" does not.
    rig.app->combine_tab.expanded.insert(f.id);
    f.range = "2-5, 1";
    rig.frame();
    EXPECT_EQ(rig.state(f, 0).kind, Kind::Ready);
    f.range = "2-5";
    rig.frame();
    EXPECT_EQ(rig.state(f, 0).kind, Kind::None);

    // An invalid range drops the file's images at the end of that frame.
    ASSERT_TRUE(rig.settle({rig.want(f, 1)}));
    f.range = "nine";
    rig.frame();
    EXPECT_EQ(rig.state(f, 1).kind, Kind::None);
    EXPECT_EQ(rig.app->combine_thumbs.entry_count(), 0u);
    // Nothing is remembered for the bad text (the older list stays until the tab's checks
    // prune it, and is never taken for the new text).
    EXPECT_NE(rig.app->combine_tab.page_lists.at(f.id).range, "nine");
}

// Two entries split from one file: one identity, the pages of both.
TEST(CombineThumbsFrame, EntriesOfOneSourceShareTheirShownPages) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    rig.stage({"pdfjs/tracemonkey.pdf"});
    auto copy = rig.file(0);
    copy.id = rig.app->combine_tab.take_id();
    rig.app->combine_files.push_back(copy);
    rig.file(0).range = "1-2";
    rig.file(1).range = "3-4";
    ASSERT_EQ(rig.file(0).source, rig.file(1).source);
    ASSERT_TRUE(rig.settle({rig.want(rig.file(0), 0), rig.want(rig.file(1), 2)}));
    rig.frame();
    EXPECT_EQ(rig.state(rig.file(0), 0).kind, Kind::Ready);
    EXPECT_EQ(rig.state(rig.file(1), 2).kind, Kind::Ready);
    EXPECT_EQ(rig.app->combine_thumbs.entry_count(), 2u);

    // The second entry's own range going bad drops only what it alone showed.
    rig.file(1).range = "nine";
    rig.frame();
    EXPECT_EQ(rig.state(rig.file(0), 0).kind, Kind::Ready);
    EXPECT_EQ(rig.state(rig.file(1), 2).kind, Kind::None);
}

// The preview's image lives while the tab is the page shown; a document tab becoming current
// closes the preview in that frame.
TEST(CombineThumbsFrame, DocumentTabClosesThePreview) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    rig.stage({"pdfjs/tracemonkey.pdf"});
    auto& f = rig.file(0);
    ASSERT_TRUE(rig.app->combine_tab.open && rig.app->combine_tab.active);
    files::Preview p;
    p.file = f.id;
    p.page = 0;
    rig.app->combine_tab.preview = p;
    ASSERT_TRUE(rig.settle({rig.want(f, 0, true)}));
    rig.frame();
    EXPECT_EQ(rig.app->combine_thumbs.state(kPreviewKey).kind, Kind::Ready);
    ASSERT_TRUE(rig.app->combine_tab.preview);

    ASSERT_TRUE(rig.app->open_bytes_with_focus(
        "other.pdf", read_bytes(corpus_path("pdfjs/tracemonkey.pdf")), true));
    rig.frame();
    EXPECT_FALSE(rig.app->combine_tab.preview);
    EXPECT_EQ(rig.app->combine_thumbs.state(kPreviewKey).kind, Kind::None);
}

// An emptied list drops every image at the end of the window's frame, and the idle pools age
// out on later frames.
TEST(CombineThumbsFrame, EmptyListDropsEverythingAtTheFramesEnd) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    rig.stage({"pdfjs/tracemonkey.pdf", "pdfjs/freeculture.pdf"});
    ASSERT_EQ(rig.app->combine_files.size(), 2u);
    ASSERT_TRUE(rig.settle({rig.want(rig.file(0), 0), rig.want(rig.file(1), 0)}));
    EXPECT_GE(rig.app->combine_thumbs.idle_count(), 1u);
    rig.app->combine_files.clear();
    rig.h.step();
    rig.app->finish_render_frame(rig.h.ctx());
    EXPECT_EQ(rig.app->combine_thumbs.entry_count(), 0u);
    rig.h.advance(2.5);
    rig.h.step();
    rig.app->finish_render_frame(rig.h.ctx());
    EXPECT_EQ(rig.app->combine_thumbs.idle_count(), 0u);
}

// What the control channel reads of the tab: list positions, each file's card thumbnail in its
// text form, and the preview while it shows a page of a staged file.
TEST(CombineThumbsFrame, ControlChannelAccessors) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    rig.stage({"pdfjs/tracemonkey.pdf", "pdfjs/freeculture.pdf", "qpdf/20-pages.pdf"});
    ASSERT_EQ(rig.app->combine_files.size(), 3u);
    rig.file(1).range = "3";
    rig.file(2).range = "zero";
    ASSERT_TRUE(rig.settle({rig.want(rig.file(1), 2)}));
    auto& tab = rig.app->combine_tab;
    tab.selected = {rig.file(2).id, rig.file(0).id};
    tab.expanded = {rig.file(1).id};
    EXPECT_EQ(rig.app->combine_selection(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(rig.app->combine_expanded(), (std::vector<std::size_t>{1}));
    const auto thumbs = rig.app->combine_thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);
    EXPECT_EQ(thumbs[0], "None");
    ASSERT_TRUE(thumbs[1]);
    EXPECT_TRUE(thumbs[1]->starts_with("Ready { page: 2, width: ")) << *thumbs[1];
    EXPECT_FALSE(thumbs[2]) << "a file whose range has an error shows no thumbnail";

    EXPECT_FALSE(rig.app->combine_preview());
    files::Preview p;
    p.file = rig.file(1).id;
    p.page = 2;
    tab.preview = p;
    const auto shown = rig.app->combine_preview();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->file, "freeculture.pdf");
    EXPECT_EQ(shown->page, 2u);
    EXPECT_EQ(shown->render, "None");
    tab.preview->file = 999;
    EXPECT_FALSE(rig.app->combine_preview()) << "its file left the list";
}

// Twelve staged files, every page of each scrolled into view a few at a time: never more than
// three thumbnail threads alive, and after clear() they all end without the frame waiting.
TEST(CombineThumbsFrame, TwelveFilesScrolledThroughStayUnderTheThreadCap) {
    QV_REQUIRE_CORPUS();
    std::vector<std::string> rels{"pdfjs/tracemonkey.pdf"};
    for (const auto& c : quorvant_testkit::corpus_files()) {
        if (rels.size() == 12) break;
        if (c.source != "pdfjs" || c.pages < 1 || c.pages > 4 || !c.password.empty() ||
            c.qpdf_check != 0 || c.bytes > 400000 || c.rel == rels[0])
            continue;
        rels.push_back(c.rel);
    }
    ASSERT_EQ(rels.size(), 12u);
    Rig rig;
    rig.stage(rels);
    ASSERT_EQ(rig.app->combine_files.size(), 12u);
    std::vector<std::pair<std::size_t, std::size_t>> cells;  // (file, page)
    for (std::size_t i = 0; i < 12; ++i) {
        rig.app->combine_tab.expanded.insert(rig.file(i).id);
        for (std::size_t p = 0; p < rig.file(i).page_count; ++p) cells.emplace_back(i, p);
    }
    std::size_t most = 0;
    std::size_t top = 0;  // the first cell in view; six cells are in view at a time
    for (int frame = 0; frame < 20000 && top < cells.size(); ++frame) {
        bool all_there = true;
        for (std::size_t c = top; c < std::min(top + 6, cells.size()); ++c) {
            const Want w = rig.want(rig.file(cells[c].first), cells[c].second);
            if (rig.app->combine_thumbs.look(w.key, w.spec).kind == ThumbLook::Kind::Missing) {
                rig.app->combine_thumbs.wants.push_back(w);
                all_there = false;
            }
        }
        if (all_there) ++top;  // scroll on by one cell
        rig.frame();
        most = std::max(most, rig.app->combine_thumbs.threads_alive());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(top, cells.size()) << "every page was drawn or failed";
    EXPECT_LE(most, 3u);
    EXPECT_GE(most, 1u);

    rig.app->combine_thumbs.clear();
    EXPECT_EQ(rig.app->combine_thumbs.job_count() + rig.app->combine_thumbs.idle_count(), 0u);
    std::size_t alive = rig.app->combine_thumbs.threads_alive();
    for (int i = 0; i < 10000 && alive > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        alive = rig.app->combine_thumbs.threads_alive();
    }
    EXPECT_EQ(alive, 0u);
}

}  // namespace

}  // namespace frame_test
