// "util.printx": a text fitted through a mask, with case modes.

#include <string>
#include <string_view>

#include "format/chars.hpp"
#include "format/natives.hpp"
#include "script.hpp"

namespace quorvant_js::format {

namespace {

// Walks the mask one character at a time, each either drawing characters from the source,
// switching the case mode or standing for itself. The source cursor only moves forward, so
// characters skipped by one mask position are gone for the later ones. For example, mask
// "999-9999" over "555 1234" gives "555-1234", the space being dropped by the fourth 9.
enum class Case { Keep, Upper, Lower };

// Holds a view, so the source string must outlive it.
struct Source {
    std::string_view s;
    std::size_t i = 0;

    bool at_end() const { return i >= s.size(); }
    // The next character and its bytes, without moving.
    char32_t peek(std::string_view& bytes) const {
        std::size_t len = 0;
        char32_t c = chars::at(s, i, len);
        bytes = s.substr(i, len);
        return c;
    }
};

bool alphanumeric(char32_t c) {
    return chars::is_ascii_letter(c) || chars::is_ascii_digit(c) || chars::is_alphabetic(c) ||
           chars::is_numeric(c);
}

bool alphabetic(char32_t c) { return chars::is_ascii_letter(c) || chars::is_alphabetic(c); }

}  // namespace

duk_ret_t printx(duk_context* ctx) {
    std::string mask = host::text(ctx, 0);
    std::string source = host::text(ctx, 1);
    const chars::Cases& cases = chars::Cases::root();
    Case mode = Case::Keep;
    std::string out;
    // Reads `mode` at the time of each call, so a case switch affects only source characters
    // copied after it. Mask literals bypass this and keep their case.
    auto copy = [&](std::string_view bytes) {
        switch (mode) {
        case Case::Keep: out.append(bytes); break;
        case Case::Upper: cases.upper(out, bytes); break;
        case Case::Lower: cases.lower(out, bytes); break;
        }
    };
    // Moves to the next source character that `fits` and copies it; the end when none does.
    auto copy_next = [&](Source& src, bool (*fits)(char32_t)) {
        // With the source used up nothing is added, yet the mask goes on and its literals still
        // appear.
        while (!src.at_end()) {
            std::string_view bytes;
            char32_t c = src.peek(bytes);
            src.i += bytes.size();
            if (fits(c)) {
                copy(bytes);
                return;
            }
        }
    };

    Source src{source};
    std::size_t len = 0;
    for (std::size_t m = 0; m < mask.size(); m += len) {
        // Checked once per mask character, so growth between two checks stays small; the "*" loop
        // needs its own check because it can copy the whole source.
        check_size(ctx, out.size());
        char32_t c = chars::at(mask, m, len);
        switch (c) {
        case U'?':
            if (!src.at_end()) {
                std::string_view bytes;
                (void)src.peek(bytes);
                src.i += bytes.size();
                copy(bytes);
            }
            break;
        case U'X': copy_next(src, alphanumeric); break;
        case U'A': copy_next(src, alphabetic); break;
        case U'9': copy_next(src, chars::is_ascii_digit); break;
        case U'*':
            while (!src.at_end()) {
                check_size(ctx, out.size());
                std::string_view bytes;
                (void)src.peek(bytes);
                src.i += bytes.size();
                copy(bytes);
            }
            break;
        case U'\\':
            if (m + len < mask.size()) {
                std::size_t next = 0;
                (void)chars::at(mask, m + len, next);
                out.append(mask, m + len, next);
                // Widens the step so the loop header passes over the backslash and the escaped
                // character together.
                len += next;
            } else {
                out += '\\';
            }
            break;
        case U'>': mode = Case::Upper; break;
        case U'<': mode = Case::Lower; break;
        case U'=': mode = Case::Keep; break;
        default: out.append(mask, m, len); break;
        }
    }
    host::push_text(ctx, out);
    return 1;
}

}  // namespace quorvant_js::format
