#pragma once
// Laid-out forms in tests.

#include "quorvant_xfa/model.hpp"

#include <vector>

namespace xfa_test {

// Every field below the nodes given a fill of its own and no edges, so that its box shows as
// the Fill item drawn first for it.
inline void mark_fields(std::vector<quorvant_xfa::model::Node>& nodes) {
    namespace model = quorvant_xfa::model;
    for (auto& n : nodes) {
        if (auto* f = n.field()) {
            model::Border b;
            b.fill = model::Fill{};
            for (auto& e : b.edges)
                e.presence = model::Presence::Hidden;
            f->common.border = b;
        } else if (auto* s = n.subform()) {
            mark_fields(s->children);
        } else if (auto* a = n.area()) {
            mark_fields(a->children);
        }
    }
}

} // namespace xfa_test
