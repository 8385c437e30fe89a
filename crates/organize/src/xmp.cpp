#include "quorvant_organize/xmp.hpp"

#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::xmp {

std::optional<Property> property(std::string_view) { return std::nullopt; }

std::optional<std::string> get_property(const quorvant_cos::document::Document&,
                                        std::string_view) {
    return std::nullopt;
}

std::optional<std::string> set_property(std::string_view, std::string_view, std::string_view,
                                        PropertyForm, std::string_view) {
    return std::nullopt;
}

}  // namespace quorvant_organize::xmp
