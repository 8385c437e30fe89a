/*
 * Gives effects a common text view and a comparison, and bounds the texts that scripts produce.
 * first() and second() reduce a payload to at most two strings, which operator== compares once the
 * kinds agree. clip_result cuts an outcome's result through clip_value and leaves a note when text
 * was lost. reset_names turns a comma-separated argument into a bounded list.
 */
#include "quorvant_js/xfa/model.hpp"

#include <unordered_set>

#include "utf8.hpp"

namespace quorvant_js::xfa::model {

// The returned view points into the payload, so it is valid only while the effect lives unchanged.
std::string_view XfaEffect::first() const {
    return std::visit(
        [](const auto& p) -> std::string_view {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, effect::SetValue> ||
                          std::is_same_v<T, effect::SetPresence> ||
                          std::is_same_v<T, effect::SetAccess> ||
                          std::is_same_v<T, effect::AddInstance> ||
                          std::is_same_v<T, effect::RemoveInstance> ||
                          std::is_same_v<T, effect::SetFocus>) {
                return p.som;
            } else if constexpr (std::is_same_v<T, effect::MessageBox>) {
                return p.text;
            } else if constexpr (std::is_same_v<T, effect::OpenUrl>) {
                return p.url;
            } else {
                return {};
            }
        },
        payload);
}

std::string_view XfaEffect::second() const {
    if (const auto* v = std::get_if<effect::SetValue>(&payload)) return v->value;
    if (const auto* p = std::get_if<effect::SetPresence>(&payload)) return p->presence;
    if (const auto* a = std::get_if<effect::SetAccess>(&payload)) return a->access;
    return {};
}

bool operator==(const XfaEffect& a, const XfaEffect& b) {
    // The kinds must match before anything else, since the std::get calls below rely on it.
    if (a.payload.index() != b.payload.index()) return false;
    // Names and panel do not show in first() or second(), so these two kinds need their own
    // comparison; a new kind with such data does too.
    if (const auto* r = std::get_if<effect::ResetData>(&a.payload))
        return r->names == std::get<effect::ResetData>(b.payload).names;
    if (const auto* s = std::get_if<effect::ShowPanel>(&a.payload))
        return s->panel == std::get<effect::ShowPanel>(b.payload).panel;
    return a.first() == b.first() && a.second() == b.second();
}

std::pair<std::string, bool> clip_value(std::string_view text) {
    bool longer = false;
    const std::size_t n = utf8::prefix(text, kValueChars, longer);
    return {std::string(text.substr(0, n)), longer};
}

void clip_result(XfaOutcome& outcome) {
    if (!outcome.result) return;
    auto [text, cut] = clip_value(*outcome.result);
    outcome.result = std::move(text);
    if (cut) {
        outcome.notes.push_back("the script's result was longer than " +
                                std::to_string(kValueChars) + " characters; it was cut");
    }
}

std::vector<std::string> reset_names(std::string_view text) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // With "a,b,,a" the pieces are a, b, an empty one and a again, which gives the names a and b.
    // An empty text goes round once and adds nothing.
    while (start <= text.size() && names.size() < kMaxResetNames) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = utf8::trim(text.substr(start, comma - start));
        if (!piece.empty()) {
            // Clipped before the duplicate test, so names that become equal by the cut count once.
            std::string name = clip(piece);
            if (seen.insert(name).second) names.push_back(std::move(name));
        }
        start = comma + 1;
    }
    return names;
}

}  // namespace quorvant_js::xfa::model
