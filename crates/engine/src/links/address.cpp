// Web and mail addresses: the checks before one is handed to the browser or the mail app.

#include "quorvant_engine/links.hpp"

#include "links/text.hpp"
#include "links/url.hpp"

#include <unicode/uscript.h>

#include <algorithm>
#include <array>

namespace quorvant_engine::links {
namespace {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only s is folded, so the prefix must be passed in lower case.
bool starts_with_fold(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(s[i]) != prefix[i]) return false;
    }
    return true;
}

BlockedLink blocked(BlockedLink::Kind kind) { return BlockedLink{kind, 0, {}}; }

// One layer of a mail address's parameters: encoded words, backslash escapes, and parameters
// that ask the mail app to attach or insert a local file.
std::optional<BlockedLink> check_layer(std::string_view s) {
    // The search for the end starts after the opening pair, so "=?=" does not count its one
    // question mark twice.
    if (const auto open = s.find("=?"); open != std::string_view::npos &&
                                        s.find("?=", open + 2) != std::string_view::npos) {
        return blocked(BlockedLink::Kind::EncodedText);
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) continue;
        const char n = s[i + 1];
        if (n == 'x' || n == 'X' || is_digit(n)) return blocked(BlockedLink::Kind::EncodedText);
        // A doubled backslash is a literal one. Skipping its second half keeps the character after
        // the pair from being read as escaped.
        if (n == '\\') ++i;
    }
    auto word_char = [](char c) {
        return is_alpha(c) || is_digit(c) || c == '-' || c == '_';
    };
    for (std::size_t i = 0; i < s.size();) {
        if (!word_char(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && word_char(s[end])) ++end;
        const std::string_view word = s.substr(i, end - i);
        // Words are compared from their start, so "attachment" and "InsertFile" match and
        // "reattach" does not. The word alone is allowed; it is refused when an equals sign
        // follows, with blanks, quotes or plus signs permitted in between.
        if (word.size() >= 6 && (starts_with_fold(word, "attach") ||
                                 starts_with_fold(word, "insert"))) {
            std::size_t k = end;
            while (k < s.size() && (s[k] == '\t' || s[k] == ' ' || s[k] == '"' || s[k] == '\'' ||
                                    s[k] == '+')) {
                ++k;
            }
            if (k < s.size() && s[k] == '=') return blocked(BlockedLink::Kind::AttachesFile);
        }
        i = end;
    }
    return std::nullopt;
}

// Percent-decodes up to eight times, checking each layer, so that escapes cannot carry a
// parameter past the check; a text still changing after that is judged as it stands.
std::optional<BlockedLink> check_mail_parameters(std::string_view after_colon) {
    // For "attach%253Da" the first two rounds see no equals sign; decoding gives "attach%3Da",
    // then "attach=a", which the third round refuses. A text that decoding leaves unchanged has no
    // further layer and passes.
    std::string current(after_colon);
    for (int round = 0; round < 8; ++round) {
        if (auto refusal = check_layer(current)) return refusal;
        std::string decoded = text::lossy_utf8(text::percent_decode(current));
        if (decoded == current) return std::nullopt;
        current = std::move(decoded);
    }
    // The loop checks before it decodes, so the result of the eighth decoding still needs this
    // check.
    return check_layer(current);
}

bool is_scheme(std::string_view s) {
    return !s.empty() && is_alpha(s[0]) && std::all_of(s.begin(), s.end(), [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
    });
}

// Empty labels are kept: "a..b" gives "a", "" and "b", and an empty host gives one empty label.
// The views point into host, which must outlive them.
std::vector<std::string_view> labels(std::string_view host) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        out.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

using WritingSet = std::vector<Writing>;

// An unset acc means that nothing has been intersected yet, while an empty set means that no
// writing system is shared. Callers rely on the difference.
void intersect(std::optional<WritingSet>& acc, const WritingSet& with) {
    if (!acc) {
        acc = with;
        return;
    }
    std::erase_if(*acc, [&](const Writing& w) {
        return std::find(with.begin(), with.end(), w) == with.end();
    });
}

// A label passes when its letters share a writing system, or when its non-Latin letters share
// one of the combined Japanese, Korean or Chinese sets (Latin mixed with kanji and kana is
// ordinary Japanese). In the manner of the UTS #39 highly restrictive level.
bool label_passes(std::string_view label) {
    std::vector<WritingSet> sets;
    for (std::size_t i = 0; i < label.size();) {
        const auto c = text::next(label, i);
        if (!c) return false;
        // Digits, hyphens and other characters without a script of their own yield no set, so they
        // never narrow the result.
        if (auto w = writing_systems(*c)) sets.push_back(std::move(*w));
    }
    std::optional<WritingSet> all;
    for (const auto& s : sets) intersect(all, s);
    // An unset result means the label had no letters to compare, which passes like a shared
    // script.
    if (!all || !all->empty()) return true;
    const Writing latin{Writing::Kind::Script, USCRIPT_LATIN};
    std::optional<WritingSet> non_latin;
    for (const auto& s : sets) {
        if (std::find(s.begin(), s.end(), latin) == s.end()) intersect(non_latin, s);
    }
    if (!non_latin) return false;
    // Latin with kanji and hiragana leaves Japanese as the common non-Latin set and passes. Latin
    // with Cyrillic leaves only the plain script Cyrillic and fails.
    return std::any_of(non_latin->begin(), non_latin->end(),
                       [](const Writing& w) { return w.kind != Writing::Kind::Script; });
}

} // namespace

std::string BlockedLink::message() const {
    // The count belongs to TooLong and the scheme to Scheme; blocked() leaves them at 0 and empty
    // for the other kinds.
    switch (kind) {
        case Kind::Empty:
            return "the address is empty";
        case Kind::TooLong:
            return "the address is " + std::to_string(count) + " characters long";
        case Kind::HiddenCharacters:
            return "the address contains hidden or invisible characters";
        case Kind::Incomplete:
            return "the address isn't a complete web or email address";
        case Kind::Scheme:
            return "it is a \u201C" + scheme + ":\u201D address";
        case Kind::AttachesFile:
            return "it asks your email app to attach or insert a file from your computer";
        case Kind::EncodedText:
            return "it contains encoded text that some email apps turn into other instructions";
    }
    std::unreachable();
}

// Covers control characters, unusual spaces, zero-width characters, direction marks and the byte
// order mark. The ordinary space U+0020 is not among them, so document_url looks for it in the
// authority itself.
bool hides_text(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202F) || c == 0x205F || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x3000 || c == 0xFEFF;
}

// Gives the scripts a character is used in, plus the combined sets they belong to. No value means
// the character sets no limit on its neighbours, as with common punctuation.
std::optional<std::vector<Writing>> writing_systems(char32_t c) {
    std::array<UScriptCode, 64> scripts{};
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = uscript_getScriptExtensions(static_cast<UChar32>(c), scripts.data(),
                                                  static_cast<int32_t>(scripts.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    std::vector<Writing> out;
    for (int32_t i = 0; i < n; ++i) {
        const UScriptCode s = scripts[static_cast<std::size_t>(i)];
        if (s == USCRIPT_COMMON || s == USCRIPT_INHERITED) continue;
        out.push_back({Writing::Kind::Script, s});
        // Han belongs to all three combined sets, so what stands beside it decides: with hiragana
        // only Japanese remains, with Hangul only Korean.
        if (s == USCRIPT_HAN) {
            out.push_back({Writing::Kind::Japanese, 0});
            out.push_back({Writing::Kind::Korean, 0});
            out.push_back({Writing::Kind::HanWithBopomofo, 0});
        } else if (s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA) {
            out.push_back({Writing::Kind::Japanese, 0});
        } else if (s == USCRIPT_HANGUL) {
            out.push_back({Writing::Kind::Korean, 0});
        } else if (s == USCRIPT_BOPOMOFO) {
            out.push_back({Writing::Kind::HanWithBopomofo, 0});
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string_view> authority(std::string_view text) {
    std::size_t after = 0;
    if (starts_with_fold(text, "http://")) {
        after = 7;
    } else if (starts_with_fold(text, "https://")) {
        after = 8;
    } else {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(after);
    return rest.substr(0, rest.find_first_of("/?#\\"));
}

std::optional<std::string_view> host(std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view h;
    // A bracketed IPv6 host has colons of its own, so it is cut at the closing bracket and keeps
    // both: "[::1]:80" gives "[::1]".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        h = authority.substr(0, close + 1);
    } else {
        h = authority.substr(0, authority.find(':'));
    }
    if (h.empty()) return std::nullopt;
    return h;
}

std::optional<HostDisplay> display_host(std::string_view text) {
    const auto auth = authority(text);
    if (!auth || !host(*auth)) return std::nullopt;
    const auto parsed = url::parse(text);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;

    HostDisplay out;
    out.host_text = *parsed->host;
    const auto ascii_labels = labels(out.host_text);
    // The prefix "xn--" marks a Punycode label. Without one there is no international name to
    // decode, and both flags keep their defaults.
    if (std::none_of(ascii_labels.begin(), ascii_labels.end(),
                     [](std::string_view l) { return starts_with_fold(l, "xn--"); })) {
        return out;
    }
    out.idn = true;
    const auto unicode = url::domain_to_unicode(out.host_text);
    // A name that cannot be decoded is flagged as mixed, since its letters cannot be checked.
    if (!unicode) {
        out.mixed_scripts = true;
        return out;
    }
    // Each label is judged alone, so a Cyrillic name under a Latin ending such as ".com" is not
    // mixed for that reason.
    for (const auto label : labels(*unicode)) {
        if (!label_passes(label)) {
            out.mixed_scripts = true;
            break;
        }
    }
    return out;
}

// Checks run from the plain text to its parsed form, and the first failure is returned. On success
// the result is the trimmed text as written, not a form rebuilt by the parser.
quorvant_core::Result<std::string, BlockedLink> document_url(std::string_view input) {
    using Kind = BlockedLink::Kind;
    const std::string_view text = text::trim_white(input);
    if (text.empty()) return std::unexpected(blocked(Kind::Empty));
    std::size_t count = 0;
    bool hidden = false;
    // next() moves i by a whole character, so count is in characters, not bytes. The loop does not
    // stop at a hidden one, because the length is judged first and needs the full count.
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto c = text::next(text, i);
        // Bytes that are not UTF-8 are not characters anyone can read.
        if (!c || hides_text(*c)) hidden = true;
    }
    if (count > kMaxAddressChars) return std::unexpected(BlockedLink{Kind::TooLong, count, {}});
    if (hidden) return std::unexpected(blocked(Kind::HiddenCharacters));

    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !is_scheme(text.substr(0, colon))) {
        return std::unexpected(blocked(Kind::Incomplete));
    }
    std::string scheme(text.substr(0, colon));
    // The scheme is compared in lower case, so "HTTPS:" is accepted; the returned text keeps its
    // own case.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        return std::unexpected(BlockedLink{Kind::Scheme, 0, scheme});
    }
    if (scheme == "mailto") {
        if (colon + 1 == text.size()) return std::unexpected(blocked(Kind::Incomplete));
    } else {
        const auto auth = authority(text);
        if (!auth || auth->find(' ') != std::string_view::npos || !display_host(text)) {
            return std::unexpected(blocked(Kind::Incomplete));
        }
    }
    const auto parsed = url::parse(text);
    // The parser must agree on the scheme found by hand, or the checks chosen by it would not fit
    // the address.
    if (!parsed || parsed->scheme != scheme) return std::unexpected(blocked(Kind::Incomplete));
    if (scheme == "mailto") {
        // All that follows the colon is checked, the recipients as well as the parameters after
        // the question mark.
        if (auto refusal = check_mail_parameters(text.substr(colon + 1))) {
            return std::unexpected(std::move(*refusal));
        }
    }
    return std::string(text);
}

} // namespace quorvant_engine::links
