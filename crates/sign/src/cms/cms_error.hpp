#pragma once
// The error of a CMS structure that can't be read or built.

#include <string>
#include <string_view>

#include "quorvant_sign/cms.hpp"

namespace quorvant_sign::cms::errors {

inline SignError cms_error(std::string_view detail) {
    return der::bad("CMS: " + std::string(detail));
}

} // namespace quorvant_sign::cms::errors
