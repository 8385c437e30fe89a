// Adopting a prepared document as a tab: the catalog's layout, open action and page mode, the
// content rule for the right panel, the remembered view winning over all of them, the recent
// files, and what an open without focus leaves alone.

#include "open_fixture.hpp"

#include <gtest/gtest.h>

#include "quorvant_organize/types.hpp"

namespace adopt_test {

namespace {

using namespace files_test;
using quorvant_ui::app::InitialView;
using quorvant_ui::state::Mode;
using quorvant_ui::state::RightPanel;
namespace cv = quorvant_ui::canvas;
using K = InitialView::OpenKind;

// Runs finish_open on a prepared document while the catalog's answers come from `iv` instead of a
// PDF. A test sets `iv` and the app's settings first, then calls adopt() and checks the returned
// view and the app. One Adopt can adopt several documents, and recent files, tabs and mode carry
// over between them.
struct Adopt {
    Fixture f;
    InitialView iv;
    // Counts the calls of the JavaScript handler. The handler does nothing else, so a test can
    // tell whether an open ran the document's scripts.
    int scripts = 0;

    Adopt() {
        // The lambda reads `iv` when it is called, so changing `iv` between two adoptions affects
        // only the later one. It holds `this`, so an Adopt must stay where it was constructed.
        f.app->file_seams.initial_view = [this](const quorvant_engine::document::Document&) {
            return iv;
        };
        f.app->services().handle_js = [this](QuorvantApp&, quorvant_ui::app::DocId,
                                                     quorvant_js::JsOutput) { ++scripts; };
    }
    // Prepares a document of `pages` pages and lets `edit` change its inspection first.
    quorvant_engine::open::PreparedDocument prepared(
        int pages, const std::function<void(quorvant_render::inspect::DocInfo&)>& edit = {}) {
        auto b = bytes_of(pdf_with_pages(pages));
        auto doc = f.app->session.prepare_open("x.pdf", std::nullopt, b, std::nullopt);
        EXPECT_TRUE(doc);
        // The change comes after parsing and before finish_open. Annotations, outlines or an open
        // action can thus be present in the inspection without the PDF bytes containing them.
        if (edit) edit(doc->info);
        return std::move(*doc);
    }
    // Returns the last tab, relying on finish_open to append the new document even when `focus` is
    // false and another tab stays active.
    cv::DocView& adopt(int pages = 6, std::optional<std::string> path = std::nullopt,
                       bool focus = true,
                       const std::function<void(quorvant_render::inspect::DocInfo&)>& edit = {}) {
        // The 100 is the file size handed to finish_open. It is unrelated to the real length of
        // the bytes and turns up again in the recent files entry.
        auto done = f.app->finish_open("x.pdf", std::move(path), 100, prepared(pages, edit), focus);
        EXPECT_TRUE(done);
        return f.app->docs.back();
    }
};

// A layout name decides three things at once: one or two pages across, continuous or not, and
// whether a cover page stands alone. A missing or unknown name gives continuous single pages, the
// same as "OneColumn", so "SinglePage" is the row that shows a single layout being read at all.
TEST(FinishOpen, TheCatalogsPageLayout) {
    struct Row {
        std::optional<std::string> layout;
        cv::PageLayout two_up;
        bool continuous, cover;
    };
    const Row rows[] = {
        {std::nullopt, cv::PageLayout::Single, true, false},
        {"Bogus", cv::PageLayout::Single, true, false},
        {"SinglePage", cv::PageLayout::Single, false, false},
        {"OneColumn", cv::PageLayout::Single, true, false},
        {"TwoPageLeft", cv::PageLayout::TwoUp, false, false},
        {"TwoColumnLeft", cv::PageLayout::TwoUp, true, false},
        {"TwoPageRight", cv::PageLayout::TwoUp, false, true},
        {"TwoColumnRight", cv::PageLayout::TwoUp, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.layout.value_or("none"));
        Adopt a;
        a.iv.page_layout = r.layout;
        auto& v = a.adopt();
        EXPECT_EQ(v.layout, r.two_up);
        EXPECT_EQ(v.continuous, r.continuous);
        EXPECT_EQ(v.cover, r.cover);
    }
}

// Only Xyz with a positive zoom leaves the fit modes. Xyz without a zoom or with -2 falls back to
// fit width, as do None and FitR. The row with 1.0000001 ends at zoom 1 like those, but with
// Fit::None, so it is the fit that tells an explicit 100% from the default.
TEST(FinishOpen, TheCatalogsOpenAction) {
    struct Row {
        K kind;
        std::optional<double> zoom;
        cv::Fit fit;
        float view_zoom;
    };
    const Row rows[] = {
        {K::None, std::nullopt, cv::Fit::Width, 1.0f},
        {K::FitR, std::nullopt, cv::Fit::Width, 1.0f},
        {K::Xyz, std::nullopt, cv::Fit::Width, 1.0f},
        {K::Xyz, -2.0, cv::Fit::Width, 1.0f},
        {K::Xyz, 1.0000001, cv::Fit::None, 1.0f},
        {K::Xyz, 2.5, cv::Fit::None, 2.5f},
        {K::Fit, std::nullopt, cv::Fit::Page, 1.0f},
        {K::FitB, std::nullopt, cv::Fit::Page, 1.0f},
        {K::FitBH, std::nullopt, cv::Fit::Page, 1.0f},
        {K::FitBV, std::nullopt, cv::Fit::Page, 1.0f},
        {K::FitH, std::nullopt, cv::Fit::Width, 1.0f},
        {K::FitV, std::nullopt, cv::Fit::Height, 1.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        // Several rows share the kind Xyz, so the kind alone would not identify a failing row. A
        // missing zoom is traced as 0.
        SCOPED_TRACE(r.zoom.value_or(0));
        Adopt a;
        a.iv.open_kind = r.kind;
        a.iv.open_zoom = r.zoom;
        auto& v = a.adopt();
        EXPECT_EQ(v.fit, r.fit);
        EXPECT_FLOAT_EQ(v.zoom, r.view_zoom);
        // With "always_default_view" the catalog is not asked.
        Adopt d;
        d.f.app->always_default_view = true;
        d.iv = a.iv;
        // The rows carry no layout, so one is added here. Without it the check for a single-page
        // layout would pass even if the catalog were read.
        d.iv.page_layout = "TwoPageRight";
        auto& w = d.adopt();
        EXPECT_EQ(w.fit, cv::Fit::Width);
        EXPECT_EQ(w.layout, cv::PageLayout::Single);
    }
}

// For "FullScreen" the panel comes from the non-full-screen page mode: "UseThumbs" there opens
// Pages, and without one no panel opens. The other modes name their panel directly.
TEST(FinishOpen, PageModesChooseTheRightPanel) {
    struct Row {
        std::optional<std::string> mode;
        bool full_screen;
        std::optional<std::string> non_full_screen;
        std::optional<RightPanel> panel;
    };
    const Row rows[] = {
        {std::nullopt, false, std::nullopt, std::nullopt},
        {"UseNone", false, std::nullopt, std::nullopt},
        {"UseOutlines", false, std::nullopt, RightPanel::Bookmarks},
        {"UseThumbs", false, std::nullopt, RightPanel::Pages},
        {"UseAttachments", false, std::nullopt, RightPanel::Attachments},
        {"UseOC", false, std::nullopt, RightPanel::Layers},
        {"FullScreen", true, "UseThumbs", RightPanel::Pages},
        {"FullScreen", true, std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode.value_or("none"));
        Adopt a;
        a.iv.page_mode = r.mode;
        a.iv.full_screen = r.full_screen;
        a.iv.non_full_screen_page_mode = r.non_full_screen;
        const auto& v = a.adopt();
        EXPECT_EQ(a.f.app->right_panel, r.panel);
        // The request holds the id of the document to show in full screen, not a plain flag, so it
        // is compared with the adopted view's own id.
        EXPECT_EQ(a.f.app->full_screen_request, r.full_screen ? std::optional(v.doc) : std::nullopt);
        // The user's closing of the panel holds against the catalog.
        Adopt closed;
        // Set before adopting, since finish_open picks the panel. The same `iv` opened a panel
        // above in the rows that name one, so an empty panel here is due to this flag.
        closed.f.app->right_panel_closed = true;
        closed.iv = a.iv;
        closed.adopt();
        EXPECT_FALSE(closed.f.app->right_panel);
    }
}

// No row sets a page mode, so the panel follows from what the document contains. Annotations come
// before an outline, and full screen, read mode or a panel closed by the user each keep it shut.
TEST(FinishOpen, CommentsOrBookmarksFromTheContent) {
    // A default-constructed entry is enough, because the rule asks whether there are annotations
    // and not what they say.
    auto with_annotation = [](quorvant_render::inspect::DocInfo& i) { i.annotations.emplace_back(); };
    auto with_outline = [](quorvant_render::inspect::DocInfo& i) { i.outline.emplace_back(); };
    auto with_both = [&](quorvant_render::inspect::DocInfo& i) {
        with_annotation(i);
        with_outline(i);
    };
    struct Row {
        const char* what;
        std::function<void(quorvant_render::inspect::DocInfo&)> edit;
        Mode mode;
        bool closed;
        bool full_screen;
        std::optional<RightPanel> panel;
    };
    const Row rows[] = {
        {"plain", {}, Mode::AllTools, false, false, std::nullopt},
        {"comments", with_annotation, Mode::AllTools, false, false, RightPanel::Comments},
        {"comments win", with_both, Mode::Edit, false, false, RightPanel::Comments},
        {"outline", with_outline, Mode::AllTools, false, false, RightPanel::Bookmarks},
        {"outline, full screen", with_outline, Mode::AllTools, false, true, std::nullopt},
        {"read mode", with_annotation, Mode::Read, false, false, std::nullopt},
        {"closed by the user", with_annotation, Mode::AllTools, true, false, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Adopt a;
        // Both modes are set because a focused open returns to default_mode. With `mode` alone,
        // the "read mode" row would be back in the default mode after the open.
        a.f.app->default_mode = r.mode;
        a.f.app->mode = r.mode;
        a.f.app->right_panel_closed = r.closed;
        a.iv.full_screen = r.full_screen;
        a.adopt(3, std::nullopt, true, r.edit);
        EXPECT_EQ(a.f.app->right_panel, r.panel);
    }
}

// The catalog values are chosen to disagree with the remembered ones in every checked field, so
// each expectation shows which source won. The catalog alone would give continuous two-up without
// a cover, fit page and page 4.
TEST(FinishOpen, TheRememberedViewWinsOverTheCatalog) {
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("book.pdf");
    Adopt a;
    a.iv.page_layout = "TwoColumnLeft";
    a.iv.open_kind = K::Fit;
    a.iv.open_page = 4;
    // The entry is found by its path, so adopt() has to be given the same one. "150%" becomes zoom
    // 1.5 with Fit::None, "single" is not continuous, and the final `true` is the cover.
    a.f.app->last_views.push_back({path, "150%", "single", 2, true});
    auto& v = a.adopt(6, path);
    EXPECT_EQ(v.layout, cv::PageLayout::Single);
    EXPECT_FALSE(v.continuous);
    EXPECT_TRUE(v.cover);
    EXPECT_EQ(v.fit, cv::Fit::None);
    EXPECT_FLOAT_EQ(v.zoom, 1.5f);
    EXPECT_EQ(v.page, 2u);

    // A page the file no longer has is not gone to; "restore_last_view" off ignores it.
    Adopt b;
    b.iv.open_page = 4;
    // Each part of the entry is judged separately. Page 40 does not exist among six pages, so the
    // catalog's page 4 is used, while the remembered fit and layout still apply.
    b.f.app->last_views.push_back({path, "fit-page", "two-up", 40, false});
    auto& w = b.adopt(6, path);
    EXPECT_EQ(w.fit, cv::Fit::Page);
    EXPECT_EQ(w.layout, cv::PageLayout::TwoUp);
    EXPECT_EQ(w.page, 4u);
    Adopt c;
    c.f.app->restore_last_view = false;
    c.f.app->last_views.push_back({path, "150%", "single", 2, true});
    // `iv` is untouched here, so page 0 is the plain default. Page 2 would mean that the entry had
    // been used after all.
    EXPECT_EQ(c.adopt(6, path).page, 0u);
}

// The open action in the document's inspection is a different source from `iv`.
// always_default_view silences `iv`, including its page 2 and two-up layout, but the jump to the
// destination still happens.
TEST(FinishOpen, AnOpenDestinationOverridesThePageAndSurvivesTheDefaultView) {
    auto dest_page_5 = [](quorvant_render::inspect::DocInfo& i) {
        // Destination pages count from zero, so 4 is the fifth page.
        i.open_action = std::make_pair(std::uint64_t{4}, quorvant_render::inspect::DestView(quorvant_render::inspect::DestView::Fit{}));
    };
    Adopt a;
    a.f.app->always_default_view = true;
    a.iv.page_layout = "TwoPageLeft";
    a.iv.open_page = 2;
    auto& v = a.adopt(10, std::nullopt, true, dest_page_5);
    EXPECT_EQ(v.page, 4u);
    EXPECT_EQ(v.layout, cv::PageLayout::Single);
    EXPECT_EQ(v.fit, cv::Fit::Width) << "the zoom stays";
    // The destination counts as a jump from the page shown before it, so going back leads to page
    // 0. The ignored catalog page 2 leaves no trace in the history.
    ASSERT_EQ(v.back.size(), 1u);
    EXPECT_EQ(v.back[0], 0u);

    // Beyond the pages: the catalog's page instead.
    Adopt b;
    // always_default_view is off in this case, which is why the catalog's page can step in when
    // index 40 lies beyond the ten pages.
    b.iv.open_page = 2;
    auto beyond = [](quorvant_render::inspect::DocInfo& i) {
        i.open_action = std::make_pair(std::uint64_t{40}, quorvant_render::inspect::DestView(quorvant_render::inspect::DestView::Fit{}));
    };
    EXPECT_EQ(b.adopt(10, std::nullopt, true, beyond).page, 2u);
}

TEST(FinishOpen, RecentFilesKeepTwelveOnePerPath) {
    Adopt a;
    // Thirteen paths go into a list of twelve, newest first. The first one, /docs/0.pdf, drops out
    // and /docs/1.pdf becomes the last.
    for (int i = 0; i < 13; ++i) a.adopt(1, "/docs/" + std::to_string(i) + ".pdf");
    ASSERT_EQ(a.f.app->recent.size(), 12u);
    EXPECT_EQ(a.f.app->recent.front().path, "/docs/12.pdf");
    EXPECT_EQ(a.f.app->recent.back().path, "/docs/1.pdf");
    // Opened with two pages instead of one, so the checks below show that the entry was renewed
    // and not just moved to the front. The list stays at twelve because the old entry for this
    // path goes.
    a.adopt(2, "/docs/5.pdf");
    EXPECT_EQ(a.f.app->recent.size(), 12u);
    EXPECT_EQ(a.f.app->recent.front().path, "/docs/5.pdf");
    EXPECT_EQ(a.f.app->recent.front().pages, 2u);
    EXPECT_EQ(a.f.app->recent.front().size, 100u);
    EXPECT_EQ(std::count_if(a.f.app->recent.begin(), a.f.app->recent.end(),
                            [](const auto& r) { return r.path == "/docs/5.pdf"; }),
              1);
    a.adopt(1);
    EXPECT_EQ(a.f.app->recent.front().path, "/docs/5.pdf") << "no path, no entry";
}

// The first, focused open sets the starting point: one tab, active, one script run. The state is
// then moved away from its defaults, so that anything the unfocused open resets would show.
TEST(FinishOpen, WithoutFocusTheWorkspaceStaysAsItWas) {
    Adopt a;
    a.adopt(2);
    EXPECT_EQ(a.scripts, 1);
    a.f.app->mode = Mode::Read;
    a.f.app->all_tools_expanded = true;
    a.iv.page_mode = "UseThumbs";
    a.iv.full_screen = true;
    // The page mode, the full-screen flag and the annotation each ask for something a focused open
    // could act on. Without focus the document only becomes a second tab, and its scripts do not
    // run.
    a.adopt(2, std::nullopt, false, [](auto& i) { i.annotations.emplace_back(); });
    EXPECT_EQ(a.f.app->docs.size(), 2u);
    EXPECT_EQ(a.f.app->active, 0u);
    EXPECT_EQ(a.f.app->mode, Mode::Read);
    EXPECT_FALSE(a.f.app->right_panel);
    EXPECT_FALSE(a.f.app->full_screen_request);
    EXPECT_TRUE(a.f.app->all_tools_expanded);
    EXPECT_EQ(a.scripts, 1);

    // A focused open returns to the default mode, unless a mode was set as an option.
    a.iv = {};
    a.adopt(2);
    EXPECT_EQ(a.f.app->mode, a.f.app->default_mode);
    EXPECT_FALSE(a.f.app->all_tools_expanded);
    // option_mode takes precedence over default_mode when a focused open picks the mode.
    a.f.app->option_mode = Mode::Sign;
    a.adopt(2);
    EXPECT_EQ(a.f.app->mode, Mode::Sign);
    // Tabs count from zero and the unfocused one counts too, so the fourth document is tab 3.
    EXPECT_EQ(a.f.app->active, 3u);
}

}  // namespace

namespace {

TEST(FinishOpen, TheAppsReadingColoursReachTheDocument) {
    Adopt a;
    a.adopt(1);
    EXPECT_FALSE(a.f.app->session.documents.back().render_config.reading) << "off by default";
    const quorvant_render::reading::ReadingParams yellow_on_black{{255, 255, 0}, {0, 0, 0}, true,
                                                                  false};
    // The setting changes between two adoptions. A document takes the colours in force when it is
    // adopted, so the last one has them and the first still has none.
    a.f.app->reading_colors = yellow_on_black;
    a.adopt(1);
    EXPECT_EQ(a.f.app->session.documents.back().render_config.reading, yellow_on_black);
    EXPECT_FALSE(a.f.app->session.documents.front().render_config.reading)
        << "an open document keeps its colours until the setting is applied to every tab";
}

// The default seam reads the document's own catalog: page, zoom, layout and panel.
TEST(FinishOpen, TheDocumentsOwnOpenSettings) {
    // A bare Fixture is used because Adopt would answer with `iv` instead of reading the catalog.
    Fixture f;
    f.app->file_seams.initial_view = quorvant_ui::app::FileSeams::defaults().initial_view;
    std::string objects;
    // Objects 3 to 6 are the four pages in the order of /Kids. The open action names object 5, the
    // third of them, which is page index 2.
    for (int num = 3; num < 7; ++num)
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    const auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /OpenAction [5 0 R /Fit]"
        " /PageMode /UseOutlines /PageLayout /TwoColumnLeft >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >> endobj\n" +
        objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto prepared = f.app->session.prepare_open("x.pdf", std::nullopt, bytes_of(pdf), std::nullopt);
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(f.app->finish_open("x.pdf", std::nullopt, 100, std::move(*prepared), true));
    const auto& v = f.app->docs.back();
    EXPECT_EQ(v.page, 2u);
    EXPECT_EQ(v.fit, cv::Fit::Page);
    EXPECT_EQ(v.layout, cv::PageLayout::TwoUp);
    EXPECT_TRUE(v.continuous);
    EXPECT_EQ(f.app->right_panel, RightPanel::Bookmarks);
}

// opening_view_of turns the settings read by quorvant_organize into the form finish_open takes.
// Percentages become factors, so 250 gives 2.5, and actual size is an explicit zoom of 1.0, unlike
// the default, which carries no zoom.
TEST(OpeningView, EachMagnificationAsAnOpenKind) {
    using M = quorvant_organize::Magnification;
    struct Row {
        M read;
        K kind;
        std::optional<double> zoom;
    };
    const Row rows[] = {
        {M::of(M::Kind::Default), K::None, std::nullopt},
        {M::of(M::Kind::ActualSize), K::Xyz, 1.0},
        {M::zoom_percent(250), K::Xyz, 2.5},
        {M::of(M::Kind::FitPage), K::Fit, std::nullopt},
        {M::of(M::Kind::FitWidth), K::FitH, std::nullopt},
        {M::of(M::Kind::FitHeight), K::FitV, std::nullopt},
        {M::of(M::Kind::FitVisible), K::FitB, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.read.kind));
        quorvant_organize::InitialView read;
        read.magnification = r.read;
        const auto iv = quorvant_ui::app::opening_view_of(read);
        EXPECT_EQ(iv.open_kind, r.kind);
        EXPECT_EQ(iv.open_zoom, r.zoom);
    }
    // A full-screen document names the panel for after full screen by its PDF name.
    quorvant_organize::InitialView full;
    full.full_screen = true;
    full.non_full_screen_navigation = quorvant_organize::Navigation::Pages;
    const auto iv = quorvant_ui::app::opening_view_of(full);
    EXPECT_TRUE(iv.full_screen);
    // This is the name that the page mode test above turns into the Pages panel. The ordinary page
    // mode and the layout stay empty, since nothing was set for them.
    EXPECT_EQ(iv.non_full_screen_page_mode, "UseThumbs");
    EXPECT_FALSE(iv.page_mode);
    EXPECT_FALSE(iv.page_layout);
}

}  // namespace

}  // namespace adopt_test
