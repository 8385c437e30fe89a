/*
 * Checks how a link is resolved against a document's path. A fixed table pins the exact answer,
 * path or refusal, for pairs of link and base. Smaller tests look directly at parsed roots, device
 * names and message texts, and the table's comparison relies on those texts. A last test feeds
 * random joins of awkward pieces to resolve and checks properties of the accepted paths instead of
 * exact answers.
 */
#include "morvo_docpath/docpath.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace resolve_test {

namespace {

using morvo_docpath::Refused;
using morvo_docpath::resolve;

// One row; want holds either the exact path text or the reason for refusal. The fields are C
// strings, so a row cannot carry a NUL byte, and the table reaches that case through %00.
struct Case {
    const char* link;
    const char* base; // nullptr: no base
    std::variant<const char*, Refused> want;
};

// Turns an outcome into one string so that paths and refusals compare in a single EXPECT_EQ. The
// quotes keep the two apart, even for a file named like a message.
std::string show(const morvo_docpath::Result<std::string>& r) {
    return r ? "\"" + *r + "\"" : std::string(morvo_docpath::message(r.error()));
}

// Must format exactly as the overload above, since Cases compares the two outputs.
std::string show(const std::variant<const char*, Refused>& w) {
    if (const auto* s = std::get_if<const char*>(&w)) return "\"" + std::string(*s) + "\"";
    return std::string(morvo_docpath::message(std::get<Refused>(w)));
}

const Case kCases[] = {
    // Relative links against a POSIX document, and normalisation.
    {"x.pdf", "/Users/ann/report.pdf", "/Users/ann/x.pdf"},
    {"../y.pdf", "/Users/ann/report.pdf", "/Users/y.pdf"},
    {"../../../y.pdf", "/a/b.pdf", Refused::Invalid},
    {"../y.pdf", nullptr, "../y.pdf"},
    {"./a/./b.pdf", nullptr, "a/b.pdf"},
    {".", nullptr, "."},
    {"a/../..", nullptr, ".."},
    {"a\\b/c.pdf", "/d/r.pdf", "/d/a/b/c.pdf"},
    {"/x/../../y", nullptr, Refused::Invalid},
    // A rooted link takes the base's root.
    {"\\x\\y.pdf", nullptr, "/x/y.pdf"},
    {"\\x\\y.pdf", "D:\\a\\b.pdf", "D:\\x\\y.pdf"},
    {"/x/y.pdf", "C:rel.pdf", "/x/y.pdf"},
    // Drive-relative links.
    {"C:x.pdf", "c:\\docs\\a.pdf", "c:\\docs\\x.pdf"},
    {"C:x.pdf", "/Users/a.pdf", "C:x.pdf"},
    {"C:x.pdf", "D:\\docs\\a.pdf", "C:x.pdf"},
    {"D:", nullptr, "D:"},
    {"C:/a/b.pdf", nullptr, "C:\\a\\b.pdf"},
    {"C:\\a\\..\\..\\b.pdf", nullptr, Refused::Invalid},
    {"C:..\\b.pdf", nullptr, "C:..\\b.pdf"},
    // file: URLs.
    {"file:///Users/ann/My%20File.pdf", nullptr, "/Users/ann/My File.pdf"},
    {"FILE://LOCALHOST/tmp/a.pdf", nullptr, "/tmp/a.pdf"},
    {"file://localhost", nullptr, Refused::Invalid},
    {"file://server/share/a.pdf", nullptr, Refused::OtherComputer},
    {"file:///C|/dir/a.pdf", nullptr, "C:\\dir\\a.pdf"},
    {"file://C|/dir/a.pdf", nullptr, "C:\\dir\\a.pdf"},
    {"file:/C:", nullptr, "C:"},
    {"file:a.pdf?page=2#x", "/d/r.pdf", "/d/a.pdf"},
    {"file:%E9t%C3%A9.pdf", nullptr, "\u00E9t\u00E9.pdf"},
    {"file:%C3%A9%E9.pdf", nullptr, "\u00C3\u00A9\u00E9.pdf"}, // one run, not UTF-8 as a whole
    {"file:%80%9f.pdf", nullptr, "\u20AC\u0178.pdf"},
    {"file:%81.pdf", nullptr, Refused::Invalid}, // unassigned in Windows-1252: a C1 control
    {"file:%00.pdf", nullptr, Refused::Invalid},
    {"file:%C2%85.pdf", nullptr, Refused::Invalid},
    {"file:%E2%88%95etc", nullptr, Refused::Invalid}, // a decoded look-alike slash
    {"file:", nullptr, Refused::Invalid},
    {"file:?x", nullptr, Refused::Invalid},
    {"file:a%2", nullptr, "a%2"},
    {"file:%2e%2e/%2e%2e/x", "/a/b.pdf", Refused::Invalid},
    {"file:///%5C%5Cserver%5Cshare%5Cx", nullptr, Refused::OtherComputer},
    {"a%20b.pdf", nullptr, "a%20b.pdf"},
    // Screened characters.
    {"a\u0007.pdf", nullptr, Refused::Invalid},
    {"a\u0085.pdf", nullptr, Refused::Invalid},
    {"..\u2215etc", nullptr, Refused::Invalid},
    {"a\uFF0Fb", nullptr, Refused::Invalid},
    {"a\xFF.pdf", nullptr, Refused::Invalid},
    {"", nullptr, Refused::Invalid},
    // Schemes.
    {"mailto:ann", nullptr, Refused::NotFilePath},
    {"ms-settings:display", nullptr, Refused::NotFilePath},
    {"svn+ssh:repo", nullptr, Refused::NotFilePath},
    {"javascript:void(0)", nullptr, Refused::NotFilePath},
    {"HTTPS:x", nullptr, Refused::NotFilePath},
    {"abc:", nullptr, Refused::NotFilePath},
    {"ab:/x", nullptr, Refused::NotFilePath},
    {"notes:june.pdf", nullptr, "notes:june.pdf"},
    {"notes:june.pdf", "/d/r.pdf", "/d/notes:june.pdf"},
    {"a:b", nullptr, "a:b"},
    // Devices and dots-and-spaces names.
    {"CON:", nullptr, Refused::Device},
    {"com1:x", nullptr, Refused::Device},
    {"nul.txt", nullptr, Refused::Device},
    {"docs/COM1.pdf", nullptr, Refused::Device},
    {"lpt\u00B9", nullptr, Refused::Device},
    {"conin$", nullptr, Refused::Device},
    {"AUX .txt", nullptr, Refused::Device},
    {"com10.pdf", nullptr, "com10.pdf"},
    {"console.pdf", nullptr, "console.pdf"},
    {"docs/.../a.pdf", nullptr, Refused::Invalid},
    {"docs/. ./a.pdf", nullptr, Refused::Invalid},
    {"docs/..  /a.pdf", nullptr, Refused::Invalid},
    {"x.pdf", "/nul/b.pdf", "/nul/x.pdf"}, // the base is not screened for devices
    // Shares: only the document's own.
    {"\\\\server\\share\\a.pdf", "\\\\SERVER\\Share\\docs\\b.pdf", "\\\\server\\share\\a.pdf"},
    {"\\\\server\\share\\a.pdf", "/Users/x.pdf", Refused::OtherComputer},
    {"\\\\server\\share\\a.pdf", nullptr, Refused::OtherComputer},
    {"\\\\server\\other\\a.pdf", "\\\\server\\share\\b.pdf", Refused::OtherComputer},
    {"\\\\serverx\\share\\a.pdf", "\\\\server\\share\\b.pdf", Refused::OtherComputer},
    {"//server", nullptr, Refused::OtherComputer},
    {"//", nullptr, Refused::OtherComputer},
    {"a.pdf", "\\\\srv\\shr\\d\\b.pdf", "\\\\srv\\shr\\d\\a.pdf"},
    {"/x.pdf", "\\\\srv\\shr\\d\\b.pdf", "\\\\srv\\shr\\x.pdf"},
    {"a.pdf", "//", Refused::OtherComputer}, // a relative link inherits the base's refusal
    // Verbatim and device-namespace forms.
    {"\\\\?\\C:\\a\\b.pdf", nullptr, "\\\\?\\C:\\a\\b.pdf"},
    {"\\\\?\\C:\\a\\", nullptr, "\\\\?\\C:\\a"},
    {"\\\\?\\C:\\a\\..\\b.pdf", nullptr, Refused::Invalid},
    {"\\\\?\\C:\\a/b", nullptr, Refused::Invalid},
    {"\\\\?\\C:\\a\\\\b", nullptr, Refused::Invalid},
    {"\\\\?\\C:", nullptr, Refused::Device},
    {"\\\\?\\GLOBALROOT\\x", nullptr, Refused::Device},
    {"\\\\?\\Volume{1}\\x", nullptr, Refused::Device},
    {"\\\\?\\unc\\srv\\shr\\x", "\\\\SRV\\SHR\\b.pdf", "\\\\?\\UNC\\srv\\shr\\x"},
    {"\\\\.\\C:\\x", nullptr, Refused::Device},
    {"\\??\\C:\\x", nullptr, Refused::Device},
    {"/??", nullptr, Refused::Device},
    {"/./?\?/x", nullptr, Refused::Device},
    {"?\?/x", "/b.pdf", Refused::Device},
    {"/?\?\?/x", nullptr, "/?\?\?/x"},
    {"\\\\.\\UNC\\srv\\shr\\x", "\\\\srv\\shr\\b.pdf", "\\\\srv\\shr\\x"},
    {"//./UNC", nullptr, Refused::OtherComputer},
    {"//?/pipe/x", nullptr, Refused::Device},
    {"C:x.pdf", "\\\\?\\C:\\d\\b.pdf", "\\\\?\\C:\\d\\x.pdf"},
    // A base that is not UTF-8 is used on its bytes.
    {"x.pdf", "/h\xE9/r.pdf", "/h\xE9/x.pdf"},
    {"../x.pdf", "/h\xE9/r.pdf", "/x.pdf"},
    {"../../x.pdf", "/h\xE9/r.pdf", Refused::Invalid},
    {"x.pdf", "r\xE9.pdf", "x.pdf"},
    {"/x.pdf", "/h\xE9/r.pdf", "/x.pdf"},
};

TEST(Resolve, Cases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string("link ") + c.link + " base " + (c.base ? c.base : "(none)"));
        // Building a string_view from nullptr is undefined, so a missing base becomes nullopt.
        const auto base = c.base ? std::optional<std::string_view>(c.base) : std::nullopt;
        const auto got = resolve(c.link, base);
        EXPECT_EQ(show(got), show(c.want));
    }
}

TEST(Resolve, ParseGivesRootsAndComponents) {
    using morvo_docpath::parse;
    using Kind = morvo_docpath::Root::Kind;
    // A single letter before the colon reads as a drive, and with no separator after it the root
    // is drive-relative. A longer word can be a scheme instead: the table refuses abc: as no file
    // path.
    const auto drive_rel = parse("a:b", true);
    ASSERT_TRUE(drive_rel);
    EXPECT_EQ(drive_rel->root.kind, Kind::DriveRelative);
    // The letter keeps its written case, though matching ignores case: in the table C:x.pdf joins
    // c:\docs\a.pdf.
    EXPECT_EQ(drive_rel->root.letter, 'a');
    EXPECT_EQ(drive_rel->comps, std::vector<std::string>{"b"});

    // This prefix is folded into an ordinary share: srv and shr move to the root and only x stays
    // a component. With verbatim false, the table's answer for the same link is \\srv\shr\x.
    const auto share = parse("\\\\.\\UNC\\srv\\shr\\x", true);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->root.kind, Kind::Share);
    EXPECT_EQ(share->root.server, "srv");
    EXPECT_EQ(share->root.share, "shr");
    EXPECT_FALSE(share->root.verbatim);
    EXPECT_EQ(share->comps, std::vector<std::string>{"x"});

    // Device names pass when the caller parses a document path of its own.
    EXPECT_TRUE(parse("/dev/con/x", false));
    // The flag alone decides here: the component con is refused with true and accepted with false.
    EXPECT_EQ(parse("/dev/con/x", true).error(), Refused::Device);
}

TEST(Resolve, DeviceNames) {
    struct Row {
        const char* name;
        bool device;
    };
    // A match ignores case, trailing spaces and whatever follows a dot or colon, but not a leading
    // space. COM and LPT need exactly one digit: 0 and the superscripts two and three count,
    // superscript four does not, com10 has two digits and com has none.
    const Row rows[] = {{"CON", true},      {"con.txt", true},  {"Nul:stream", true},
                        {"COM0", true},     {"lpt\u00B2", true}, {"lpt\u00B3.x", true},
                        {"CONOUT$", true},  {"prn  ", true},    {"com10", false},
                        {"co", false},      {"com", false},     {"lpt\u2074", false},
                        {"console", false}, {" con", false},    {"comx", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(morvo_docpath::is_dos_device(r.name), r.device);
    }
}

// Cases compares refusals by text, so these four must stay distinct or a wrong reason could pass
// there.
TEST(Resolve, MessagesAreFixedTexts) {
    EXPECT_EQ(morvo_docpath::message(Refused::OtherComputer), "the path is on another computer");
    EXPECT_EQ(morvo_docpath::message(Refused::Device), "the path names a device, not a file");
    EXPECT_EQ(morvo_docpath::message(Refused::NotFilePath), "the link is not a file path");
    EXPECT_EQ(morvo_docpath::message(Refused::Invalid), "the path is not valid");
    // Checked at compile time, so a wider Refused stops the build.
    static_assert(sizeof(Refused) == 1);
}

// Generated links from the pieces that matter to the resolver. Whatever it answers, a result
// holds no control or look-alike character, never climbs above a root, and a rooted result
// resolves to itself.
TEST(Resolve, PropertyOverGeneratedLinks) {
    // Pieces are joined without separators, so a draw can form a whole URL, as file: + // +
    // localhost + / + a does, or a broken escape, as % followed by ~.
    const std::vector<std::string> pieces = {
        "/",      "\\",     ".",       "..",     "a",       "Z",      "b.pdf",  ":",
        "C:",     "c|",     "%",       "%2e",    "%2F",     "%5c",    "%41",    "%e9",
        "%C3%A9", "%00",    "%7f",     "%E2%88%95", "\u2215", "\uFF0F", "\uFF3C", "\u29F5",
        "con",    "LPT1",   "com\u00B9", "aux.txt", "nul ",  "?",      "??",     "#",
        "file:",  "FILE:",  "//",      "localhost", "http:", "x+ssh:", "UNC",    " ",
        "...",    "\u00E9", "\u0085",  "\t",     "~",       "srv",    "shr",    "$"};
    const std::vector<std::optional<std::string>> bases = {
        std::nullopt, "/home/ann/doc.pdf", "/doc.pdf", "\\\\srv\\shr\\d\\b.pdf",
        "C:\\docs\\a.pdf", "rel/b.pdf", "/h\xE9/r.pdf"};
    // A fixed seed repeats the same links in each run. The standard fixes mt19937's sequence, and
    // plain % avoids the library distributions, whose results differ between implementations.
    std::mt19937 rng(12345);
    for (int n = 0; n < 100'000; ++n) {
        std::string link;
        // One to eight pieces, so link is never empty; the table covers the empty link.
        const int len = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < len; ++k) link += pieces[rng() % pieces.size()];
        const auto& base = bases[rng() % bases.size()];
        const auto b = base ? std::optional<std::string_view>(*base) : std::nullopt;
        const auto got = resolve(link, b);
        // A refusal is a legitimate answer to a random link, so only accepted paths are checked.
        if (!got) continue;
        const std::string& r = *got;
        SCOPED_TRACE("link " + link + " base " + base.value_or("(none)") + " -> " + r);
        ASSERT_FALSE(r.empty());
        // With a signed char, UTF-8 bytes from 0x80 up would be negative and count as below 0x20.
        for (const unsigned char ch : r) ASSERT_FALSE(ch < 0x20 || ch == 0x7F);
        // C1 controls take two bytes in UTF-8, 0xC2 0x85 for U+0085, so the byte loop above cannot
        // see them.
        for (const char* bad : {"\u0085", "\u2215", "\u29F5", "\uFF0F", "\uFF3C", "\u0080",
                                "\u009F"}) {
            ASSERT_EQ(r.find(bad), std::string::npos);
        }
        if (r.starts_with("/") || r.starts_with("\\") || (r.size() >= 3 && r[1] == ':' && r[2] == '\\')) {
            // No ".." may survive under a root.
            const auto p = morvo_docpath::parse(r, false);
            ASSERT_TRUE(p);
            // Compares whole components, as a name such as a..b may contain two dots.
            for (const auto& c : p->comps) ASSERT_NE(c, "..");
        }
        // A base that is not UTF-8 gives a path of bytes, which is no longer a link's text.
        if (r.starts_with("/") && !(base && base->find('\xE9') != std::string::npos)) {
            // Shares are left out of this step because, with no base, they are refused as being on
            // another computer.
            const auto again = resolve(r, std::nullopt);
            ASSERT_TRUE(again) << morvo_docpath::message(again.error());
            ASSERT_EQ(*again, r);
        }
    }
}

} // namespace

}  // namespace resolve_test
