#pragma once
// Saved signatures and initials painted in a rectangle: the drawn strokes, the typed text as a
// raster of the script face, a picture; with one cached texture per place that shows them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace quorvant_toolkit {
class Context;
class Painter;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::fill_sign {

// The texture made for `shown`, rebuilt only when the item to show differs from it.
struct PreviewSlot {
    std::optional<SavedSig> shown;
    quorvant_toolkit::TextureHandle texture;
};

// One slot per place: the two menu rows, the sign dialog, the pad and the page preview of a
// picture (for each kind).
struct Previews {
    PreviewSlot signature_row, initials_row, sign_dialog, pad, page_signature, page_initials;
};

// `text` in the script face filled black (non-zero winding, sampled at pixel-row centres) on
// transparent, centred in a `width` × `height` straight RGBA raster, at most 95 % of its width
// and 90 % of its height.
std::vector<std::uint8_t> script_preview(std::string_view text, std::uint32_t width, std::uint32_t height);

// The texture "signature-image" of a picture, from its straight RGBA pixels; cached in `slot`.
quorvant_toolkit::TextureHandle image_texture(quorvant_toolkit::Context& ctx, const SignatureImage& image,
                                              PreviewSlot& slot);

// Paints `saved` inside `rect`, keeping its proportions and centred: strokes as black paths,
// a typed text through its raster (texture `name`), a picture through its texture.
void paint_saved(const quorvant_toolkit::Painter& painter, quorvant_toolkit::Rect rect, const SavedSig& saved,
                 PreviewSlot& slot, std::string_view name);

}  // namespace quorvant_ui::tools::fill_sign
