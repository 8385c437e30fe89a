#pragma once
// How new redaction marks look and what they print once applied, and its stored JSON form.

#include "quorvant_redact/codes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvant_engine::edit {
struct Edit;
}

namespace quorvant_ui::tools::redact_ui {

using Rgb = std::array<double, 3>;

struct RedactPrefs {
    // The applied mark's box; none: the area is left blank and no overlay is drawn.
    std::optional<Rgb> fill = Rgb{0, 0, 0};
    std::string overlay;              // the user's own overlay text
    std::vector<std::string> codes;   // reason codes of `code_set`, in the order chosen
    double size = 0;                  // overlay font size in points; 0: fitted to the area
    Rgb color{1, 0, 0};               // overlay text colour
    std::uint8_t align = 1;           // 0 left, 1 centre, 2 right
    std::uint8_t font = 0;            // 0 Helvetica, 1 Times-Roman, 2 Courier
    bool repeat = false;              // repeat the overlay text to fill the area
    quorvant_redact::codes::CodeSet code_set = quorvant_redact::codes::CODE_SETS[0];
    Rgb outline{0.89, 0.13, 0.13};    // the pending mark's outline
    Rgb hover_fill{0.89, 0.13, 0.13}; // shown while the pointer is over a pending mark
    double opacity = 1.0;
    bool use_overlay = false;         // print an overlay text at all
    bool use_code = false;            // print the chosen codes instead of the own text
    // "Make properties default"; not stored: true whenever preferences are made or read.
    bool make_default = true;

    // The stored object, members in ascending key order.
    nlohmann::json to_json() const;
    // None when `value` is not an object; otherwise the defaults with every acceptable member
    // applied (anything missing or rejected keeps its default).
    static std::optional<RedactPrefs> from_json(const nlohmann::json& value);
    // The add-annotation edit of one Redact mark on `page` over `quads` (eight numbers each,
    // in /QuadPoints order), with `author` as its author.
    quorvant_engine::edit::Edit mark(std::uint64_t page, std::span<const double> quads,
                                     const std::string& author) const;
    // The text a new mark prints once applied (empty unless "use overlay").
    std::string overlay_text() const;

    friend bool operator==(const RedactPrefs&, const RedactPrefs&);
};

inline constexpr std::size_t kMaxOverlayChars = 1000;

}  // namespace quorvant_ui::tools::redact_ui
