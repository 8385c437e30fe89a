// Page labels, outlines, layers and fonts of corpus files against the peer tools: qpdf's JSON
// for labels, outlines and optional content, mutool's outline listing, and pdffonts.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_steps_test {

namespace {

using namespace quorvant_render::inspect;
using quorvant_testkit::run_tool;
using Json = nlohmann::json;

core::SharedBytes read_bytes(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

std::filesystem::path corpus(const std::string& rel) { return quorvant_testkit::corpus_dir() / rel; }

// The manifest's password text: "'pw (user)'" or "' (user)'".
std::optional<std::string> manifest_password(const std::string& rel) {
    // Looks the file up by its path relative to the corpus. One that is not in the manifest gives
    // nullopt, the same as one without a password.
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.rel != rel) continue;
        const std::string& text = f.password;
        if (text.size() < 2 || text.front() != '\'') return std::nullopt;
        // The count is the distance between the quotes. If the closing one is missing, find gives
        // npos and the huge count makes substr take the rest of the text.
        std::string inner = text.substr(1, text.find('\'', 1) - 1);
        // For "' (user)'" the space comes first, so the result is an empty password, which still
        // goes to the tools as an argument.
        if (const auto space = inner.find(' '); space != std::string::npos) inner.resize(space);
        return inner;
    }
    return std::nullopt;
}

// The keys limit the output to the sections a test reads. Exit code 3 means success with warnings.
// Output that is not JSON comes back as a discarded value, on which contains is false, so the
// callers' first assertion stops them.
Json qpdf_json(const std::filesystem::path& path, const std::optional<std::string>& pw,
               const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"qpdf", "--json"};
    for (const auto& k : keys) argv.push_back("--json-key=" + k);
    if (pw) argv.push_back("--password=" + *pw);
    argv.push_back(path.string());
    const auto r = run_tool(argv);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    return Json::parse(r.out, nullptr, false);
}

// A file that cannot be inspected fails the test here, and the empty DocInfo keeps the caller's
// code valid.
DocInfo inspected(const std::string& rel) {
    auto info = core::inspect(read_bytes(corpus(rel)), manifest_password(rel));
    EXPECT_TRUE(info) << rel;
    return info ? std::move(*info) : DocInfo{};
}

// A qpdf JSON text value: "u:" text as it stands, other strings unchanged.
std::string json_text(const Json& v) {
    // Anything but a string, null included, reads as empty text.
    if (!v.is_string()) return "";
    std::string s = v.get<std::string>();
    if (s.starts_with("u:")) return s.substr(2);
    return s;
}

// Applied to the tools' titles and layer names before comparing them with inspection's. Blanks
// inside the text stay: " A  B\n" becomes "A  B".
std::string trim(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    return s.substr(b);
}

// ---- labels ----

std::string roman(std::uint64_t n) {
    // The falling order and the subtractive pairs let a simple greedy loop work: 1994 takes m, cm,
    // xc and iv. Were 5 placed before 9, 9 would come out as "viiii".
    static const std::pair<std::uint64_t, const char*> kTable[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, text] : kTable)
        while (n >= value) {
            out += text;
            n -= value;
        }
    return out;
}

// Repeats one letter rather than counting in base 26: 1 is "a", 26 is "z", 27 is "aa", 53 is
// "aaa". n must be at least 1, because 0 would wrap around in the unsigned subtraction; the
// caller's start value sees to that.
std::string letters(std::uint64_t n) {
    return std::string((n - 1) / 26 + 1, static_cast<char>('a' + (n - 1) % 26));
}

// Works out each page's label from qpdf's ranges by the PDF numbering rules and compares it with
// the label inspection gives.
TEST(CorpusSteps, PageLabelsMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const std::string rel :
         {"perf/abuild-manual-1-100.pdf", "perf/pdf-spec-1-100.pdf", "pdfjs/issue12706.pdf",
          "pdfjs/issue269_2.pdf", "pdfjs/160F-2019.pdf", "qpdf/good17.pdf", "qpdf/V4.pdf",
          "qpdf/examples_qtest_bookmarks_5.pdf"}) {
        SCOPED_TRACE(rel);
        const DocInfo info = inspected(rel);
        const Json j = qpdf_json(corpus(rel), manifest_password(rel), {"pagelabels"});
        ASSERT_TRUE(j.contains("pagelabels"));
        // Keyed by the zero-based page on which a range starts; the sorted order is what the
        // search below relies on.
        std::map<std::uint64_t, Json> ranges;
        for (const Json& r : j["pagelabels"]) ranges[r["index"].get<std::uint64_t>()] = r["label"];
        for (std::uint64_t i = 0; i < info.pages.size(); ++i) {
            // The plain page number stands where no range covers the page, or where its range
            // yields an empty label.
            std::string expected = std::to_string(i + 1);
            // Finds the first range starting after page i, so the one before it covers the page.
            // With ranges at 0 and 4, page 5 steps back to 4; with no range at or before i there
            // is nothing to step back to.
            auto it = ranges.upper_bound(i);
            if (it != ranges.begin()) {
                --it;
                const Json& l = it->second;
                // A start that is missing or below 1 counts as 1. The first read is signed so that
                // a negative number compares as one.
                const std::uint64_t st = l.contains("/St") && l["/St"].get<std::int64_t>() > 1
                                             ? l["/St"].get<std::uint64_t>()
                                             : 1;
                // In a range starting at page 4 with St 3, page 6 gets 6 - 4 + 3 = 5, which is "v"
                // in style /r.
                const std::uint64_t n = i - it->first + st;
                // Without a style the number stays empty and the label is the prefix alone.
                const std::string style = l.contains("/S") ? l["/S"].get<std::string>() : "";
                std::string number;
                if (style == "/D") number = std::to_string(n);
                else if (style == "/r") number = roman(n);
                else if (style == "/a") number = letters(n);
                else if (style == "/R" || style == "/A") {
                    number = style == "/R" ? roman(n) : letters(n);
                    // Both helpers return only lower-case letters, so one fixed shift gives the
                    // capitals.
                    for (char& c : number) c = static_cast<char>(c - 'a' + 'A');
                }
                const std::string label = (l.contains("/P") ? json_text(l["/P"]) : "") + number;
                if (!label.empty()) expected = label;
            }
            EXPECT_EQ(info.pages[i].label, expected) << "page " << i;
        }
    }
}

// ---- outline ----

void expect_outline(const std::vector<OutlineItem>& ours, const Json& theirs,
                    const std::string& path) {
    // Fatal, because the loop indexes both lists by the same i. It ends only this level; the
    // callers above go on with their remaining items.
    ASSERT_EQ(ours.size(), theirs.size()) << path;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const OutlineItem& o = ours[i];
        const Json& t = theirs[i];
        // Gives failures a position in the tree: "/2/0" is the first child of the third top item.
        const std::string here = path + "/" + std::to_string(i);
        EXPECT_EQ(o.title, trim(json_text(t["title"]))) << here;
        // qpdf gives the page of a Dest only, not of a GoTo action's; mutool checks those.
        if (t.contains("destpageposfrom1") && t["destpageposfrom1"].is_number()) {
            // An item for which we found no page fails here too, since an empty optional equals no
            // number.
            EXPECT_EQ(o.page, t["destpageposfrom1"].get<std::uint64_t>() - 1) << here;
        }
        // qpdf calls an item open unless its Count is negative; only items with children differ.
        if (!o.children.empty()) {
            EXPECT_EQ(o.open, t["open"].get<bool>()) << here;
        }
        expect_outline(o.children, t["kids"], here);
    }
}

// One outline item with its level in place of its children, so that our tree can be held against
// mutool's lines.
struct FlatItem {
    std::size_t depth;
    std::string title;
    std::optional<std::uint64_t> page;
    friend bool operator==(const FlatItem&, const FlatItem&) = default;
};

// Each item goes out before its children, which is the order in which mutool prints them.
void flatten(const std::vector<OutlineItem>& items, std::size_t depth, std::vector<FlatItem>& out) {
    for (const OutlineItem& it : items) {
        out.push_back({depth, it.title, it.page});
        flatten(it.children, depth + 1, out);
    }
}

// mutool's listing: one line per item, a marker and tabs for the depth, the quoted title, then
// "#page=N" when the item has a target.
std::vector<FlatItem> mutool_outline(const std::string& text) {
    std::vector<FlatItem> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The outermost quotes bound the title, so quotes within it stay part of it.
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        // Lines without two quotes are no items and are passed over.
        if (open == std::string::npos || close == open) continue;
        FlatItem f;
        // At the top level a marker and one tab precede the quote, which puts it at index 2 and
        // gives depth 0. Each further tab adds one.
        f.depth = open < 2 ? 0 : open - 2;
        f.title = line.substr(open + 1, close - open - 1);
        // The search starts at the closing quote, so "#page=" inside a title is not taken for a
        // target. stoull stops at the first character that is no digit, and the 1-based number
        // becomes 0-based.
        if (const auto p = line.find("#page=", close); p != std::string::npos)
            f.page = std::stoull(line.substr(p + 6)) - 1;
        out.push_back(std::move(f));
    }
    return out;
}

TEST(CorpusSteps, OutlineMatchesQpdfAndMutool) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const std::string rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf",
                                  "pdfjs/160F-2019.pdf", "qpdf/V4.pdf", "qpdf/good17.pdf"}) {
        SCOPED_TRACE(rel);
        const DocInfo info = inspected(rel);
        // A list cut short could not match the tools item by item, so this tells that case apart
        // from a real difference.
        EXPECT_FALSE(info.outline_truncated);
        const Json j = qpdf_json(corpus(rel), manifest_password(rel), {"outlines"});
        ASSERT_TRUE(j.contains("outlines"));
        expect_outline(info.outline, j["outlines"], "");
        // The qpdf comparison stands by itself, so a missing mutool leaves out only the second
        // half instead of skipping the test.
        if (!quorvant_testkit::tool_exists("mutool")) continue;
        std::vector<FlatItem> ours;
        flatten(info.outline, 0, ours);
        const auto shown = run_tool({"mutool", "show", corpus(rel).string(), "outline"});
        const auto theirs = mutool_outline(shown.out);
        // Must hold before the loop, which reads both lists at the same index.
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].depth, theirs[i].depth) << i;
            // mutool sends a target it cannot find (a page cut from the file) to the first page.
            if (ours[i].page) {
                EXPECT_EQ(ours[i].page, theirs[i].page) << i;
            }
            // mutool prints titles with escapes; plain ones compare as they stand.
            if (theirs[i].title.find('\\') == std::string::npos) {
                EXPECT_EQ(ours[i].title, trim(theirs[i].title)) << i;
            }
        }
    }
}

// ---- layers ----

// qpdf writes a reference as the string "N G R".
bool is_reference(const Json& v) {
    if (!v.is_string()) return false;
    const std::string s = v.get<std::string>();
    unsigned num = 0, gen = 0;
    char r = 0;
    // The blank before %c skips spaces, so the letter is read wherever it follows the two numbers.
    // sscanf ignores what comes after, hence the check of the ending: "1 0 Rx" is turned down.
    return std::sscanf(s.c_str(), "%u %u %c", &num, &gen, &r) == 3 && r == 'R' && s.ends_with(" R");
}

// Rebuilds the layer list from the catalog's OCProperties and expects inspection's to equal it, in
// order and in each field.
TEST(CorpusSteps, LayersMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // Every corpus file the manifest lists with optional content, which includes these.
    std::vector<std::string> files;
    for (const auto& f : quorvant_testkit::corpus_files())
        if (f.has_feature("ocg")) files.push_back(f.rel);
    // Guards the selection above: if the feature filter stopped finding these files, the loop
    // would quietly check less.
    for (const char* named : {"pdfjs/issue12706.pdf", "pdfjs/issue269_2.pdf", "pdfjs/issue17069.pdf",
                              "pdfjs/bug1782186.pdf", "pdfjs/Test-plusminus.pdf"})
        EXPECT_NE(std::find(files.begin(), files.end(), named), files.end()) << named;
    for (const std::string& rel : files) {
        SCOPED_TRACE(rel);
        const DocInfo info = inspected(rel);
        const Json j = qpdf_json(corpus(rel), manifest_password(rel), {"qpdf"});
        ASSERT_TRUE(j.contains("qpdf"));
        const Json& objects = j["qpdf"][1];
        // Follows one reference and returns the target by reference, so nothing is copied. The
        // result points into j or is the argument itself, and must not outlive either. The static
        // null gives a missing object something lasting to refer to.
        const auto object = [&](const Json& ref) -> const Json& {
            static const Json kNull;
            if (!is_reference(ref)) return ref;
            const std::string key = "obj:" + ref.get<std::string>();
            if (!objects.contains(key)) return kNull;
            const Json& o = objects[key];
            return o.contains("value") ? o["value"] : o.contains("stream") ? o["stream"]["dict"] : kNull;
        };
        const Json& trailer = objects["trailer"]["value"];
        const Json& catalog = object(trailer["/Root"]);
        const Json& props = object(catalog["/OCProperties"]);
        ASSERT_TRUE(props.is_object());
        const Json& config = object(props["/D"]);
        std::set<std::string> off, on;
        // The const operator[] of the JSON library needs the key to exist, so contains comes
        // first. It is also false on a null config.
        if (config.contains("/OFF"))
            for (const Json& r : object(config["/OFF"])) off.insert(r.get<std::string>());
        if (config.contains("/ON"))
            for (const Json& r : object(config["/ON"])) on.insert(r.get<std::string>());
        // Only an explicit /OFF starts layers hidden; a missing BaseState or another value counts
        // as on.
        const bool base_on = !(config.contains("/BaseState") && config["/BaseState"] == "/OFF");
        std::vector<Layer> expected;
        for (const Json& r : object(props["/OCGs"])) {
            // Groups are identified by their reference, so an entry written directly in the array
            // has no id to compare and is left out.
            if (!r.is_string()) continue;
            const Json& ocg = object(r);
            if (!ocg.is_object()) continue;
            Layer l;
            // A missing or blank name leaves the name as a new Layer has it.
            if (ocg.contains("/Name")) {
                const std::string n = trim(json_text(object(ocg["/Name"])));
                if (!n.empty()) l.name = n;
            }
            const std::string ref = r.get<std::string>();
            unsigned num = 0, gen = 0;
            // The id is taken from the reference text: "12 0 R" gives number 12 and generation 0.
            std::sscanf(ref.c_str(), "%u %u", &num, &gen);
            l.id = ObjId{num, static_cast<std::uint16_t>(gen)};
            // OFF is asked first, so a layer in both lists is hidden. One in neither follows the
            // base state.
            l.visible = off.contains(ref) ? false : on.contains(ref) ? true : base_on;
            l.default_visible = l.visible;
            expected.push_back(std::move(l));
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(info.layers, expected);
    }
}

// ---- fonts ----

struct PeerFont {
    // Stays empty, like the type, when the row's type is none of the known texts; kind_matches
    // then refuses the row.
    std::string name;
    std::string type;
    bool embedded = false;
    bool subset = false;
};

// pdffonts' rows after the dashed line: the name and the type (either may hold spaces), then
// the encoding and five one-word columns. The type is told from the name by its known texts.
std::vector<PeerFont> pdffonts_rows(const std::string& text) {
    // The order matters, since the first match wins. "Foo CID TrueType" also ends in " TrueType",
    // so trying the short form first would give the name "Foo CID".
    static const std::vector<std::string> kTypes = {
        "CID TrueType (OT)", "CID TrueType", "CID Type 0C (OT)", "CID Type 0C", "CID Type 0",
        "TrueType (OT)",     "TrueType",     "Type 1C (OT)",     "Type 1C",     "Type 1",
        "Type 3",            "unknown"};
    std::vector<PeerFont> out;
    std::istringstream in(text);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        // Drops the heading and the dashed line itself; rows start on the line after it.
        if (!table) {
            table = line.starts_with("---");
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words),
                                   std::istream_iterator<std::string>()};
        // A row needs at least one word each for name and type plus the six that follow them.
        if (w.size() < 8) continue;
        std::string head;
        // Joins all but the last six words. "Foo Bar CID TrueType Identity-H yes no yes 12 0" has
        // ten, so the head is "Foo Bar CID TrueType".
        for (std::size_t i = 0; i + 6 < w.size(); ++i) head += (i > 0 ? " " : "") + w[i];
        PeerFont f;
        for (const std::string& t : kTypes) {
            if (head.size() > t.size() && head.ends_with(" " + t)) {
                f.type = t;
                f.name = head.substr(0, head.size() - t.size() - 1);
                break;
            }
        }
        // Counted from the end, because the number of words in name and type varies. In the row
        // above these are the "yes" and "no" after Identity-H.
        f.embedded = w[w.size() - 5] == "yes";
        f.subset = w[w.size() - 4] == "yes";
        out.push_back(std::move(f));
    }
    return out;
}

// Inspection gives the font's PDF subtype, while pdffonts also tells how the font program is
// stored, so one of ours fits several of theirs. A kind missing from the table matches nothing.
bool kind_matches(const std::string& ours, const std::string& theirs) {
    static const std::map<std::string, std::set<std::string>> kTypes = {
        {"Type1", {"Type 1", "Type 1C", "Type 1C (OT)"}},
        {"MMType1", {"Type 1", "Type 1C", "Type 1C (OT)"}},
        {"TrueType", {"TrueType", "TrueType (OT)"}},
        {"Type3", {"Type 3"}},
        {"Type0",
         {"CID Type 0", "CID Type 0C", "CID Type 0C (OT)", "CID TrueType", "CID TrueType (OT)"}},
    };
    const auto it = kTypes.find(ours);
    return it != kTypes.end() && it->second.contains(theirs);
}

// Checks one share of the corpus, in one direction only: each font we list must have a row in
// pdffonts, while further rows there are no failure. It returns void because the skip macro
// returns from the function.
void check_fonts_share(int shard, int shards) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdffonts")) GTEST_SKIP() << "pdffonts missing";
    int index = 0, compared = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        // The index also counts files skipped further down, so the shares never overlap and
        // together cover the list: with four, file 5 belongs to share 1.
        if (index++ % shards != shard) continue;
        if (file.rel.starts_with("long/")) continue;
        SCOPED_TRACE(file.rel);
        const auto pw = manifest_password(file.rel);
        auto info = core::inspect(read_bytes(file.path), pw);
        if (!info) continue;
        std::vector<std::string> argv = {"pdffonts"};
        if (pw) argv.insert(argv.end(), {"-upw", *pw});
        argv.push_back(file.path.string());
        auto peer = run_tool(argv);
        // The manifest's password may be the owner's, so a failed run with it as user password is
        // repeated with -opw.
        if (peer.exit_code != 0 && pw) {
            argv = {"pdffonts", "-opw", *pw, file.path.string()};
            peer = run_tool(argv);
        }
        if (peer.exit_code != 0) continue;
        ++compared;
        const auto rows = pdffonts_rows(peer.out);
        for (const FontInfo& f : info->fonts) {
            const bool found = std::any_of(rows.begin(), rows.end(), [&](const PeerFont& p) {
                std::string name = p.name == "[none]" ? "(unnamed)" : p.name;
                // A subset name carries six letters and a plus sign: "ABCDEF+Foo" is compared as
                // "Foo". The length test makes sure something is left after the cut.
                if (p.subset && name.size() > 7 && name[6] == '+') name = name.substr(7);
                // pdffonts follows a BaseFont given by reference; inspection names only one
                // written directly.
                const bool named = name == f.name || f.name == "(unnamed)";
                return named && p.embedded == f.embedded && p.subset == f.subset &&
                       kind_matches(f.kind, p.type);
            });
            EXPECT_TRUE(found) << f.name << " " << f.kind << " embedded " << f.embedded
                               << " subset " << f.subset;
        }
    }
    // Holds for each share by itself, so every one of them has to compare at least 21 files.
    EXPECT_GT(compared, 20);
}

// The second argument must equal the number of these tests; with fewer of them, the files of the
// missing share would go unchecked.
TEST(CorpusSteps, FontsAppearInPdffonts0) { check_fonts_share(0, 4); }
TEST(CorpusSteps, FontsAppearInPdffonts1) { check_fonts_share(1, 4); }
TEST(CorpusSteps, FontsAppearInPdffonts2) { check_fonts_share(2, 4); }
TEST(CorpusSteps, FontsAppearInPdffonts3) { check_fonts_share(3, 4); }

}  // namespace

}  // namespace corpus_steps_test
