#pragma once
// The narrow seam between widgets and the text engine: measure and paint one label. The text
// engine installs its implementation on the context; until then a plain fallback measures by
// character count and paints nothing, so layout and the accessibility tree still work.

#include <memory>
#include <string>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_toolkit {

struct LabelFont {
    float size = 13;     // points
    std::string family;  // empty: the proportional family
    bool strong = false;
};

class LabelPainter {
public:
    virtual ~LabelPainter() = default;
    // Size in points of `text` laid out in one row (or wrapped at `wrap_width` when > 0).
    virtual Vec2 measure(std::string_view text, const LabelFont& font, float wrap_width) = 0;
    // Paints `text` with its top-left corner at `pos`.
    virtual void paint(const Painter& painter, Vec2 pos, std::string_view text,
                       const LabelFont& font, Color color, float wrap_width) = 0;
};

// The fallback: 0.55 em per code point, 1.25 em per row; paints nothing.
std::shared_ptr<LabelPainter> make_fallback_label_painter();

}  // namespace quorvant_toolkit
