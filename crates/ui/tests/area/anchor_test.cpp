// Zooming at the pointer keeps the point under it, on the very next frame, across a
// 1,000-page file and up to the largest zoom.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "area_fixtures.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace anchor_test {

using namespace area_test;

namespace {

struct Anchor {
    cv::PageIndex page;
    qt::Vec2 fraction;
};

// Where the anchored point of the page is now on screen, from the page's placed rectangle.
std::optional<qt::Vec2> anchored_point(const cv::DocView& v, const Anchor& a) {
    for (const auto& [p, r] : v.placed) {
        if (p != a.page) continue;
        return qt::Vec2{static_cast<float>(static_cast<double>(r.min.x) +
                                           static_cast<double>(a.fraction.x) * static_cast<double>(r.width())),
                        static_cast<float>(static_cast<double>(r.min.y) +
                                           static_cast<double>(a.fraction.y) * static_cast<double>(r.height()))};
    }
    return std::nullopt;
}

}  // namespace

TEST(AnchorStability, ThousandZoomsOnAThousandPages) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) {
        if (std::getenv("CI")) FAIL() << "qpdf missing";
        GTEST_SKIP() << "qpdf missing";
    }
    quorvant_testkit::TempDir tmp;
    const std::string src = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 10; ++i) argv.push_back(src);
    argv.push_back("--");
    argv.push_back(tmp.file("1000.pdf"));
    const auto made = quorvant_testkit::run_tool(argv);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    Host host;
    const auto bytes = file_bytes(tmp.file("1000.pdf"));
    auto id = host.s.open("1000.pdf", std::nullopt,
                          std::make_shared<const std::vector<std::uint8_t>>(bytes), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& info = (*host.s.find(*id))->info;
    ASSERT_EQ(info.pages.size(), 1000u);
    host.views.push_back(cv::DocView::make(*id, info, {}));
    cv::DocView& v = host.views[0];
    auto h = harness(host);
    h->step();
    const qt::Rect area = v.viewport;
    ASSERT_GT(area.width(), 100);

    std::mt19937 rng(20261217);
    std::uniform_real_distribution<float> ux(area.min.x + 1, area.max.x - 1);
    std::uniform_real_distribution<float> uy(area.min.y + 1, area.max.y - 1);
    std::uniform_real_distribution<double> log_zoom(std::log(0.08), std::log(64.0));
    std::uniform_int_distribution<int> kind(0, 9);
    int checked = 0, clamped = 0, high_near_end = 0;
    for (int i = 0; i < 1000; ++i) {
        // Now and then jump somewhere, often near the last page.
        if (const int k = kind(rng); k == 0) {
            v.scroll_to = cv::ScrollTo{std::uniform_int_distribution<cv::PageIndex>(0, 999)(rng), 0.5f};
            h->step();
        } else if (k == 1) {
            v.scroll_to = cv::ScrollTo{999 - std::uniform_int_distribution<cv::PageIndex>(0, 3)(rng),
                                       std::uniform_real_distribution<float>(0, 1)(rng)};
            h->step();
        }
        const qt::Vec2 pointer{ux(rng), uy(rng)};
        const float z = static_cast<float>(std::exp(log_zoom(rng)));
        v.zoom_at(z, pointer);
        if (!v.zoom_anchor) continue;  // the same zoom again: nothing to keep
        const Anchor a{v.zoom_anchor->page, v.zoom_anchor->fraction};
        h->step();
        const auto at = anchored_point(v, a);
        // The column cannot scroll past its ends: there the offset is clamped and the point
        // moves. Every other zoom keeps it within half a point.
        const cv::ScrollOffset max = cv::area::max_offset(
            cv::layout_column(v, info.pages, v.viewport_size, 1).content_width,
            cv::layout_column(v, info.pages, v.viewport_size, 1).content_height, v.viewport_size);
        const bool x_edge = v.last_offset_x <= 0 || v.last_offset_x >= max.x;
        const bool y_edge = v.last_offset_y <= 0 || v.last_offset_y >= max.y;
        if (!at) {
            ASSERT_TRUE(x_edge || y_edge) << "anchored page not drawn at zoom " << z;
            ++clamped;
            continue;
        }
        if (!x_edge) {
            EXPECT_NEAR(at->x, pointer.x, 0.5) << "zoom " << z << " page " << a.page;
        }
        if (!y_edge) {
            EXPECT_NEAR(at->y, pointer.y, 0.5) << "zoom " << z << " page " << a.page;
        }
        if (x_edge || y_edge) ++clamped;
        ++checked;
        if (z > 32 && a.page >= 990 && !y_edge) ++high_near_end;
    }
    EXPECT_GT(checked, 900);
    EXPECT_GT(high_near_end, 0);
    RecordProperty("clamped", clamped);
}

}  // namespace anchor_test
