// A document's own open settings in the real program under Xvfb: a copy of a corpus file saved
// with page 3, Fit Page, the bookmarks and two columns opens that way.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/view.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

namespace initial_view_window_test {

namespace {

using quorvant_test::Driver;
namespace cv = quorvant_ui::canvas;
namespace qo = quorvant_organize;

// The corpus file with the open settings written and saved as an update.
std::string saved_copy(const quorvant_testkit::TempDir& dir) {
    const std::string bytes =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string());
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = quorvant_cos::document::Document::open_as(buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    if (!doc) return {};
    // The edit starts from the settings the document already has, so whatever is not assigned
    // below is written back as it was read.
    qo::InitialView view = qo::view::initial_view(*doc);
    // Pages count from zero here: 2 is page 3, the same index the test later waits for and
    // compares with the view's page.
    view.open_page = 2;
    view.magnification = qo::Magnification::of(qo::Magnification::Kind::FitPage);
    view.navigation = qo::Navigation::Bookmarks;
    view.page_layout = qo::InitialLayout::TwoColumnLeft;
    // A failure here is recorded but does not stop the function, unlike a failed open or write:
    // the copy is still written, and the test then also fails on the view it opens with.
    auto set = qo::view::set_initial_view(*doc, view);
    EXPECT_TRUE(set) << set.error().message();
    auto out = quorvant_cos::writer::write_incremental(*doc, {});
    EXPECT_TRUE(out);
    // An empty path is the sign of failure. EXPECT does not leave the function, so the caller
    // checks for the empty string before it starts the program.
    if (!out) return {};
    const std::string path = dir.file("settings.pdf");
    quorvant_testkit::write_file(path, std::string(out->begin(), out->end()));
    return path;
}

}  // namespace

TEST(InitialViewWindow, ASavedCopyOpensAtItsPageFitAndLayout) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = saved_copy(dir);
    ASSERT_FALSE(file.empty());

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("view"), "initial-view");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s))
            << "the document never showed";
        EXPECT_TRUE(d.page_with_text_focused(2, 120s)) << "page 3 never showed";
        // These four start at values that differ from the expected ones (99 against 2, None
        // against Page, Single against TwoUp), so a value that was never read from the program
        // cannot pass.
        std::uint64_t page = 99;
        bool bookmarks = false;
        cv::Fit fit = cv::Fit::None;
        cv::PageLayout layout = cv::PageLayout::Single;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto& v = app.docs[*app.active];
            page = v.page;
            fit = v.fit;
            layout = v.layout;
            bookmarks = app.right_panel == quorvant_ui::state::RightPanel::Bookmarks;
        }));
        EXPECT_EQ(page, 2u);
        EXPECT_EQ(fit, cv::Fit::Page);
        EXPECT_EQ(layout, cv::PageLayout::TwoUp);
        EXPECT_TRUE(bookmarks);
        d.screenshot(shots + "/opened.png");
    });
    // An ASSERT inside the lambda above only leaves the lambda, so these checks run even when the
    // steps in the window stopped early.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace initial_view_window_test
