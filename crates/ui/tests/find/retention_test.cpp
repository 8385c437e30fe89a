// While a find searches, the layers outside the retention set are let go of but their search
// text stays: pages searched, matches, statuses and the planner's find ring do not change,
// visible pages still ask for their layers, and a copy sees those pages as missing.

#include <gtest/gtest.h>

#include "find_fixtures.hpp"
#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/canvas/render_plan.hpp"
#include "quorvant_ui/canvas/render_queue.hpp"

namespace retention_test {

using namespace find_test;
namespace cache = quorvant_ui::canvas::cache;

namespace {

struct Sink final : cache::TextureSink {
    std::uint32_t max_texture_side() const override { return 8192; }
    cache::TextureId upload(const std::string&, std::uint32_t, std::uint32_t,
                            std::vector<std::uint8_t>&&) override {
        return 1;
    }
    void free(cache::TextureId) override {}
    void request_repaint() override {}
};

std::vector<std::uint32_t> match_pages(const cv::find::Find& f) {
    std::vector<std::uint32_t> out;
    for (const auto& m : f.matches)
        if (out.empty() || out.back() != m.page) out.push_back(static_cast<std::uint32_t>(m.page));
    return out;
}

std::vector<std::uint32_t> text_requests(const cache::RenderCache& c) {
    std::vector<std::uint32_t> out;
    for (const auto& q : c.planned)
        if (q.kind == quorvant_render::raster::RequestKind::Text) out.push_back(q.page_index);
    return out;
}

}  // namespace

TEST(FindRetention, PagesOutsideTheSetKeepOnlyTheirSearchText) {
    constexpr std::uint32_t kPages = 300;
    cv::DocView v = view_of(kPages);
    v.render.page_count = kPages;
    v.render.page = 100;
    v.page = 100;
    for (std::uint32_t p = 0; p < kPages; ++p)
        v.render.text_layers[p] = layer(p % 10 == 3 ? "alpha beta\ngamma" : "alpha gamma");
    v.find->query = "beta";
    v.rerun_find();
    const auto before = v.find->matches;
    ASSERT_EQ(before.size(), 30u);
    const std::string status = cv::find::status_text(*v.find, v.render.pages_searched(), kPages);
    ASSERT_EQ(status, "11 of 30");  // from the view's page 100: page 103

    Sink sink;
    v.render.visible_pages = {100, 101};
    const auto pages = match_pages(*v.find);
    cache::QueueInput in;
    in.find_query = v.find->query;
    in.find_match_pages = pages;
    cache::retain_text_layers(v.render, in);

    // Kept: the visible pages, the 30 match pages and the 24 nearest others.
    EXPECT_EQ(v.render.text_layers.size(), 2u + 30u + 24u);
    EXPECT_TRUE(v.render.text_layers.contains(293));  // a match page far away
    EXPECT_FALSE(v.render.text_layers.contains(200));
    EXPECT_EQ(v.render.search_texts.size(), kPages);
    // What a let-go page costs: under 16 bytes a character of its text.
    std::size_t bytes = 0;
    for (const auto& [p, t] : v.render.search_texts) bytes += t->bytes();
    EXPECT_LT(bytes, 16u * kPages * std::string_view("alpha beta gamma").size());
    EXPECT_EQ(v.render.pages_searched(), kPages);
    EXPECT_EQ(cv::find::status_text(*v.find, v.render.pages_searched(), kPages), status);

    // A keystroke and a rerun find the same; a new query finds pages that have no layer now.
    v.find->query = "beta ";
    v.rerun_find();
    v.find->query = "beta";
    v.rerun_find();
    EXPECT_EQ(v.find->matches, before);
    v.find->query = "gamma";
    v.rerun_find();
    EXPECT_EQ(v.find->matches.size(), kPages);

    // The find ring does not ask again for pages it holds the text of; a visible page that
    // lost its layer asks for it (its highlights need the geometry).
    cache::PlanInput plan;
    plan.visible = {200};
    plan.page_sizes.assign(kPages, {612.0f, 792.0f});
    plan.find_query = "gamma";
    cache::plan_renders(v.render, plan, sink);
    EXPECT_EQ(text_requests(v.render), (std::vector<std::uint32_t>{200}));

    // A copy takes only layers: the let-go pages count as missing there.
    const auto missing = v.render.pages_without_text(0, kPages);
    EXPECT_EQ(missing.size(), kPages - v.render.text_layers.size());

    // An arriving layer for such a page changes nothing in the matches.
    v.find->query = "beta";
    v.rerun_find();
    arrive(v, 203, layer("alpha beta\ngamma"));
    EXPECT_EQ(v.find->matches, before);

    // Closing the find drops the search texts with the trimming.
    cache::retain_text_layers(v.render, cache::QueueInput{});
    EXPECT_TRUE(v.render.search_texts.empty());
    EXPECT_LT(v.render.pages_searched(), kPages);
}

}  // namespace retention_test
