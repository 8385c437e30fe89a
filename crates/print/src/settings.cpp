/*
 * Looks up a paper's media name by its index in PAPERS and pairs it with the "media" option key;
 * an index past the table gives nothing.
 */
#include "quorvant_print/settings.hpp"

namespace quorvant_print::settings {

std::optional<std::string_view> cups_media(std::size_t index) {
    if (index >= PAPERS.size()) return std::nullopt;
    return PAPERS[index].media;
}

std::optional<std::pair<std::string_view, std::string_view>> media_option(std::size_t index) {
    auto media = cups_media(index);
    if (!media) return std::nullopt;
    return std::pair<std::string_view, std::string_view>{"media", *media};
}

}  // namespace quorvant_print::settings
