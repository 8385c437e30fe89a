#pragma once
// The standard AF scripts of a field as plain values: its format, range check and calculation,
// its parsed AA scripts with the custom ones kept as text, and a push button's standard action.
// All of them are compared member by member; numbers compare as floating-point numbers, so a NaN
// bound is never equal to anything.

#include "quorvant_cos/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_forms::af {

namespace detail {

struct NoFormat {
    friend bool operator==(const NoFormat&, const NoFormat&) = default;
};
// AFNumber_Format. `separator` is the style 0-4, `negative` the style 0-3.
struct NumberFormat {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    std::uint8_t negative = 0;
    std::string currency;
    bool currency_first = true;
    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};
struct PercentFormat {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    friend bool operator==(const PercentFormat&, const PercentFormat&) = default;
};
struct DateFormat {
    std::string pattern;
    friend bool operator==(const DateFormat&, const DateFormat&) = default;
};
struct TimeFormat {
    std::string pattern;
    friend bool operator==(const TimeFormat&, const TimeFormat&) = default;
};
// 0 zip code, 1 zip+4, 2 phone number, 3 social security number.
struct SpecialFormat {
    std::uint8_t code = 0;
    friend bool operator==(const SpecialFormat&, const SpecialFormat&) = default;
};
struct MaskFormat {
    std::string mask;
    friend bool operator==(const MaskFormat&, const MaskFormat&) = default;
};

struct NoCalculate {
    friend bool operator==(const NoCalculate&, const NoCalculate&) = default;
};
// AFSimple_Calculate: `op` 0 SUM, 1 PRD, 2 AVG, 3 MIN, 4 MAX over the named fields.
struct SimpleCalculate {
    std::uint8_t op = 0;
    std::vector<std::string> names;
    friend bool operator==(const SimpleCalculate&, const SimpleCalculate&) = default;
};
// The simplified field notation, trimmed.
struct NotationCalculate {
    std::string text;
    friend bool operator==(const NotationCalculate&, const NotationCalculate&) = default;
};

} // namespace detail

// A field's standard format; the variant's position is its kind.
struct Format : std::variant<detail::NoFormat, detail::NumberFormat, detail::PercentFormat,
                             detail::DateFormat, detail::TimeFormat, detail::SpecialFormat,
                             detail::MaskFormat> {
    using None = detail::NoFormat;
    using Number = detail::NumberFormat;
    using Percent = detail::PercentFormat;
    using Date = detail::DateFormat;
    using Time = detail::TimeFormat;
    using Special = detail::SpecialFormat;
    using Mask = detail::MaskFormat;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const Format& a, const Format& b) { return a.base() == b.base(); }
};

// AFRange_Validate: the value must lie in [min, max]; either bound may be absent.
struct Validate {
    std::optional<double> min;
    std::optional<double> max;
    friend bool operator==(const Validate&, const Validate&) = default;
};

// A field's standard calculation.
struct Calculate
    : std::variant<detail::NoCalculate, detail::SimpleCalculate, detail::NotationCalculate> {
    using None = detail::NoCalculate;
    using Simple = detail::SimpleCalculate;
    using FieldNotation = detail::NotationCalculate;
    using variant::variant;
    const variant& base() const { return *this; }
    // The field names the calculation reads, each text once, at its first appearance: a simple
    // operation's list, or the name tokens of a notation.
    std::vector<std::string> reads() const;
    friend bool operator==(const Calculate& a, const Calculate& b) { return a.base() == b.base(); }
};

// A field's parsed AA scripts. `custom` names, from "format", "keystroke", "validate",
// "calculate" in that order, the events whose script is custom; only those carry their raw
// script in the matching member.
struct Actions {
    Format format;
    std::optional<Validate> validate;
    Calculate calculate;
    std::vector<std::string> custom;
    std::optional<std::string> format_script;
    std::optional<std::string> keystroke_script;
    std::optional<std::string> validate_script;
    std::optional<std::string> calculate_script;
    friend bool operator==(const Actions&, const Actions&) = default;
};

enum class LayerOp : std::uint8_t { On = 0, Off = 1, Toggle = 2 };

namespace detail {

struct ResetForm {
    std::vector<std::string> fields;
    bool exclude = false;
    friend bool operator==(const ResetForm&, const ResetForm&) = default;
};
struct Named {
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
};
struct Uri {
    std::string uri;
    friend bool operator==(const Uri&, const Uri&) = default;
};
struct GoToPage {
    std::uint32_t page = 0; // 0-based
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
struct Hide {
    std::vector<std::string> fields;
    bool hide = true;
    friend bool operator==(const Hide&, const Hide&) = default;
};
struct SetLayers {
    std::vector<std::pair<LayerOp, quorvant_cos::ObjRef>> ops;
    bool preserve_rb = true;
    friend bool operator==(const SetLayers&, const SetLayers&) = default;
};
struct Alert {
    std::string message;
    friend bool operator==(const Alert&, const Alert&) = default;
};
struct SubmitForm {
    std::string url;
    friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
};
struct ImportIcon {
    friend bool operator==(const ImportIcon&, const ImportIcon&) = default;
};
struct JavaScript {
    std::string script;
    friend bool operator==(const JavaScript&, const JavaScript&) = default;
};

} // namespace detail

// What a push button does; the variant's position (0-9) is its tag.
struct ButtonAction : std::variant<detail::ResetForm, detail::Named, detail::Uri, detail::GoToPage,
                                   detail::Hide, detail::SetLayers, detail::Alert,
                                   detail::SubmitForm, detail::ImportIcon, detail::JavaScript> {
    using ResetForm = detail::ResetForm;
    using Named = detail::Named;
    using Uri = detail::Uri;
    using GoToPage = detail::GoToPage;
    using Hide = detail::Hide;
    using SetLayers = detail::SetLayers;
    using Alert = detail::Alert;
    using SubmitForm = detail::SubmitForm;
    using ImportIcon = detail::ImportIcon;
    using JavaScript = detail::JavaScript;
    using variant::variant;
    const variant& base() const { return *this; }
    friend bool operator==(const ButtonAction& a, const ButtonAction& b) {
        return a.base() == b.base();
    }
};

// What a push button's script does, as a person reads it: printing, resetting the form, an
// alert, opening a web address, importing an icon, page steps, or else the script itself
// (trimmed of white space). Never fails.
ButtonAction button_script(std::string_view script);

} // namespace quorvant_forms::af
