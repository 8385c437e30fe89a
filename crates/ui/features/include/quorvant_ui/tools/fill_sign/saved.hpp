#pragma once
// The user's saved signature or initials and the draft the signature dialog edits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvant_engine/signature_image.hpp"
#include "quorvant_ui/tools/fill_sign/scan.hpp"

namespace quorvant_ui::tools::fill_sign {

using SignatureImage = quorvant_engine::signature_image::SignatureImage;
// Pad units: x from 0 at the pad's left edge to 1 at its right edge, y upward from its bottom
// edge in the same unit.
using PadPoint = std::array<float, 2>;
using Strokes = std::vector<std::vector<PadPoint>>;

// The picture a digital signature's appearance shows: strokes, filled outlines (y upward, em
// units of the script face) or an RGBA image.
struct Graphic {
    struct Ink {
        std::vector<std::vector<std::array<double, 2>>> strokes;
    };
    struct Outline {
        std::vector<std::vector<std::array<double, 2>>> contours;
    };
    struct Rgba {
        quorvant_engine::signature_image::Buffer pixels;
        std::uint32_t width = 0, height = 0;
    };
    std::variant<Ink, Outline, Rgba> value;
};

struct SavedSig {
    struct Drawn {
        Strokes strokes;
    };
    struct Typed {
        std::string text;
    };
    struct Image {
        SignatureImage image;
    };
    std::variant<Drawn, Typed, Image> value;

    const Drawn* drawn() const { return std::get_if<Drawn>(&value); }
    const Typed* typed() const { return std::get_if<Typed>(&value); }
    const Image* image() const { return std::get_if<Image>(&value); }

    // The same variant and content: strokes point by point (a NaN coordinate equals nothing),
    // the same text bytes, or the same picture.
    friend bool operator==(const SavedSig& a, const SavedSig& b);

    // The appearance picture of this item; none for a typed text whose outline has no contour
    // of more than two points.
    std::optional<Graphic> graphic() const;
};

enum class SigTab : std::uint8_t { Type, Draw, Image, Photo };

struct SigDraft {
    std::optional<scan::ScanDraft> scan;  // from the first photo chosen on the Photo tab
    Strokes strokes;
    std::string text;  // untrimmed while it is edited
    std::optional<SignatureImage> image;
    SigTab tab = SigTab::Type;
    bool initials = false;
    bool editing = false;  // opened on a saved item

    // A fresh draft on the Type tab: the name trimmed, or for initials the first character of
    // each of its words.
    static SigDraft make(bool initials, std::string_view name);
    static SigDraft from_saved(bool initials, const SavedSig& saved);

    // Whether Apply is allowed.
    bool ready() const;
    // What Apply saves.
    std::optional<SavedSig> saved() const;
};

// The longest typed signature or initials, in Unicode scalar values.
inline constexpr std::size_t kMaxTypedLength = 256;

}  // namespace quorvant_ui::tools::fill_sign
