// The pointer tools' names, both ways. The fill-and-sign and field-placing ids are listed in
// the order of their tools' payloads, the order the form and signing commands give them.

#include "quorvant_ui/app/quick_names.hpp"

#include "quorvant_annot/types.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/tools/measure/measure_ui.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace quorvant_ui::app {
namespace {

using Kind = state::ActiveTool::Kind;
using quorvant_annot::types::StampKind;

// The tools a fixed name stands for; the Sign payload 1 is the certifying signature.
struct Fixed {
    std::string_view name;
    // Parsing hands this back whole, payload included; naming compares only its kind.
    state::ActiveTool tool;
};
// Searched front to back in both directions. The size must match the rows: a spare slot would be
// value-initialized, and its empty name would then match an empty input.
constexpr std::array<Fixed, 13> kFixed{{
    {"select", {Kind::Select, 0}},
    {"redact", {Kind::Redact, 0}},
    {"hand", {Kind::Hand, 0}},
    {"crop", {Kind::Crop, 0}},
    {"link", {Kind::Link, 0}},
    {"sign", {Kind::Sign, 0}},
    {"certify", {Kind::Sign, 1}},
    {"add-text", {Kind::AddText, 0}},
    {"edit-text", {Kind::EditText, 0}},
    {"snapshot", {Kind::Snapshot, 0}},
    {"marquee-zoom", {Kind::MarqueeZoom, 0}},
    {"column-select", {Kind::ColumnSelect, 0}},
    {"enhance-camera", {Kind::EnhanceCamera, 0}},
}};

// The field tools go by their command ids' tails.
constexpr std::string_view kFieldCommand = "form.add.";

constexpr std::string_view kMeasure = "measure-", kCustomStamp = "custom-stamp-", kStamp = "stamp-",
                           kField = "field-", kFill = "fill-";

// Adds the fixed distance between the ASCII cases, so 'Q' (81) becomes 'q' (113). Other bytes pass
// through and no locale is consulted.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
    // Sizes are compared first because this form of std::equal reads as many characters from b as
    // a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// A stamp kind's name as the tool names go: without its leading "QV".
std::string_view stamp_stem(StampKind kind) {
    std::string_view n = kind.name();
    while (n.starts_with("QV")) n.remove_prefix(2);
    return n;
}

std::string unknown_tool(std::string_view name) { return fmt::format("unknown tool {}", name); }

}  // namespace

// Kinds whose payload takes part in the name are settled inside the switch; the rest break out to
// the fixed table. A payload that stands for no tool of its kind gives nullopt rather than a name
// that could not be parsed back.
std::optional<std::string> quick_tool_name(const state::ActiveTool& tool) {
    switch (tool.kind) {
        case Kind::Comment: {
            // Checked before the narrowing cast: a payload of 256 would otherwise wrap to 0 and be
            // named as a different tool.
            if (tool.payload > 0xff) return std::nullopt;
            const auto t = tools::comments::CommentTool::from_index(static_cast<std::uint8_t>(tool.payload));
            if (!t) return std::nullopt;
            std::string_view id = t->command_id();
            while (id.starts_with("comment.")) id.remove_prefix(8);
            return std::string(id);
        }
        case Kind::Measure: {
            if (tool.payload > 0xff) return std::nullopt;
            const auto t = tools::measure_ui::Tool::from_byte(static_cast<std::uint8_t>(tool.payload));
            if (!t) return std::nullopt;
            return fmt::format("{}{}", kMeasure, t->name());
        }
        case Kind::Fill: {
            // Initials serves as the upper bound, so a value added after it gets no name until
            // this check is moved.
            if (tool.payload > static_cast<std::uint32_t>(tools::fill_sign::FillTool::Value::Initials))
                return std::nullopt;
            std::string_view id = tools::fill_sign::FillTool{
                static_cast<tools::fill_sign::FillTool::Value>(tool.payload)}.command_id();
            // Cuts by length without looking at the text, so each fill command id has to begin
            // with "sign.fill."; parse_quick_tool puts the same ten characters back.
            id.remove_prefix(std::string_view("sign.fill.").size());
            return fmt::format("{}{}", kFill, id);
        }
        case Kind::Field:
        {
            const auto t = tools::prepare::FieldTool::from_index(tool.payload);
            if (!t) return std::nullopt;
            std::string_view id = t->command_id();
            // Relies on each field command id beginning with kFieldCommand, since remove_prefix
            // past the end of a view is undefined.
            id.remove_prefix(kFieldCommand.size());
            return fmt::format("{}{}", kField, id);
        }
        case Kind::Stamp: {
            if (tool.payload >= StampKind::kCount) return std::nullopt;
            std::string stem(stamp_stem(StampKind(static_cast<StampKind::Value>(tool.payload))));
            // Lowercases an owned copy; parse_quick_tool ignores case for stamps, so the lowered
            // name still finds its kind.
            std::transform(stem.begin(), stem.end(), stem.begin(), ascii_lower);
            return fmt::format("{}{}", kStamp, stem);
        }
        case Kind::CustomStamp:
            // The number is written as it stands, without a check against how many custom stamps
            // exist; that check is made when a name is parsed.
            return fmt::format("{}{}", kCustomStamp, tool.payload);
        case Kind::Sign:
            // Has to be decided before the table, where both signing rows share one kind and a
            // search by kind would stop at "sign" even for payload 1.
            return std::string(tool.payload != 0 ? "certify" : "sign");
        default:
            break;
    }
    for (const Fixed& f : kFixed) {
        // The payload is ignored here, which works because each kind that gets this far has at
        // most one row.
        if (f.tool.kind == tool.kind) return std::string(f.name);
    }
    return std::nullopt;
}

std::optional<std::string> quick_tool_name(const QuorvantApp& app) { return quick_tool_name(app.tool); }

// Tries the exact names first, then the prefixed families, and last treats the name as a comment
// tool. The error is a message quoting the name, or the number of stamps when an index is too
// high. custom_stamps is the count that a custom stamp's index must stay below.
quorvant_core::Result<state::ActiveTool, std::string> parse_quick_tool(std::string_view name,
                                                                         std::size_t custom_stamps) {
    for (const Fixed& f : kFixed) {
        if (f.name == name) return f.tool;
    }
    if (name.size() > 7 && name.starts_with(kMeasure)) {
        const auto t = tools::measure_ui::Tool::from_name(name.substr(kMeasure.size()));
        if (!t) return std::unexpected(unknown_tool(name));
        return state::ActiveTool{Kind::Measure, static_cast<std::uint32_t>(t->value())};
    }
    if (name.starts_with(kCustomStamp)) {
        const std::string_view tail = name.substr(kCustomStamp.size());
        std::uint64_t n = 0;
        // The emptiness test is needed because all_of is true for an empty range, which would let
        // a bare "custom-stamp-" through.
        const bool digits = !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), n);
        // A number too large for 64 bits is all digits yet fails through ec. Leading zeros are
        // accepted, so "custom-stamp-007" means index 7.
        if (!digits || ec != std::errc() || end != tail.data() + tail.size()) {
            return std::unexpected(fmt::format("bad stamp {}", name));
        }
        // Indexes count from zero: with 3 stamps, 0 to 2 pass and 3 is refused; with none, every
        // index is refused.
        if (n >= custom_stamps) return std::unexpected(fmt::format("there are {} custom stamps", custom_stamps));
        return state::ActiveTool{Kind::CustomStamp, static_cast<std::uint32_t>(n)};
    }
    if (name.starts_with(kStamp)) {
        const std::string_view wanted = name.substr(kStamp.size());
        for (std::size_t k = 0; k < StampKind::kCount; ++k) {
            const StampKind kind(static_cast<StampKind::Value>(k));
            // The first kind whose stem matches wins. Unlike the fixed names, case doesn't matter
            // here, because the stems keep the case of the kind names while quick_tool_name writes
            // them in lower case.
            if (ascii_iequal(stamp_stem(kind), wanted)) {
                return state::ActiveTool{Kind::Stamp, static_cast<std::uint32_t>(k)};
            }
        }
        return std::unexpected(fmt::format("unknown stamp {}", name));
    }
    if (name.starts_with(kField)) {
        // Swaps the short prefix for the command one, so "field-x" is looked up as "form.add.x".
        const auto t = tools::prepare::FieldTool::from_command(
            fmt::format("{}{}", kFieldCommand, name.substr(kField.size())));
        if (!t) return std::unexpected(unknown_tool(name));
        return state::ActiveTool{Kind::Field, static_cast<std::uint32_t>(t->value)};
    }
    if (name.starts_with(kFill)) {
        // The Fill & Sign tools go by their command ids' tails.
        const auto tool = tools::fill_sign::FillTool::from_command(
            fmt::format("sign.fill.{}", name.substr(kFill.size())));
        if (!tool) return std::unexpected(unknown_tool(name));
        return state::ActiveTool{Kind::Fill, static_cast<std::uint32_t>(tool->value)};
    }
    // The fallback for names no branch above claimed, so a misspelled fixed name also ends here
    // and is reported as an unknown tool.
    const auto t = tools::comments::CommentTool::from_command(fmt::format("comment.{}", name));
    if (!t) return std::unexpected(unknown_tool(name));
    return state::ActiveTool{Kind::Comment, static_cast<std::uint32_t>(t->value)};
}

}  // namespace quorvant_ui::app
