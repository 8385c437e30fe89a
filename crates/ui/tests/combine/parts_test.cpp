// The staged list's small helpers: natural order, ages and stamps, accepted extensions, range
// texts from page lists, parts and items, and the folder walk on a real temporary tree.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace parts_test {

namespace {

namespace parts = quorvant_ui::workflows::combine_ui::parts;
namespace fs = std::filesystem;

int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST(Natural, OrdersNamesAsPeopleDo) {
    const std::string big = "1" + std::string(30, '0');
    struct Row {
        std::string a, b;
        int want;
    };
    const Row rows[] = {
        {"page2", "page10", -1},
        {"Page2", "page2", 0},
        {"a01", "a1", 0},
        {"a007", "a7", 0},
        {"a", "a0", -1},
        {"x9", "x10", -1},
        {"x10", "x10a", -1},
        {"\xC3\x89", "\xC3\xA9", 0},  // É and é
        {big, "999", 1},
        {"file" + big + "b", "file" + big + "a", 1},
        {"", "", 0},
        {"", "a", -1},
        {"b", "a", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.a + " vs " + r.b);
        EXPECT_EQ(sign(parts::natural(r.a, r.b)), r.want);
        EXPECT_EQ(sign(parts::natural(r.b, r.a)), -r.want);
    }
}

TEST(Natural, UsesTheFullLowerCaseMapping) {
    // İ (U+0130) lowers to i followed by a combining dot (U+0307): longer than the "i" it is
    // compared with, so greater (characters are compared one by one).
    EXPECT_EQ(sign(parts::natural("\xC4\xB0", "i")), 1);
    EXPECT_EQ(sign(parts::natural("\xC4\xB0x", "iz")), 1);
    EXPECT_EQ(sign(parts::natural("\xCE\xA3", "\xCF\x83")), 0);  // Σ and σ
}

TEST(Ago, EveryBoundary) {
    const std::int64_t now = 1'700'000'000;
    struct Row {
        std::int64_t before;
        std::string want;
    };
    const Row rows[] = {
        {-5, "just now"},        {0, "just now"},       {59, "just now"},
        {60, "1 min ago"},       {3599, "59 min ago"},  {3600, "1 h ago"},
        {86399, "23 h ago"},     {86400, "yesterday"},  {172799, "yesterday"},
        {172800, "2 days ago"},  {604799, "6 days ago"}, {604800, "2023-11-07"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        EXPECT_EQ(parts::ago_at(now - r.before, 0, now, 0), r.want);
    }
    // Part of a second: 59.5 s is still under a minute.
    EXPECT_EQ(parts::ago_at(now - 60, 500'000'000, now, 0), "just now");
    // Times at the ends of the range neither overflow nor wrap.
    EXPECT_EQ(parts::ago_at(INT64_MAX, 0, now, 0), "just now");
    EXPECT_EQ(parts::ago_at(INT64_MIN, 0, now, 0), "1970-01-01");
}

TEST(UtcStamp, EpochLeapDayAndClamps) {
    EXPECT_EQ(parts::utc_stamp(0, 0), "1970-01-01 00:00 UTC");
    EXPECT_EQ(parts::utc_stamp(951782400, 0), "2000-02-29 00:00 UTC");
    EXPECT_EQ(parts::utc_stamp(951782400 + 10 * 3600 + 59 * 60 + 59, 999'999'999),
              "2000-02-29 10:59 UTC");
    EXPECT_EQ(parts::utc_stamp(-1, 0), "1970-01-01 00:00 UTC");
    EXPECT_EQ(parts::utc_stamp(INT64_MIN, 0), "1970-01-01 00:00 UTC");
    EXPECT_EQ(parts::utc_stamp(INT64_MAX, 0), "32767-12-31 23:59 UTC");
}

TEST(Combinable, AcceptsTheListedExtensionsInAnyCase) {
    for (const char* yes : {"PDF", "pdf", "Jpeg", "TXT", "text", "j2k", "JPX", "tif", "Tiff"}) {
        EXPECT_TRUE(parts::combinable(yes)) << yes;
    }
    for (const char* no : {"docx", "htm", "jpe", "", "pdf ", ".pdf", "pd"}) {
        EXPECT_FALSE(parts::combinable(no)) << no;
    }
}

TEST(RangeOf, BothForms) {
    struct Row {
        std::vector<std::uint64_t> pages;
        std::uint64_t count;
        std::string with_count, without;
    };
    const Row rows[] = {
        {{0, 1, 2}, 3, "", "1-3"},
        {{0, 1, 2}, 4, "1-3", "1-3"},
        {{4, 3, 2, 7}, 8, "5-3, 8", "5-3, 8"},
        {{0, 2, 4}, 5, "1, 3, 5", "1, 3, 5"},
        {{1, 2, 2, 3}, 4, "2-3, 3-4", "2-3, 3-4"},
        {{}, 3, "", ""},
        {{6, 5, 4}, 7, "7-5", "7-5"},
        {{2, 1, 0}, 3, "3-1", "3-1"},  // every page, but not in order
        {{0}, 1, "", "1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.pages) + " of " + std::to_string(r.count));
        EXPECT_EQ(parts::range_of(r.pages, r.count), r.with_count);
        EXPECT_EQ(parts::range_of(r.pages), r.without);
    }
}

TEST(PartsOf, RoundTripsAndSplits) {
    using V = std::vector<std::uint64_t>;
    const std::vector<parts::Part> list{
        {V{0, 1, 2}, 10, 10}, {std::nullopt, 11, 11}, {V{4, 3}, 12, 12}, {V{0}, 13, 10}};
    std::uint64_t next = 100;
    auto fresh = [&] { return next++; };
    // Unchanged items give the same parts with the same ids, and take no new id.
    EXPECT_EQ(parts::parts_of(parts::items_of(list), list, fresh), list);
    EXPECT_EQ(next, 100u);

    // An empty page list gives no item; a whole item of an unknown id is dropped.
    EXPECT_TRUE(parts::items_of({{V{}, 1, 1}}).empty());
    EXPECT_TRUE(parts::parts_of({parts::WholeItem{99}}, list, fresh).empty());

    // The first page of a 3-page file moved to the end: the run left keeps the id, the page
    // moved gets a fresh one.
    const std::vector<parts::Part> one{{V{0, 1, 2}, 5, 5}};
    auto items = parts::items_of(one);
    std::rotate(items.begin(), items.begin() + 1, items.end());
    const auto split = parts::parts_of(items, one, fresh);
    ASSERT_EQ(split.size(), 1u) << "1, 2 then 0: one run of one source";
    EXPECT_EQ(split[0].pages, (V{1, 2, 0}));

    // With another file between, the two runs of one source are two parts.
    const std::vector<parts::Part> two{{V{0, 1, 2}, 5, 5}, {std::nullopt, 6, 6}};
    auto it2 = parts::items_of(two);
    std::vector<parts::Item> moved{it2[1], it2[2], it2[3], it2[0]};
    const auto apart = parts::parts_of(moved, two, fresh);
    ASSERT_EQ(apart.size(), 3u);
    EXPECT_EQ(apart[0], (parts::Part{V{1, 2}, 5, 5}));
    EXPECT_EQ(apart[1], (parts::Part{std::nullopt, 6, 6}));
    EXPECT_EQ(apart[2], (parts::Part{V{0}, 100, 5}));

    // Pages of two sources next to each other stay two parts.
    const std::vector<parts::Part> sources{{V{0}, 1, 1}, {V{0}, 2, 2}};
    EXPECT_EQ(parts::parts_of(parts::items_of(sources), sources, fresh), sources);
}

class Tree {
public:
    const std::string& root() const { return dir_.path(); }
    void file(const std::string& rel, std::string_view bytes = "x") {
        fs::create_directories(fs::path(root() + "/" + rel).parent_path());
        quorvant_testkit::write_file(root() + "/" + rel, bytes);
    }

private:
    quorvant_testkit::TempDir dir_;
};

std::vector<std::string> rel(const parts::FolderFiles& found, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& p : found.paths) out.push_back(p.lexically_relative(root).string());
    return out;
}

TEST(CombinableIn, KeepsAcceptableRegularFilesInNaturalOrder) {
    Tree t;
    t.file("b10.pdf");
    t.file("b9.PDF");
    t.file("a.txt");
    t.file("notes.docx");
    t.file(".pdf");   // no extension
    t.file(".hidden.png");  // hidden files are kept
    t.file("sub/c.jpg");
    t.file(".git/d.pdf");
    t.file("outside/e.pdf");
    ASSERT_EQ(::mkfifo((t.root() + "/fifo.pdf").c_str(), 0600), 0);
    fs::create_symlink(t.root() + "/outside", t.root() + "/linked");
    fs::create_symlink(t.root() + "/b9.PDF", t.root() + "/link.pdf");
    fs::create_symlink(t.root() + "/fifo.pdf", t.root() + "/to_fifo.pdf");
    fs::create_symlink(t.root() + "/outside", t.root() + "/folder.pdf");

    const auto flat = parts::combinable_in(t.root(), false);
    EXPECT_FALSE(flat.truncated);
    EXPECT_EQ(rel(flat, t.root()), (std::vector<std::string>{".hidden.png", "a.txt", "b9.PDF",
                                                             "b10.pdf", "link.pdf"}));
    const auto deep = parts::combinable_in(t.root(), true);
    EXPECT_EQ(rel(deep, t.root()),
              (std::vector<std::string>{".hidden.png", "a.txt", "b9.PDF", "b10.pdf", "link.pdf",
                                        "outside/e.pdf", "sub/c.jpg"}));
}

TEST(CombinableIn, StopsAtTheThousandthFile) {
    struct Row {
        int files;
        std::size_t want;
        bool truncated;
    };
    for (const Row r : {Row{1200, 1000, true}, Row{1000, 1000, false}}) {
        SCOPED_TRACE(r.files);
        Tree t;
        for (int i = 0; i < r.files; ++i) t.file("f" + std::to_string(i) + ".pdf");
        const auto found = parts::combinable_in(t.root(), true);
        EXPECT_EQ(found.paths.size(), r.want);
        EXPECT_EQ(found.truncated, r.truncated);
    }
}

TEST(CombinableIn, WalksSixteenLevelsDown) {
    Tree t;
    std::string path;
    for (int depth = 1; depth <= 17; ++depth) {
        path += "d" + std::to_string(depth) + "/";
        t.file(path + "at" + std::to_string(depth) + ".pdf");
    }
    const auto found = parts::combinable_in(t.root(), true);
    ASSERT_EQ(found.paths.size(), 16u);
    EXPECT_EQ(found.paths.back().filename(), "at16.pdf");
    EXPECT_TRUE(parts::combinable_in(t.root() + "/missing", true).paths.empty());
}

TEST(CombinableIn, KeepsANameThatIsNotUtf8AsItsBytes) {
    Tree t;
    const std::string odd = "caf\xE9.pdf";  // Latin-1 é
    t.file(odd);
    const auto found = parts::combinable_in(t.root(), false);
    ASSERT_EQ(found.paths.size(), 1u);
    EXPECT_EQ(found.paths[0].filename().native(), odd);
    EXPECT_TRUE(fs::is_regular_file(found.paths[0]));
}

}  // namespace

}  // namespace parts_test
