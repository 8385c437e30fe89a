#pragma once
// The values the PDF/A preflight hands out: the conversion error, the target level, one
// finding of a verification, what a conversion reports, and what a document declares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_preflight {

// The library's error; its text is shown as is. A store error keeps the store's own error, and
// its text is the store's.
struct PreflightError {
    enum class Kind : std::uint8_t { Unavailable, Message, Store };
    Kind kind = Kind::Message;
    std::string text;
    std::optional<quorvant_cos::CosError> store;

    static PreflightError unavailable() { return {Kind::Unavailable, {}, {}}; }
    static PreflightError message_of(std::string text) { return {Kind::Message, std::move(text), {}}; }
    static PreflightError of_store(quorvant_cos::CosError e) {
        std::string text = e.message();
        return {Kind::Store, std::move(text), std::move(e)};
    }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const PreflightError&, const PreflightError&) = default;
};

// The target level. The level changes only the identification check and the embedded-file
// check; the other checks are those of ISO 19005-2 for both.
enum class PdfaLevel : std::uint8_t { A2b = 0, A3b = 1 };

// The level of a stored byte: 0 is PDF/A-2b, anything else PDF/A-3b.
inline PdfaLevel level_of(std::uint8_t value) { return value == 0 ? PdfaLevel::A2b : PdfaLevel::A3b; }
// "2" or "3": the part number the identification must carry.
std::string_view part_digit(PdfaLevel level);
// "PDF/A-2b" or "PDF/A-3b"; shown as is, never translated.
std::string_view label(PdfaLevel level);

// One finding. `clause` and `template_text` are static texts; the template holds "{}" where
// the detail goes (some have none) and is what the dialog looks up in the translations.
struct Issue {
    std::string_view clause;
    std::string_view template_text;
    std::optional<std::string> detail;
    std::optional<std::size_t> page;  // 0-based
    bool fixable = false;

    // The English message: the first "{}" replaced by the detail; the template alone when
    // there is no detail.
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
};

// The result of a conversion: what it changed, in order, and what verification still finds.
struct Report {
    std::vector<std::string> changes;
    std::vector<Issue> issues;
};

// The device colour spaces one document uses, and whether some colour-space resource
// dictionary defines a default space that stands in for DeviceRGB or DeviceCMYK.
struct DeviceColour {
    bool gray = false, rgb = false, cmyk = false;
    bool default_rgb = false, default_cmyk = false;

    // One colour-space name; with `abbreviations` (inline images) also G, RGB and CMYK.
    void mark(std::string_view name, bool abbreviations);
    bool all() const { return gray && rgb && cmyk; }
    friend bool operator==(const DeviceColour&, const DeviceColour&) = default;
};

// What a document declares in its metadata packet and output intents. `conformance` is
// present exactly when `part` is (empty when the packet has no conformance property).
struct Declared {
    std::optional<std::uint8_t> part;
    std::optional<std::string> conformance;  // upper case
    std::optional<std::uint8_t> ua_part;
    std::vector<std::string> output_intents;  // each intent's condition identifier, "" for none
    friend bool operator==(const Declared&, const Declared&) = default;
};

}  // namespace quorvant_preflight
