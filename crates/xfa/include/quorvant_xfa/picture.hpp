#pragma once
// Pictures of live XFA fields.

#include "quorvant_xfa/model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_xfa::picture {

// A date typed into a date field in one of its alternative edit pictures, rewritten in the main
// edit picture; none when the text already fits the main picture or fits no alternative.
std::optional<std::string> typed_date(const model::Template& form, std::string_view som,
                                      std::string_view typed);

} // namespace quorvant_xfa::picture
