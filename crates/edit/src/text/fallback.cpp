#include "quorvant_edit/text/fallback.hpp"

#include "quorvant_edit/text/lines.hpp"

namespace quorvant_edit::text::fallback {

bool is_type3_fallback(const quorvant_cos::Dict& font) {
    const quorvant_cos::Object* subtype = font.get("Subtype");
    const quorvant_cos::Object* name = font.get("Name");
    if (subtype == nullptr || name == nullptr) return false;
    const auto s = subtype->as_name();
    const auto n = name->as_name();
    if (!s || !n || *s != "Type3") return false;
    return *n == "QVLatin" || *n == "QVHebrew" || *n == "QVJapanese";
}

namespace {

std::string_view without_subset(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return name;
    for (std::size_t i = 0; i < 6; ++i) {
        if (name[i] < 'A' || name[i] > 'Z') return name;
    }
    return name.substr(7);
}

bool stroking(std::uint64_t mode) { return mode == 1 || mode == 2; }

}  // namespace

bool same_base_font(std::string_view a, std::string_view b) {
    const auto x = without_subset(a);
    return !x.empty() && x == without_subset(b);
}

bool same_paint(const TextLine& line, const interp::Ts& state) {
    const interp::TextState& s = line.origin.state;
    const std::uint64_t a = s.render;
    const std::uint64_t b = state.render;
    const bool stroke_agrees = s.stroke_ops == state.stroke_ops &&
                               s.line_width == state.line_width && s.dash == state.dash &&
                               s.dash_phase == state.dash_phase && s.line_cap == state.line_cap;
    return (stroke_agrees || !(stroking(a) && stroking(b))) && (a == b || a > 2 || b > 2);
}

}  // namespace quorvant_edit::text::fallback
