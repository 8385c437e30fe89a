// Password preparation: PDFDocEncoding bytes for revisions 2–4 (ISO 32000-1 §7.6.3.3),
// SASLprep for revisions 5 and 6 (ISO 32000-2 §7.6.4.3.3, RFC 4013).
#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <vector>

#include "password_internal.hpp"
#include "quorvant_crypt/handler.hpp"

namespace quorvant_crypt {
namespace {

// Pairs a scalar with the byte that stands for it; pdfdoc_byte searches these rows after its
// identity ranges have failed.
struct Extra {
    char32_t scalar;
    std::uint8_t byte;
};

// The scalars PDFDocEncoding places elsewhere than at their own value (ISO 32000-1 Annex D).
constexpr std::array<Extra, 40> kExtras{{
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C},
    {0x02DB, 0x1D}, {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81},
    {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86},
    {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B},
    {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90},
    {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
    {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
}};

// pad32 takes a prefix of this string, so a 4-byte password is followed by its first 28 bytes and
// an empty password becomes the whole string.
constexpr std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                       0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                       0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                       0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Holds text in transit. The allocator also gets back the old block when resize moves the
// contents, so growth passes through it too.
template <class T>
using WipedVector = std::vector<T, WipingAllocator<T>>;

}  // namespace

std::span<const std::uint8_t, 32> padding_string() { return std::span(kPadding); }

// Requires pos < text.size(), since the lead byte is read unchecked. Each path moves pos forward
// by at least one, which is what ends the callers' loops.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b0 = byte(pos);
    std::size_t len = 0;
    char32_t c = 0;
    // Smallest scalar that needs the sequence length found below; a smaller result is an overlong
    // form. C0 80 decodes to 0, which is under 0x80, and is refused.
    char32_t min = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        ++pos;
        return std::nullopt;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it.
    if (pos + len > text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const std::uint8_t b = byte(pos + i);
        // Skipping just the lead byte lets the next call start at the offending byte: C3 41 yields
        // nullopt, then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += len;
    return c;
}

// Stops at the first character without a byte; an empty text gives false.
bool has_unmappable(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = next_scalar(text, pos);
        if (!c || !pdfdoc_byte(*c)) return true;
    }
    return false;
}

// The identity ranges leave out 0x18–0x1F and 0x80–0xA0 because the table uses bytes there for
// other scalars. U+00A0 therefore has no byte, while U+20AC gets 0xA0.
std::optional<std::uint8_t> pdfdoc_byte(char32_t c) {
    if (c <= 0x17 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF))
        return static_cast<std::uint8_t>(c);
    for (const Extra& e : kExtras)
        if (e.scalar == c) return e.byte;
    return std::nullopt;
}

// The limit of 32 counts bytes produced, not input read: characters without a byte are dropped and
// take no room.
SecretBytes legacy_password(std::string_view text) {
    SecretBytes out;
    for (std::size_t pos = 0; pos < text.size() && out.size() < 32;) {
        const auto c = next_scalar(text, pos);
        if (!c) continue;
        if (const auto b = pdfdoc_byte(*c)) out.push_back(*b);
    }
    return out;
}

// Goes from UTF-8 to UTF-16, through the SASLprep profile and back to UTF-8. A failure at any step
// falls back to the bytes as given; both results are cut at 127 bytes, even inside a character.
SecretBytes sasl_password(std::string_view text) {
    constexpr std::size_t kMax = 127;
    const auto raw = [&] {
        return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                     std::min(text.size(), kMax)));
    };
    // ICU takes lengths as int32_t, so a text this long is not converted at all.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return raw();
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 needs bytes (four bytes become two units), so this
    // fits the text and a terminator.
    WipedVector<UChar> utf16(text.size() + 1);
    int32_t len16 = 0;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &len16, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return raw();

    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
    if (U_FAILURE(status) || profile == nullptr) return raw();
    WipedVector<UChar> prepared(static_cast<std::size_t>(len16) * 4 + 16);
    int32_t plen = 0;
    // NFKC may lengthen a text; one retry with the size ICU asks for.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU calls return at once when status already holds a failure, so the overflow of the
        // first attempt must be cleared before the second.
        status = U_ZERO_ERROR;
        plen = usprep_prepare(profile, utf16.data(), len16, prepared.data(),
                              static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, nullptr,
                              &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        prepared.resize(static_cast<std::size_t>(plen) + 1);
    }
    // Closed before the status is examined, so the profile is released on the failure path as
    // well.
    usprep_close(profile);
    if (U_FAILURE(status)) return raw();

    // One UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    WipedVector<char> utf8(static_cast<std::size_t>(plen) * 3 + 1);
    int32_t len8 = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &len8, prepared.data(), plen,
                &status);
    if (U_FAILURE(status)) return raw();
    return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()),
                                 std::min(static_cast<std::size_t>(len8), kMax)));
}

SecretBytes pad32(std::span<const std::uint8_t> password) {
    SecretBytes out(password.first(std::min<std::size_t>(password.size(), 32)));
    const std::size_t have = out.size();
    // A password of 32 bytes or more leaves nothing to append, so the result is 32 bytes in every
    // case.
    out.append(std::span(kPadding).first(32 - have));
    return out;
}

// The result is padded to 32 bytes for the three older methods, but for Aes256 it keeps its own
// length, which may be zero.
SecretBytes effective_password(EncryptionMethod method, std::string_view password) {
    switch (method) {
        case EncryptionMethod::Aes256: return sasl_password(password);
        case EncryptionMethod::Rc4_40:
        case EncryptionMethod::Rc4_128:
        case EncryptionMethod::Aes128: return pad32(legacy_password(password).bytes());
    }
    // Reaching this is undefined behaviour, so method must be one of the named enumerators, and a
    // new one needs its own case.
    std::unreachable();
}

}  // namespace quorvant_crypt
