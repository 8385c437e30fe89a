/*
 * Checks how link addresses are accepted, refused and shown, mostly through tables of inputs with
 * their expected results. document_url is tested for the exact text it returns or the kind and
 * wording of its refusal, including mail parameters hidden under several layers of percent
 * escapes. The remaining tests call the smaller pieces directly: the hidden-character list, the
 * split into authority and host, the flags for look-alike names and the writing systems of single
 * characters. The tests share no state and can run in any order.
 */
#include "quorvant_engine/links.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace address_test {

namespace {

using quorvant_engine::links::BlockedLink;
using quorvant_engine::links::document_url;
using Kind = BlockedLink::Kind;

// Turns either outcome into one string, so a failed comparison prints the accepted text or the
// reason for refusal. The quotes make stray spaces at either end visible.
std::string show(const quorvant_core::Result<std::string, BlockedLink>& r) {
    return r ? "accepted \"" + *r + "\"" : r.error().message();
}

struct Case {
    std::string address;
    // The alternative held here selects the check in the loop below: a string means the address
    // must pass with exactly this text, a Kind means it must be refused for that reason.
    std::variant<std::string, Kind> want; // the accepted text, or the refusal
};

// The rows also fix the order of the checks. Trimming comes before the search for hidden
// characters: a trailing U+00A0 is dropped and a lone U+3000 gives Empty, though both are on the
// hidden list. The same kind of character inside the address gives HiddenCharacters.
TEST(DocumentUrl, Cases) {
    // The long row is at the limit: 20 characters of prefix plus 2028 letters make 2048. Mail
    // parameter names match from their start, so "attachment" is refused while "reattach" and
    // "attac" pass. Escapes are undone repeatedly: "at%2574ach" becomes "at%74ach", then "attach".
    const Case cases[] = {
        // Accepted, trimmed; schemes compare in lower case.
        {"  https://example.com/a?b#c \u00A0\n", "https://example.com/a?b#c"},
        {"HTTPS://Example.COM", "HTTPS://Example.COM"},
        {"http://user:pw@example.com:8080/x", "http://user:pw@example.com:8080/x"},
        {"http://[::1]/", "http://[::1]/"},
        {"http://0x7f.1/", "http://0x7f.1/"},
        {"http://xn--e1afmkfd.com/", "http://xn--e1afmkfd.com/"},
        {"http://\u043F\u0440\u0438\u043C\u0435\u0440.com/", "http://\u043F\u0440\u0438\u043C\u0435\u0440.com/"},
        {"mailto:ann@example.com", "mailto:ann@example.com"},
        {"mailto:ann@example.com?subject=Hello%20there&body=Hi", "mailto:ann@example.com?subject=Hello%20there&body=Hi"},
        {"mailto:a@b?subject=inserted%20text", "mailto:a@b?subject=inserted%20text"},
        {"mailto:a@b?body=C:\\\\dir", "mailto:a@b?body=C:\\\\dir"},
        // Empty, length, hidden characters.
        {"", Kind::Empty},
        {" \t\u3000 ", Kind::Empty},
        {"https://example.com/" + std::string(2028, 'a'), "https://example.com/" + std::string(2028, 'a')},
        {"https://example.com/\u200B", Kind::HiddenCharacters},
        {"https://exa\u202Emple.com/", Kind::HiddenCharacters},
        {"mailto:a@b\u00ADc", "mailto:a@b\u00ADc"}, // a soft hyphen is not on the list
        {"https://example.com/a\tb", Kind::HiddenCharacters},
        {"https://example.com/\xFF", Kind::HiddenCharacters},
        // Schemes.
        {"javascript:alert(1)", Kind::Scheme},
        {"ftp://example.com/", Kind::Scheme},
        {"FILE:///etc/passwd", Kind::Scheme},
        {"example.com", Kind::Incomplete},
        {":foo", Kind::Incomplete},
        {"1http://x", Kind::Incomplete},
        {"ht tp://x", Kind::Incomplete},
        // Web addresses without a usable host.
        {"http:example.com", Kind::Incomplete},
        {"http://", Kind::Incomplete},
        {"http:///x", Kind::Incomplete},
        {"http://user@/x", Kind::Incomplete},
        {"http://exa mple.com/", Kind::Incomplete},
        {"http://example.com:99999/", Kind::Incomplete},
        {"http://example.com:8a/", Kind::Incomplete},
        {"http://1.2.3.256/", Kind::Incomplete},
        {"http://[::1/", Kind::Incomplete},
        {"http://exa%mple.com/", Kind::Incomplete},
        {"http://xn--a.com/", Kind::Incomplete},
        {"https://a\u200Db.com/", Kind::HiddenCharacters},
        // Mail parameters.
        {"mailto:", Kind::Incomplete},
        {"MAILTO:", Kind::Incomplete},
        {"mailto:a@b?Attach=/etc/passwd", Kind::AttachesFile},
        {"mailto:a@b?attachment \"= x", Kind::AttachesFile},
        {"mailto:a@b?x=1&Insert_File+=y", Kind::AttachesFile},
        {"mailto:a@b?x-Insert_File=y", "mailto:a@b?x-Insert_File=y"}, // one word, not "insert..."
        {"mailto:a@b?attach%3D%2Fetc%2Fpasswd", Kind::AttachesFile},
        {"mailto:a@b?at%2574ach=x", Kind::AttachesFile},
        {"mailto:a@b?reattach=x", "mailto:a@b?reattach=x"},
        {"mailto:a@b?attac=x", "mailto:a@b?attac=x"},
        {"mailto:a@b?subject=%3D%3Futf-8%3FQ%3Fx%3F%3D", Kind::EncodedText},
        {"mailto:a@b?subject==?utf-8?B?eA==?=", Kind::EncodedText},
        {"mailto:a@b?body=\\x41", Kind::EncodedText},
        {"mailto:a@b?body=\\101", Kind::EncodedText},
        {"mailto:a@b?body=%5Cx41", Kind::EncodedText},
        {"mailto:a@b?body=a=?b", "mailto:a@b?body=a=?b"},
    };
    for (const auto& c : cases) {
        // Adds the address to each failure message from this pass, since every row shares the same
        // assertions.
        SCOPED_TRACE(c.address);
        const auto got = document_url(c.address);
        if (const auto* text = std::get_if<std::string>(&c.want)) {
            EXPECT_EQ(show(got), "accepted \"" + *text + "\"");
        } else {
            // This must be the fatal form: error() on the next line is meaningful only for a
            // refusal. A wrongly accepted address therefore ends the test, and later rows are not
            // run.
            ASSERT_FALSE(got) << show(got);
            EXPECT_EQ(got.error().kind, std::get<Kind>(c.want)) << show(got);
        }
    }
}

TEST(DocumentUrl, Messages) {
    EXPECT_EQ(document_url("javascript:void(0)").error().message(),
              "it is a \u201Cjavascript:\u201D address");
    // The message gives the scheme in lower case even when it was typed in capitals.
    EXPECT_EQ(document_url("FTP://x").error().message(), "it is a \u201C" "ftp:\u201D address");
    EXPECT_EQ(document_url("http://x/" + std::string(2049 - 9, 'a')).error().message(),
              "the address is 2049 characters long");
    // Characters, not bytes: 2048 two-byte letters pass the length check.
    std::string wide = "http://x/";
    while (wide.size() < 9 + 2 * (2048 - 9)) wide += "\u00E9";
    EXPECT_TRUE(document_url(wide)) << show(document_url(wide));
    // One more letter makes 2049 characters, and the refusal carries that count, not the byte
    // count of over 4000. The parentheses around BlockedLink keep the macro from splitting its
    // arguments at the commas inside the braces.
    EXPECT_EQ(document_url(wide + "\u00E9").error(), (BlockedLink{Kind::TooLong, 2049, {}}));
    EXPECT_EQ(document_url("   ").error().message(), "the address is empty");
    // The text before the colon is no accepted scheme either, but the hidden character is what
    // gets reported.
    EXPECT_EQ(document_url("a\u2060b:x").error().message(),
              "the address contains hidden or invisible characters");
    EXPECT_EQ(document_url("mailto:").error().message(),
              "the address isn't a complete web or email address");
    EXPECT_EQ(document_url("mailto:x?attach=y").error().message(),
              "it asks your email app to attach or insert a file from your computer");
    EXPECT_EQ(document_url("mailto:x?s==?a?=").error().message(),
              "it contains encoded text that some email apps turn into other instructions");
}

// Escapes nested n times: each decoding peels one layer.
std::string nest(std::string s, int n) {
    // Each pass escapes every "%" once, so "%3D" becomes "%253D", then "%25253D". With n at 0 the
    // text comes back unchanged.
    for (int i = 0; i < n; ++i) {
        std::string out;
        for (const char c : s) {
            if (c == '%') {
                out += "%25";
            } else {
                out += c;
            }
        }
        // The result replaces s only after the whole pass. Editing s in place could escape the "%"
        // of a freshly written "%25" again.
        s = out;
    }
    return s;
}

TEST(DocumentUrl, MailParametersDecodeEightRoundsThenCheckOnce) {
    // "attach%3Dx" hides its "=" behind one escape; seven more layers of "%25" make eight
    // decodings, and the ninth check sees "attach=x".
    EXPECT_EQ(document_url("mailto:a@b?" + nest("attach%3Dx", 7)).error().kind,
              Kind::AttachesFile);
    // Nine layers: after eight decodings the text still reads "attach%3Dx", which is judged as
    // it stands, without decoding further.
    EXPECT_TRUE(document_url("mailto:a@b?" + nest("attach%3Dx", 8)));
    // Three added layers and the text's own escapes take four decodings to reveal "=?x?=", well
    // within the eight rounds.
    EXPECT_EQ(document_url("mailto:a@b?" + nest("%3D%3Fx%3F%3D", 3)).error().kind,
              Kind::EncodedText);
}

TEST(HidesText, ExactlyTheList) {
    using quorvant_engine::links::hides_text;
    // Mostly the ends of ranges and single code points, so a range that shrinks by one is noticed.
    const char32_t hidden[] = {0x0,    0x9,    0x1F,   0x7F,   0x85,   0x9F,   0xA0,
                               0x1680, 0x2000, 0x200A, 0x200B, 0x200F, 0x2028, 0x2029,
                               0x202A, 0x202E, 0x202F, 0x205F, 0x2060, 0x2064, 0x2066,
                               0x2069, 0x3000, 0xFEFF};
    // Many of these sit right beside a hidden one: 0x2010 follows 0x200F, 0x2065 lies between
    // 0x2064 and 0x2066, and 0xFEFE precedes 0xFEFF. A range that grows by one fails here.
    const char32_t shown[] = {0x20,   0x41,   0xA1,   0xAD,   0x180E, 0x2010, 0x2027,
                              0x2030, 0x205E, 0x2065, 0x206A, 0x2FFF, 0xFEFE, 0xFFFD, 0x1F600};
    for (const char32_t c : hidden) EXPECT_TRUE(hides_text(c)) << static_cast<unsigned>(c);
    for (const char32_t c : shown) EXPECT_FALSE(hides_text(c)) << static_cast<unsigned>(c);
}

TEST(DisplayHost, LookAlikeFlags) {
    using quorvant_engine::links::display_host;
    using quorvant_engine::links::HostDisplay;
    struct Row {
        const char* address;
        // Empty when the address has no host to show. In the rows below, the first flag is true
        // for names with characters outside ASCII, and the second only where Latin is mixed with
        // Cyrillic.
        std::optional<HostDisplay> want;
    };
    // Hosts are compared in normalized form: user and port are gone, letters are lower case, 0x7f
    // becomes 127, and a Cyrillic name equals its "xn--" spelling.
    const Row rows[] = {
        {"https://example.com/", HostDisplay{"example.com", false, false}},
        {"https://User@EXAMPLE.com:8443/", HostDisplay{"example.com", false, false}},
        {"http://0x7f.0.0.1/", HostDisplay{"127.0.0.1", false, false}},
        {"http://[0:0::1]/", HostDisplay{"[::1]", false, false}},
        // Wholly Cyrillic: another alphabet, not mixed.
        {"https://xn--e1afmkfd.com/", HostDisplay{"xn--e1afmkfd.com", true, false}},
        {"https://\u043F\u0440\u0438\u043C\u0435\u0440.com/",
         HostDisplay{"xn--e1afmkfd.com", true, false}},
        // Latin with one Cyrillic letter.
        {"https://xn--pypal-4ve.com/", HostDisplay{"xn--pypal-4ve.com", true, true}},
        // Latin with Han and Hiragana: ordinary Japanese.
        {"https://xn--abc-r73b4fvb9jm026a6htb.com/",
         HostDisplay{"xn--abc-r73b4fvb9jm026a6htb.com", true, false}},
        // Latin with Hangul: Korean.
        {"https://xn--abc-ot8l948gbwt.kr/", HostDisplay{"xn--abc-ot8l948gbwt.kr", true, false}},
        {"https://xn--fsqu00a.xn--fiqs8s/", HostDisplay{"xn--fsqu00a.xn--fiqs8s", true, false}},
        {"https://xn--mnchen-3ya.de/", HostDisplay{"xn--mnchen-3ya.de", true, false}},
        {"https://x/", HostDisplay{"x", false, false}},
        {"https://", std::nullopt},
        {"https://@/", std::nullopt},
        {"mailto:a@b", std::nullopt},
        {"https://xn--a.com/", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(display_host(r.address), r.want);
    }
}

TEST(DisplayHost, AuthorityAndHost) {
    using quorvant_engine::links::authority;
    using quorvant_engine::links::host;
    // The authority keeps the user and port; removing them is left to host.
    EXPECT_EQ(authority("HTTP://u@h:1/p"), "u@h:1");
    // The literal holds a single backslash, which ends the authority just as a slash does.
    EXPECT_EQ(authority("https://h\\p"), "h");
    EXPECT_EQ(authority("https://h?q"), "h");
    EXPECT_EQ(authority("https:/h"), std::nullopt);
    EXPECT_EQ(authority("ftp://h"), std::nullopt);
    // The last "@" ends the user part, so "a@b" is dropped and "h" remains.
    EXPECT_EQ(host("a@b@h:80"), "h");
    // Colons inside the brackets belong to the address; only the one after "]" starts a port.
    EXPECT_EQ(host("[::1]:80"), "[::1]");
    EXPECT_EQ(host("[::1"), std::nullopt);
    EXPECT_EQ(host("u@"), std::nullopt);
    EXPECT_EQ(host(":80"), std::nullopt);
}

TEST(WritingSystems, CombinedSets) {
    using quorvant_engine::links::Writing;
    using quorvant_engine::links::writing_systems;
    // Digits, hyphens and combining marks give no value at all, unlike letters, which give a set.
    EXPECT_EQ(writing_systems(U'1'), std::nullopt);
    EXPECT_EQ(writing_systems(U'-'), std::nullopt);
    EXPECT_EQ(writing_systems(0x0301), std::nullopt); // combining acute: Inherited
    const auto han = writing_systems(0x6F22);
    ASSERT_TRUE(han);
    EXPECT_EQ(han->size(), 4u);
    // The position matters as well as the content: reordering the set for Han characters breaks
    // this check.
    EXPECT_EQ((*han)[1], (Writing{Writing::Kind::Japanese, 0}));
    const auto kana = writing_systems(0x30A2);
    ASSERT_TRUE(kana);
    EXPECT_EQ(kana->size(), 2u);
    const auto latin = writing_systems(U'a');
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->size(), 1u);
}

} // namespace

}  // namespace address_test
