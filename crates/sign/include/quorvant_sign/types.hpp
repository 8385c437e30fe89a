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
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/types.hpp"
#include "quorvant_sign/x509.hpp"

namespace quorvant_sign {

enum class SignatureStatus : std::uint8_t { Valid = 0, Unknown = 1, Invalid = 2 };

// One listed signature: a signature field, or a document timestamp that no field points to.
// Listing never fails: what went wrong with one signature is its status and its sentences.
struct SignatureInfo {
    // The field's full name; "DocumentTimestamp" for a document timestamp outside the fields.
    std::string field_name;
    // Zero-based page showing the first widget, and that widget's /Rect normalised.
    std::optional<std::size_t> page;
    std::optional<std::array<double, 4>> rect;
    // The field's /V is a signature dictionary (the Part's `signed`, a keyword in C++).
    bool is_signed = false;
    bool visible = false;
    bool doc_timestamp = false;
    bool has_timestamp = false;
    SignatureStatus status = SignatureStatus::Unknown;
    std::vector<pdf::types::Detail> details;
    std::optional<std::string> signer_name;
    std::optional<std::string> date; // /M as written
    std::optional<std::string> reason;
    std::optional<std::string> location;
    std::optional<std::string> contact_info;
    std::optional<std::string> subfilter;
    std::optional<std::string> algorithm;
    std::optional<keys::DigestAlg> digest;
    std::optional<x509::Certificate> signer;
    std::vector<x509::Certificate> chain; // signer first
    // Cross-reference revisions in the signed part, and the end of the signed bytes; 0 until
    // the byte range and contents passed their checks.
    std::size_t revision = 0;
    std::uint64_t signed_length = 0;
    std::optional<der::Time> claimed_time;
    std::optional<der::Time> trusted_time;
    pdf::types::Modification modification;
    bool certifies = false;
    std::uint8_t docmdp_p = 0;
};

// The user's trusted certificates (DER), shared by the session and every document. Those of
// them also listed in `end_entities` vouch only for signatures made with them, never for what
// they issued: trusting one signer's certificate that happens to be allowed to issue others
// must not make everything it issued trusted.
struct TrustStore {
    std::vector<std::vector<std::uint8_t>> certificates;
    std::vector<std::vector<std::uint8_t>> end_entities;

    friend bool operator==(const TrustStore&, const TrustStore&) = default;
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
