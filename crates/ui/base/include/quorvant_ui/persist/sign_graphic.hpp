#pragma once
// The picture a digital signature's appearance shows beside its text, as the sign dialog
// chooses it and the settings remember it.

#include <cstdint>
#include <optional>

#include "quorvant_engine/signature_image.hpp"

namespace quorvant_ui::tools::sign_ui {

using SignatureImage = quorvant_engine::signature_image::SignatureImage;

struct SignGraphic {
    enum class Kind : std::uint8_t { Name, FillSign, Image };
    Kind kind = Kind::Name;
    // Present exactly for Image: the picture, checked by the signature-image decoder.
    std::optional<SignatureImage> image;

    static SignGraphic name() { return {}; }
    static SignGraphic fill_sign() { return {Kind::FillSign, std::nullopt}; }
    static SignGraphic of_image(SignatureImage picture) { return {Kind::Image, std::move(picture)}; }

    friend bool operator==(const SignGraphic&, const SignGraphic&) = default;
};

}  // namespace quorvant_ui::tools::sign_ui
