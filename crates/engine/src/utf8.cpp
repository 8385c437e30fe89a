/*
 * Thin UTF-8 helpers that pass the work to the shared reader and writer.
 */
#include "quorvant_core/utf8.hpp"
#include "utf8.hpp"

#include "links/text.hpp"

namespace quorvant_engine::utf8 {

std::u32string decode(std::string_view text) {
    std::u32string out;
    // The loop has no step of its own: next moves i, also past invalid bytes.
    for (std::size_t i = 0; i < text.size();) out.push_back(links::text::next(text, i).value_or(0xFFFD));
    return out;
}

std::string encode(char32_t c) {
    std::string out;
    quorvant_core::utf8::append(out, c);
    return out;
}

std::string_view trim(std::string_view text) { return links::text::trim_white(text); }

}  // namespace quorvant_engine::utf8
