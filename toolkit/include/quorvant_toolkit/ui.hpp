#pragma once
// A region of the window: where the next widget goes, its clip, its enabled state and its
// direction. Widget calls return a Response; the caller decides what a click means.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/style.hpp"

namespace quorvant_toolkit {

struct ImageSource;

enum class Flow : std::uint8_t { TopDown, LeftToRight, RightToLeft };
enum class Align : std::uint8_t { Min, Center, Max };

class Ui {
public:
    Ui(Context& ctx, Id id, LayerId layer, Rect max_rect, Flow flow);

    Context& ctx() const { return *ctx_; }
    Id id() const { return id_; }
    LayerId layer() const { return layer_; }
    Painter painter() const;
    const Style& style() const { return ctx_->style(); }

    // Layout.
    Rect max_rect() const { return max_rect_; }
    Rect min_rect() const { return used_; }  // what the widgets took so far
    Vec2 cursor() const { return cursor_; }
    Vec2 available_size() const;
    Rect clip_rect() const { return clip_; }
    void set_clip_rect(Rect clip) { clip_ = clip; }
    Flow flow() const { return flow_; }
    bool right_to_left() const { return flow_ == Flow::RightToLeft; }
    void set_spacing(Vec2 item_spacing) { spacing_ = item_spacing; }
    Vec2 spacing() const { return spacing_; }

    // Enabled state: a disabled region paints at the style's disabled opacity and its widgets
    // never react (they still report hovered, so tooltips work).
    bool is_enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    float opacity() const { return opacity_; }

    // Ids: from this region's id and a salt; the auto id counts widgets in pass order.
    Id make_id(std::string_view salt) const { return id_.with(salt); }
    Id next_auto_id();

    Rect allocate_space(Vec2 size);
    Response allocate(Vec2 size, Sense sense);
    Response allocate_with_id(Id id, Vec2 size, Sense sense);
    // Interaction for a rectangle the caller placed itself.
    Response interact(Rect rect, Id id, Sense sense);
    void add_space(float amount);

    // Nested regions, each run at once; the parent advances past what the child used.
    // A row: in this region's direction inside a row, in the style's layout direction inside a
    // column.
    void horizontal(const std::function<void(Ui&)>& contents);
    void horizontal_rtl(const std::function<void(Ui&)>& contents);
    void vertical(const std::function<void(Ui&)>& contents);
    void scope(const std::function<void(Ui&)>& contents);
    void push_id(std::string_view salt, const std::function<void(Ui&)>& contents);
    void add_enabled_ui(bool enabled, const std::function<void(Ui&)>& contents);
    // A child placed at `rect` that does not advance this region's cursor.
    void put(Rect rect, const std::function<void(Ui&)>& contents);

    // Basic widgets. Labels are measured and painted through the context's label painter.
    Response label(std::string_view text);
    Response label_sized(std::string_view text, float size, Color color);
    Response button(std::string_view text, ButtonClass cls = ButtonClass::Normal);
    Response button_id(Id id, std::string_view text, ButtonClass cls = ButtonClass::Normal);
    Response checkbox(bool& value, std::string_view text);
    // A number changed by dragging horizontally (speed per point), by arrow keys while
    // focused, and by typing: a click focuses the field, typed digits (with '.' or ',' as the
    // decimal separator) replace the shown number, Enter, focus loss or a press elsewhere
    // commits, Escape takes the typed text back. A committed value is clamped to [min, max]
    // and marks the response changed in that pass. Increase and decrease actions step by
    // `step`. `suffix` (" %", " pt", " DPI", "°") is drawn after the number, never typed.
    Response drag_value(double& value, double speed, double min, double max, double step = 1);
    Response drag_value(double& value, double speed, double min, double max, double step,
                        std::string_view suffix);
    Response separator();
    Response progress_bar(float fraction);
    Response image(const ImageSource& source, Vec2 size, Color tint = Color::white());

    // Reports the node of a widget; the node lives until the pass ends.
    AccessNode& access_node(const Response& response, Role role, std::string_view label);

    // Scroll areas: the innermost one around this region scrolls `rect` into view in this pass.
    void scroll_to_rect(Rect rect, std::optional<Align> align = std::nullopt);

    // Internal, for containers.
    void advance(Rect used);
    void set_parent_access(Id id) { access_parent_ = id; }
    Id access_parent() const { return access_parent_; }
    struct ScrollTarget {
        Rect rect;
        std::optional<Align> align;
    };
    std::optional<ScrollTarget>* scroll_request_slot() { return scroll_slot_; }
    void set_scroll_request_slot(std::optional<ScrollTarget>* slot) { scroll_slot_ = slot; }
    Ui child_ui(Rect max_rect, Flow flow, Id id) const;

private:
    friend struct RegionReplayAccess;  // records and restores a region's layout state
    Context* ctx_;
    Id id_;
    LayerId layer_;
    Rect max_rect_;
    Rect clip_;
    Rect used_;
    Vec2 cursor_;
    Flow flow_;
    Vec2 spacing_;
    bool enabled_ = true;
    float opacity_ = 1;
    bool first_ = true;
    std::uint64_t auto_counter_ = 0;
    Id access_parent_;
    std::optional<ScrollTarget>* scroll_slot_ = nullptr;
};

}  // namespace quorvant_toolkit
