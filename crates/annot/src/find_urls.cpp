// Web and mail addresses in a run of characters.

#include "quorvant_annot/links.hpp"

#include "quorvant_fonts/utf8.hpp"

#include "text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace quorvant_annot::links {
namespace {

constexpr std::size_t kMaxLocal = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMinWebBytes = 7;

bool ascii_alnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool word_char(char32_t c) {
    if (c <= 0x7F) return ascii_alnum(c);
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool web_stop(char32_t c) {
    return quorvant_annot::detail::is_white_space(c) || c == U'<' || c == U'>' || c == U'"' ||
           c == U'\'' || c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' ||
           c == U'}';
}

bool trailing_punctuation(char32_t c) {
    return c == U'.' || c == U',' || c == U';' || c == U':' || c == U'!' || c == U'?';
}

bool local_char(char32_t c) {
    return ascii_alnum(c) || c == U'.' || c == U'_' || c == U'+' || c == U'%' || c == U'-';
}

bool domain_char(char32_t c) {
    return ascii_alnum(c) || c == U'-' || c == U'.';
}

char32_t lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

bool starts_with(std::u32string_view text, std::size_t at, std::u32string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[at + i]) != prefix[i]) return false;
    return true;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text)
        quorvant_fonts::detail::append_utf8(out, c);
    return out;
}

// The run of characters between two stops, as the web addresses starting in it see it. Every
// start inside one run ends at the same stop, so the run is scanned once for all of them:
// without this, a long run of address prefixes without a dot would be read again from each
// prefix, in time growing with the square of its length.
struct WebRun {
    std::size_t end = 0;       // the stop after the run (or the text's end)
    std::size_t trimmed = 0;   // `end` less the trailing punctuation
    std::size_t last_dot = 0;  // one past the last '.' before `trimmed`; 0 when none

    bool holds(std::size_t j) const { return j < end; }
};

WebRun web_run(std::u32string_view text, std::size_t j) {
    WebRun run;
    run.end = j;
    while (run.end < text.size() && !web_stop(text[run.end]))
        ++run.end;
    run.trimmed = run.end;
    while (run.trimmed > j && trailing_punctuation(text[run.trimmed - 1]))
        --run.trimmed;
    for (std::size_t k = run.trimmed; k > j; --k) {
        if (text[k - 1] == U'.') {
            run.last_dot = k;
            break;
        }
    }
    return run;
}

// The web address starting at `j`, or nothing; `run` is the run that holds `j` (made here when
// it does not).
std::optional<UrlMatch> web_at(std::u32string_view text, std::size_t j,
                               std::optional<WebRun>& run) {
    const bool www = starts_with(text, j, U"www.");
    if (!www && !starts_with(text, j, U"http://") && !starts_with(text, j, U"https://"))
        return std::nullopt;
    if (!run || !run->holds(j)) run = web_run(text, j);
    // Trailing punctuation is given back only down to the start.
    if (run->trimmed <= j || run->last_dot <= j) return std::nullopt;
    const std::size_t end = run->trimmed;
    // At least seven bytes: a shorter run of characters is checked by its bytes.
    if (end - j < kMinWebBytes && utf8(text.substr(j, end - j)).size() < kMinWebBytes)
        return std::nullopt;
    const std::string bytes = utf8(text.substr(j, end - j));
    return UrlMatch{j, end, www ? "http://" + bytes : bytes};
}

// The mail address starting at `j`, or nothing.
std::optional<UrlMatch> mail_at(std::u32string_view text, std::size_t j) {
    if (j > 0) {
        const char32_t before = text[j - 1];
        if (ascii_alnum(before) || before == U'@' || local_char(before)) return std::nullopt;
    }
    std::size_t at = j;
    while (at < text.size() && local_char(text[at]) && at - j <= kMaxLocal)
        ++at;
    const std::u32string_view local = text.substr(j, at - j);
    if (local.empty() || local.size() > kMaxLocal || local.front() == U'.' ||
        local.back() == U'.' || local.find(U"..") != std::u32string_view::npos)
        return std::nullopt;
    if (at >= text.size() || text[at] != U'@') return std::nullopt;
    const std::size_t domain_start = at + 1;
    std::size_t end = domain_start;
    while (end < text.size() && domain_char(text[end])) {
        if (end - domain_start >= kMaxDomain) return std::nullopt;
        ++end;
    }
    while (end > domain_start && text[end - 1] == U'.')
        --end;
    if (end == domain_start) return std::nullopt;
    if (end < text.size()) {
        const char32_t after = text[end];
        if (ascii_alnum(after) || after == U'@' || after == U'_') return std::nullopt;
    }
    const std::u32string_view domain = text.substr(domain_start, end - domain_start);
    std::size_t labels = 0;
    std::size_t last_size = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = domain.find(U'.', start);
        const std::u32string_view label =
            domain.substr(start, dot == std::u32string_view::npos ? domain.size() - start
                                                                  : dot - start);
        if (label.empty() || label.size() > kMaxLabel || !ascii_alnum(label.front()) ||
            !ascii_alnum(label.back()))
            return std::nullopt;
        ++labels;
        last_size = label.size();
        if (dot == std::u32string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2 || last_size < 2) return std::nullopt;
    return UrlMatch{j, end, "mailto:" + utf8(text.substr(j, end - j))};
}

} // namespace

std::vector<UrlMatch> find_urls(std::u32string_view text) {
    std::vector<UrlMatch> out;
    std::optional<WebRun> run;
    std::size_t j = 0;
    while (j < text.size()) {
        if (j > 0 && word_char(text[j - 1])) {
            ++j;
            continue;
        }
        auto match = web_at(text, j, run);
        if (!match) match = mail_at(text, j);
        if (match) {
            j = match->end;
            out.push_back(std::move(*match));
        } else {
            ++j;
        }
    }
    return out;
}

} // namespace quorvant_annot::links
