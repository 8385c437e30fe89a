#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace read_test {

namespace {

using namespace quorvant_organize;
using namespace outline_test;
using outline::Bookmark;
using outline::Path;
using outline::View;

constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();

// Five pages (objects 3–7) and an outline that exercises every way of reading an item:
//   [0]   11 "Intro": padded title, explicit array, colour out of range, /F 3, open
//   [0,0] 15 a UTF-16 title and a page given by number
//   [0,1] 16 a name title; a string that the name tree maps to << /D /inner >>, and /inner in
//         the catalog's old-style /Dests
//   [1]   12 closed; only an action (of a type other than GoTo) with /D; black; /F 2.0
//   [1,0] 17 the page number 5, which a five-page document does not have
//   [2]   13 a title that is no text, a name found nowhere, a colour of two numbers
//   [3]   14 a /Dest to no page, so the action's named /D serves; its /Next loops back to [0]
const char* kReading =
    "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Names << /Dests 30 0 R >>"
    " /Dests 33 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >> endobj\n"
    "3 0 obj << /Type /Page >> endobj\n"
    "4 0 obj << /Type /Page >> endobj\n"
    "5 0 obj << /Type /Page >> endobj\n"
    "6 0 obj << /Type /Page >> endobj\n"
    "7 0 obj << /Type /Page >> endobj\n"
    "10 0 obj << /Type /Outlines /First 11 0 R /Last 14 0 R /Count 6 >> endobj\n"
    "11 0 obj << /Title (\\000 \\t Intro \\000) /Dest [4 0 R /XYZ 10 20.5 null /X 1 2]"
    " /Next 12 0 R /First 15 0 R /Count 2 /C [2 0.5 -1] /F 3 >> endobj\n"
    "15 0 obj << /Title <FEFF00C4> /Dest [3 /Fit] /Next 16 0 R >> endobj\n"
    "16 0 obj << /Title /Named#20Title /Dest (chain) >> endobj\n"
    "12 0 obj << /Title (Closed) /A << /S /URI /D [6 0 R /FitH 700] >> /Next 13 0 R"
    " /First 17 0 R /Count -1 /C [0 0 0] /F 2.0 >> endobj\n"
    "17 0 obj << /Title (Hidden) /Dest [5 /Fit] >> endobj\n"
    "13 0 obj << /Title 42 /Dest (missing) /Next 14 0 R /C [1 0] >> endobj\n"
    "14 0 obj << /Title (Last) /Dest [99 0 R /Fit] /A << /S /GoTo /D (two) >> /Next 11 0 R >>"
    " endobj\n"
    // The first of two equal keys wins; kids are read in order, a repeated kid once; a key
    // without a value is dropped.
    "30 0 obj << /Kids [31 0 R 32 0 R 31 0 R] >> endobj\n"
    "31 0 obj << /Names [(chain) << /D /inner >> (two) [4 0 R /Fit]] >> endobj\n"
    "32 0 obj << /Names [(two) [3 0 R /Fit] (odd)] >> endobj\n"
    "33 0 obj << /inner [5 0 R /Fit] >> endobj\n";

Bookmark item(Path path, std::uint32_t num, std::string title, std::optional<std::uint64_t> page,
              std::optional<View> view) {
    Bookmark b;
    b.path = std::move(path);
    b.object = {num, 0};
    b.title = std::move(title);
    b.page = page;
    b.view = std::move(view);
    return b;
}

std::vector<Bookmark> expected_reading() {
    std::vector<Bookmark> all;
    auto intro = item({0}, 11, "Intro", 1, View{"XYZ", {10.0, 20.5, std::nullopt, std::nullopt}});
    intro.color = {1.0F, 0.5F, 0.0F};
    intro.italic = intro.bold = true;
    intro.open = true;
    all.push_back(intro);
    all.push_back(item({0, 0}, 15, "\xC3\x84", 3, View{"Fit", {}}));
    all.push_back(item({0, 1}, 16, "Named Title", 2, View{"Fit", {}}));
    auto closed = item({1}, 12, "Closed", 3, View{"FitH", {700.0}});
    closed.bold = true;
    all.push_back(closed);
    all.push_back(item({1, 0}, 17, "Hidden", std::nullopt, std::nullopt));
    all.push_back(item({2}, 13, "", std::nullopt, std::nullopt));
    all.push_back(item({3}, 14, "Last", 1, View{"Fit", {}}));
    return all;
}

TEST(OutlineList, ReadsEveryItemOnceInPreOrder) {
    auto doc = open(kReading);
    auto [next, items] = outline::list(doc, kAll, 0, kAll);
    EXPECT_FALSE(next);
    EXPECT_EQ(items, expected_reading());
    for (const auto& b : items) {
        SCOPED_TRACE(b.title);
        auto found = outline::resolve_path(doc, b.path);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first, b.object);
    }
}

TEST(OutlineList, DepthAndPagingJoinBackToTheWholeList) {
    auto doc = open(kReading);
    const auto all = expected_reading();
    auto [next, top] = outline::list(doc, 0, 0, kAll);
    EXPECT_FALSE(next);
    std::vector<std::string> titles;
    for (const auto& b : top)
        titles.push_back(b.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Intro", "Closed", "", "Last"}));

    for (std::uint64_t skip = 0; skip <= all.size() + 1; ++skip) {
        for (std::uint64_t count = 0; count <= all.size() + 1; ++count) {
            SCOPED_TRACE(testing::Message() << "skip " << skip << " count " << count);
            auto [more, page] = outline::list(doc, kAll, skip, count);
            const std::size_t from = std::min<std::size_t>(skip, all.size());
            const std::size_t to = std::min<std::size_t>(skip + count, all.size());
            EXPECT_EQ(page, std::vector<Bookmark>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                  all.begin() + static_cast<std::ptrdiff_t>(to)));
            if (skip + count < all.size())
                EXPECT_EQ(more, skip + count);
            else
                EXPECT_FALSE(more);
        }
    }
}

TEST(OutlineList, NamedChainsEndAtTheDepthLimit) {
    // /d0 … /d7 each name the next; /d7 names the array, reached at the ninth value. /x adds
    // one step more than allowed. /loop names itself.
    std::string dests = "/d7 [4 0 R /Fit] /x /d0 /loop /loop";
    for (int i = 0; i < 7; ++i)
        dests += " /d" + std::to_string(i) + " /d" + std::to_string(i + 1);
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Dests << " + dests +
                    " >> >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] >> endobj\n"
                    "3 0 obj << /Type /Page >> endobj\n"
                    "4 0 obj << /Type /Page >> endobj\n"
                    "10 0 obj << /First 11 0 R >> endobj\n"
                    "11 0 obj << /Title (a) /Dest /d0 /Next 12 0 R >> endobj\n"
                    "12 0 obj << /Title (b) /Dest /x /Next 13 0 R >> endobj\n"
                    "13 0 obj << /Title (c) /Dest /loop >> endobj\n");
    auto items = outline::list(doc, kAll, 0, kAll).second;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].page, 1u);
    EXPECT_FALSE(items[1].page);
    EXPECT_FALSE(items[2].page);
}

TEST(OutlineList, SharedChildrenAndUnreadableItemsEndTheirChain) {
    // 11 and 12 both claim 13 as their first child: it is listed under the first only. 14 is
    // no dictionary and ends the top level; 15 after it is never reached.
    auto doc = open("1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] >> endobj\n"
                    "10 0 obj << /First 11 0 R >> endobj\n"
                    "11 0 obj << /Title (a) /First 13 0 R /Next 12 0 R >> endobj\n"
                    "12 0 obj << /Title (b) /First 13 0 R /Next 14 0 R >> endobj\n"
                    "13 0 obj << /Title (shared) /Next 10 0 R >> endobj\n"
                    "14 0 obj [/Title (array)] endobj\n");
    std::vector<std::pair<std::string, Path>> seen;
    for (auto& b : outline::list(doc, kAll, 0, kAll).second)
        seen.emplace_back(b.title, b.path);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, Path>>{
                        {"a", {0}}, {"shared", {0, 0}}, {"b", {1}}}));
}

TEST(OutlineList, NoOutlineOrADirectOneListsNothing) {
    for (const char* outlines : {"", "/Outlines << /Type /Outlines /First 11 0 R >>"}) {
        SCOPED_TRACE(outlines);
        auto doc = open(std::string("1 0 obj << /Type /Catalog /Pages 2 0 R ") + outlines +
                        " >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [] >> endobj\n"
                        "11 0 obj << /Title (orphan) >> endobj\n");
        auto [next, items] = outline::list(doc, kAll, 0, kAll);
        EXPECT_FALSE(next);
        EXPECT_TRUE(items.empty());
        EXPECT_FALSE(outline::outline_root(doc));
        EXPECT_EQ(outline::resolve_path(doc, {0}).error().message(), "there is no bookmark at [0]");

        // A container for the top level is made and linked from the catalog.
        auto root = outline::container(doc, {});
        ASSERT_TRUE(root);
        EXPECT_EQ(outline::outline_root(doc), *root);
        EXPECT_EQ(dict(doc, *root).name("Type"), "Outlines");
        EXPECT_EQ(outline::container(doc, {}), *root);
    }
}

TEST(OutlinePaths, ResolveOrSayWhereNothingIs) {
    auto doc = open(kReading);
    EXPECT_EQ(outline::resolve_path(doc, {1, 0}).value(),
              (std::pair{ObjRef{17, 0}, ObjRef{12, 0}}));
    EXPECT_EQ(outline::container(doc, {0, 1}).value(), (ObjRef{16, 0}));
    const std::pair<Path, const char*> misses[] = {
        {{}, "there is no bookmark at []"},
        {{7}, "there is no bookmark at [7]"},
        {{0, 2}, "there is no bookmark at [0, 2]"},
        {{1, 0, 0}, "there is no bookmark at [1, 0, 0]"},
    };
    for (const auto& [path, text] : misses) {
        SCOPED_TRACE(text);
        auto r = outline::resolve_path(doc, path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, OutlineError::Kind::NoBookmarkAt);
        EXPECT_EQ(r.error().message(), text);
    }
}

TEST(OutlineDestinations, MadeForAnExistingPageWithFiniteNumbers) {
    auto doc = open(kReading);
    auto d = outline::destination_at(doc, 4, 10.0, std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, Object(quorvant_cos::Array{Object(ObjRef{7, 0}), Object::name("XYZ"),
                                             Object::real(10.0), Object::null(), Object::null()}));
    EXPECT_EQ(outline::destination_at(doc, 5, {}, {}).error().message(), "page 6 does not exist");

    // Positions are checked before the page tree is read: this one has none.
    auto bare = open("1 0 obj << /Type /Catalog >> endobj\n");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [left, top] : {std::pair<std::optional<double>, std::optional<double>>{inf, 0.0},
                             {std::nullopt, nan},
                             {-inf, std::nullopt}}) {
        EXPECT_EQ(outline::destination_at(bare, 0, left, top).error().message(),
                  "a bookmark's position must be a finite number");
    }
    EXPECT_EQ(outline::destination_at(bare, 0, 1.0, 2.0).error().message(),
              "the document has no page tree");
}

TEST(OutlineErrors, ConvertToPageOrganizationErrors) {
    const OrganizeError page = OrganizeError::no_such_page(2);
    EXPECT_EQ(OrganizeError::from(OutlineError(page)), page);
    const auto cos = quorvant_cos::CosError::not_dictionary({9, 0});
    EXPECT_EQ(OrganizeError::from(OutlineError(cos)).message(), cos.message());
    EXPECT_EQ(OrganizeError::from(OutlineError(cos)).kind, OrganizeError::Kind::Cos);
    const auto moved = OrganizeError::from(OutlineError(OutlineError::Kind::IntoItself));
    EXPECT_EQ(moved.kind, OrganizeError::Kind::Message);
    EXPECT_EQ(moved.message(), "a bookmark cannot be moved inside itself");
    EXPECT_EQ(OrganizeError::from(OutlineError::no_bookmark_at({})).message(),
              "there is no bookmark at []");
}

// qpdf's outline listing flattened in pre-order: (object, title, 0-based page, open) where
// open is only compared for items with children (qpdf calls every leaf open).
struct Peer {
    std::string object;
    std::string title;
    std::optional<std::uint64_t> page;
    std::optional<bool> open;
};

// qpdf finds no page for a named destination whose value is a dictionary; its /D array is
// taken here by looking its page object up in qpdf's own page list.
void flatten(const nlohmann::json& items, const std::vector<std::string>& pages,
             std::vector<Peer>& out) {
    for (const auto& it : items) {
        Peer p{it["object"].get<std::string>(), it["title"].get<std::string>(), std::nullopt,
               std::nullopt};
        if (it["destpageposfrom1"].is_number()) {
            p.page = it["destpageposfrom1"].get<std::uint64_t>() - 1;
        } else if (it["dest"].is_object() && it["dest"].contains("/D") &&
                   !it["dest"]["/D"].empty() && it["dest"]["/D"][0].is_string()) {
            auto at = std::find(pages.begin(), pages.end(), it["dest"]["/D"][0].get<std::string>());
            if (at != pages.end()) p.page = static_cast<std::uint64_t>(at - pages.begin());
        }
        if (!it["kids"].empty()) p.open = it["open"].get<bool>();
        out.push_back(std::move(p));
        flatten(it["kids"], pages, out);
    }
}

TEST(OutlineList, AgreesWithQpdfOnCorpusFiles) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf",
                            "pdfjs/160F-2019.pdf", "qpdf/V4.pdf", "qpdf/good17.pdf"}) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        auto peer = quorvant_testkit::run_tool(
            {"qpdf", "--json", "--json-key=outlines", "--json-key=pages", path});
        ASSERT_EQ(peer.exit_code, 0) << peer.err;
        const auto json = nlohmann::json::parse(peer.out);
        std::vector<std::string> pages;
        for (const auto& page : json["pages"])
            pages.push_back(page["object"].get<std::string>());
        std::vector<Peer> want;
        flatten(json["outlines"], pages, want);

        auto doc = open_bytes(quorvant_testkit::read_file(path));
        auto [next, items] = outline::list(doc, kAll, 0, kAll);
        EXPECT_FALSE(next);
        ASSERT_EQ(items.size(), want.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Bookmark& b = items[i];
            SCOPED_TRACE(want[i].title);
            EXPECT_EQ(b.object.to_string(), want[i].object);
            EXPECT_EQ(b.title, want[i].title);
            EXPECT_EQ(b.page, want[i].page);
            if (want[i].open) {
                EXPECT_EQ(b.open, *want[i].open);
            }
            EXPECT_EQ(outline::resolve_path(doc, b.path).value().first, b.object);
        }

        // The top level alone, and pages of seven joined, give the same items.
        std::vector<Bookmark> top;
        for (const auto& b : items)
            if (b.path.size() == 1) top.push_back(b);
        EXPECT_EQ(outline::list(doc, 0, 0, kAll).second, top);
        std::vector<Bookmark> joined;
        std::optional<std::uint64_t> at = 0;
        while (at) {
            auto [more, page] = outline::list(doc, kAll, *at, 7);
            joined.insert(joined.end(), page.begin(), page.end());
            at = more;
        }
        EXPECT_EQ(joined, items);
    }
}

} // namespace

}  // namespace read_test
