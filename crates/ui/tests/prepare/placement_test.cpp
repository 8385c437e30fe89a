// The Prepare-a-form tool's field tools and placements: the command ids, what each tool builds
// (the radio numbering among a group's on-states), where a click or a drag puts a field on an
// upright and on a turned page, and the text-table tool's area.

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace placement_test {

namespace {

namespace pr = quorvant_ui::tools::prepare;
namespace e = quorvant_engine::edit;
using pr::FieldTool;
using quorvant_forms::NewField;
using quorvant_render::inspect::PageInfo;
using quorvant_ui::canvas::xform::PageXform;
using V = FieldTool::Value;
using Vec2 = quorvant_toolkit::Vec2;

// A 612 × 792 page at zoom 1 with its top-left corner at the screen's origin.
struct Upright {
    std::vector<PageInfo> pages{[] {
        PageInfo p;
        p.visible_box = {0, 0, 612, 792};
        p.size = {612, 792};
        return p;
    }()};
    PageXform xf{{{0, 0}, {612, 792}}, {612, 792}, 0, 0};
};

// The screen point of a user point on the upright page.
Vec2 screen_of(double x, double y) { return {static_cast<float>(x), static_cast<float>(792 - y)}; }

TEST(FieldTools, CommandIdsNamesAndSizes) {
    const std::vector<std::pair<const char*, V>> ids{
        {"form.add.text", V::Text},         {"form.add.text_table", V::TextTable},
        {"form.add.checkbox", V::CheckBox}, {"form.add.radio", V::Radio},
        {"form.add.combo", V::Combo},       {"form.add.list", V::List},
        {"form.add.button", V::Button},     {"form.add.image", V::Image},
        {"form.add.date", V::Date},         {"form.add.signature", V::Signature},
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto tool = FieldTool::from_command(ids[i].first);
        ASSERT_TRUE(tool) << ids[i].first;
        EXPECT_EQ(tool->value, ids[i].second);
        EXPECT_EQ(tool->command_id(), ids[i].first);
        EXPECT_EQ(FieldTool::from_index(static_cast<std::uint32_t>(i)), tool);
    }
    for (const char* id : {"form.add.Text", "form.add.text ", " form.add.text", "form.add.",
                           "form.add.text_tabl", "form.add.texttable", ""}) {
        EXPECT_FALSE(FieldTool::from_command(id)) << "\"" << id << "\"";
    }
    EXPECT_FALSE(FieldTool::from_index(10));
    EXPECT_EQ(FieldTool{V::Signature}.display_name(), "Digital signature");
    EXPECT_EQ(FieldTool{V::List}.default_size(), (std::array<double, 2>{144, 54}));
    EXPECT_EQ(FieldTool{V::Image}.default_size(), (std::array<double, 2>{144, 108}));
}

TEST(FieldTools, WhatEachBuildsAndTheRadioNumbering) {
    EXPECT_EQ(FieldTool{V::Text}.new_field(nullptr), NewField(NewField::Text{false}));
    EXPECT_EQ(FieldTool{V::TextTable}.new_field(nullptr), NewField(NewField::Text{false}));
    EXPECT_EQ(FieldTool{V::Combo}.new_field(nullptr), NewField(NewField::Dropdown{{}, false}));
    EXPECT_EQ(FieldTool{V::List}.new_field(nullptr), NewField(NewField::ListBox{{}, false}));
    EXPECT_EQ(FieldTool{V::Button}.new_field(nullptr), NewField(NewField::Button{""}));
    EXPECT_EQ(FieldTool{V::Date}.new_field(nullptr), NewField(NewField::Date{}));
    EXPECT_EQ(FieldTool{V::Signature}.new_field(nullptr), NewField(NewField::Signature{}));

    quorvant_forms::Field group;
    group.name = "size.choice";
    group.kind = quorvant_forms::FieldKind::Radio;
    for (const char* state : {"Choice1", "Choice3", ""}) {
        quorvant_forms::Widget w;
        if (*state) w.on_state = state;
        group.widgets.push_back(w);
    }
    const FieldTool radio{V::Radio};
    EXPECT_EQ(radio.new_field(&group), NewField(NewField::Radio{"Choice2", "size.choice"}));
    group.widgets[1].on_state = "Choice2";
    EXPECT_EQ(radio.new_field(&group), NewField(NewField::Radio{"Choice3", "size.choice"}));
    // Anything but a radio group current: a group of its own.
    quorvant_forms::Field box = group;
    box.kind = quorvant_forms::FieldKind::CheckBox;
    EXPECT_EQ(radio.new_field(&box), NewField(NewField::Radio{"Choice1", std::nullopt}));
    EXPECT_EQ(radio.new_field(nullptr), NewField(NewField::Radio{"Choice1", std::nullopt}));
}

TEST(FieldPlacement, ClicksAndDragsOnAnUprightPage) {
    const Upright u;
    const FieldTool check{V::CheckBox}, text{V::Text};
    using R = pr::UserRect;
    struct Row {
        const char* what;
        FieldTool tool;
        Vec2 press;
        std::optional<Vec2> release;
        R want;
    };
    const Row rows[] = {
        {"a click", check, screen_of(100, 700), std::nullopt, {100, 686, 114, 700}},
        {"a drag 3 wide counts as a click", text, screen_of(100, 700), screen_of(103, 650),
         {100, 678, 244, 700}},
        {"a drag 50 wide but 3 high too", text, screen_of(100, 700), screen_of(150, 697),
         {100, 678, 244, 700}},
        {"exactly 4 × 4 is a drag", text, screen_of(100, 700), screen_of(104, 696),
         {100, 696, 104, 700}},
        {"dragged up and left", text, screen_of(300, 400), screen_of(200, 500), {200, 400, 300, 500}},
        {"clipped at the page's edges", check, {500, 700}, Vec2{900, 1000}, {500, 0, 612, 92}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto r = pr::placement_rect(u.xf, u.pages, 0, row.tool, row.press, row.release);
        ASSERT_TRUE(r);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((*r)[i], row.want[i], 1e-3) << i;
    }
    // The edit: no name, the tool's field, the page, the rectangle; the table tool makes none.
    const auto edit = pr::placement(u.xf, u.pages, 0, check, screen_of(100, 700), std::nullopt, nullptr);
    ASSERT_TRUE(edit);
    const auto& add = std::get<e::AddField>(edit->value);
    EXPECT_FALSE(add.name);
    EXPECT_EQ(add.field, NewField(NewField::CheckBox{}));
    EXPECT_EQ(add.page, 0u);
    EXPECT_NEAR(add.rect[1], 686, 1e-3);
    EXPECT_FALSE(pr::placement(u.xf, u.pages, 0, FieldTool{V::TextTable}, {10, 10}, Vec2{200, 200},
                               nullptr));
    EXPECT_FALSE(pr::placement_rect(u.xf, u.pages, 1, check, {10, 10}, std::nullopt))
        << "a page outside the list";
}

TEST(FieldPlacement, ATurnedPageKeepsTheUserSpaceRule) {
    // /Rotate 90: the 612 × 792 page shows 792 wide and 612 high; and the same page turned by
    // the view instead.
    for (const bool by_view : {false, true}) {
        SCOPED_TRACE(by_view ? "view rotation 90" : "/Rotate 90");
        PageInfo p;
        p.visible_box = {0, 0, 612, 792};
        p.size = by_view ? std::pair{612.0f, 792.0f} : std::pair{792.0f, 612.0f};
        p.rotation = by_view ? 0 : 90;
        const std::vector<PageInfo> pages{p};
        // The view size is the page's before the view turns it; the screen shows it turned.
        const Vec2 view = by_view ? Vec2{612, 792} : Vec2{792, 612};
        const PageXform xf{{{0, 0}, {792, 612}}, view, static_cast<std::uint16_t>(by_view ? 90 : 0), 0};
        const Vec2 press{200, 100};
        const auto at = quorvant_ui::canvas::page_map::to_user(xf, pages, 0, press);
        ASSERT_TRUE(at);
        const auto r = pr::placement_rect(xf, pages, 0, FieldTool{V::CheckBox}, press, std::nullopt);
        ASSERT_TRUE(r);
        EXPECT_NEAR((*r)[0], (*at)[0], 1e-3);
        EXPECT_NEAR((*r)[1], (*at)[1] - 14, 1e-3);
        EXPECT_NEAR((*r)[2], (*at)[0] + 14, 1e-3);
        EXPECT_NEAR((*r)[3], (*at)[1], 1e-3);
        // The screen rectangle of the result covers the press point, and a screen rectangle
        // goes to user space and back.
        const auto s = pr::screen_rect(xf, pages, 0, *r);
        EXPECT_TRUE(s.min.x - 0.01f <= press.x && press.x <= s.max.x + 0.01f);
        EXPECT_TRUE(s.min.y - 0.01f <= press.y && press.y <= s.max.y + 0.01f);
        const quorvant_toolkit::Rect screen{{100, 50}, {300, 90}};
        const auto user = pr::user_rect(xf, pages, 0, screen);
        ASSERT_TRUE(user);
        EXPECT_LE((*user)[0], (*user)[2]);
        EXPECT_LE((*user)[1], (*user)[3]);
        const auto back = pr::screen_rect(xf, pages, 0, *user);
        EXPECT_NEAR(back.min.x, 100, 0.05);
        EXPECT_NEAR(back.min.y, 50, 0.05);
        EXPECT_NEAR(back.max.x, 300, 0.05);
        EXPECT_NEAR(back.max.y, 90, 0.05);
    }
}

TEST(FieldPlacement, TextTableAreas) {
    // A 200 × 150 page shown at twice its size.
    const PageXform xf{{{10, 20}, {410, 320}}, {200, 150}, 0, 0};
    const auto near = [](quorvant_toolkit::Rect r, quorvant_toolkit::Rect want) {
        return std::abs(r.min.x - want.min.x) < 1e-3f && std::abs(r.min.y - want.min.y) < 1e-3f &&
               std::abs(r.max.x - want.max.x) < 1e-3f && std::abs(r.max.y - want.max.y) < 1e-3f;
    };
    // A drag: its corners in points of the displayed page.
    EXPECT_TRUE(near(pr::table_rect(xf, {{30, 40}, {130, 240}}, {30, 40}), {{10, 10}, {60, 110}}));
    // A click near the bottom-right corner: the default area, flush with the right and bottom.
    EXPECT_TRUE(near(pr::table_rect(xf, {{390, 300}, {390, 300}}, {390, 300}), {{20, 40}, {200, 150}}));
    // A click on a page smaller than the default: the whole page.
    const PageXform small{{{0, 0}, {100, 80}}, {100, 80}, 0, 0};
    EXPECT_TRUE(near(pr::table_rect(small, {{95, 75}, {96, 76}}, {95, 75}), {{0, 0}, {100, 80}}));
    // View rotation 90 is undone: the screen's top-right is the displayed page's top-left.
    const PageXform turned{{{0, 0}, {150, 200}}, {200, 150}, 90, 0};
    const auto r = pr::table_rect(turned, {{100, 0}, {150, 50}}, {100, 0});
    EXPECT_TRUE(near(r, {{0, 0}, {50, 50}})) << r.min.x << " " << r.min.y << " " << r.max.x << " " << r.max.y;
}

}  // namespace

}  // namespace placement_test
