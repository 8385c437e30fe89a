/*
 * Walks UTF-8 by characters, tests character classes and maps case through ICU. The walking
 * functions step with at, which moves one byte past malformed input, so count and prefix go on
 * behind it. Both case mappings end in Cases::map, which handles pure ASCII itself and gives other
 * text to ICU in one or two passes. Each mapping appends, so text already in the output stays in
 * front of the result.
 */
#include "format/chars.hpp"

#include <stdexcept>

#include "text.hpp"

#include "quorvant_core/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

namespace quorvant_js::format::chars {

char32_t at(std::string_view s, std::size_t i, std::size_t& len) {
    char32_t c = 0;
    if (!text::decode(s, i, c, len)) {
        len = 1;
        return U'\uFFFD';
    }
    return c;
}

std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0, len = 0; i < s.size(); i += len, ++n) (void)at(s, i, len);
    return n;
}

std::size_t prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t len = 0; i < s.size() && n > 0; i += len, --n) (void)at(s, i, len);
    return i;
}

void append(std::string& out, char32_t c) { quorvant_core::utf8::append(out, c); }

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

Cases::Cases() {
    UErrorCode err = U_ZERO_ERROR;
    map_ = ucasemap_open("", 0, &err);
    // Throwing here means no Cases object ever exists with a null map_, so map and the destructor
    // need no check.
    if (U_FAILURE(err) || map_ == nullptr) throw std::bad_alloc();
}

Cases::~Cases() { ucasemap_close(map_); }

void Cases::upper(std::string& out, std::string_view utf8) const { map(out, utf8, true); }

void Cases::lower(std::string& out, std::string_view utf8) const { map(out, utf8, false); }

const Cases& Cases::root() {
    // Read-only once made, so one mapper serves every run's thread.
    static const Cases cases;
    return cases;
}

// utf8 must not point into out: growing out may move its buffer while utf8 is still being read.
void Cases::map(std::string& out, std::string_view utf8, bool up) const {
    if (utf8.empty()) return;
    // ASCII maps to ASCII, letter by letter, in the root locale.
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::size_t base = out.size();
        out.append(utf8);
        for (std::size_t k = base; k < out.size(); ++k) {
            char& c = out[k];
            if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            else if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return;
    }
    // A full mapping grows a text at most threefold: short texts get that room at once, long
    // ones the length a first pass measures.
    std::size_t base = out.size();
    std::size_t room = utf8.size() <= 4096 ? utf8.size() * 3 + 4 : 0;
    // The second round is for a text over 4096 bytes, which starts with no room: ICU then reports
    // only the length needed, and the retry writes with exactly that room.
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(base + room);
        UErrorCode err = U_ZERO_ERROR;
        auto src_len = static_cast<int32_t>(utf8.size());
        auto cap = static_cast<int32_t>(room);
        int32_t n = up ? ucasemap_utf8ToUpper(map_, out.data() + base, cap, utf8.data(), src_len, &err)
                       : ucasemap_utf8ToLower(map_, out.data() + base, cap, utf8.data(), src_len, &err);
        if ((err == U_BUFFER_OVERFLOW_ERROR || (room == 0 && U_SUCCESS(err))) && n > 0) {
            room = static_cast<std::size_t>(n);
            continue;
        }
        if (U_FAILURE(err) || n < 0) {
            // A text the mapper refuses is kept as it is.
            out.resize(base);
            out.append(utf8);
            return;
        }
        // Cuts the unused room. A result that fills the room exactly has no terminating zero,
        // which ICU reports as a warning that U_FAILURE does not count.
        out.resize(base + static_cast<std::size_t>(n));
        return;
    }
    out.resize(base);
    out.append(utf8);
}

}  // namespace quorvant_js::format::chars
