// The field tools of the Prepare-a-form tool and where their placements go.

#include "quorvant_ui/tools/prepare/placement.hpp"

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/xform.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvant_ui::tools::prepare {
namespace {

using V = FieldTool::Value;
namespace author = quorvant_forms::author;

// Turns a press on a page, with or without a drag, into the edit that adds a form field there. The
// table of tools supplies each tool's command id, name and default size, and new_field supplies
// what kind of field it makes. placement joins the two: placement_rect picks the dragged or the
// default rectangle and converts it to the page's user space through user_rect. A text table takes
// another path, as table_rect works in the unrotated view of the page instead of user space.
struct ToolRow {
    std::string_view id, name;
    double width, height;
};
// In the order of the values.
constexpr std::array<ToolRow, 10> kTools{{
    {"form.add.text", "Text field", 144, 22},
    {"form.add.text_table", "Text field table", 180, 110},
    {"form.add.checkbox", "Checkbox", 14, 14},
    {"form.add.radio", "Radio button", 14, 14},
    {"form.add.combo", "Drop-down list", 144, 22},
    {"form.add.list", "List box", 144, 54},
    {"form.add.button", "Button", 72, 22},
    {"form.add.image", "Image field", 144, 108},
    {"form.add.date", "Date field", 108, 22},
    {"form.add.signature", "Digital signature", 180, 36},
}};

// Indexes without a bounds check, so the tool's value must be below kTools.size(). Adding a tool
// means adding its row at the same position as its value.
const ToolRow& row(FieldTool t) { return kTools[static_cast<std::size_t>(t.value)]; }

// "Choice" and the smallest number from 1 that no widget of the group has as its on-state.
std::string next_choice(const quorvant_forms::Field& group) {
    // Takes the first gap: a group with Choice1 and Choice3 gets Choice2. The loop ends because a
    // group of n widgets can occupy at most n of the names.
    for (std::size_t n = 1;; ++n) {
        std::string name = "Choice" + std::to_string(n);
        const bool taken = std::any_of(group.widgets.begin(), group.widgets.end(),
                                       [&](const auto& w) { return w.on_state == name; });
        if (!taken) return name;
    }
}

// std::clamp requires lo <= hi. Raising hi to lo keeps that true for an inverted range, which then
// gives lo.
float clamp_to(float v, float lo, float hi) { return std::clamp(v, lo, std::max(lo, hi)); }

Vec2 clamp_into(Vec2 p, Rect r) {
    return {clamp_to(p.x, r.min.x, r.max.x), clamp_to(p.y, r.min.y, r.max.y)};
}

}  // namespace

std::optional<FieldTool> FieldTool::from_command(std::string_view id) {
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        if (kTools[i].id == id) return FieldTool{static_cast<V>(i)};
    }
    return std::nullopt;
}

// Checks the range before the cast, since row trusts the value: with ten tools, 9 is the last
// index taken.
std::optional<FieldTool> FieldTool::from_index(std::uint32_t index) {
    if (index >= kTools.size()) return std::nullopt;
    return FieldTool{static_cast<V>(index)};
}

std::string_view FieldTool::command_id() const { return row(*this).id; }
std::string_view FieldTool::display_name() const { return row(*this).name; }
std::array<double, 2> FieldTool::default_size() const {
    return {row(*this).width, row(*this).height};
}

quorvant_forms::NewField FieldTool::new_field(const quorvant_forms::Field* current) const {
    using NF = quorvant_forms::NewField;
    switch (value) {
    case V::Text:
    case V::TextTable: return NF::Text{false};
    case V::CheckBox: return NF::CheckBox{};
    case V::Radio:
        // With a radio field as current, the new button joins that group under its name and with
        // an on-state the group does not use yet. Otherwise it starts a group of its own with
        // Choice1.
        if (current && current->kind == quorvant_forms::FieldKind::Radio) {
            return NF::Radio{next_choice(*current), current->name};
        }
        return NF::Radio{"Choice1", std::nullopt};
    case V::Combo: return NF::Dropdown{{}, false};
    case V::List: return NF::ListBox{{}, false};
    case V::Button: return NF::Button{""};
    case V::Image: return NF::Image{};
    case V::Date: return NF::Date{};
    case V::Signature: return NF::Signature{};
    }
    return NF::Text{false};
}

// Converts two opposite corners and sorts the result again, because the smaller screen y need not
// be the smaller user y, and a rotated page can swap the sides too. Gives nothing when either
// corner has no user position.
std::optional<UserRect> user_rect(const canvas::xform::PageXform& xf, Pages pages,
                                  std::uint64_t page, Rect screen) {
    const auto a = canvas::page_map::to_user(xf, pages, page, screen.min);
    const auto b = canvas::page_map::to_user(xf, pages, page, screen.max);
    if (!a || !b) return std::nullopt;
    // A NaN coordinate gives way to the other corner's: 50 and NaN become 50 and 50. It has to go
    // before std::min and std::max, whose result with a NaN depends on the argument order.
    auto pick = [](double v, double other) { return std::isnan(v) ? other : v; };
    const double x0 = pick((*a)[0], (*b)[0]), x1 = pick((*b)[0], (*a)[0]);
    const double y0 = pick((*a)[1], (*b)[1]), y1 = pick((*b)[1], (*a)[1]);
    return UserRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Rect screen_rect(const canvas::xform::PageXform& xf, Pages pages, std::uint64_t page,
                 const UserRect& user) {
    const quorvant_render::inspect::Rect r{static_cast<float>(user[0]), static_cast<float>(user[1]),
                                           static_cast<float>(user[2]), static_cast<float>(user[3])};
    return xf.user_rect(pages, static_cast<std::size_t>(page), r);
}

std::optional<UserRect> placement_rect(const canvas::xform::PageXform& xf, Pages pages,
                                       std::uint64_t page, FieldTool tool, Vec2 press,
                                       std::optional<Vec2> release) {
    if (release) {
        const Vec2 a = clamp_into(press, xf.screen), b = clamp_into(*release, xf.screen);
        const Rect drag{{std::min(a.x, b.x), std::min(a.y, b.y)},
                        {std::max(a.x, b.x), std::max(a.y, b.y)}};
        // Both sides must reach kMinDrag. A long but flat drag counts as a click and gets the
        // default size. The test comes after clamping, so only the part of the drag on the page
        // counts.
        if (drag.max.x - drag.min.x >= kMinDrag && drag.max.y - drag.min.y >= kMinDrag) {
            return user_rect(xf, pages, page, drag);
        }
    }
    const auto at = canvas::page_map::to_user(xf, pages, page, press);
    if (!at) return std::nullopt;
    const auto [w, h] = tool.default_size();
    const double x = (*at)[0], y = (*at)[1];
    // The press becomes the top left corner, as user y grows upwards. A text field of 144 by 22
    // pressed at (100, 700) gives 100, 678, 244, 700.
    return UserRect{x, y - h, x + w, y};
}

std::optional<quorvant_engine::edit::Edit> placement(const canvas::xform::PageXform& xf,
                                                    Pages pages, std::uint64_t page,
                                                    FieldTool tool, Vec2 press,
                                                    std::optional<Vec2> release,
                                                    const quorvant_forms::Field* current) {
    // One AddField edit cannot stand for a table of fields, so this tool gets no edit here.
    if (tool.value == V::TextTable) return std::nullopt;
    const auto rect = placement_rect(xf, pages, page, tool, press, release);
    if (!rect) return std::nullopt;
    return quorvant_engine::edit::Edit(
        quorvant_engine::edit::AddField{std::nullopt, tool.new_field(current), page, *rect});
}

// Works from fractions of the page on screen, turned back by the page's rotation and scaled to
// view_size. Here y grows downwards, unlike in user_rect. The press matters only when the drag is
// too small.
Rect table_rect(const canvas::xform::PageXform& xf, Rect drag, Vec2 press) {
    const Vec2 size = xf.view_size;
    auto to_view = [&](Vec2 p) {
        // The floor keeps the divisions below from dividing by zero when the page has no extent on
        // screen.
        const float w = std::max(xf.screen.max.x - xf.screen.min.x, 0.001f);
        const float h = std::max(xf.screen.max.y - xf.screen.min.y, 0.001f);
        Vec2 u{(p.x - xf.screen.min.x) / w, (p.y - xf.screen.min.y) / h};
        switch (xf.rotation) {
        // At 90 degrees the screen's top right corner, fraction (1, 0), is the unrotated page's
        // top left, (0, 0).
        case 90: u = {u.y, 1 - u.x}; break;
        case 180: u = {1 - u.x, 1 - u.y}; break;
        case 270: u = {1 - u.y, u.x}; break;
        default: break;
        }
        return Vec2{u.x * size.x, u.y * size.y};
    };
    if (drag.max.x - drag.min.x >= kMinDrag && drag.max.y - drag.min.y >= kMinDrag) {
        const Vec2 a = to_view(drag.min), b = to_view(drag.max);
        // Sorted again, since turning the corners back can swap which of them holds the smaller x
        // or y.
        return Rect{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
    // Repeats the default size of the text table's row in kTools, so the two must change together.
    // A smaller page shrinks the table to fit.
    const float w = std::min(180.0f, size.x), h = std::min(110.0f, size.y);
    const Vec2 at = to_view(press);
    // Shifts the table back inside the page: on a view 600 wide, a press at x 500 starts it at
    // 420, so that it ends at 600.
    const float x = std::max(0.0f, std::min(at.x, size.x - w));
    const float y = std::max(0.0f, std::min(at.y, size.y - h));
    return Rect{{x, y}, {x + w, y + h}};
}

}  // namespace quorvant_ui::tools::prepare
