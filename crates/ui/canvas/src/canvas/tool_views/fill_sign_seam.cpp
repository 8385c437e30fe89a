// The fill-and-sign operations' defaults until those operations exist: every request says
// that they are not available yet.

#include "quorvant_ui/canvas/tool_views/fill_sign_seam.hpp"

namespace quorvant_ui::tools::fill_sign {

namespace {

constexpr std::string_view kUnavailable = "Fill and sign isn't available yet";

}  // namespace

// The arguments are unnamed because the answer does not depend on them. The error is an owned
// string, made afresh from the constant for each call.
quorvant_core::Result<EditPtr, std::string> Ops::mark(std::uint64_t, quorvant_annot::FillSignSymbol,
                                                      std::array<double, 4>, std::string_view) const {
    return std::unexpected(std::string(kUnavailable));
}

quorvant_core::Result<EditPtr, std::string> Ops::typed(std::uint64_t, std::string_view,
                                                       std::array<double, 2>, std::uint16_t, double,
                                                       std::string_view) const {
    return std::unexpected(std::string(kUnavailable));
}

quorvant_core::Result<std::string, std::string> Ops::date_text() const {
    return std::unexpected(std::string(kUnavailable));
}

bool Ops::saved(bool) const { return false; }

// The refusal travels inside Placed as a message with a null edit, not as an error result like
// mark and typed, so the kind has to be looked at before the edit.
Placed Ops::place(std::uint64_t, std::array<double, 2>, std::uint16_t, bool, std::string_view) const {
    return Placed{Placed::Kind::Message, nullptr, std::string(kUnavailable)};
}

// Null here, like the empty optional from image_texture, means that there is no picture to draw.
const quorvant_engine::signature_image::SignatureImage* Ops::image(bool) const { return nullptr; }

std::optional<quorvant_toolkit::TextureId> Ops::image_texture(bool) const { return std::nullopt; }

// The object is built on the first call, which the language makes safe across threads, and the
// reference stays good until the program's static objects are destroyed.
const Ops& default_ops() {
    static const Ops ops;
    return ops;
}

}  // namespace quorvant_ui::tools::fill_sign
