#pragma once
// The Prepare-a-form tool's field tools and its conversions between screen points and PDF user
// space: which field each tool builds, where a click or a drag puts it, and the rectangle a
// text-table drag hands to the field-table window.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms

namespace quorvant_render::inspect {
struct PageInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_ui::canvas::xform {
struct PageXform;
}  // namespace quorvant_ui::canvas::xform

namespace quorvant_ui::tools::prepare {

using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using Pages = std::span<const quorvant_render::inspect::PageInfo>;
using UserRect = std::array<double, 4>;  // x0, y0, x1, y1 with x0 <= x1 and y0 <= y1

struct FieldTool {
    enum class Value : std::uint8_t {
        Text, TextTable, CheckBox, Radio, Combo, List, Button, Image, Date, Signature,
    };
    Value value = Value::Text;

    // Exactly one of the ten "form.add.…" ids, byte for byte; none for anything else.
    static std::optional<FieldTool> from_command(std::string_view id);
    // The tool of an active-tool payload (0 … 9); none past the ten.
    static std::optional<FieldTool> from_index(std::uint32_t index);
    std::string_view command_id() const;
    // The English display name ("Text field", "Checkbox", …), a catalog key.
    std::string_view display_name() const;
    // Width and height in PDF points of a field placed by a click.
    std::array<double, 2> default_size() const;
    // The field a placement builds. `current` is the field of the tool's current selection,
    // when it still exists: a radio placed while a radio group is current joins that group.
    quorvant_forms::NewField new_field(const quorvant_forms::Field* current) const;
    friend bool operator==(const FieldTool&, const FieldTool&) = default;
};

// Both corners of a screen rectangle in user space (through the page tools' one screen-to-user
// mapping, `canvas::page_map::to_user`), ordered per axis; a coordinate that is not
// a number takes the other corner's. None for a page outside the list.
std::optional<UserRect> user_rect(const canvas::xform::PageXform& xf, Pages pages,
                                  std::uint64_t page, Rect screen);
// A user rectangle on screen, through the page placement's own conversion.
Rect screen_rect(const canvas::xform::PageXform& xf, Pages pages, std::uint64_t page,
                 const UserRect& user);

// A drag on screen narrower or lower than this counts as a click (exactly 4 is a drag).
inline constexpr float kMinDrag = 4;

// Where a placement puts its field: a click (no release, or a drag under 4 × 4 screen points)
// gives the tool's default size with its top-left corner at the press; a drag gives the user
// rectangle of the press and the release, both clamped into the page's screen rectangle.
std::optional<UserRect> placement_rect(const canvas::xform::PageXform& xf, Pages pages,
                                       std::uint64_t page, FieldTool tool, Vec2 press,
                                       std::optional<Vec2> release);
// The add-field edit of a placement: no name (the form library chooses one).
std::optional<quorvant_engine::edit::Edit> placement(const canvas::xform::PageXform& xf,
                                                    Pages pages, std::uint64_t page,
                                                    FieldTool tool, Vec2 press,
                                                    std::optional<Vec2> release,
                                                    const quorvant_forms::Field* current);

// The text-table tool's area in points of the displayed page (from its top-left corner, y
// down, the page's own rotation not undone): the drag rectangle (already clamped to the page)
// or, for a drag under 4 × 4 screen points, 180 × 110 points (each side at most the page's) with
// its top-left corner at the press, pushed back onto the page.
Rect table_rect(const canvas::xform::PageXform& xf, Rect drag, Vec2 press);

}  // namespace quorvant_ui::tools::prepare
