#pragma once
// The Fill & Sign tools and the marks they make: each mark is one annotation added through one
// undoable edit, black, opaque, unfilled and by the comment author.

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_annot/types.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/tool_views/fill_sign_seam.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

namespace quorvant_ui::tools::fill_sign {

struct FillTool {
    enum class Value : std::uint8_t { Text, Check, Cross, Dot, Line, Date, Signature, Initials };
    Value value = Value::Text;

    // Exactly "sign.fill.text" … "sign.fill.initials", byte for byte; none for anything else.
    static std::optional<FillTool> from_command(std::string_view id);
    std::string_view command_id() const;
    friend bool operator==(const FillTool&, const FillTool&) = default;
};

// The width and height of a drawn or typed mark: 150 units wide at most, 32 high for a
// signature, 24 for initials.
inline constexpr double kMarkWidth = 150;
inline constexpr double kSignatureHeight = 32;
inline constexpr double kInitialsHeight = 24;

// One shape as an add-annotation edit: black, width 0 for text and typed signatures and 1.5
// for the symbols and ink, no fill, opacity 1, `contents` as its text.
quorvant_engine::edit::Edit new_mark(std::uint64_t page, quorvant_annot::Shape shape, std::string contents,
                                     std::string_view author);

// The typewriter text at `anchor` (its top-left corner as the page is displayed).
quorvant_engine::edit::Edit typed(std::uint64_t page, std::array<double, 2> anchor, std::string text,
                                  std::uint16_t rotation, double size, std::string_view author);

// A drawn signature's strokes laid out with their left edge at `at`, 150 units for the pad's
// width, centred across on the point; none without a point.
std::optional<quorvant_engine::edit::Edit> signature_at(std::uint64_t page, std::array<double, 2> at,
                                                        const Strokes& strokes, std::uint16_t rotation,
                                                        std::string_view author);

// The saved item laid onto the page at `at`; none when there is nothing to draw.
std::optional<quorvant_engine::edit::Edit> place(std::uint64_t page, std::uint16_t rotation,
                                                 std::array<double, 2> at, const SavedSig& saved,
                                                 bool initials, std::string_view author);

// The height a typed text is set at: the height that makes it 150 units wide, at most the cap.
double typed_height(std::string_view text, bool initials);

// The operations the page tools use, over the application's saved items. The pointers live as
// long as this object; `today` gives the date text, `texture` a picture's preview texture.
class SavedOps final : public Ops {
public:
    using Today = std::function<quorvant_core::Result<std::string, std::string>()>;
    using Texture = std::function<std::optional<quorvant_toolkit::TextureId>(bool initials)>;
    SavedOps(const std::optional<SavedSig>* signature, const std::optional<SavedSig>* initials, Today today,
             Texture texture)
        : signature_(signature), initials_(initials), today_(std::move(today)), texture_(std::move(texture)) {}

    quorvant_core::Result<EditPtr, std::string> mark(std::uint64_t page, quorvant_annot::FillSignSymbol symbol,
                                                     std::array<double, 4> rect,
                                                     std::string_view author) const override;
    quorvant_core::Result<EditPtr, std::string> typed(std::uint64_t page, std::string_view text,
                                                      std::array<double, 2> anchor, std::uint16_t rotate,
                                                      double size, std::string_view author) const override;
    quorvant_core::Result<std::string, std::string> date_text() const override;
    bool saved(bool initials) const override;
    Placed place(std::uint64_t page, std::array<double, 2> at, std::uint16_t rotate, bool initials,
                 std::string_view author) const override;
    const SignatureImage* image(bool initials) const override;
    std::optional<quorvant_toolkit::TextureId> image_texture(bool initials) const override;

private:
    const std::optional<SavedSig>* item(bool initials) const { return initials ? initials_ : signature_; }
    const std::optional<SavedSig>* signature_;
    const std::optional<SavedSig>* initials_;
    Today today_;
    Texture texture_;
};

}  // namespace quorvant_ui::tools::fill_sign
