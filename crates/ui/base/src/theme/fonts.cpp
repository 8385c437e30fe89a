// The interface's font set.

#include "quorvant_ui/theme/fonts.hpp"

#include "quorvant_fonts/morvo.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace quorvant_ui::theme {
namespace {

namespace tx = quorvant_toolkit::text;
namespace sf = platform::system_fonts;

constexpr std::string_view kInter = "Inter", kInterSemiBold = "Inter-SemiBold";

bool same_face(const tx::FaceData& a, const tx::FaceData& b) {
    return a.index == b.index && a.bytes.data() == b.bytes.data() && a.bytes.size() == b.bytes.size();
}

// Drops from each family the faces whose program an earlier face of the family already is
// (the toolkit registers the compiled-in faces under names of its own), and the faces no family
// names any more.
void drop_repeats(tx::FontDefinitions& defs) {
    std::set<std::string, std::less<>> used;
    for (auto& [family, chain] : defs.families) {
        std::vector<std::string> kept;
        for (std::string name : chain) {
            auto face = defs.faces.find(name);
            if (face == defs.faces.end()) continue;
            // A compiled-in face goes by its own name wherever the toolkit listed it.
            for (std::string_view own : {kInter, kInterSemiBold}) {
                const auto o = defs.faces.find(own);
                if (o != defs.faces.end() && same_face(o->second, face->second)) {
                    name = std::string(own);
                    face = o;
                }
            }
            const bool repeat = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
                return k == name || same_face(defs.faces.find(k)->second, face->second);
            });
            if (!repeat) kept.push_back(name);
        }
        chain = std::move(kept);
        used.insert(chain.begin(), chain.end());
    }
    std::erase_if(defs.faces, [&](const auto& entry) { return !used.contains(entry.first); });
}

std::vector<std::string> led_by(std::string_view first, const std::vector<std::string>& rest) {
    std::vector<std::string> chain{std::string(first)};
    chain.insert(chain.end(), rest.begin(), rest.end());
    return chain;
}

void add_borrowed(tx::FontDefinitions& defs, std::string_view name, const sf::Face& face) {
    if (!face.bytes || face.bytes->empty()) return;
    tx::FaceData data;
    data.owned = face.bytes;
    data.bytes = std::span<const std::uint8_t>(*face.bytes);
    data.index = face.index;
    defs.faces[std::string(name)] = std::move(data);
    defs.append_to_all_families(std::string(name));
}

}  // namespace

tx::FontDefinitions font_definitions_for() {
    namespace morvo = quorvant_fonts::morvo;
    tx::FontDefinitions defs = tx::FontDefinitions::defaults();
    defs.faces[std::string(kInter)] = tx::FaceData::from_static(morvo::INTER_REGULAR_FACE.data);
    defs.faces[std::string(kInterSemiBold)] =
        tx::FaceData::from_static(morvo::INTER_SEMIBOLD_FACE.data);
    const std::string proportional(tx::kProportional);
    defs.families[proportional] = led_by(kInter, defs.families[proportional]);
    // No monospace face is compiled in: the toolkit's monospace family (a system monospace face
    // when there is one, then Inter) stays as it is rather than turning proportional.
    // The medium weight is not compiled in either: "medium" reads as the proportional family.
    defs.families["medium"] = defs.families[proportional];
    defs.families["semibold"] = led_by(kInterSemiBold, defs.families[proportional]);
    drop_repeats(defs);
    return defs;
}

tx::FontDefinitions installed_font_definitions(std::uint8_t flavour, const sf::Loaders& loaders) {
    tx::FontDefinitions defs = font_definitions_for();
    if (loaders.script) {
        for (sf::Script s : sf::kScripts) {
            if (auto face = loaders.script(s)) add_borrowed(defs, sf::face_name(s), *face);
        }
    }
    if (loaders.fallback) {
        if (auto face = loaders.fallback(flavour)) add_borrowed(defs, sf::kFallbackName, *face);
    }
    return defs;
}

std::uint8_t font_flavour(i18n::Lang lang) {
    if (lang.tag() == "zh-hans") return 1;
    if (lang.tag() == "zh-hant") return 2;
    return 0;
}

}  // namespace quorvant_ui::theme
