/*
 * Checks a requested page transition and display time, then writes them as the Trans and Dur
 * entries of each listed page. The settings and page indices are all checked before the first page
 * is stored. One dictionary is built from the effect and copied into every page, with settings
 * that equal the PDF defaults left out.
 */
#include "quorvant_organize/transition.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "node.hpp"

namespace quorvant_organize::transition {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

// Directions are matched exactly, so 360 is refused and not reduced to 0, and 45 is refused though
// 315 is listed.
constexpr std::uint16_t kDirections[] = {0, 90, 180, 270, 315};

// The style as a message quotes it: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed, and a byte of 0x80 or more would then be negative and pass the
        // test for control characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (u < 0x20 || u == 0x7f)
                out += fmt::format("\\u{{{:x}}}", u);
            else
                out += c;
        }
    }
    return out + "\"";
}

// A 32-bit setting written as the decimal it was given (0.1f as 0.1, not 0.100000001…).
Object real_of(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // Stays in use if the conversion to text fails.
    double wide = static_cast<double>(value);
    if (ec == std::errc()) std::from_chars(buf, end, wide);
    return Object::real(wide);
}

// The finite test is needed for infinity, which would pass the comparison; NaN fails both.
bool non_negative(float seconds) { return std::isfinite(seconds) && seconds >= 0.0f; }

OrganizeError message(std::string text) { return OrganizeError::message_of(std::move(text)); }

Result<void> check(const TransitionEffect& e) {
    bool known = false;
    for (const char* style : kStyles) known = known || e.style == style;
    if (!known)
        return std::unexpected(message(fmt::format("unknown transition style {}; one of {}",
                                                   quoted(e.style), fmt::join(kStyles, ", "))));
    if (!non_negative(e.duration))
        return std::unexpected(message("the transition duration must be zero or more seconds"));
    if (e.direction) {
        bool listed = false;
        for (auto d : kDirections) listed = listed || *e.direction == d;
        if (!listed)
            return std::unexpected(message(fmt::format(
                "the direction must be one of [{}] degrees", fmt::join(kDirections, ", "))));
    }
    // Checked whatever the style, so that a bad value never waits for a later change of style.
    if (!(std::isfinite(e.scale) && e.scale > 0.0f))
        return std::unexpected(message("the Fly scale must be more than zero"));
    return {};
}

// The /Trans dictionary, keys in the order ISO 32000-1 Table 162 lists them.
Dict trans_of(const TransitionEffect& e) {
    const std::string_view s = e.style;
    Dict d;
    d.set("Type", Object::name("Trans"));
    d.set("S", Object::name(s));
    // Entries are written when they differ from the default a reader assumes. A Wipe of one second
    // at 90 degrees gets just Type, S and Di.
    if (e.duration != 1.0f) d.set("D", real_of(e.duration));
    if ((s == "Split" || s == "Blinds") && !e.horizontal) d.set("Dm", Object::name("V"));
    if ((s == "Split" || s == "Box" || s == "Fly") && !e.inward) d.set("M", Object::name("O"));
    const bool directed = s == "Wipe" || s == "Glitter" || s == "Fly" || s == "Push" ||
                          s == "Cover" || s == "Uncover";
    // Direction 0 is the default and is omitted. For Fly an absent direction is a choice of its
    // own, written as the name None, so it must not be merged with 0.
    if (directed && e.direction && *e.direction != 0)
        d.set("Di", Object::integer(*e.direction));
    else if (s == "Fly" && !e.direction)
        d.set("Di", Object::name("None"));
    if (s == "Fly") {
        if (e.scale != 1.0f) d.set("SS", real_of(e.scale));
        if (e.opaque) d.set("B", Object::boolean(true));
    }
    return d;
}

}  // namespace

// Both parts of spec replace what the page had: an absent effect removes Trans and an absent
// display time removes Dur. To change one and keep the other, the caller has to pass both.
Result<void> set_transition(quorvant_cos::document::Document& doc,
                            const std::vector<std::uint64_t>& list, const TransitionSpec& spec) {
    if (spec.effect)
        if (auto ok = check(*spec.effect); !ok) return ok;
    if (spec.display_time && !non_negative(*spec.display_time))
        return std::unexpected(message("the display time must be zero or more seconds"));
    auto entries = pages::walk(doc);
    if (!entries) return std::unexpected(entries.error());
    if (auto ok = pages::check_indices(list, entries->size()); !ok) return ok;

    std::optional<Dict> trans;
    if (spec.effect) trans = trans_of(*spec.effect);
    for (const std::uint64_t index : list) {
        const auto ref = (*entries)[index].page;
        // Works on a copy of the stored object; the page changes when doc.set puts the copy back
        // under the same number and generation.
        Object page = *doc.get(ref.num);
        Dict* d = node::dict_of(page);
        if (!d) return std::unexpected(node::not_dictionary(ref));
        if (trans)
            d->set("Trans", Object(*trans));
        else
            d->remove("Trans");
        if (spec.display_time)
            d->set("Dur", real_of(*spec.display_time));
        else
            d->remove("Dur");
        doc.set(ref.num, ref.generation, std::move(page));
    }
    return {};
}

}  // namespace quorvant_organize::transition
