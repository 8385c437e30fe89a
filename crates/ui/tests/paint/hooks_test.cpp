// The later subsystems' parts of the pass through fakes: the editing backgrounds (with the
// reserved place in the draw order), the hint box, and the order of the page calls.

#include <gtest/gtest.h>

#include "paint/rig.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"

namespace hooks_test {

namespace {

using namespace paint_test;

struct FakeHooks : cv::PageHooks {
    std::vector<std::string> calls;
    std::optional<TextBackground> background;
    std::optional<cv::ReservedShape> reserved;
    std::optional<cv::CalcOrderListing> listing;
    std::optional<std::string> hovered;
    bool move = false;

    cv::ToolInputFlags page_tool_input(tk::Ui&, cv::DocView&, cv::PaintCx&,
                                       const cv::xform::PageXform&) override {
        calls.push_back("tool");
        return {};
    }
    void stamp_preview(tk::Ui&, cv::DocView&, cv::PaintCx&, const cv::xform::PageXform&) override {
        calls.push_back("stamp");
    }
    void page_overlays(tk::Ui&, cv::DocView&, cv::PaintCx& cx, const cv::xform::PageXform&, bool,
                       bool) override {
        calls.push_back("overlays");
        cx.hovered_field = "Total";
    }
    std::optional<TextBackground> text_background(cv::DocView&, std::uint32_t) override {
        return background;
    }
    void reserve_text_background(cv::DocView&, cv::ReservedShape shape) override {
        reserved = std::move(shape);
        // The editor decides after its contents that the background goes under them.
        reserved->painter.fill_slot(reserved->slot, reserved->shape);
    }
    void paint_kept_text(tk::Ui&, cv::DocView&, const cv::xform::PageXform&) override {
        calls.push_back("kept text");
    }
    bool paint_move_background(tk::Ui&, cv::DocView&, cv::PaintCx&,
                               const cv::xform::PageXform&) override {
        calls.push_back("move");
        return move;
    }
    void set_calc_hovered(cv::DocView&, std::optional<std::string> field) override {
        hovered = std::move(field);
    }
    std::optional<cv::CalcOrderListing> calc_order(cv::DocView&, const cv::ColumnFrame&) override {
        return listing;
    }
};

TEST(PageHooks, PartsRunInOrderAndTheEditorBackgroundKeepsItsPlace) {
    Rig rig(canvas_test::doc(1));
    FakeHooks hooks;
    rig.frame.hooks = &hooks;
    rig.frame.page_list = {0};
    // A picture of the page and, over it, the editor's background in its reserved place.
    rig.view.render.pages[0] = {{900, 816, 1056}, rig.frame.scale_key};
    hooks.background = cv::PageHooks::TextBackground{tk::TextureId{901}, true, false, false};
    auto out = rig.step();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"move", "tool", "stamp", "overlays"}));
    ASSERT_TRUE(hooks.reserved);
    EXPECT_TRUE(hooks.reserved->slot.valid());
    // The background lands after the page picture and before the outline drawn later.
    std::vector<std::uint64_t> textures;
    for (const auto& b : out.primitives.batches) textures.push_back(b.texture.value);
    const auto pic = std::find(textures.begin(), textures.end(), 900u);
    const auto bg = std::find(textures.begin(), textures.end(), 901u);
    ASSERT_NE(pic, textures.end());
    ASSERT_NE(bg, textures.end());
    EXPECT_LT(pic, bg);
    EXPECT_EQ(*textured_bounds(out, 901), rig.view.placed[0].second);
    // A slot of an earlier pass is refused.
    EXPECT_FALSE(hooks.reserved->painter.fill_slot(hooks.reserved->slot, hooks.reserved->shape));

    // A kept layout: the background is painted at once, then the kept text.
    hooks.calls.clear();
    hooks.reserved.reset();
    hooks.background = cv::PageHooks::TextBackground{tk::TextureId{902}, false, true, false};
    out = rig.step();
    EXPECT_FALSE(hooks.reserved);
    EXPECT_TRUE(textured_bounds(out, 902));
    EXPECT_EQ(hooks.calls.front(), "kept text");
    // Neither open here nor valid: nothing.
    hooks.background = cv::PageHooks::TextBackground{tk::TextureId{903}, false, false, false};
    out = rig.step();
    EXPECT_FALSE(textured_bounds(out, 903));
}

TEST(PageHooks, HintBoxShowsOnlyWithRoomAndTheFramesState) {
    Rig rig(canvas_test::doc(2));
    FakeHooks hooks;
    rig.frame.hooks = &hooks;
    rig.frame.page_list = {0};
    rig.frame.calc_hints = true;
    rig.frame.changes = 3;
    cv::CalcOrderListing l;
    l.links_on_page = true;
    l.focus = "Total";
    l.changes = 3;
    l.pairs = {{"A", "Total"}};
    hooks.listing = l;
    rig.step();
    EXPECT_EQ(hooks.hovered, "Total");  // the overlays' hovered field is handed over
    auto has = [&](const std::string& s) {
        const auto& p = rig.labels->painted;
        return std::find(p.begin(), p.end(), s) != p.end();
    };
    EXPECT_TRUE(has("Total reads A \u00b7 No field reads it"));
    // Built for another state of the document: no hint.
    rig.frame.changes = 4;
    rig.step();
    EXPECT_FALSE(has("Total reads A \u00b7 No field reads it"));
    // A column narrower than 220 points shows none; a narrow one shows the text cut with "…".
    rig.frame.changes = 3;
    rig.before = [&](tk::Ui&) { rig.viewport.screen.max.x = rig.viewport.screen.min.x + 219; };
    rig.step();
    for (const auto& s : rig.labels->painted) EXPECT_EQ(s.find("Total"), std::string::npos) << s;
    rig.before = [&](tk::Ui&) { rig.viewport.screen.max.x = rig.viewport.screen.min.x + 320; };
    rig.step();
    bool cut = false;
    for (const auto& s : rig.labels->painted) cut = cut || (s.rfind("Total", 0) == 0 && s.ends_with("\u2026"));
    EXPECT_TRUE(cut);
}

}  // namespace

}  // namespace hooks_test
