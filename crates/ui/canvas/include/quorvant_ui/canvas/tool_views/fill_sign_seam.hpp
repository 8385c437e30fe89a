#pragma once
// What the fill-and-sign tools on a page need of the fill-and-sign operations: building a
// mark, a typed text or a placed signature as an edit, the date text and whether a signature
// or initials are saved. Until those operations exist the defaults say so.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_engine::signature_image {
class SignatureImage;
}  // namespace quorvant_engine::signature_image

namespace quorvant_ui::tools::fill_sign {

using EditPtr = std::shared_ptr<const quorvant_engine::edit::Edit>;

// What placing the saved signature or initials answers: an edit, a request for the signature
// or initials dialog, or a message for the user.
struct Placed {
    // Nothing: the saved item has nothing to draw, and the click does nothing.
    enum class Kind : std::uint8_t { Edit, SignatureMissing, InitialsMissing, Message, Nothing };
    Kind kind = Kind::Message;
    EditPtr edit;
    std::string message;
};

class Ops {
  public:
    virtual ~Ops() = default;
    // A check, cross, dot or line mark over `rect` (user space x0, y0, x1, y1).
    virtual quorvant_core::Result<EditPtr, std::string> mark(std::uint64_t page,
                                                             quorvant_annot::FillSignSymbol symbol,
                                                             std::array<double, 4> rect,
                                                             std::string_view author) const;
    // A typed text whose baseline starts at `anchor` (user space), on a page turned by
    // `rotate` degrees.
    virtual quorvant_core::Result<EditPtr, std::string> typed(std::uint64_t page,
                                                              std::string_view text,
                                                              std::array<double, 2> anchor,
                                                              std::uint16_t rotate, double size,
                                                              std::string_view author) const;
    // Today's date as the date tool writes it, or the reason there is none.
    virtual quorvant_core::Result<std::string, std::string> date_text() const;
    // Whether a signature (or, with `initials`, initials) is saved.
    virtual bool saved(bool initials) const;
    virtual Placed place(std::uint64_t page, std::array<double, 2> at, std::uint16_t rotate,
                         bool initials, std::string_view author) const;
    // The saved picture of the signature (or initials) and its texture for the preview that
    // follows the pointer; none unless the saved item is a picture.
    virtual const quorvant_engine::signature_image::SignatureImage* image(bool initials) const;
    virtual std::optional<quorvant_toolkit::TextureId> image_texture(bool initials) const;
};

// Every answer is "Fill and sign isn't available yet" (saved items and pictures are none).
const Ops& default_ops();

}  // namespace quorvant_ui::tools::fill_sign
