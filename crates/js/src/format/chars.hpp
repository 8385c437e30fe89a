#pragma once
// Characters of the "util" functions: UTF-8 walked by Unicode scalar values, the character
// classes they test and the full Unicode case mappings of the root locale.

#include <cstddef>
#include <string>
#include <string_view>

struct UCaseMap;

namespace quorvant_js::format::chars {

// The character at `s[i]` and its byte length; a malformed byte reads as U+FFFD of length 1.
// `i` must be inside `s`.
char32_t at(std::string_view s, std::size_t i, std::size_t& len);
// The number of characters of `s`.
std::size_t count(std::string_view s);
// The byte length of the first `n` characters of `s` (all of it when it holds fewer).
std::size_t prefix(std::string_view s, std::size_t n);
void append(std::string& out, char32_t c);

bool is_ascii_letter(char32_t c);
bool is_ascii_digit(char32_t c);
// Unicode Alphabetic.
bool is_alphabetic(char32_t c);
// Any numeric type in Unicode (decimal digits, other digits, numbers such as fractions).
bool is_numeric(char32_t c);

// A case mapper of the root locale.
class Cases {
public:
    // The one shared mapper; its mappings may be used from any thread at once.
    static const Cases& root();

    Cases();
    ~Cases();
    Cases(const Cases&) = delete;
    Cases& operator=(const Cases&) = delete;

    // Appends the full upper-case or lower-case mapping of `utf8`, which may be longer than it
    // ("ß" gives "SS").
    void upper(std::string& out, std::string_view utf8) const;
    void lower(std::string& out, std::string_view utf8) const;
    std::string lower(std::string_view utf8) const {
        std::string out;
        lower(out, utf8);
        return out;
    }

private:
    void map(std::string& out, std::string_view utf8, bool up) const;
    ::UCaseMap* map_ = nullptr;
};

}  // namespace quorvant_js::format::chars
