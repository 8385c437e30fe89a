// Page transitions (ISO 32000-1 §12.4.4): each page's display duration and its Trans dictionary,
// every value defaulted so that a malformed transition still gives a whole record.

#include <array>
#include <cmath>
#include <string_view>

#include "quorvant_render/inspect/inspector.hpp"

namespace quorvant_render::inspect {

namespace {

// A number read after resolving, when it is finite and passes `keep`.
template <class Keep>
std::optional<float> number_if(const Inspector& ins, const InspDict& d, std::string_view key,
                               Keep keep) {
    const InspObject* v = d.get(key);
    if (!v) return std::nullopt;
    // An integer or a real both come back as a float here; a name, string or other type gives no
    // number and so counts as absent.
    const auto n = ins.resolve(*v).number();
    // The finite test comes before `keep` because infinity, which nearest_float yields for an
    // oversized real, would pass a plain `v >= 0` check.
    if (!n || !std::isfinite(*n) || !keep(*n)) return std::nullopt;
    return n;
}

bool at_least_zero(float v) { return v >= 0.0f; }

}  // namespace

// The match is exact and case-sensitive, so "fade" or an unlisted name falls through to Replace.
TransitionStyle transition_style_from_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, TransitionStyle>, 11> kStyles = {{
        {"Split", TransitionStyle::Split},
        {"Blinds", TransitionStyle::Blinds},
        {"Box", TransitionStyle::Box},
        {"Wipe", TransitionStyle::Wipe},
        {"Dissolve", TransitionStyle::Dissolve},
        {"Glitter", TransitionStyle::Glitter},
        {"Fly", TransitionStyle::Fly},
        {"Push", TransitionStyle::Push},
        {"Cover", TransitionStyle::Cover},
        {"Uncover", TransitionStyle::Uncover},
        {"Fade", TransitionStyle::Fade},
    }};
    for (const auto& [text, style] : kStyles)
        if (text == name) return style;
    return TransitionStyle::Replace;
}

void Inspector::transitions(DocInfo& info) const {
    for (std::size_t i = 0; i < page_ids_.size(); ++i) {
        auto page = structure_.get_dictionary(page_ids_[i]);
        // An unreadable page yields no record, yet `i` still advances, so `t.page` stays the
        // position in `page_ids_` and can differ from the record's index in `info.transitions`.
        if (!page) continue;
        const InspDict& d = **page;
        PageTransition t;
        t.page = i;
        t.duration = number_if(*this, d, "Dur", at_least_zero);
        t.direction = 0;
        const InspDict* trans = dict(d.get("Trans"));
        // Without a Trans dictionary a page is recorded only for a valid Dur; its other fields
        // keep their defaults.
        if (!trans) {
            if (t.duration) info.transitions.push_back(t);
            continue;
        }
        const InspObject* s = trans->get("S");
        const InspName* style = s ? resolve(*s).as_name() : nullptr;
        t.style = style ? transition_style_from_name(style->bytes) : TransitionStyle::Replace;
        // A D of 0 is kept as 0, while -2 or a missing D becomes 1.
        t.effect_duration = number_if(*this, *trans, "D", at_least_zero).value_or(1.0f);
        if (const InspObject* di = trans->get("Di")) {
            const InspObject& v = resolve(*di);
            // Only integers count: 270 is stored, but 45 or a real 90.0 leaves the 0 set above.
            if (const std::int64_t* n = v.as_int()) {
                if (*n == 90 || *n == 180 || *n == 270 || *n == 315)
                    t.direction = static_cast<std::uint16_t>(*n);
            } else if (const InspName* nm = v.as_name(); nm && nm->bytes == "None") {
                // An empty direction means an explicit None, distinct from the default 0.
                t.direction.reset();
            }
        }
        // Zero is refused here, unlike for D, so an SS of 0 becomes 1.
        t.scale = number_if(*this, *trans, "SS", [](float v) { return v > 0.0f; }).value_or(1.0f);
        if (const InspObject* dm = trans->get("Dm"))
            if (const InspName* nm = resolve(*dm).as_name(); nm && nm->bytes == "V")
                t.horizontal = false;
        if (const InspObject* m = trans->get("M"))
            if (const InspName* nm = resolve(*m).as_name(); nm && nm->bytes == "O")
                t.inward = false;
        if (const InspObject* b = trans->get("B"))
            if (const bool* opaque = resolve(*b).as_bool()) t.opaque = *opaque;
        // Reached for every Trans dictionary, even an empty one, which gives a Replace record with
        // an effect duration of 1.
        info.transitions.push_back(t);
    }
}

}  // namespace quorvant_render::inspect
