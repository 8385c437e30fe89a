// Carrying bookmarks and attachments: reading a source outline within its limits, filtering,
// writing levels and a combined outline, collecting and naming attachments, and the bookmark an
// inserted file gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_organize/import/carry.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/outline.hpp"
#include "support.hpp"

namespace carry_test {

namespace {

using namespace import_test;
namespace carry = quorvant_organize::import::carry;
namespace import = quorvant_organize::import;
namespace outline = quorvant_organize::outline;

std::string text_of(const std::optional<Object>& o) {
    return o && o->as_string() ? o->as_string()->to_text() : "<none>";
}

// Pages 3 and 4; items: A (GoTo action to page 3, Count 2.0) holding A1 (web link) and A2 (to
// page 4), B (to page 4, Count 0), C (named dest to page 3, Count -1), whose Next loops to A.
const char* kOutline = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Dests << /there [3 0 R /Fit] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
10 0 obj << /Type /Outlines /First 11 0 R /Last 13 0 R >> endobj
11 0 obj << /Title (A) /Next 12 0 R /A << /S /GoTo /D [3 0 R /XYZ 0 10 0] >> /Count 2.0 /First 14 0 R /C [1 0 0] /F 2 >> endobj
12 0 obj << /Title (B) /Next 13 0 R /Dest [4 0 R /Fit] /Count 0 >> endobj
13 0 obj << /Title 16 0 R /Next 11 0 R /Dest (there) /Count -1 >> endobj
14 0 obj << /Title (A1) /Next 15 0 R /A << /S /URI /URI (https://example.org) >> >> endobj
15 0 obj << /Title (A2) /Dest [4 0 R /Fit] /First 11 0 R >> endobj
16 0 obj (C) endobj
)";

TEST(SourceOutline, MapsDestinationsEndsLoopsAndReadsOpenState) {
    Document src = open_body(kOutline);
    const ObjRef new3{50, 0}, new4{51, 0};
    auto nodes = carry::source_outline(src, {{{3, 0}, new3}, {{4, 0}, new4}});
    ASSERT_EQ(nodes.size(), 3u);  // the Next loop back to A ends the chain
    EXPECT_EQ(text_of(nodes[0].title), "A");
    EXPECT_EQ(text_of(nodes[2].title), "C");  // a referenced title is resolved
    EXPECT_TRUE(nodes[0].color && nodes[0].style);
    const struct {
        std::size_t index;
        bool open;
        std::optional<ObjRef> page;
    } rows[] = {{0, true, new3}, {1, false, new4}, {2, false, new3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const auto& n = nodes[row.index];
        EXPECT_EQ(n.open, row.open);
        ASSERT_EQ(n.dest.has_value(), row.page.has_value());
        if (row.page) {
            EXPECT_EQ(n.dest->as_array()->front().as_ref(), row.page);
        }
    }
    ASSERT_EQ(nodes[0].children.size(), 2u);
    EXPECT_FALSE(nodes[0].children[0].dest);  // a web link has no destination
    // ...but keeps its address, so a combined copy still opens it.
    ASSERT_TRUE(nodes[0].children[0].action);
    const auto* link = nodes[0].children[0].action->as_dict();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->name("S"), "URI");
    EXPECT_EQ(link->size(), 2u);
    // A2's First leads back to A: read again one level down, bounded by the depth limit and the
    // item budget rather than looping.
    EXPECT_FALSE(nodes[0].children[1].children.empty());

    // Only page 4 came along: C, which led to page 3, is not read at all; A, whose page stayed
    // behind too, is read as the parent of A1 (a web link, which leads somewhere) and A2, and
    // leads where A2 does.
    auto taken4 = carry::source_outline(src, {{{4, 0}, new4}});
    ASSERT_EQ(taken4.size(), 2u);
    EXPECT_EQ(text_of(taken4[0].title), "A");
    ASSERT_TRUE(taken4[0].dest);
    EXPECT_EQ(taken4[0].dest->as_array()->front().as_ref(), new4);
    EXPECT_EQ(taken4[0].children.size(), 2u);
    EXPECT_EQ(text_of(taken4[1].title), "B");

    // The insertion's rule keeps, beneath A, only A2; A leads to A2's page.
    auto only4 = carry::kept_bookmarks(carry::source_outline(src, {{{4, 0}, new4}}));
    ASSERT_EQ(only4.size(), 2u);
    EXPECT_EQ(text_of(only4[0].title), "A");
    ASSERT_TRUE(only4[0].dest);
    EXPECT_EQ(only4[0].dest->as_array()->front().as_ref(), new4);
    ASSERT_EQ(only4[0].children.size(), 1u);
    EXPECT_EQ(text_of(only4[0].children[0].title), "A2");
    EXPECT_EQ(text_of(only4[1].title), "B");
}

TEST(SourceOutline, ReadsAtMostTenThousandItemsAndNothingWithoutCatalog) {
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                       "3 0 obj << /First 10 0 R >> endobj\n";
    constexpr int kItems = 12'000;
    for (int i = 0; i < kItems; ++i) {
        body += std::to_string(10 + i) + " 0 obj << /Title (t" + std::to_string(i) + ")";
        if (i + 1 < kItems) body += " /Next " + std::to_string(11 + i) + " 0 R";
        body += " >> endobj\n";
    }
    Document src = open_body(body);
    auto nodes = carry::source_outline(src, {});
    ASSERT_EQ(nodes.size(), carry::kMaxOutlineItems);
    EXPECT_EQ(text_of(nodes.back().title), "t9999");

    Document bare = Document::new_empty();
    bare.trailer_mut().remove("Root");
    EXPECT_TRUE(carry::source_outline(bare, {}).empty());
}

TEST(AddOutline, OneClosedBookmarkPerSourceInOrder) {
    Document doc = Document::new_empty();
    const ObjRef p1 = doc.add(Object(Dict{})), p2 = doc.add(Object(Dict{})),
                 p3 = doc.add(Object(Dict{}));
    carry::OutlineNode child;
    child.title = str("inner");
    child.dest = arr({Object(p1), name("Fit")});
    carry::OutlineNode open_parent = child;
    open_parent.open = true;
    open_parent.children = {child, child};
    std::vector<carry::Mark> marks{{"first", {open_parent}, p1}, {"second", {}, p2},
                                   {"third", {child}, p3}};
    const std::uint32_t next = doc.next_num();
    ASSERT_TRUE(carry::add_outline(doc, marks));

    const Dict cat = dict_at(doc, *doc.root());
    EXPECT_EQ(cat.name("PageMode"), "UseOutlines");
    const ObjRef root = *cat.reference("Outlines");
    EXPECT_EQ(root.num, next);  // the root first, then the marks
    EXPECT_EQ(dict_at(doc, root).integer("Count"), 3);
    const auto tops = outline::children(doc, root);
    ASSERT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops[0].num, next + 1);
    EXPECT_EQ(tops[2].num, next + 3);
    const Dict second = dict_at(doc, tops[1]);
    EXPECT_FALSE(second.get("First") || second.get("Count"));
    EXPECT_EQ(second.get("Dest")->as_array()->at(1), name("Fit"));
    // Closed marks: minus what they would show (the open parent shows its two children).
    EXPECT_EQ(dict_at(doc, tops[0]).integer("Count"), -3);
    EXPECT_EQ(dict_at(doc, tops[2]).integer("Count"), -1);
    // Pre-order numbering below the first mark.
    const auto below = outline::children(doc, tops[0]);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].num, next + 4);
    EXPECT_EQ(dict_at(doc, below[0]).integer("Count"), 2);

    Document rootless = Document::new_empty();
    rootless.trailer_mut().remove("Root");
    EXPECT_EQ(carry::add_outline(rootless, marks).error().message(),
              "the document has no page tree");
    EXPECT_TRUE(carry::add_outline(rootless, {}));
}

std::string source_with(const std::string& names) {
    return "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names +
           "] >> >> >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
           "3 0 obj << /Type /Filespec /F (x) >> endobj\n";
}

TEST(Attachments, CollectedFromEverySourceAndNamedApart) {
    Document target = Document::new_empty();
    import::NameEntries all;
    for (const char* names : {"(a.pdf) 3 0 R", "(a.pdf) 3 0 R (B.txt) 3 0 R",
                              "(a.pdf) 3 0 R (a.pdf \\(2\\)) 3 0 R <FEFF00E9> 3 0 R (a.txt) 3 0 R"}) {
        Document src = open_body(source_with(names));
        ASSERT_TRUE(carry::collect_attachments(target, src, all));
    }
    Document none = Document::new_empty();
    ASSERT_TRUE(carry::collect_attachments(target, none, all));
    ASSERT_EQ(all.size(), 7u);
    // Copied into the target: the same source object once per source.
    EXPECT_EQ(dict_at(target, *all[0].second.as_ref()).name("Type"), "Filespec");

    ASSERT_TRUE(carry::set_attachments(target, all));
    const Dict cat = dict_at(target, *target.root());
    const Object* tree = cat.get("Names")->as_dict()->get("EmbeddedFiles");
    const Dict leaf = dict_at(target, *tree->as_ref());
    const Array& flat = *leaf.get("Names")->as_array();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < flat.size(); i += 2) keys.push_back(flat[i].as_string()->to_text());
    EXPECT_EQ(keys, (std::vector<std::string>{"B.txt", "a.pdf", "a.pdf (2)", "a.pdf (2) (2)",
                                              "a.pdf (3)", "a.txt", "\xC3\xA9"}));
}

// Three pages with top-level bookmarks p0, p2, p1 to pages 0, 2 and 1, and one nested under p0
// to page 2, which the placement does not count.
const char* kTarget = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
10 0 obj << /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >> endobj
11 0 obj << /Title (p0) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] /First 14 0 R /Last 14 0 R /Count -1 >> endobj
12 0 obj << /Title (p2) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /Dest [5 0 R /Fit] >> endobj
13 0 obj << /Title (p1) /Parent 10 0 R /Prev 12 0 R /Dest [4 0 R /Fit] >> endobj
14 0 obj << /Title (nested) /Parent 11 0 R /Dest [5 0 R /Fit] >> endobj
)";

TEST(InsertFilePages, FileBookmarkGoesBeforeTheFirstTopLevelBookmarkAfterTheBlock) {
    Document src = open_body(kOutline);
    const struct {
        std::uint64_t at;
        std::vector<std::string> titles;
    } rows[] = {
        // p2 (now page 4) is the first in outline order whose page follows the block.
        {2, {"p0", "file", "p2", "p1"}},
        {0, {"file", "p0", "p2", "p1"}},
        {3, {"p0", "p2", "p1", "file"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        Document dst = open_body(kTarget);
        const std::vector<std::uint64_t> both{0, 1};
        auto r = import::insert_file_pages(dst, src, "file", both, row.at, false);
        ASSERT_TRUE(r) << r.error().message();
        auto list = outline::list(dst, 0, 0, 100).second;
        std::vector<std::string> titles;
        for (const auto& b : list) titles.push_back(b.title);
        EXPECT_EQ(titles, row.titles);
        for (const auto& b : list) {
            if (b.title != "file") continue;
            EXPECT_EQ(b.page, std::min<std::uint64_t>(row.at, 3));
            EXPECT_FALSE(b.open);
            const Dict item = dict_at(dst, b.object);
            EXPECT_EQ(item.get("Dest")->as_array()->at(1), name("Fit"));
            EXPECT_EQ(outline::children(dst, b.object).size(), 3u);
        }
    }
}

TEST(InsertFilePages, NoBookmarkWithoutSourceOutlineOrPages) {
    Document plain = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                               "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                               "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n");
    Document dst = open_body(kTarget);
    const std::vector<std::uint64_t> one{0};
    ASSERT_TRUE(import::insert_file_pages(dst, plain, "x", one, 0, false));
    EXPECT_EQ(outline::list(dst, 0, 0, 100).second.size(), 3u);
    Document src = open_body(kOutline);
    ASSERT_TRUE(import::insert_file_pages(dst, src, "x", {}, 0, false));
    EXPECT_EQ(outline::list(dst, 0, 0, 100).second.size(), 3u);
}

}  // namespace

}  // namespace carry_test
