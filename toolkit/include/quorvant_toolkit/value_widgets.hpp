#pragma once
// Choosing widgets beside the basic ones of `Ui`: the radio button, a horizontal slider over a
// range and an opaque colour picker opened from a swatch button. The slider and the picker
// report "changed" in the pass in which their value changes, and give the accessibility tree
// their role, label and value (with the actions to set it).

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {

class Ui;

// A radio button drawn checked or not, in the style's look of its state (as the check box);
// the caller decides what a click selects.
Response radio_button(Ui& ui, bool checked, std::string_view text);

struct SliderOptions {
    double min = 0;
    double max = 1;
    double step = 0;      // values snap to min + k·step; 0: any value in the range
    std::string suffix;   // after the shown number: "%", " pt"
    float width = 160;    // of the track, points
    bool show_value = true;  // false: the track alone, with no value written after it
};

// A track with a thumb and the value written after it. Pressing or dragging on the track sets
// the value under the pointer; while focused, the arrow keys step it (Left and Down lower it)
// and Home and End go to the ends. Values stay within [min, max]; a value that is no number
// becomes `min`. Returns the response of the track, marked changed when the value changed.
Response slider(Ui& ui, std::string_view label, double& value, const SliderOptions& options);

// The shown text of a slider value: the number with as many decimals as the step needs (none
// for whole steps), then the suffix.
std::string slider_text(double value, const SliderOptions& options);

// The number field of `Ui::drag_value` with every setting named. A value that arrives outside
// [min, max] (or is no number) is shown and kept until the user drags, types, steps or sets it;
// only then is it held within the range.
struct DragNumber {
    double speed = 1;  // change of the value per point of drag
    double min = 0;
    double max = 0;
    double step = 1;          // change per arrow key or increase / decrease action
    std::string_view suffix;  // drawn after the number, never typed
    float width = 0;          // of the field, points; 0: 60 and the suffix's width
    // Decimals follow the drag speed: at least d = ceil(log10(1 / (pixels per point × speed)))
    // (0 to 15) and at most d + 2, the fewest that show the value; a drag moves the value in
    // both directions (right and up increase it) and rounds it to d decimals.
    bool step_decimals = false;
};
Response drag_number(Ui& ui, double& value, const DragNumber& spec);

// The decimals a drag speed calls for at this screen density (see DragNumber).
int drag_decimals(double speed, float pixels_per_point);
// `value` with the fewest decimals from `decimals` to `decimals` + 2 that read back as the
// value, else with `decimals` + 2; no sign before a zero.
std::string drag_text(double value, int decimals);

// Hue (degrees, 0 ≤ h < 360), saturation and value (0…1).
struct Hsv {
    float h = 0, s = 0, v = 0;
};
Hsv hsv_of(Color c);
// The opaque colour of a hue, saturation and value (channels rounded).
Color color_of(Hsv hsv);

// A swatch button showing `color` (made opaque) that opens a picker under it: a square for
// saturation (across) and value (up), and a hue strip. Returns the swatch's response, marked
// changed in the pass in which a pick changed `color`; picked colours are always opaque.
Response color_button(Ui& ui, std::string_view label, Color& color);

}  // namespace quorvant_toolkit
