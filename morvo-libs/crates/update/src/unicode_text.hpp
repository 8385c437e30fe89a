#pragma once
// Unicode-aware trimming and cutting of UTF-8 text for the updater's readers.

#include <cstddef>
#include <string_view>

namespace morvo_update::text {

// Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// `s` without Unicode white space at either end; invalid bytes are not white space.
std::string_view trim_unicode(std::string_view s);

// The largest length not above `limit` that ends on a character boundary of `s`.
std::size_t boundary_at_most(std::string_view s, std::size_t limit);

// The first character of `s` and its length in bytes; none (length 0) when `s` is empty or
// does not start with a valid sequence.
struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;
};
Decoded decode_first(std::string_view s);

} // namespace morvo_update::text
