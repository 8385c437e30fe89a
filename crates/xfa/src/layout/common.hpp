#pragma once
// Small readings of template values the layout steps share.

#include "quorvant_xfa/model.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quorvant_xfa::layout {

// Visible and invisible nodes take room; hidden and inactive ones do not.
inline bool shown(model::Presence p) {
    return p == model::Presence::Visible || p == model::Presence::Invisible;
}
inline bool shown(const model::Node& n) { return shown(n.common().presence); }

// An edge paints when it is visible and has a thickness.
inline bool edge_visible(const model::Edge& e) {
    return e.presence == model::Presence::Visible && e.thickness > 0;
}

// The paragraphs of a text or rich-text value; none for other values.
std::optional<std::vector<model::Paragraph>> paragraphs_of(const model::Value& v);
// A text value, or a rich one flattened; empty for other values.
std::string plain_text_of(const model::Value& v);
// Nothing but white space, in every run; an embedded value is not blank.
bool is_blank_value(const model::Value& v);

} // namespace quorvant_xfa::layout
