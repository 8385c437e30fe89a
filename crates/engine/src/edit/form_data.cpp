/*
 * Turns the raw bytes of a data file into UTF-8 text or a message of refusal. data_text leads: it
 * has decode try UTF-16 and UTF-8 by the bytes alone, then compares the outcome with the name that
 * declared_encoding finds in the XML declaration. Bytes that fail decode get a second chance as
 * ISO-8859-1, but only if the declaration asks for it. The helpers keep no state, and the text
 * handed back is UTF-8 whatever the file used.
 */
#include "edit/form_data.hpp"

#include <algorithm>
#include <array>

#include "utf8.hpp"

namespace quorvant_engine::edit::form_data {

namespace {

// Strict check: it refuses stray continuation bytes, cut sequences, overlong forms, surrogates and
// values above 0x10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed is at i + n, so a sequence cut off by the end of the text fails
        // before it is read.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone can't rule these out: E0 80 80 has the right shape but gives 0,
        // which is below 0x800.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Strict as well: an odd byte count or an unpaired surrogate gives none instead of a replacement
// character.
std::optional<std::string> utf16(std::span<const std::uint8_t> bytes, bool big) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t u = big ? char32_t((bytes[i] << 8) | bytes[i + 1])
                         : char32_t((bytes[i + 1] << 8) | bytes[i]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t lo = big ? char32_t((bytes[i + 2] << 8) | bytes[i + 3])
                                    : char32_t((bytes[i + 3] << 8) | bytes[i + 2]);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips
            // the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        out += utf8::encode(u);
    }
    return out;
}

// Can't fail, since each byte value is its own code point; that is why data_text uses it only when
// the declaration names such an encoding.
std::string latin1(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) out += utf8::encode(b);
    return out;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::array<std::string_view, 7> kUtf = {"utf8",     "utf-8",    "ascii",   "utf-16",
                                                  "utf-16le", "utf-16be", "us-ascii"};
constexpr std::array<std::string_view, 5> kLatin1 = {"latin1", "latin-1", "cp1252", "iso-8859-1",
                                                     "windows-1252"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool utf8_bom(std::span<const std::uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

}  // namespace

std::optional<std::string> decode(std::span<const std::uint8_t> bytes) {
    // The byte-order mark settles the byte order and is dropped, so it doesn't appear in the text.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(bytes.subspan(2), true);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(bytes.subspan(2), false);
    if (utf8_bom(bytes)) bytes = bytes.subspan(3);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!valid_utf8(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> declared_encoding(std::string_view text) {
    // A cut inside a character could split the declaration's own text: nothing is declared.
    if (text.size() > 256 && (static_cast<unsigned char>(text[256]) & 0xC0) == 0x80)
        return std::nullopt;
    text = text.substr(0, std::min<std::size_t>(text.size(), 256));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    if (!text.starts_with("<?xml")) return std::nullopt;
    // The search starts after the five characters of "<?xml".
    const auto end = text.find("?>", 5);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view decl = text.substr(5, end - 5);
    auto at = decl.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    at += 8;
    // XML lets white space stand on either side of "=".
    while (at < decl.size() && space(decl[at])) ++at;
    if (at >= decl.size() || decl[at] != '=') return std::nullopt;
    ++at;
    while (at < decl.size() && space(decl[at])) ++at;
    if (at >= decl.size()) return std::nullopt;
    // The character after "=" is the quote; without its partner the value runs to the end of
    // the declaration.
    const char quote = decl[at++];
    auto close = decl.find(quote, at);
    if (close == std::string_view::npos) close = decl.size();
    std::string_view name = decl.substr(at, close - at);
    while (!name.empty() && space(name.front())) name.remove_prefix(1);
    while (!name.empty() && space(name.back())) name.remove_suffix(1);
    std::string out;
    for (char c : name) out += lower(c);
    return out;
}

quorvant_core::Result<std::string, std::string> data_text(std::span<const std::uint8_t> bytes) {
    auto decoded = decode(bytes);
    if (decoded) {
        const auto encoding = declared_encoding(*decoded);
        if (!encoding || among(kUtf, *encoding)) return std::move(*decoded);
        // The declaration wins even where the bytes are also valid UTF-8: C3 A9 becomes two
        // characters here, not one. After a UTF-8 byte-order mark the two contradict each other
        // and the file is refused.
        if (among(kLatin1, *encoding) && !utf8_bom(bytes)) return latin1(bytes);
        return std::unexpected("the data file's encoding \"" + *encoding +
                               "\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)");
    }
    // Read this way first just to find the declaration, whose ASCII characters come out the same.
    // The text is returned only if the declaration confirms the guess.
    std::string text = latin1(bytes);
    const auto encoding = declared_encoding(text);
    if (encoding && among(kLatin1, *encoding)) return text;
    return std::unexpected(std::string("the data file is not UTF-8, UTF-16 or ISO-8859-1 text"));
}

}  // namespace quorvant_engine::edit::form_data
