/*
 * Converts a saved signature to and from JSON as an object with one member, whose key names the
 * kind: strokes, text or a Base64 picture. Reading trusts neither shape nor size and answers a
 * mismatch with a message instead of an exception. Both directions must use the same three keys,
 * or items already written can no longer be read.
 */
#include "quorvant_ui/tools/fill_sign/saved_json.hpp"

#include "quorvant_engine/signature_image.hpp"

#include <utility>

namespace quorvant_ui::persist::settings {

quorvant_core::Result<tools::fill_sign::SavedSig, std::string> read_saved_sig(const Json& j) {
    // Exactly one member is required, so `begin()` below is valid and the kind is never ambiguous.
    if (!j.is_object() || j.size() != 1) return std::unexpected(std::string("not a tagged signature"));
    const auto it = j.begin();
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "Drawn") {
        auto strokes = read_strokes(value);
        if (!strokes) return std::unexpected(std::string("the strokes can't be read"));
        return tools::fill_sign::SavedSig{tools::fill_sign::SavedSig::Drawn{std::move(*strokes)}};
    }
    if (key == "Typed") {
        if (!value.is_string()) return std::unexpected(std::string("the text is not a string"));
        return tools::fill_sign::SavedSig{tools::fill_sign::SavedSig::Typed{value.get<std::string>()}};
    }
    if (key == "Image") {
        if (!value.is_string()) return std::unexpected(std::string("the picture is not a string"));
        // A reference, so a huge text is not copied before its size is checked.
        const auto& text = value.get_ref<const std::string&>();
        // Refused before it is decoded.
        if (text.size() > kMaxImageText) return std::unexpected(std::string("signature image exceeds 4 MiB"));
        auto bytes = base64_decode(text);
        if (!bytes) return std::unexpected(std::string("the picture is not Base64"));
        // Loaded as a signature picture, which checks its format and size again; what is kept
        // (and written back) is the picture's own PNG.
        auto image = quorvant_engine::signature_image::SignatureImage::from_bytes(*bytes);
        if (!image) return std::unexpected(image.error().message());
        return tools::fill_sign::SavedSig{tools::fill_sign::SavedSig::Image{std::move(*image)}};
    }
    return std::unexpected(std::string("unknown signature kind"));
}

// The picture is written as its PNG bytes, not as raw pixels, which is what `from_bytes` is given
// on reading.
Json to_json(const tools::fill_sign::SavedSig& s) {
    if (const auto* d = s.drawn()) return Json{{"Drawn", strokes_json(d->strokes)}};
    if (const auto* t = s.typed()) return Json{{"Typed", t->text}};
    return Json{{"Image", Json(base64_encode(*s.image()->image.png()))}};
}

}  // namespace quorvant_ui::persist::settings
