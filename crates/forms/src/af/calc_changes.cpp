// Which fields' calculations an edit changed, by object reference.

#include "quorvant_forms/af/calc.hpp"

#include "quorvant_forms/types.hpp"

#include <unordered_map>

namespace quorvant_forms::af::calc {

std::vector<std::string> changed_calculations(std::span<const Field> before,
                                              std::span<const Field> after) {
    std::unordered_map<quorvant_cos::ObjRef, const Field*> earlier;
    for (const auto& f : before) earlier.emplace(f.reference, &f);
    std::vector<std::string> out;
    for (const auto& f : after) {
        const auto it = earlier.find(f.reference);
        if (it == earlier.end()) continue;
        const auto& old = it->second->actions;
        if (f.actions.calculate != old.calculate || f.actions.calculate_script != old.calculate_script)
            out.push_back(f.name);
    }
    return out;
}

} // namespace quorvant_forms::af::calc
