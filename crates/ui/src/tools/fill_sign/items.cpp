// The application's saved items as model values, with the decoded pictures kept per window.

#include "quorvant_ui/tools/fill_sign/items.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"

namespace quorvant_ui::tools::fill_sign {

WindowItems& window_items(quorvant_toolkit::Context& ctx) {
    static const quorvant_toolkit::Id kId = quorvant_toolkit::Id::root().with("fill_sign.saved_items");
    return ctx.memory().get_temp_mut_or_insert(kId, WindowItems{});
}

// Drawn and typed items convert directly and leave `cache` alone. Only a picture goes through it,
// and a picture that does not decode gives nothing.
std::optional<SavedSig> model_of(const app::SavedSig& saved, DecodedPicture& cache) {
    switch (saved.kind) {
    case app::SavedSig::Kind::Drawn: return SavedSig{SavedSig::Drawn{saved.strokes}};
    case app::SavedSig::Kind::Typed: return SavedSig{SavedSig::Typed{saved.text}};
    case app::SavedSig::Kind::Image: break;
    }
    // The bytes are compared in full, so a replaced picture is decoded again while an unchanged
    // one is not.
    if (!cache.loaded || cache.bytes != saved.image) {
        cache.bytes = saved.image;
        // Set whether or not decoding succeeds: a failure is remembered as an empty `image` and is
        // not retried until the bytes change.
        cache.loaded = true;
        auto image = SignatureImage::from_bytes(saved.image);
        cache.image = image ? std::optional<SignatureImage>(std::move(*image)) : std::nullopt;
    }
    if (!cache.image) return std::nullopt;
    return SavedSig{SavedSig::Image{*cache.image}};
}

}  // namespace quorvant_ui::tools::fill_sign
