#pragma once
// The combo box: a button showing the current choice and a popup menu, opened by the button, in
// which the caller draws the choices. The popup's place is fixed once it has been drawn, so it
// never jumps while open; its height is capped by the room the window leaves.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Context;
class Painter;
class Ui;
struct Style;
struct WidgetLook;
}  // namespace quorvant_toolkit

namespace morvo_ui::combo {

enum class CloseBehavior : std::uint8_t {
    AnyClick,      // any click that began while the popup was open
    ClickOutside,  // only a click outside the popup and the button
    NoClicks,      // only Escape or the content
};

// Where the popup hangs: below or above the button, with left or right edges aligned.
struct Placement {
    bool above = false;
    bool align_right = false;
    friend constexpr bool operator==(Placement, Placement) = default;
};

struct Side {
    Placement placement;
    bool fixed = false;  // stored after the first frame that drew the popup
};

// Paints the icon at the end of the button: the icon's square, the button's current colours
// and whether the popup is open.
using IconPainter = std::function<void(const quorvant_toolkit::Painter&, quorvant_toolkit::Rect,
                                       const quorvant_toolkit::WidgetLook&, bool open)>;

// A filled downward triangle in the foreground colour, inscribed in a rectangle centred on the
// icon square, 70 % of its width and 45 % of its height.
void paint_default_icon(const quorvant_toolkit::Painter& painter, quorvant_toolkit::Rect icon,
                        const quorvant_toolkit::WidgetLook& look);

// The placement for this frame of the popup `popup_id` opened from `button`: the toolkit's best
// (below, else above when the last known height fits only there) until the popup has been drawn
// once, then the stored one. `screen` is the window's content area.
Side side(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id popup_id,
          quorvant_toolkit::Rect button, quorvant_toolkit::Rect screen, bool mirrored);

// The room for the popup's content: min(`height`, room) minus the frame's margins and twice its
// stroke, never below 0. The room is the distance from the button to the window's edge on the
// popup's side when the placement is fixed, else the window's whole height.
float max_content_height(const quorvant_toolkit::Style& style, float height, const Side& side,
                         quorvant_toolkit::Rect button, quorvant_toolkit::Rect screen);

struct ComboResponse {
    quorvant_toolkit::Response response;  // the button's, united with the label's
    bool content_ran = false;
};

// A builder the caller fills and consumes in one call.
class ComboBox {
public:
    // A combo box with every option at its default; `label` (shown to the right of the button
    // and naming it for accessibility) may be empty.
    static ComboBox with(std::string_view id_salt, std::string_view label);

    ComboBox& selected_text(std::string_view text) { selected_ = text; return *this; }
    ComboBox& width(float w) { width_ = w; return *this; }
    ComboBox& height(float h) { height_ = h; return *this; }
    ComboBox& icon(IconPainter painter) { icon_ = std::move(painter); return *this; }
    ComboBox& popup_style(std::function<void(quorvant_toolkit::Style&)> f) { popup_style_ = std::move(f); return *this; }
    ComboBox& wrap(bool on) { wrap_ = on; return *this; }
    ComboBox& close_behavior(CloseBehavior b) { close_ = b; return *this; }

    // Draws the combo box and, while the popup is open, runs `content` inside it.
    ComboResponse show_ui(quorvant_toolkit::Ui& ui,
                          const std::function<void(quorvant_toolkit::Ui&)>& content) const;

    // The same, keeping what `content` returned when it ran this frame.
    template <class F>
    auto show(quorvant_toolkit::Ui& ui, F&& content) const {
        using R = std::invoke_result_t<F&, quorvant_toolkit::Ui&>;
        struct Out {
            quorvant_toolkit::Response response;
            std::optional<R> inner;
        };
        Out out;
        out.response = show_ui(ui, [&](quorvant_toolkit::Ui& u) { out.inner = content(u); }).response;
        return out;
    }

    // The ids the combo box uses under `parent`.
    static quorvant_toolkit::Id button_id(quorvant_toolkit::Id parent, std::string_view id_salt);
    static quorvant_toolkit::Id popup_id(quorvant_toolkit::Id button);

private:
    std::string id_salt_;
    std::string label_;
    std::string selected_;
    std::optional<float> width_;
    std::optional<float> height_;
    IconPainter icon_;
    std::function<void(quorvant_toolkit::Style&)> popup_style_;
    std::optional<bool> wrap_;
    CloseBehavior close_ = CloseBehavior::AnyClick;
};

}  // namespace morvo_ui::combo
