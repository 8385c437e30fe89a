#pragma once
// Signature records shared by the session and its documents.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_sign/error.hpp"

namespace quorvant_sign {

// One signature field as listed: its full name, whether it holds a signature (its /V is a
// signature dictionary with /ByteRange), and the signed byte ranges as (offset, length) pairs.
struct SignatureInfo {
    std::string field;
    bool is_signed = false;
    std::vector<std::array<std::int64_t, 2>> byte_range;
    std::optional<std::string> signer;
    std::optional<std::string> date;
};

// The user's trusted certificates (DER), shared by the session and every document.
struct TrustStore {
    std::vector<std::vector<std::uint8_t>> certificates;
};

namespace pdf::cache {
class DigestCache;
}  // namespace pdf::cache
// Digests, signed revisions and document-timestamp positions kept between validations of one
// document (quorvant_sign/pdf/cache.hpp).
using DigestCache = pdf::cache::DigestCache;

// The five label texts of a visible signature, in this order.
struct AppearanceLabels {
    std::string signed_by = "Digitally signed by";
    std::string distinguished_name = "DN: ";
    std::string reason = "Reason: ";
    std::string location = "Location: ";
    std::string date = "Date: ";

    static AppearanceLabels defaults() { return {}; }
    // The first label holding a character, other than tab, line feed and carriage return, that
    // WinAnsi cannot encode: its member name ("signed_by", ...) and that character.
    std::optional<std::pair<std::string_view, char32_t>> first_undrawable() const;

    friend bool operator==(const AppearanceLabels&, const AppearanceLabels&) = default;
};

// The picture of a visible signature.
struct Graphic {
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    // Strokes drawn by hand: smoothed stroked curves.
    struct Drawn {
        std::vector<std::vector<Point>> strokes;
    };
    // Closed outlines (a typed signature as glyph outlines): filled polygons.
    struct Outlines {
        std::vector<std::vector<Point>> outlines;
    };
    // RGBA pixels, 4 bytes a pixel, rows from the top.
    struct Image {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> rgba;
    };
    std::variant<Drawn, Outlines, Image> kind;
};

// One signing call.
struct SignOptions {
    // Box of a new field in default user space of its page; none makes an invisible signature.
    std::optional<std::array<double, 4>> rect;
    // A PDF date text, written as /M; the engine fills it when empty.
    std::string date;
    AppearanceLabels labels;
    // Full name of an existing signature field to sign; none creates a new field.
    std::optional<std::string> field;
    // /T of a new field; none takes the first free "Signature<n>".
    std::optional<std::string> new_field_name;
    std::optional<std::string> reason;
    std::optional<std::string> location;
    std::optional<std::string> contact_info;
    std::optional<Graphic> graphic;
    // Zero-based page of a new field.
    std::uint32_t page = 0;
    bool certify = false;
    // DocMDP level when certifying; written clamped to 1...3.
    std::uint8_t docmdp = 2;
    bool show_name = true;
    bool show_date = true;
    bool show_reason = true;
    bool show_location = true;
    bool show_subject = false;
    bool show_labels = true;
};

}  // namespace quorvant_sign
