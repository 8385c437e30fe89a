#pragma once
// The application's saved signature and initials as the Fill & Sign model's values, and the
// preview slots that show them; both kept in the window's memory so that a saved picture is
// decoded once, not every frame.

#include <optional>
#include <vector>

#include "quorvant_ui/app/seams.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::fill_sign {

// A saved picture's file bytes and the picture they load as (none when they don't).
struct DecodedPicture {
    std::vector<std::uint8_t> bytes;
    std::optional<SignatureImage> image;
    bool loaded = false;  // `image` is what `bytes` load as
};

// What the window keeps between frames: the decoded pictures and the preview slots.
struct WindowItems {
    DecodedPicture signature_picture, initials_picture;
    Previews previews;
};

WindowItems& window_items(quorvant_toolkit::Context& ctx);

// The saved item as the model's value; a picture comes from `cache`, decoded again only when
// its bytes changed. None for a picture that does not load.
std::optional<SavedSig> model_of(const app::SavedSig& saved, DecodedPicture& cache);

}  // namespace quorvant_ui::tools::fill_sign
