/*
 * Turns the JSON parameters of control requests into typed values and finds widgets by label in
 * the tree of access nodes. Each reader checks its own value and hands a refusal back as a value,
 * either error text or an empty optional, so the caller decides what to send. The two label
 * searches share one tree walk, for_each_shown, and therefore list their matches in the same
 * order. Nothing is kept between calls.
 */
#include "quorvant_ui/control/requests.hpp"

#include "quorvant_ui/control/control.hpp"
#include "quorvant_ui/control/quote.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvant_ui::control::requests {

namespace tk = quorvant_toolkit;

float to_single(double v) {
    // A double beyond the single range is infinite there (a plain conversion is undefined).
    constexpr double kMax = std::numeric_limits<float>::max();
    // A value such as 1e39 becomes infinity instead of being refused. NaN fails both comparisons
    // and passes through the cast as NaN.
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

std::expected<void, std::string> only_params(const nlohmann::json& params,
                                             std::string_view method,
                                             std::initializer_list<std::string_view> allowed) {
    // Null params pass only when the method takes no parameters. Once a name is allowed, null is
    // refused like any other value that is not an object.
    if (params.is_null() && allowed.size() == 0) return {};
    if (!params.is_object()) return std::unexpected(fmt::format("{}: params must be an object", method));
    for (const auto& [key, value] : params.items()) {
        bool ok = false;
        for (auto name : allowed) ok = ok || key == name;
        // The check ends at the first unknown key. It looks at names only, so missing parameters
        // and wrong types are left to the other readers.
        if (!ok) return std::unexpected(fmt::format("{}: unknown parameter {}", method, control::quoted(key)));
    }
    return {};
}

std::expected<tk::PointerButton, std::string> pointer_button(const nlohmann::json& params,
                                                             std::string_view method) {
    if (!params.is_object()) return tk::PointerButton::Primary;
    auto it = params.find("button");
    // A missing or non-string button counts as primary; only a string that names no known button
    // is an error.
    if (it == params.end() || !it->is_string()) return tk::PointerButton::Primary;
    const auto& b = it->get_ref<const std::string&>();
    if (b == "primary" || b == "left") return tk::PointerButton::Primary;
    if (b == "secondary" || b == "right") return tk::PointerButton::Secondary;
    if (b == "middle") return tk::PointerButton::Middle;
    return std::unexpected(
        fmt::format("{}: unknown button {} (primary, secondary, middle)", method, control::quoted(b)));
}

std::expected<tk::Modifiers, std::string> modifiers(std::string_view method,
                                                    const nlohmann::json* value) {
    tk::Modifiers m;
    if (!value || !value->is_array()) return m;
    for (const auto& e : *value) {
        // An element that is not a string becomes an empty name, which matches no branch below and
        // so is refused.
        const std::string name = e.is_string() ? e.get<std::string>() : std::string();
        if (name == "alt" || name == "option") {
            m.alt = true;
        } else if (name == "ctrl" || name == "control" || name == "cmd" || name == "command") {
            // The command key is Ctrl here, and a real Ctrl press sets both.
            m.ctrl = true;
            m.command = true;
        } else if (name == "shift") {
            m.shift = true;
        } else if (name == "mac_cmd") {
            m.mac_cmd = true;
        } else {
            return std::unexpected(fmt::format("{}: unknown modifier {} (command, shift, alt, ctrl)",
                                               method, control::quoted(name)));
        }
    }
    return m;
}

std::expected<std::array<float, 4>, std::string> rect_param(const nlohmann::json& value) {
    const auto refused = [] {
        return std::unexpected(std::string("region must be [x0, y0, x1, y1] in points"));
    };
    if (!value.is_array()) return refused();
    std::array<float, 4> r{};
    std::size_t n = 0;
    for (const auto& e : value) {
        if (!e.is_number()) continue;
        // A fifth number has to be refused before the write below, which would otherwise run past
        // the four-element array.
        if (n == 4) return refused();
        r[n++] = to_single(e.get<double>());
    }
    // The comparisons are negated so that NaN edges fail too. An empty rectangle such as [10, 0,
    // 10, 5] is refused because 10 < 10 is false. Negative and infinite edges pass here.
    if (n != 4 || !(r[0] < r[2]) || !(r[1] < r[3])) return refused();
    return r;
}

// Splits one key stroke into two batches that differ in the key event's third field, true and then
// false. With modifiers held, the first batch announces them before the key and the second clears
// them after it, so the key event falls inside the held period both times and no modifier stays
// set.
std::array<Batch, 2> key_batches(tk::Key key, tk::Modifiers mods) {
    std::array<Batch, 2> b;
    if (mods.any()) b[0].push_back(tk::event::Modifiers{mods});
    b[0].push_back(tk::event::KeyChanged{key, std::nullopt, true, false, mods});
    b[1].push_back(tk::event::KeyChanged{key, std::nullopt, false, false, mods});
    if (mods.any()) b[1].push_back(tk::event::Modifiers{tk::Modifiers::none()});
    return b;
}

std::expected<std::string, std::string> string_param(const nlohmann::json& params,
                                                     std::string_view method,
                                                     std::string_view name) {
    if (params.is_object()) {
        auto it = params.find(name);
        if (it != params.end() && it->is_string()) return it->get<std::string>();
    }
    return std::unexpected(fmt::format("{}: missing string parameter {}", method, name));
}

std::optional<std::uint64_t> widget_id(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A signed integer takes this branch, and a negative one is refused before the cast could wrap
    // it into a huge id. A floating number such as 5.0 matches neither number test and is refused
    // below.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(v);
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view s = value.get_ref<const std::string&>();
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // One leading plus sign has been dropped, so "+7" reads as 7, while "+" and "++7" stop here.
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    // Text left over, as in "12ab", or a number beyond 64 bits gives no id rather than a partial
    // one.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return id;
}

std::string lower(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i and stop matching "i".
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded. The bytes of other UTF-8 characters lie outside that range and
        // must match exactly, which is also why comparing the sizes first is enough.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

// Walks depth first with its own stack, parents before children. With root 1 holding 2 and 3, and
// 2 holding 4, the visits are 2, 4, 3 at depths 1, 2, 1.
void for_each_shown(const Shared& shared,
                    const std::function<void(std::uint64_t, std::size_t, const tk::AccessNode&)>& visit) {
    if (!shared.root) return;
    std::vector<std::pair<std::uint64_t, std::size_t>> stack{{*shared.root, 0}};
    // A tree visits each node once; the bound keeps a faulty one from looping.
    std::size_t visits = 0;
    while (!stack.empty() && visits <= shared.nodes.size()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        const auto it = shared.nodes.find(id);
        // A child id without a node is passed over and does not count towards the bound.
        if (it == shared.nodes.end()) continue;
        ++visits;
        const tk::AccessNode& n = it->second;
        // Children are pushed last to first, so the first child is popped first.
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.emplace_back(c->value(), depth + 1);
        // The root sits at depth 0 and is not reported, though its children are.
        if (depth != 0) visit(id, depth, n);
    }
}

// Compares whole labels after Unicode lowercasing. Several widgets can share a label, so all
// matches are returned in tree order.
std::vector<std::uint64_t> clickable_by_label(const Shared& shared, std::string_view label) {
    std::vector<std::uint64_t> found;
    const std::string want = lower(label);
    for_each_shown(shared, [&](std::uint64_t id, std::size_t, const tk::AccessNode& node) {
        if (node.disabled || node.label.empty() || !node.supports(tk::AccessAction::Click)) return;
        if (lower(node.label) == want) found.push_back(id);
    });
    return found;
}

std::vector<std::uint64_t> focusable_by_label(const Shared& shared, std::string_view label) {
    std::vector<std::uint64_t> found;
    for_each_shown(shared, [&](std::uint64_t id, std::size_t, const tk::AccessNode& node) {
        if (node.disabled || node.label.empty() || !node.supports(tk::AccessAction::Focus)) return;
        // Only ASCII case is ignored here, so "É" does not match "é" as it does in
        // clickable_by_label.
        if (ascii_equal_ignoring_case(node.label, label)) found.push_back(id);
    });
    return found;
}

}  // namespace quorvant_ui::control::requests
