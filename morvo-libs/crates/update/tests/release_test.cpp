// The release feed reader, the rules for names and links taken from it, the version reader and
// the choice of a release file.

#include "morvo_update/platform.hpp"
#include "morvo_update/release.hpp"
#include "morvo_update/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace morvo_update;
using platform::AssetKind;

// The first address serves the API and the second the web pages. Links in the feed are held
// against the second one, so kPrefix and kPage below repeat it together with the repository.
const release::Service kService{"https://api.example", "https://web.example"};
constexpr std::string_view kRepo = "owner/app";
const std::string kPrefix = "https://web.example/owner/app/releases/download/";
const std::string kPage = "https://web.example/owner/app/releases";

// Folds the three outcomes into one text so that a table row can hold any of them: a failed read,
// a good read with no suitable release, and a release shown by its tag. The error is tested first
// because the inner optional exists only on success.
std::string show(const quorvant_core::Result<std::optional<release::Release>, release::Error>& r) {
    if (!r) return "error: " + r.error();
    if (!*r) return "none";
    return (*r)->tag_name;
}

// Passes false as the last argument, which leaves pre-releases out of the choice. A test that
// wants them calls the parser itself with true.
std::string list(std::string_view text) {
    return show(release::parse_github_release_list(text, kService, kRepo, false));
}

TEST(ReleaseList, WholeTextRulesAndElementChoice) {
    struct Row {
        std::string text;
        std::string want;
    };
    // The choice goes by version, not by position: 1.10.0 beats 1.9.0 because numbers are compared
    // as numbers. On equal precedence the earlier element stays, so v1.2.0 wins over 1.2.0, and
    // build metadata doesn't lift 1.2.0+build.5 above 1.2.0. A draft is skipped for a JSON true,
    // while the string "true" doesn't count. A pre-release is recognised by its version text or by
    // its flag; either is enough. Unusable elements are passed over without failing the whole
    // list.
    const std::vector<Row> rows{
        {"[]", "none"},
        {"{}", "error: unexpected answer from GitHub"},
        {"[] \n\r\t", "none"},
        {R"([{"message":"Not Found"}])", "none"},
        {R"([{"tag_name":"3.0.0","draft":true},{"tag_name":"1.0.0"}])", "1.0.0"},
        {R"([{"tag_name":"1.0.0"},{"tag_name":"3.0.0","draft":"true"}])", "3.0.0"},
        {R"([{"tag_name":"v1.2.0"},{"tag_name":"1.2.0"}])", "v1.2.0"},
        {R"([{"tag_name":"1.2.0"},{"tag_name":"1.2.0+build.5"}])", "1.2.0"},
        {R"([{"tag_name":"2.0.0-beta.1","prerelease":false},{"tag_name":"1.0.0"}])", "1.0.0"},
        {R"([{"tag_name":"2.0.0","prerelease":true},{"tag_name":"1.0.0"}])", "1.0.0"},
        {R"([{"tag_name":"nightly"},{"tag_name":"0.9.0"}])", "0.9.0"},
        {R"([{"tag_name":"1.0.0","message":"x"}])", "none"},
        {R"([false, 7, "1.0.0", {"tag_name":5}, {"tag_name":""}])", "none"},
        {"[{\"tag_name\":\"" + std::string(65, '1') + "\"}]", "none"},
        {R"([{"tag_name":"1.0.0"},{"tag_name":"1.10.0"},{"tag_name":"1.9.0"}])", "1.10.0"},
    };
    for (const auto& row : rows) EXPECT_EQ(list(row.text), row.want) << row.text;

    // Only the four JSON white-space bytes may follow the value.
    for (std::string tail : {"x", "\f", "\v", "\xc2\xa0", "[]"}) {
        // The check stops at the opening parenthesis, since the detail inside it isn't fixed by
        // this test. The last tail shows that a second complete JSON value is refused just like
        // stray text.
        EXPECT_TRUE(list("[]" + tail).starts_with("error: unreadable answer from GitHub ("))
            << tail;
    }
    // A 64-byte tag is accepted when it reads as a version.
    const std::string tag64 = "1.0.0-" + std::string(58, 'a');
    EXPECT_EQ(list("[{\"tag_name\":\"" + tag64 + "\"}]"), "none"); // a pre-release
    // The same text with pre-releases allowed gives the full tag, which proves that the "none"
    // above came from the pre-release rule and not from the length of the tag.
    EXPECT_EQ(show(release::parse_github_release_list("[{\"tag_name\":\"" + tag64 + "\"}]",
                                                      kService, kRepo, true)),
              tag64);
}

TEST(ReleaseList, FieldsAndTheirFallbacks) {
    const std::string name120(120, 'n');
    const std::string name121(121, 'n');
    // Byte 120 falls inside "é" (two bytes at 119 and 120).
    const std::string split = std::string(119, 'n') + "\xc3\xa9" + "n";
    // Builds a release around the given members. They are pasted right after tag_name, so each
    // argument has to begin with a comma. A failed read is recorded and replaced by an empty
    // release, which lets the remaining checks run.
    auto one = [](const std::string& members) {
        const auto r = release::release_from_value(R"({"tag_name":"v1.0.0")" + members + "}",
                                                   kService, kRepo);
        EXPECT_TRUE(r.has_value()) << members;
        return r.value_or(release::Release{});
    };
    // The limit is 120 bytes, and the ellipsis is added on top of it when something was cut. A
    // name of exactly 120 bytes passes unchanged; one of 121 loses its last byte.
    EXPECT_EQ(one(",\"name\":\"" + name120 + "\"").name, name120);
    EXPECT_EQ(one(",\"name\":\"" + name121 + "\"").name, name120 + "\u2026");
    // A cut at byte 120 would leave the first half of the two-byte letter and thus broken UTF-8,
    // so the cut moves back to 119 before the ellipsis is added.
    EXPECT_EQ(one(",\"name\":\"" + split + "\"").name, std::string(119, 'n') + "\u2026");
    // An empty name and one that isn't a string both fall back to the tag as the feed writes it,
    // with its leading v.
    EXPECT_EQ(one(R"(,"name":"")").name, "v1.0.0");
    EXPECT_EQ(one(R"(,"name":7)").name, "v1.0.0");

    // The offset is taken off: 10:00 at +02:00 is 08:00 UTC, the same second as in the next two
    // rows. Spaces around the text are ignored and the fraction of a second is dropped.
    EXPECT_EQ(one(R"(,"published_at":"2024-05-01T10:00:00+02:00")").published_at, 1714550400);
    EXPECT_EQ(one(R"(,"published_at":" 2024-05-01T08:00:00Z ")").published_at, 1714550400);
    EXPECT_EQ(one(R"(,"published_at":"2024-05-01T08:00:00.250Z")").published_at, 1714550400);
    EXPECT_EQ(one(R"(,"published_at":"yesterday")").published_at, std::nullopt);
    // A time without a zone could mean different moments, so it gives no value instead of being
    // read as UTC.
    EXPECT_EQ(one(R"(,"published_at":"2024-05-01T08:00:00")").published_at, std::nullopt);

    // One byte over the limit of 65,536, so the last byte gives way to the ellipsis.
    const std::string long_body(65'537, 'b');
    EXPECT_EQ(one(",\"body\":\"" + long_body + "\"").body, std::string(65'536, 'b') + "\u2026");
    EXPECT_EQ(one(R"(,"body":"notes")").body, "notes");
    EXPECT_EQ(one(R"(,"body":null)").body, "");
    EXPECT_TRUE(one(R"(,"prerelease":true)").prerelease);
    // As with the draft mark, a string in place of a JSON boolean doesn't set the flag.
    EXPECT_FALSE(one(R"(,"prerelease":"yes")").prerelease);

    struct Link {
        std::string url;
        bool kept;
    };
    // A link is kept when it is the releases page itself or a plain path beneath it. A query, a
    // fragment, a percent escape, a dot-dot or empty segment, a trailing slash, another scheme,
    // another owner or a user part before the host makes the reader fall back to the releases
    // page.
    const std::vector<Link> links{
        {kPage, true},
        {kPage + "/tag/v1.0", true},
        {kPage + "/tag/v1.0#notes", false},
        {kPage + "/tag/v1.0?x", false},
        {kPage + "/tag/../x", false},
        {kPage + "/tag//v1.0", false},
        {kPage + "/", false},
        {kPage + "/tag/v%31", false},
        {kPage + "/tag/a&b", false},
        {kPage + "/tag/a b", false},
        {"http://web.example/owner/app/releases", false},
        {"https://web.example/other/app/releases/tag/v1.0", false},
        {"https://user@web.example/owner/app/releases", false},
    };
    for (const auto& l : links) {
        // The address is pasted into the JSON without escaping, which works because no row
        // contains a quote or a backslash.
        const auto r = one(",\"html_url\":\"" + l.url + "\"");
        EXPECT_EQ(r.html_url, l.kept ? l.url : kPage) << l.url;
    }
}

// A bad digest or size costs an asset just that field, while a bad name or address drops the
// asset. Of the entries below, a, b, c and g survive. The number 3 in the array is skipped as
// well, and the order of the feed is kept.
TEST(ReleaseList, AssetsAreScreenedOneByOne) {
    const std::string hex(64, 'a');
    const std::string upper(64, 'A');
    const std::string text = R"([{"tag_name":"1.0.0","assets":[)"
                             R"({"name":"a.tar.gz","browser_download_url":")" +
                             kPrefix + R"(v1.0/a.tar.gz","digest":"sha256:)" + upper +
                             R"(","size":12},)"
                             R"({"name":"b.tar.gz","browser_download_url":")" +
                             kPrefix + R"(v1.0/b.tar.gz","digest":"SHA256:)" + hex +
                             R"(","size":-1},)"
                             R"({"name":"c.tar.gz","browser_download_url":")" +
                             kPrefix + R"(v1.0/c.tar.gz","digest":"sha256:)" + hex.substr(1) +
                             R"(","size":1.5},)"
                             R"({"name":".d","browser_download_url":")" + kPrefix +
                             R"(v1.0/.d"},)"
                             R"({"name":"e.tar.gz","browser_download_url":"https://evil.example/e.tar.gz"},)"
                             R"({"name":"f.tar.gz"}, 3,)"
                             R"({"name":"g.tar.gz","browser_download_url":")" +
                             kPrefix + R"(v1.0/g.tar.gz","size":18446744073709551615})"
                             R"(]}])";
    const auto r = release::parse_github_release_list(text, kService, kRepo, false);
    // Both layers must hold a value before the next line looks inside, so this stops the test
    // instead of only recording the failure.
    ASSERT_TRUE(r && *r);
    const auto& assets = (*r)->assets;
    ASSERT_EQ(assets.size(), 4u);
    // The digest was given in upper case and comes back in lower case, so later comparisons with a
    // computed hash can be made on plain text.
    EXPECT_EQ(assets[0], (release::Asset{"a.tar.gz", kPrefix + "v1.0/a.tar.gz", hex, 12}));
    // The digits are good here, but the upper-case prefix isn't accepted, so no digest is kept.
    // The negative size becomes 0.
    EXPECT_EQ(assets[1], (release::Asset{"b.tar.gz", kPrefix + "v1.0/b.tar.gz", std::nullopt, 0}));
    // A digest of 63 digits is dropped, and a size with a fraction becomes 0.
    EXPECT_EQ(assets[2], (release::Asset{"c.tar.gz", kPrefix + "v1.0/c.tar.gz", std::nullopt, 0}));
    // The largest 64-bit size must arrive exactly; a detour through a floating-point number would
    // round it.
    EXPECT_EQ(assets[3].size, UINT64_MAX);
}

TEST(ReleaseRules, FileNamesAndDownloadAddresses) {
    struct Name {
        std::string name;
        bool ok;
    };
    // Path separators, the colon, the bar, control characters and a leading dot are refused. The
    // bytes c2 85 are a control character in valid UTF-8, and a lone e9 isn't valid UTF-8 at all.
    // The length limit is 200 bytes.
    const std::vector<Name> names{
        {"App 1.0.dmg", true}, {"a:b", false},  {"a|b", false},   {"a\tb", false},
        {"", false},           {".", false},    {"..", false},    {".hidden", false},
        {"a/b", false},        {"a\\b", false}, {"a\x7f", false}, {"a\xc2\x85", false},
        {"caf\xc3\xa9", true},      {"caf\xe9", false}, {std::string(200, 'x'), true},     {std::string(201, 'x'), false},
    };
    for (const auto& n : names) EXPECT_EQ(release::valid_file_name(n.name), n.ok) << n.name;

    struct Url {
        std::string rest;
        bool ok;
    };
    // After the prefix there must be exactly two segments, the tag and the file. An escaped slash
    // or backslash is refused in either letter case, because decoding it would add a separator,
    // while an escaped space is allowed. The tag segment may have up to 64 bytes.
    const std::vector<Url> urls{
        {"v1.0/app-1.0.dmg", true},       {"v1.0/sub/app-1.0.dmg", false},
        {"v1.0/app-1.0.dmg?x=1", false},  {"v1.0/app-1.0.dmg#x", false},
        {"v1.0%2Fapp-1.0.dmg", false},    {"v1.0%2fapp-1.0.dmg", false},
        {"v1.0/x%5Capp.dmg", false},      {"v1.0/x%5capp.dmg", false},
        {"v1.0/x%20y.dmg", true},         {"../app-1.0.dmg", false},
        {"./app-1.0.dmg", false},         {"v1.0/.hidden", false},
        {"v1.0/", false},                 {"/app.dmg", false},
        {std::string(65, 't') + "/a", false}, {std::string(64, 't') + "/a", true},
    };
    for (const auto& u : urls) {
        EXPECT_EQ(release::download_url_under(kPrefix + u.rest, kPrefix), u.ok) << u.rest;
    }
    // The right host and repository aren't enough; the address has to start with the whole
    // download prefix.
    EXPECT_FALSE(release::download_url_under("https://web.example/owner/app/v1.0/a", kPrefix));

    // An at sign is fine in the path, but before the host it would mark a user name, as in one of
    // the refused links below. The scheme must be lower-case https and the host must not be empty.
    EXPECT_TRUE(release::safe_web_link("https://example.org/a/b-c_d~e.f+g,h=i@j"));
    for (std::string bad : {"http://example.org/", "https://", "https:///x", "https://u@h/",
                            "https://h\\x/", "https://h/a\xc2\xa0", "https://h/a\xe3\x80\x80",
                            "https://h/a'b", "https://h/a(b", "https://h/a{b", "HTTPS://h/",
                            "https://h/\x01"}) {
        EXPECT_FALSE(release::safe_web_link(bad)) << bad;
    }
    // The part before the filler has 10 bytes, so 1991 more make 2001 and are refused, while 1990
    // make exactly the permitted 2000.
    EXPECT_FALSE(release::safe_web_link("https://h/" + std::string(1991, 'a')));
    EXPECT_TRUE(release::safe_web_link("https://h/" + std::string(1990, 'a')));
}

TEST(ReleaseRules, ChecksumLines) {
    const std::string h(64, 'a');
    const std::string H(64, 'B');
    // A line that doesn't fit is skipped and reading goes on. Blanks around the line, a tab as
    // separator and several stars before the name are all tolerated, and the last line needs no
    // line break.
    const std::string text = h + "  app.dmg\n" +           // two spaces
                             H + " *app.tar.gz\r\n" +      // binary mode, upper case
                             h.substr(1) + "  short.dmg\n" + // 63 digits
                             h + "\n" +                    // the hash alone
                             h + "  .hidden\n" +           // not a file name
                             "# " + h + "  comment\n" +    // a comment
                             "  " + h + "\t**my file.zip  \n" + h + "  app.dmg";
    // The hash is turned to lower case. app.dmg is listed twice because the reader keeps repeated
    // names in the order of the lines and leaves the choice to its caller.
    const std::vector<release::Checksum> want{
        {h, "app.dmg"},
        {std::string(64, 'b'), "app.tar.gz"},
        {h, "my file.zip"},
        {h, "app.dmg"},
    };
    EXPECT_EQ(release::parse_sha256sums(text), want);
    EXPECT_TRUE(release::parse_sha256sums("").empty());
    // Bytes that aren't valid UTF-8 give an empty list, not a failure.
    EXPECT_TRUE(release::parse_sha256sums("\xff\xfe\n\n").empty());
}

TEST(ReleaseRules, LargeInputsAreReadWhole) {
    // A list of about 4 MiB with 10^5 assets, of which only the last one is acceptable.
    std::string text = R"([{"tag_name":"1.0.0","assets":[)";
    // The colon makes each of these names unacceptable, and they have no address either, so the
    // reader has to go through all of them to reach the good one.
    for (int i = 0; i < 100'000; ++i) text += R"({"name":"a:)" + std::to_string(i) + R"("},)";
    text += R"({"name":"ok.tar.gz","browser_download_url":")" + kPrefix + R"(v1/ok.tar.gz"}]}])";
    const auto r = release::parse_github_release_list(text, kService, kRepo, false);
    ASSERT_TRUE(r && *r);
    ASSERT_EQ((*r)->assets.size(), 1u);
    EXPECT_EQ((*r)->assets[0].name, "ok.tar.gz");

    // A million lines, one of them a checksum.
    std::string sums;
    for (int i = 0; i < 1'000'000; ++i) sums += "x\n";
    // The checksum stands in the very last line, so a reader that stopped early at some line or
    // byte limit would return nothing.
    sums += std::string(64, 'c') + "  f.tar.gz";
    EXPECT_EQ(release::parse_sha256sums(sums),
              (std::vector<release::Checksum>{{std::string(64, 'c'), "f.tar.gz"}}));
}

TEST(Versions, ReadingTable) {
    struct Row {
        std::string text;
        std::optional<std::string> want;
    };
    // Six characters plus 58 make 64, the longest version accepted. The rows below show that a
    // leading v isn't counted, while one more letter at the end is too much.
    const std::string v64 = "1.0.0-" + std::string(58, 'a');
    // One leading v in either case and surrounding blanks, Unicode ones included, are removed. A
    // missing third number becomes 0. A tilde starts a pre-release, and a hyphen part after it is
    // dropped, so 1.2.3~beta-4 gives 1.2.3-beta; without a tilde, 1.2.3-4 keeps its 4 as the
    // pre-release. Leading zeros are refused except in build metadata, and each number must fit in
    // 64 bits.
    const std::vector<Row> rows{
        {" v1.4.0 ", "1.4.0"},
        {"V2.0.0-rc.1", "2.0.0-rc.1"},
        {"\u3000v1.4.0\u00a0", "1.4.0"},
        {"vv1.4.0", std::nullopt},
        {"release-1.4.0", std::nullopt},
        {v64, v64},
        {"v" + v64, v64},
        {v64 + "a", std::nullopt},
        {"1.2.3~beta", "1.2.3-beta"},
        {"1.2.3~beta-4", "1.2.3-beta"},
        {"1.2.3~rc1-2", "1.2.3-rc1"},
        {"1.2.3-4", "1.2.3-4"},
        {"1.2+build.5", "1.2.0+build.5"},
        {"1.2", "1.2.0"},
        {"1.2-rc1", "1.2.0-rc1"},
        {"1.x", std::nullopt},
        {"1", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.02", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.2.3-01", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.2.3+", std::nullopt},
        {"1.2.3-a..b", std::nullopt},
        {"1.2.3+build.007", "1.2.3+build.007"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
        {"18446744073709551616.0.0", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto v = version::parse(row.text);
        // Compares the normalised text, with a refused version turned into an empty optional so
        // that both outcomes fit the same check.
        EXPECT_EQ(v ? std::optional(v->text()) : std::nullopt, row.want) << row.text;
    }
}

TEST(Versions, Precedence) {
    // Each is below the next, as SemVer's own example lists them.
    const std::vector<std::string> order{"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                         "1.0.0-beta",       "1.0.0-beta.2",  "1.0.0-beta.11",
                                         "1.0.0-rc.1",       "1.0.0",         "1.0.1",
                                         "1.1.0",            "2.0.0"};
    // Checks neighbours in both directions, so two versions wrongly treated as equal would fail
    // too. The pair beta.2 and beta.11 would fail if numeric parts were compared as text.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const auto a = version::parse(order[i]);
        const auto b = version::parse(order[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(version::newer(*b, *a)) << order[i + 1] << " > " << order[i];
        EXPECT_FALSE(version::newer(*a, *b));
    }
    // Build metadata doesn't count for precedence but does for equality, so the two comparisons
    // can't stand in for each other.
    const auto plain = version::parse("1.2.0");
    const auto built = version::parse("1.2.0+build.7");
    EXPECT_EQ(version::precedence(*plain, *built), std::strong_ordering::equal);
    EXPECT_NE(*plain, *built);
}

TEST(AssetNames, ReadingTable) {
    const std::vector<std::string> ids{"quorvant"};
    struct Row {
        std::string name;
        std::optional<platform::AssetName> want;
    };
    // The version may itself contain hyphens, so the platform has to be found from the end of the
    // name. The portable mark belongs to the file kind and not to the platform. Endings are
    // case-sensitive, the identifier must be followed directly by a hyphen, and a v before the
    // version is refused here although the version reader accepts it.
    const std::vector<Row> rows{
        {"quorvant-1.2.0-macos-universal.dmg",
         platform::AssetName{"quorvant", "1.2.0", "macos-universal", AssetKind::Dmg}},
        {"quorvant-1.2.0-beta.1-macos-arm64.dmg",
         platform::AssetName{"quorvant", "1.2.0-beta.1", "macos-arm64", AssetKind::Dmg}},
        {"quorvant-1.2.0-beta.1-linux-x86_64.tar.gz",
         platform::AssetName{"quorvant", "1.2.0-beta.1", "linux-x86_64", AssetKind::Tarball}},
        {"quorvant-1.2.0-windows-x64-portable.zip",
         platform::AssetName{"quorvant", "1.2.0", "windows-x64", AssetKind::PortableZip}},
        {"quorvant-1.2.0-linux-x86_64.pkg.tar.zst",
         platform::AssetName{"quorvant", "1.2.0", "linux-x86_64", AssetKind::ArchPackage}},
        {"quorvant-1.2.0-linux-x86_64.AppImage",
         platform::AssetName{"quorvant", "1.2.0", "linux-x86_64", AssetKind::AppImage}},
        {"quorvant-1.2.0-linux-x86_64.appimage", std::nullopt},
        {"quorvant-1.2.0-windows-x64.zip", std::nullopt},
        {"quorvant-1.2.0.dmg", std::nullopt},
        {"quorvant-macos-universal.dmg", std::nullopt},
        {"quorvantx-1.2.0-macos-universal.dmg", std::nullopt},
        {"quorvant-v1.2.0-macos-universal.dmg", std::nullopt},
        {"quorvant-1.x-macos-universal.dmg", std::nullopt},
        {"quorvant.dmg", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::parse_asset_name(row.name, ids), row.want) << row.name;
    }
    // A later identifier is tried when an earlier one fits but its version doesn't read ...
    const std::vector<std::string> two{"app", "app-pro"};
    // With the identifier app the version would be pro-1.0.0, which doesn't read, so app-pro gets
    // its turn.
    EXPECT_EQ(platform::parse_asset_name("app-pro-1.0.0-linux-x86_64.deb", two),
              (platform::AssetName{"app-pro", "1.0.0", "linux-x86_64", AssetKind::Deb}));
    // ... but not when the first fitting one has too few parts.
    EXPECT_EQ(platform::parse_asset_name("app-pro-linux.deb", two), std::nullopt);
}

// Builds a release whose assets stand in the order given, since feed order is part of what is
// tested. Digest and size are left empty because the checks here look at the chosen name and kind.
release::Release with_assets(const std::vector<std::string>& names) {
    release::Release r;
    r.tag_name = "v1.2.0";
    for (const auto& n : names) r.assets.push_back({n, kPrefix + "v1.2.0/" + n, std::nullopt, 0});
    return r;
}

// Joins the chosen file's name with the label of its kind, so one comparison covers both. The
// order of kinds is the order of preference.
std::string picked(const release::Release& r, platform::Platform p,
                   std::vector<AssetKind> kinds) {
    const std::vector<std::string> ids{"quorvant"};
    const auto got = platform::pick_asset(r, ids, p, kinds);
    return got ? got->first->name + " " + std::string(platform::label(got->second)) : "none";
}

TEST(AssetChoice, KindThenPlatformThenFeedOrder) {
    using platform::Arch;
    using platform::Os;
    const platform::Platform mac{Os::MacOs, Arch::X86_64};
    const platform::Platform linux64{Os::Linux, Arch::X86_64};
    const auto both = with_assets({"quorvant-1.2.0-macos-x86_64.dmg",
                                   "quorvant-1.2.0-macos-universal.dmg",
                                   "quorvant-1.2.1-macos-universal.dmg"});
    // The universal image wins over the one for the exact processor although it comes later in the
    // feed. The 1.2.1 file, later still, isn't taken.
    EXPECT_EQ(picked(both, mac, {AssetKind::Dmg}),
              "quorvant-1.2.0-macos-universal.dmg Disk image (.dmg)");
    // The platform fits, but the file is of a kind that wasn't asked for. An empty list of kinds
    // finds nothing either.
    EXPECT_EQ(picked(with_assets({"quorvant-1.2.0-macos-universal.tar.gz"}), mac, {AssetKind::Dmg}),
              "none");
    EXPECT_EQ(picked(both, mac, {}), "none");
    const auto linux_files = with_assets({"quorvant-1.2.0-linux-aarch64.tar.gz",
                                          "quorvant-1.2.0-linux-x86_64.deb",
                                          "quorvant-1.2.0-linux-x86_64.tar.gz", "SHA256SUMS.txt"});
    EXPECT_EQ(picked(linux_files, linux64, {AssetKind::Tarball}),
              "quorvant-1.2.0-linux-x86_64.tar.gz Tarball (.tar.gz)");
    // Swapping the two kinds changes the result while the feed stays the same, so the preference
    // of the caller outranks the order of the files.
    EXPECT_EQ(picked(linux_files, linux64, {AssetKind::Tarball, AssetKind::Deb}),
              "quorvant-1.2.0-linux-x86_64.tar.gz Tarball (.tar.gz)");
    EXPECT_EQ(picked(linux_files, linux64, {AssetKind::Deb, AssetKind::Tarball}),
              "quorvant-1.2.0-linux-x86_64.deb Debian package (.deb)");
    EXPECT_EQ(picked(linux_files, {Os::Linux, Arch::Aarch64}, {AssetKind::Tarball}),
              "quorvant-1.2.0-linux-aarch64.tar.gz Tarball (.tar.gz)");
    EXPECT_EQ(picked(linux_files, {Os::Linux, Arch::X86}, {AssetKind::Tarball}), "none");
    // A kind preferred earlier wins over a platform text preferred earlier.
    const platform::Platform win_arm{Os::Windows, Arch::Aarch64};
    const auto win = with_assets({"quorvant-1.2.0-windows-x86.msi",
                                  "quorvant-1.2.0-windows-arm64-portable.zip"});
    // An x86 installer is accepted on an ARM64 Windows machine, and it wins over the native
    // portable archive because its kind comes first.
    EXPECT_EQ(picked(win, win_arm, {AssetKind::Msi, AssetKind::PortableZip}),
              "quorvant-1.2.0-windows-x86.msi Installer (.msi)");
    // Linux names show the processor, while the macOS name leaves it out.
    EXPECT_EQ(platform::display_name(linux64), "Linux x64");
    EXPECT_EQ(platform::display_name({Os::Linux, Arch::Aarch64}), "Linux ARM64");
    EXPECT_EQ(platform::display_name(mac), "macOS");
}

} // namespace
