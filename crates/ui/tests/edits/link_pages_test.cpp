// The link tool over real page geometry: drags on pages turned by the view or by /Rotate, and
// the dialog's draft of a listed link.

#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace link_pages_test {

namespace {

namespace lu = quorvant_ui::tools::link_ui;
namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using K = quorvant_annot::LinkAction::Kind;

// Drags from `a` to `b` (screen offsets from the page's top left) on the only page.
std::optional<lu::UserRect> drag_on(const cv::xform::PageXform& xf,
                                    const std::vector<ins::PageInfo>& pages, Vec2 a, Vec2 b) {
    const Vec2 o = xf.screen.min;
    const lu::ToUser to_user = [&](Vec2 p) { return cv::page_map::to_user(xf, pages, 0, p); };
    lu::LinkToolState s;
    lu::LinkPointer start;
    start.pointer = Vec2{o.x + a.x, o.y + a.y};
    start.press_origin = start.pointer;
    start.primary_down = true;
    start.drag_started = true;
    lu::page_input(s, 0, xf.screen, {}, start, to_user);
    lu::LinkPointer end;
    end.pointer = Vec2{o.x + b.x, o.y + b.y};
    end.drag_stopped = true;
    lu::page_input(s, 0, xf.screen, {}, end, to_user);
    if (!s.new_link) return std::nullopt;
    return s.new_link->rect;
}

TEST(LinkToolPages, TurnedPagesGiveTheAreaDrawnOnScreen) {
    // A portrait page of 612 × 792 points, shown at 100 %.
    struct Row {
        const char* what;
        std::uint16_t view_rotation;
        std::uint16_t page_rotation;
        lu::UserRect want; // worked out by hand from the drag (10, 20)–(110, 70)
    };
    const Row rows[] = {
        // Upright: x across, y up from the bottom.
        {"upright", 0, 0, {10, 722, 110, 772}},
        // Turned a quarter clockwise either way, the screen's x runs up the page's y and the
        // screen's y runs along the page's x.
        {"view 90", 90, 0, {20, 10, 70, 110}},
        {"/Rotate 90", 0, 90, {20, 10, 70, 110}},
        // Half a turn: the screen's top left is the page's bottom right corner.
        {"view 180", 180, 0, {502, 20, 602, 70}},
        // Both quarter turns add up to half a turn.
        {"view 90 and /Rotate 90", 90, 90, {502, 20, 602, 70}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ins::PageInfo info;
        info.visible_box = {0, 0, 612, 792};
        info.rotation = r.page_rotation;
        const bool page_turned = r.page_rotation % 180 != 0;
        info.size = page_turned ? std::pair{792.0f, 612.0f} : std::pair{612.0f, 792.0f};
        const std::vector<ins::PageInfo> pages{info};
        cv::xform::PageXform xf;
        xf.rotation = r.view_rotation;
        xf.view_size = {info.size.first, info.size.second};
        const bool turned = (r.view_rotation + r.page_rotation) % 180 != 0;
        const Vec2 shown = turned ? Vec2{792, 612} : Vec2{612, 792};
        xf.screen = Rect{{40, 30}, {40 + shown.x, 30 + shown.y}};
        xf.page_index = 0;

        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "forward");
            const auto got = reversed ? drag_on(xf, pages, {110, 70}, {10, 20})
                                      : drag_on(xf, pages, {10, 20}, {110, 70});
            ASSERT_TRUE(got);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], r.want[i], 0.01) << i;
            // The page painting's own mapping takes the rectangle back to where it was drawn.
            const Rect back = xf.user_rect(pages, 0,
                                           ins::Rect{static_cast<float>((*got)[0]),
                                                     static_cast<float>((*got)[1]),
                                                     static_cast<float>((*got)[2]),
                                                     static_cast<float>((*got)[3])});
            EXPECT_NEAR(back.min.x, 50, 0.05);
            EXPECT_NEAR(back.min.y, 50, 0.05);
            EXPECT_NEAR(back.max.x, 150, 0.05);
            EXPECT_NEAR(back.max.y, 100, 0.05);
        }
    }
}

TEST(LinkDraft, DraftOfAListedLink) {
    auto item = [](K kind, std::uint64_t page, std::string target, double width) {
        quorvant_annot::LinkItem l;
        l.page = 3;
        l.index = 6;
        l.rect = {300, 90, 100, 40}; // corners in any order
        l.action.kind = kind;
        l.action.page = page;
        l.action.target = std::move(target);
        l.style.border_width = width;
        return l;
    };
    struct Row {
        const char* what;
        quorvant_annot::LinkItem link;
        std::string url;
        std::uint64_t target_page;
        bool web, keep, visible;
        double width;
    };
    const Row rows[] = {
        {"web", item(K::Uri, 0, "https://a.example/", 0), "https://a.example/", 1, true, false,
         false, 1},
        {"page", item(K::GoToPage, 8, "", 1.5), "https://", 9, false, false, true, 1.5},
        {"named", item(K::Named, 0, "named destination", 3), "https://", 1, true, true, true, 3},
        {"launch", item(K::Launch, 0, "Launch", 0), "https://", 1, true, true, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const lu::LinkDraft d = lu::draft_of(r.link);
        EXPECT_TRUE(d.existing);
        EXPECT_EQ(d.id, 6u);
        EXPECT_EQ(d.page, 3u);
        EXPECT_EQ(d.rect, (lu::UserRect{100, 40, 300, 90}));
        EXPECT_EQ(d.url, r.url);
        EXPECT_EQ(d.target_page, r.target_page);
        EXPECT_EQ(d.web, r.web);
        EXPECT_EQ(d.keep_action, r.keep);
        EXPECT_EQ(d.style.visible, r.visible);
        EXPECT_EQ(d.style.width, r.width);
        EXPECT_TRUE(lu::draft_valid(d)); // a listed link is valid as it stands
        // Confirmed unchanged, the edit changes the look only, keeping other kinds of action.
        const auto edit = lu::edit_for(d);
        const auto* change = std::get_if<quorvant_engine::edit::ChangeLink>(&edit.value);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->index, 6u);
        EXPECT_FALSE(change->rect);
        EXPECT_EQ(change->action.has_value(), !r.keep);
    }
    // The line style comes back as the dialog shows it; a dashed underline reads as dashed.
    quorvant_annot::LinkItem l = item(K::Uri, 0, "https://a.example/", 1);
    l.style.underline = true;
    EXPECT_EQ(lu::line_style_label(lu::draft_of(l).style), "Underline");
    l.style.dashed = true;
    EXPECT_EQ(lu::line_style_label(lu::draft_of(l).style), "Dashed");
    EXPECT_FALSE(lu::draft_of(l).style.underline);
}

}  // namespace

}  // namespace link_pages_test
