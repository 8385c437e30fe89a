// Finding addresses in text: the linear scan gives the matches of the plain scan that reads
// each start's candidate to its stop, over every page of the corpus and over hostile runs.

#include "quorvant_annot/links.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "support.hpp"
#include "text.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

namespace find_urls_scan_test {

namespace {

namespace links = quorvant_annot::links;
namespace tk = quorvant_testkit;

// The plain scan, kept as the oracle: each start reads its candidate to the next stop.
namespace plain {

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

// These may stand inside an address and are cut only from its end, so they are kept apart from the
// stops.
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

// Only the text is lowered, so the prefix must be given in lower case. at must not exceed the text
// size, or the unsigned subtraction wraps.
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

// The web address starting at `j`, or nothing.
std::optional<links::UrlMatch> web_at(std::u32string_view text, std::size_t j) {
    const bool www = starts_with(text, j, U"www.");
    if (!www && !starts_with(text, j, U"http://") && !starts_with(text, j, U"https://"))
        return std::nullopt;
    std::size_t end = j;
    // Reads on to a stop or the end of the text, even across further prefixes. On a long run
    // without stops each start repeats this, which makes the plain scan quadratic.
    while (end < text.size() && !web_stop(text[end]))
        ++end;
    while (end > j && trailing_punctuation(text[end - 1]))
        --end;
    const std::u32string_view candidate = text.substr(j, end - j);
    const std::string bytes = utf8(candidate);
    if (bytes.size() < kMinWebBytes || bytes.find('.') == std::string::npos) return std::nullopt;
    // start and end count characters, with end just past the last one, while the address is UTF-8.
    // A www match gains a scheme that the text does not have, so the address can be longer than
    // its range.
    return links::UrlMatch{j, end, www ? "http://" + bytes : bytes};
}

// The mail address starting at `j`, or nothing.
std::optional<links::UrlMatch> mail_at(std::u32string_view text, std::size_t j) {
    if (j > 0) {
        const char32_t before = text[j - 1];
        if (ascii_alnum(before) || before == U'@' || local_char(before)) return std::nullopt;
    }
    std::size_t at = j;
    // Reads at most 65 characters, one more than allowed, so that a local part that is too long is
    // seen as such without reading the whole run.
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
        // A 254th domain character refuses the address instead of cutting it short. Trailing dots
        // count here, as they are trimmed later.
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
        // The empty test comes first because front and back need a character. It also refuses two
        // dots in a row.
        if (label.empty() || label.size() > kMaxLabel || !ascii_alnum(label.front()) ||
            !ascii_alnum(label.back()))
            return std::nullopt;
        ++labels;
        last_size = label.size();
        if (dot == std::u32string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2 || last_size < 2) return std::nullopt;
    return links::UrlMatch{j, end, "mailto:" + utf8(text.substr(j, end - j))};
}

std::vector<links::UrlMatch> find_urls(std::u32string_view text) {
    std::vector<links::UrlMatch> out;
    std::size_t j = 0;
    while (j < text.size()) {
        if (j > 0 && word_char(text[j - 1])) {
            ++j;
            continue;
        }
        auto match = web_at(text, j);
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


} // namespace plain

// next_char moves pos forward, which is what ends the loop. Positions in the result count
// characters, as the matches do.
std::u32string chars_of(std::string_view bytes) {
    std::u32string text;
    std::size_t pos = 0;
    while (pos < bytes.size())
        text.push_back(quorvant_fonts::detail::next_char(bytes, pos));
    return text;
}

std::u32string repeated(std::u32string_view unit, std::size_t size) {
    std::u32string out;
    while (out.size() < size)
        out += unit;
    out.resize(size);
    return out;
}

TEST(FindUrlsScan, HostileRunsMatchThePlainScan) {
    // Runs of address prefixes without a dot, with and without a dot or a stop at the end,
    // trailing punctuation, mixed cases and mail-like runs: each as long as the plain scan can
    // still check in a test.
    constexpr std::size_t n = 6000;
    const std::vector<std::u32string> rows = {
        repeated(U"http://", n),
        repeated(U"https://", n),
        repeated(U"HTTP://", n),
        repeated(U"http://", n) + U".org",
        repeated(U"http://", n) + U" www.example.org",
        repeated(U"http:/", n),
        repeated(U"www", n),
        repeated(U"www.", n),
        repeated(U"http://a.", n),
        repeated(U"http://!", n),
        U"http://" + repeated(U".", n),
        U"http://" + repeated(U"?", n) + U"x.y",
        repeated(U"-www.a.bc", n),
        repeated(U"http://x@y.org", n),
        repeated(U"a@", n),
        repeated(U"!a.b@", n),
        repeated(U"\u00e9http://", n),
        repeated(U"http://\u00e9", n) + U".fr",
        repeated(U"(http://a.bc)", n),
    };
    for (const auto& text : rows) {
        // Rows are at least 6000 characters long, so 16 are there to take. Several rows share the
        // same beginning, so the label narrows down the row without always naming it.
        SCOPED_TRACE(std::string(text.begin(), text.begin() + 16));
        EXPECT_EQ(links::find_urls(text), plain::find_urls(text));
    }
}

TEST(FindUrlsScan, LongHostileRunEndsWithOneMatchOrNone) {
    // 80,000 characters: no dot, no address; one dot at the end, one address spanning them all.
    const std::u32string run = repeated(U"http://", 80000);
    EXPECT_TRUE(links::find_urls(run).empty());
    const auto one = links::find_urls(run + U".org");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].start, 0u);
    // The first start takes the whole run and the 4 characters of ".org", leaving no text for a
    // second match.
    EXPECT_EQ(one[0].end, run.size() + 4);
    // Each domain would be a single "a" followed by another "@", or empty at the end, so no mail
    // address forms.
    const auto mails = links::find_urls(repeated(U"a@", 80000));
    EXPECT_TRUE(mails.empty());
}

TEST(FindUrlsScan, EveryCorpusPageMatchesThePlainScan) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    std::size_t pages = 0;
    std::size_t matches = 0;
    for (const auto& file : tk::corpus_files()) {
        // The long documents are for speed; the rest is every kind of text the corpus has.
        if (file.rel.starts_with("long/") || !file.password.empty()) continue;
        const auto r = tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", file.path.string(), "-"});
        // A file that pdftotext cannot read is passed over; the page count at the end guards
        // against too many being lost this way.
        if (r.exit_code != 0) continue;
        std::size_t from = 0;
        for (std::size_t page = 0; from <= r.out.size(); ++page) {
            // Pages end in a form feed. If none is left, the page runs to the end of the output,
            // and from then passes the size and ends the loop.
            const std::size_t ff = std::min(r.out.find('\f', from), r.out.size());
            const std::u32string text = chars_of(std::string_view(r.out).substr(from, ff - from));
            // Must come before the empty-page check, or an empty page would be read again forever.
            // An output that ends in a form feed yields one such page, which is not counted.
            from = ff + 1;
            if (text.empty()) continue;
            SCOPED_TRACE(file.rel + " page " + std::to_string(page + 1));
            const auto found = links::find_urls(text);
            EXPECT_EQ(found, plain::find_urls(text));
            ++pages;
            matches += found.size();
        }
    }
    // The corpus has pages with addresses: a scan that finds none would pass vacuously.
    EXPECT_GT(pages, 100u);
    EXPECT_GT(matches, 10u);
}

} // namespace

}  // namespace find_urls_scan_test
