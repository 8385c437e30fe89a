// The URL reader against Node's WHATWG URL class: for each address, whether it parses and the
// host it finds must agree. One node run answers the whole table.

#include "links/url.hpp"

#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace url_oracle_test {

namespace {

// Builds the input table: each host in three addresses, then the addresses that test other parts
// of the syntax. The strings must be valid UTF-8, because the table is written out as JSON and
// dump() throws on bytes that aren't.
std::vector<std::string> addresses() {
    const std::vector<std::string> hosts = {
        // Domains, IDN and punycode.
        "example.com", "EXAMPLE.Com", "exa_mple.com", "m\u00FCnchen.de", "xn--mnchen-3ya.de",
        "XN--MNCHEN-3YA.DE", "\u043F\u0440\u0438\u043C\u0435\u0440.com", "xn--e1afmkfd.com",
        "fa\u00DF.de", "\u65E5\u672C.jp", "\uFF41\uFF42\uFF43.com", "a\u3002b.com", "a..b",
        ".example.com", "example.com.", "xn--a.com", "xn--.com", "a\u200Db.com", "ab--c.com",
        "-ab-.com", "a%2Eb.com", "%65xample.com", "%C3%BC.de", "%FF.com", "exa%20mple.com",
        "exa%mple.com", "ex<ample.com", "ex^ample.com", "ex|a.com", "ex*a.com", "\u00E9.\u00E9",
        "\u0627\u0644\u0639\u0631\u0628\u064A\u0629.com", "xn--ls8h.la",
        "\u2160.com", "\u00AD.com", "a\u00ADb.com", "\u0301a.com",
        // IPv4 in its number forms.
        "127.0.0.1", "2130706433", "0x7f000001", "0X7F.0.0.1", "0177.0.0.1", "0x7f.1", "127.1",
        "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.0.0.1", "1.2.3.256", "0x100.1", "4294967295",
        "4294967296", "09.1.1.1", "0x", "1.0x", "foo.09", "foo.1", "foo.0x1", "01.02.03.04",
        "0xffffffff", "1.2.3.4..", "1..2.3", "0", "00", "1.2.0x", "\uFF11.2.3.4", "99999999999",
        // IPv6.
        "[::1]", "[0:0:0:0:0:0:0:1]", "[1:2:3:4:5:6:7:8]", "[1::]", "[::ffff:1.2.3.4]",
        "[::1.2.3.4]", "[1:2:3:4:5:6:1.2.3.4]", "[1::2::3]", "[1:2:3:4:5:6:7:8:9]",
        "[::ffff:1.2.3]", "[::1", "[1:0:0:2:0:0:0:3]", "[0:0:1:0:0:1:0:0]", "[ABCD::EF]",
        "[::01.2.3.4]", "[12345::]", "[:1]", "[1:]", "[fe80::1%25eth0]", "[::]", "[::1]x",
        "[1:2:3:4:5:6:7::]", "[::1.2.3.4x]", "[::256.1.1.1]"};
    // Text to put before and after a host. Together the pairs cover user information, ports, a
    // scheme in capitals, an address that ends with the host, and a special scheme with no slashes
    // whose path starts with a backslash, which the URL rules read as a slash.
    const std::vector<std::string> decorations[] = {
        {"http://", "/"}, {"https://user:pw@", ":8080/x?y#z"}, {"HTTP://", ""},
        {"http:", "\\p"}, {"wss://a@b@", ":65535"}};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Every host with the plain decoration, and two others in turn.
        out.push_back("http://" + hosts[i] + "/");
        // The two picks move on by one with each host: host 0 gets decorations 1 and 2, host 3
        // gets 4 and 0. So the decorations meet domains, IPv4 and IPv6 hosts without the table
        // growing to the full product.
        for (std::size_t k = 1; k <= 2; ++k) {
            const auto& d = decorations[(i + k) % std::size(decorations)];
            out.push_back(d[0] + hosts[i] + d[1]);
        }
    }
    const std::vector<std::string> extra = {
        // Slashes, backslashes, user information, ports.
        "http:example.com", "http:///example.com", "http:\\\\example.com\\x", "https:/\\x",
        "http://", "http:///", "http://@x", "http://@/", "http://u@/", "http://:80/",
        "http://x:", "http://x:0", "http://x:65536", "http://x:08", "http://x:8a",
        "http://x:-1", "http://a:b@c:d@e/", "http://a@b:c@d/", "http://a%40b@c/",
        "http://x:80?q", "http://x#frag", "http://x?@y/", "http://x\\@y/", "http://x/@y",
        "http://[::1]:80/", "http://[::1]80/", "http://x:99999999999999999999/",
        // Tabs, new lines and spaces.
        "ht\ttp://exa\nmple.com/", " http://x/ ", "\nhttp://x\r\n", "http://ex ample.com/",
        "http://x\t:8\n0/", "\x01http://x\x1F",
        // Schemes.
        "HTTPS://X", "Http://X", "1http://x", "h\u00E9://x", "http//x", ":http://x", "",
        "mailto:ann@example.com", "MAILTO:ann", "mailto:", "mailto://host/x", "mailto://[::1]/",
        "mailto://a b/", "mailto://ex%20ample/", "mailto://a<b/", "mailto://a@/",
        "mailto://:80/", "mailto://x:99999/", "mailto://h\u00E9/", "mailto:/x", "mailto:?x",
        "mailto:a@b?subject=x&body=%0A", "sms://x", "foo+bar.baz:x", "ws://x", "wss://[::1]",
        "ftp://ftp.example.com/"};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Where Node's IDNA does not apply the bidi rule of UTS #46, which the URL rules switch on
// (CheckBidi): a label may not start with an Arabic-Indic digit, and a left-to-right label may
// not hold one. Node accepts both; they stay out of the table above.
TEST(UrlOracle, BidiRuleHolds) {
    EXPECT_FALSE(quorvant_engine::links::url::parse("http://a\u0661.com/"));
    EXPECT_FALSE(quorvant_engine::links::url::parse("http://\u0661\u0662.com/"));
    // This label starts with an Arabic letter, so it is right-to-left and may hold the digit. The
    // check guards against refusing such digits altogether.
    const auto ok = quorvant_engine::links::url::parse("http://\u0627\u0661.com/");
    ASSERT_TRUE(ok);
    // The host comes back in its ASCII form, so the label is compared as punycode.
    EXPECT_EQ(ok->host, "xn--mgb0j.com");
}

TEST(UrlOracle, AgreesWithNode) {
    if (!quorvant_testkit::tool_exists("node")) {
        // Where CI is set, a missing node is a failure, so that the comparison can't drop out of
        // the run unnoticed; elsewhere the test is skipped.
        if (std::getenv("CI")) FAIL() << "node is missing";
        GTEST_SKIP() << "node is missing";
    }
    const auto table = addresses();
    // Guards against a table that lost rows, which would let the test pass with less covered.
    ASSERT_GE(table.size(), 300u);
    quorvant_testkit::TempDir dir;
    // The addresses go through a file, so tabs, new lines and control characters reach the script
    // unchanged.
    quorvant_testkit::write_file(dir.file("in.json"), nlohmann::json(table).dump());
    // With -e there is no script path among the arguments, so the input file is argv[1]. A refused
    // address still gets a row, which keeps the answers in step with the table; the loop below
    // pairs them by index. The protocol loses its final colon to match our scheme.
    const char* script = R"(
        const fs = require('fs');
        const input = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
        const out = input.map((s) => {
            try {
                const u = new URL(s);
                return [true, u.protocol.slice(0, -1), u.hostname];
            } catch (e) {
                return [false, '', ''];
            }
        });
        process.stdout.write(JSON.stringify(out));
    )";
    const auto run = quorvant_testkit::run_tool({"node", "-e", script, dir.file("in.json")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto answers = nlohmann::json::parse(run.out);
    ASSERT_EQ(answers.size(), table.size());

    int disagreements = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // dump() escapes control characters, so the failing address can be read in the report.
        SCOPED_TRACE(nlohmann::json(table[i]).dump());
        const bool node_ok = answers[i][0].get<bool>();
        const auto ours = quorvant_engine::links::url::parse(table[i]);
        EXPECT_EQ(ours.has_value(), node_ok);
        if (ours && node_ok) {
            EXPECT_EQ(ours->scheme, answers[i][1].get<std::string>());
            EXPECT_EQ(ours->host.value_or(""), answers[i][2].get<std::string>());
        }
        // Counts accept-or-refuse differences; a wrong scheme or host fails through its own check
        // and isn't in this total.
        if (ours.has_value() != node_ok) ++disagreements;
    }
    EXPECT_EQ(disagreements, 0);
}

} // namespace

}  // namespace url_oracle_test
