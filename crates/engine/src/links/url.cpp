/*
 * Reads an absolute address down to its scheme and serialised host, or refuses it. parse() cleans
 * the input, splits off the scheme, cuts the authority at its end, drops user information, checks
 * the port and hands the host to one of two readers. Special schemes go through percent decoding,
 * IDNA and the IPv4 test; other schemes keep an opaque host that is only escaped. Both readers
 * send bracketed hosts to the same IPv6 parser. A failure at any step comes back as nullopt, with
 * no partial result.
 */
#include "links/url.hpp"

#include "links/text.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvant_engine::links::url {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII only and independent of the locale; other bytes pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// Call only after is_hex(c): any other character gives a meaningless number.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return lower(c) - 'a' + 10;
}

// "%" is not in this list, because an opaque host may carry escapes; forbidden_domain adds it for
// special schemes.
bool forbidden_host(char c) {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool forbidden_domain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return forbidden_host(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// The UTS #46 options of the URL rules; the instance is immutable and safe to share.
const UIDNA* idna() {
    // Opened once, on first use. If opening fails, the null pointer is kept, and every later
    // conversion in the process returns nullopt.
    static UIDNA* instance = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                       UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &err);
        return U_SUCCESS(err) ? p : nullptr;
    }();
    return instance;
}

// Errors the URL rules switch off: CheckHyphens and VerifyDnsLength are false.
constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                   UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                   UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Runs one ICU conversion, fn being the ASCII or the Unicode direction. A result counts only if
// the call succeeded and no error outside kIgnored was reported.
template <class Fn>
std::optional<std::string> run_idna(std::string_view in, Fn fn) {
    const UIDNA* p = idna();
    // The size limit keeps in.size() * 4 + 16 below 2^31, so the casts to int32_t cannot overflow.
    if (!p || in.size() > 0x7FFFFFF) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t n = fn(p, in.data(), static_cast<int32_t>(in.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            // On overflow ICU returns the length it needs, so the second attempt has a buffer that
            // fits; a second overflow falls through to the failure test.
            out.assign(static_cast<std::size_t>(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::nullopt;
}

// Reads one dotted part: "0x10" is 16, "010" is 8, and "0x" alone is 0. "08" fails, since its
// leading zero makes it octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        int d = -1;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        if (radix == 10 && is_digit(c)) d = c - '0';
        if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        if (d < 0) return std::nullopt;
        // Anything above 2^32 fails later; saturate instead of overflowing.
        value = value > (1ull << 40) ? value : value * static_cast<std::uint64_t>(radix) +
                                                   static_cast<std::uint64_t>(d);
    }
    return value;
}

// The result has at least one element, even for an empty string, so callers may use back()
// directly. The parts are views into s.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool ends_in_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto p : parts) {
        const auto n = ipv4_number(p);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::size_t n = numbers.size();
    // The bound is 256 with four parts and 2^32 with one. n is between 1 and 4 here, which keeps
    // the shift within 8 to 32.
    if (numbers.back() >= (1ull << (8 * (5 - n)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

// Takes the text between the brackets and returns the shortened form with brackets. Pieces are
// filled from the left; those after a "::" are moved to the right end once their number is known.
std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Reading past the end gives a null character, which matches no test below, so looking ahead
    // needs no bounds check.
    auto at = [&](std::size_t k) { return k < in.size() ? in[k] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // compress is the index just after the first zero piece of the gap, and -1 means that no
        // "::" was seen. A second one is refused, as the split of zeros would be ambiguous.
        compress = ++piece;
    }
    while (p < in.size()) {
        // Guards the array: eight pieces are stored and input is still left.
        if (piece == 8) return std::nullopt;
        if (in[p] == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && is_hex(in[p])) {
            value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits were read as hexadecimal, so step back and read them again as the first
            // decimal number of an embedded IPv4 address.
            p -= static_cast<std::size_t>(length);
            // The four numbers fill two pieces, so at most six may come before them.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int number = in[p] - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: 192 then 168 give 0xC0 * 0x100 + 0xA8 = 0xC0A8.
                address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(
                    address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is an error, while "1::" passes because its second colon
            // is still unread at this point.
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        // swaps counts the pieces stored after the gap. For "::1", compress is 1 and piece is 2,
        // so one swap exchanges address[1] with address[7] and leaves zeros before it.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[static_cast<std::size_t>(piece)],
                      address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // Serialise: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
        // Starting from length 1 leaves a lone zero written out, and the strict comparison keeps
        // the first of equal runs: 1:0:0:2:0:0:3:4 becomes "1::2:0:0:3:4".
        if (j - i > best_len) best = i, best_len = j - i;
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // A piece before the run has already written its colon, so only one more is needed
            // unless the run starts the address.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const unsigned v = address[static_cast<std::size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 0xF;
            // Leading zeros are dropped, but the last digit is written regardless, so a zero piece
            // gives "0".
            if (d != 0 || started || shift == 0) {
                out += kHex[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    return out + "]";
}

// No decoding, case folding or IDNA here: existing escapes stay as written, and control or
// non-ASCII bytes are escaped, C3 BC becoming "%C3%BC". An empty host is valid and gives "".
std::optional<std::string> parse_opaque_host(std::string_view in) {
    if (!in.empty() && in[0] == '[') {
        if (in.back() != ']') return std::nullopt;
        return parse_ipv6(in.substr(1, in.size() - 2));
    }
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : in) {
        if (c != '%' && forbidden_host(c)) return std::nullopt;
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x1F || u >= 0x7F) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The order matters. Escapes are decoded before IDNA, so an escaped letter is mapped like a plain
// one; the forbidden characters and the IPv4 form are tested on the result, where decoding or
// mapping may have produced them.
std::optional<std::string> parse_special_host(std::string_view in) {
    if (!in.empty() && in[0] == '[') {
        if (in.size() < 2 || in.back() != ']') return std::nullopt;
        return parse_ipv6(in.substr(1, in.size() - 2));
    }
    const std::string domain = text::lossy_utf8(text::percent_decode(in));
    auto ascii = domain_to_ascii(domain);
    if (!ascii || ascii->empty()) return std::nullopt;
    for (const char c : *ascii) {
        if (forbidden_domain(c)) return std::nullopt;
    }
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp";
}

} // namespace

// The result can still contain characters a host may not have, because the STD3 rules are off;
// parse_special_host checks for them itself.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    return run_idna(domain, uidna_nameToASCII_UTF8);
}

std::optional<std::string> domain_to_unicode(std::string_view domain) {
    return run_idna(domain, uidna_nameToUnicodeUTF8);
}

std::optional<Parsed> parse(std::string_view input) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    std::string s;
    s.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') s += c;
    }

    // Without a leading letter there is no scheme, so relative references are refused.
    if (s.empty() || !is_alpha(s[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < s.size() &&
           (is_alpha(s[colon]) || is_digit(s[colon]) || s[colon] == '+' || s[colon] == '-' ||
            s[colon] == '.')) {
        ++colon;
    }
    if (colon >= s.size() || s[colon] != ':') return std::nullopt;
    Parsed out;
    for (std::size_t i = 0; i < colon; ++i) out.scheme += lower(s[i]);
    if (out.scheme == "file") return std::nullopt;
    const bool special = is_special(out.scheme);
    std::string_view rest = std::string_view(s).substr(colon + 1);

    // Special schemes accept any number of slashes of either kind, even none: "http:example.com"
    // and "http:\\example.com" both give the host example.com.
    if (special) {
        while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.remove_prefix(1);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    } else {
        return out; // a path, opaque or not: no host
    }

    auto ends_authority = [special](char c) {
        return c == '/' || c == '?' || c == '#' || (special && c == '\\');
    };
    std::size_t end = 0;
    while (end < rest.size() && !ends_authority(rest[end])) ++end;
    std::string_view host_port = rest.substr(0, end);
    const auto at = host_port.rfind('@');
    if (at != std::string_view::npos) {
        host_port.remove_prefix(at + 1);
        if (host_port.empty()) return std::nullopt;
    }

    // Colons inside brackets belong to an IPv6 address, so only one outside them starts the port.
    bool in_brackets = false;
    std::size_t host_end = host_port.size();
    for (std::size_t i = 0; i < host_port.size(); ++i) {
        if (host_port[i] == '[') in_brackets = true;
        if (host_port[i] == ']') in_brackets = false;
        if (host_port[i] == ':' && !in_brackets) {
            host_end = i;
            break;
        }
    }
    const std::string_view host = host_port.substr(0, host_end);
    if (host_end < host_port.size()) {
        if (host.empty()) return std::nullopt;
        const std::string_view port = host_port.substr(host_end + 1);
        // Testing the limit after each digit also keeps value from overflowing on a long port. An
        // empty port, as in "example.com:", is accepted.
        std::uint32_t value = 0;
        for (const char c : port) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535) return std::nullopt;
        }
    }
    if (special && host.empty()) return std::nullopt;
    out.host = special ? parse_special_host(host) : parse_opaque_host(host);
    if (!out.host) return std::nullopt;
    return out;
}

} // namespace quorvant_engine::links::url
