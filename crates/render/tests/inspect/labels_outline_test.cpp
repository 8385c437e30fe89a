// Page labels and the outline over small files: the numbering styles, the limits that abandon a
// label tree or cut an outline short, and the notes each leaves; the label ranges read alone
// from the store give every page the label the step gives it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/outline_read.hpp"
#include "structure_fixtures.hpp"

namespace labels_outline_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// Catalog 1 (with `catalog` added), page tree 2 with pages 3 and 4; then `objects`.
std::string doc(const std::string& catalog, const std::string& objects = "") {
    // `catalog` is spliced inside the catalog dictionary, so it has to be whole key and value
    // pairs. Numbers 1 to 4 are taken here, which is why the objects that callers add start at 5.
    // The two pages have no MediaBox of their own and inherit the one on node 2.
    return pdf("1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog + R"( >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R >> endobj
)" + objects);
}

// The label step alone over `pages` pages preset to their physical numbers.
DocInfo labelled(const std::string& bytes, std::size_t pages) {
    DocInfo info;
    auto s = lazy(bytes);
    // A file that does not open gives a DocInfo without pages, so the caller's label comparison
    // fails instead of the test crashing.
    if (!s) return info;
    Inspector ins(*s);
    // The page count comes from the caller and not from the file: doc() has two pages, yet a row
    // can ask for 101 labels. The preset numbers are what is left on a page when the step gives it
    // no label.
    info.pages.resize(pages);
    for (std::size_t i = 0; i < pages; ++i) info.pages[i].label = std::to_string(i + 1);
    auto cat = s->catalog();
    if (cat) ins.page_labels(info, **cat);
    return info;
}

std::vector<std::string> labels_of(const DocInfo& info) {
    std::vector<std::string> out;
    // The copy keeps page order, so a row's expected list can be compared position by position.
    for (const PageInfo& p : info.pages) out.push_back(p.label);
    return out;
}

// Each page's label as the ranges read alone from the store give it, one page at a time, with
// the physical number where they give none.
std::vector<std::string> read_alone(const std::string& bytes, std::size_t pages) {
    auto store = quorvant_cos::document::Document::open_as(buf(bytes), {}, std::uint64_t{256} << 20);
    EXPECT_TRUE(store);
    if (!store) return {};
    // The ranges are read once and then asked for each page. If nothing comes back, every page
    // below takes its physical number, which is also what labelled() presets, so the two results
    // can be compared directly.
    const auto read = core::labels_of(*store);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pages; ++i) {
        // The index is zero-based while the fallback number is one-based: page index 0 without a
        // label becomes "1".
        std::optional<std::string> label = read ? read->label(i, pages) : std::nullopt;
        out.push_back(label.value_or(std::to_string(i + 1)));
    }
    return out;
}

std::string skipped(const std::string& why) {
    // This wording goes with a tree that is given up as a whole. Notes that begin "Page labels:"
    // instead concern single ranges and leave the other labels in place.
    return "Page labels were skipped: " + why + "; using physical page numbers.";
}

// A chain of label-tree nodes 5, 6, … of which the last (at `depth`) has the Nums, and
// `extra_kids` (empty or not) on it.
std::string chain(int depth, const std::string& last_extra = "") {
    // Counting the root, object 5, as depth 0, the node with the Nums is object 5 + depth.
    // chain(32) thus writes objects 5 to 37: 32 nodes that only point on, then the leaf at depth
    // 32.
    std::string out;
    for (int d = 0; d < depth; ++d)
        out += std::to_string(5 + d) + " 0 obj << /Kids [" + std::to_string(6 + d) +
               " 0 R] >> endobj\n";
    out += std::to_string(5 + depth) + " 0 obj << /Nums [0 << /S /r >>] " + last_extra +
           " >> endobj\n";
    return out;
}

TEST(PageLabels, Ranges) {
    const std::string prefix1022(1022, 'x');
    std::vector<std::string> long_prefix;
    // The limit is on the finished label, prefix and number together. Page 9 has 1022 + 1 = 1023
    // bytes and page 99 has 1022 + 2 = 1024, which still fits. Page 100 would need 1025, so pages
    // 100 and 101 show their plain numbers while the earlier ones keep the prefix.
    for (int i = 1; i <= 101; ++i) long_prefix.push_back(i <= 99 ? prefix1022 + std::to_string(i)
                                                                 : std::to_string(i));
    // "from page 1" names the page where the range starts, not the first page whose label is too
    // long, which is page 100 in the prefix row.
    const std::string too_long = "labels from page 1 exceed 1024 UTF-8 bytes; those pages show "
                                 "their physical page numbers";
    struct Row {
        const char* name;
        std::string catalog;
        std::string objects;
        // May differ from the two pages in the file; it decides how many labels both readers are
        // asked for.
        std::size_t pages;
        std::vector<std::string> labels;
        // Compared whole and in order, so an empty list requires that the step stays silent.
        std::vector<std::string> notes;
    };
    // Letters past Z repeat: with /St 26 the three pages count 26, 27, 28 and read Z, AA, BB.
    // Style names are case-sensitive, so /d numbers nothing, and /DD without a prefix leaves page
    // 2 its physical number. 5,000,000 in roman numerals needs 5,000 letters m, far over 1,024
    // bytes. A missing kid or an overlong prefix gives up the whole tree, including ranges that
    // could be read. The 1,025-byte prefix passes the raw limit of 2,050 and fails only once
    // decoded.
    const std::vector<Row> rows = {
        {"styles", "/PageLabels << /Nums [0 << /S /D >> 3 << /S /r /St 1 >> 5 << /S /A /P (App-) "
                   "/St 26 >>] >>",
         "", 8, {"1", "2", "3", "i", "ii", "App-Z", "App-AA", "App-BB"}, {}},
        {"first number below 2 counts from 1",
         "/PageLabels << /Nums [0 << /S /r /St 0 >> 2 << /S /a /St -4 >>] >>", "", 4,
         {"i", "ii", "a", "b"}, {}},
        {"unknown style is the prefix alone",
         "/PageLabels << /Nums [0 << /S /d /P (x) >> 1 << /S /DD >> 2 << /P (\\000y\\000) >>] >>",
         "", 4, {"x", "2", "y", "y"}, {}},
        {"start past the last page", "/PageLabels << /Nums [0 << /S /r >> 10 << /S /A >>] >>", "",
         2, {"i", "ii"}, {}},
        {"name prefix, referenced values",
         "/PageLabels 5 0 R", "5 0 obj << /Nums [0 6 0 R] >> endobj\n"
                              "6 0 obj << /P /Ch /S /R /St 4 >> endobj\n",
         2, {"ChIV", "ChV"}, {}},
        {"start twice in one array",
         "/PageLabels << /Nums [0 << /S /r >> 0 << /S /A >>] >>", "", 2, {"A", "B"},
         {"Page labels: a range starts on page 1 twice; the later one is used."}},
        {"start twice in two kids: the earlier kid wins",
         "/PageLabels << /Kids [5 0 R 6 0 R] >>",
         "5 0 obj << /Nums [0 << /S /r >>] >> endobj\n6 0 obj << /Nums [0 << /S /A >>] >> endobj\n",
         2, {"i", "ii"},
         {"Page labels: a range starts on page 1 twice; the later one is used."}},
        {"1,022-byte prefix", "/PageLabels << /Nums [0 << /S /D /P (" + prefix1022 + ") >>] >>", "",
         101, long_prefix, {"Page labels: " + too_long + "."}},
        {"roman numeral past the room", "/PageLabels << /Nums [0 << /S /r /St 5000000 >>] >>", "",
         2, {"1", "2"}, {"Page labels: " + too_long + "."}},
        {"kids cycle", "/PageLabels 5 0 R", "5 0 obj << /Kids [5 0 R] >> endobj\n", 2, {"1", "2"},
         {skipped("the number tree repeats a node or contains a cycle")}},
        {"missing tree", "/PageLabels 9 0 R", "", 2, {"1", "2"},
         {skipped("a number tree reference is missing or cyclic")}},
        {"missing kid", "/PageLabels << /Nums [0 << /S /r >>] /Kids [9 0 R] >>", "", 2, {"1", "2"},
         {skipped("a number tree reference is missing or cyclic")}},
        {"raw prefix over 2050 bytes",
         "/PageLabels << /Nums [0 << /S /D >> 1 << /P (" + std::string(2051, 'p') + ") >>] >>", "",
         2, {"1", "2"}, {skipped("a raw prefix exceeds 2050 bytes")}},
        {"decoded prefix over 1024 bytes",
         "/PageLabels << /Nums [0 << /P (" + std::string(1025, 'p') + ") >>] >>", "", 2,
         {"1", "2"}, {skipped("a decoded prefix exceeds 1024 UTF-8 bytes")}},
        {"depth 32 is read", "/PageLabels 5 0 R", chain(32), 2, {"i", "ii"}, {}},
        {"depth 32 with kids", "/PageLabels 5 0 R", chain(32, "/Kids [1 0 R]"), 2, {"1", "2"},
         {skipped("the number tree is too deep")}},
        {"depth 33", "/PageLabels 5 0 R", chain(33), 2, {"1", "2"},
         {skipped("the number tree is too deep")}},
        {"not a dictionary", "/PageLabels [0 << /S /r >>]", "", 2, {"1", "2"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = doc(row.catalog, row.objects);
        // Runs the inspector's label step alone, so the notes compared below can only come from
        // opening the file or from that step.
        const DocInfo info = labelled(bytes, row.pages);
        EXPECT_EQ(labels_of(info), row.labels);
        EXPECT_EQ(info.notes, row.notes);
        // A page labelled before the inspection is labelled as the inspection labels it.
        EXPECT_EQ(read_alone(bytes, row.pages), row.labels);
    }
}

TEST(PageLabels, WorkAllowanceCountsNodesAndPairs) {
    // The root costs one unit of the 200,000, each pair one more.
    for (const int pairs : {199'999, 200'000}) {
        SCOPED_TRACE(pairs);
        std::string nums;
        nums.reserve(static_cast<std::size_t>(pairs) * 10);
        // Each page starts its own range and all of them share object 5. Numbering therefore
        // restarts on every page, and page 2 reads "i", not "ii".
        for (int i = 0; i < pairs; ++i) nums += std::to_string(i) + " 5 0 R ";
        const std::string bytes =
            doc("/PageLabels << /Nums [" + nums + "] >>", "5 0 obj << /S /r >> endobj\n");
        // Only two pages are labelled, yet the pairs for later starts still use up the allowance,
        // so the cost follows the size of the tree and not the number of pages.
        const DocInfo info = labelled(bytes, 2);
        EXPECT_EQ(read_alone(bytes, 2), labels_of(info));
        if (pairs == 199'999) {
            EXPECT_EQ(labels_of(info), (std::vector<std::string>{"i", "i"}));
            EXPECT_TRUE(info.notes.empty());
        } else {
            // Going over the limit drops the labels already read too: pages 1 and 2 had ranges at
            // the very start of the array and still fall back to their numbers.
            EXPECT_EQ(labels_of(info), (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(info.notes,
                      std::vector<std::string>{skipped("the number tree has too many entries")});
        }
    }
}

// ---- outline ----

DocInfo outlined(const std::string& bytes) {
    DocInfo info;
    auto s = lazy(bytes);
    if (!s) return info;
    Inspector ins(*s);
    // Gives the description as many pages as the file has, two for doc(), before the outline step
    // runs on it.
    info.pages.resize(ins.page_ids().size());
    auto cat = s->catalog();
    if (cat) ins.outline(info, **cat);
    return info;
}

// Titles with their nesting as "a(b,c),d".
std::string shape(const std::vector<OutlineItem>& items) {
    std::string out;
    for (const OutlineItem& it : items) {
        // The separator depends on the text so far at this level, and each nested call starts with
        // an empty string. An untitled item after a titled one therefore shows as a bare comma.
        if (!out.empty()) out += ",";
        out += it.title;
        if (!it.children.empty()) out += "(" + shape(it.children) + ")";
    }
    return out;
}

TEST(Outline, ItemsAndTheirFields) {
    // Object 3 is page index 0 and object 4 is page index 1. The name "known" leads to object 4,
    // while "unknown" is not in the name tree, which forces the fallback checked for the second
    // item.
    const DocInfo info = outlined(doc("/Outlines 5 0 R /Names << /Dests << /Names [(known) [4 0 R /Fit]] >> >>", R"(5 0 obj << /First 6 0 R /Count 3 >> endobj
6 0 obj << /Title (One) /Next 7 0 R /First 8 0 R /Count 2 /Dest [3 0 R /XYZ 0 100 0] /C [1.5 -2 0.5] /F 3 >> endobj
7 0 obj << /Dest (unknown) /A << /S /URI /D (known) >> /Count 10 0 R /C [0 0 0] /F 2 >> endobj
8 0 obj << /Title (\000 Child ) /Next 9 0 R /Count -3 /C [1 0] /F 1.0 >> endobj
9 0 obj << /Title (Two) /A << /S /GoTo /D [4 0 R /Fit] >> /C [1 0 0 0] >> endobj
10 0 obj 5 endobj
)"));
    // The trailing comma is the second top-level item, which has no title. "Child" also shows that
    // the NUL and the spaces around a title are removed.
    ASSERT_EQ(shape(info.outline), "One(Child,Two),");
    EXPECT_FALSE(info.outline_truncated);
    const OutlineItem& one = info.outline[0];
    EXPECT_EQ(one.page, 0u);
    // A positive Count (2) reads as open; the child's -3 further down reads as closed.
    EXPECT_TRUE(one.open);
    // Components are clamped to 0..1: 1.5 becomes 1, -2 becomes 0, and 0.5 stays.
    EXPECT_EQ(one.color, (Rgb{1.0f, 0.0f, 0.5f}));
    // /F is a set of bits, 1 for italic and 2 for bold, so 3 sets both.
    EXPECT_TRUE(one.italic && one.bold);
    const OutlineItem& child = one.children[0];
    // With neither Dest nor action the item stays in the outline but has no target page.
    EXPECT_FALSE(child.page);
    EXPECT_TRUE(child.view.is_unspecified());
    EXPECT_FALSE(child.open);
    // Two components are not a colour, nor are the four on the next sibling; exactly three are
    // needed.
    EXPECT_FALSE(child.color);
    // /F 1.0 is a real number, not an integer, and sets no flag.
    EXPECT_FALSE(child.italic || child.bold);
    EXPECT_EQ(one.children[1].page, 1u);
    EXPECT_FALSE(one.children[1].color);
    // No title; the broken Dest falls back to the action's D whatever its type; a Count given
    // by reference reads as closed.
    const OutlineItem& untitled = info.outline[1];
    EXPECT_EQ(untitled.title, "");
    EXPECT_EQ(untitled.page, 1u);
    EXPECT_FALSE(untitled.open);
    // Black, [0 0 0], reads as no colour at all.
    EXPECT_FALSE(untitled.color);
    EXPECT_TRUE(untitled.bold && !untitled.italic);
}

TEST(Outline, RepeatedItemsAreListedOnce) {
    struct Row {
        const char* name;
        std::string objects;
        std::string shape;
    };
    // An object is listed where the walk first meets it, and children are walked before the next
    // sibling. In the second row object 7 is therefore listed under "a", and the Next that leads
    // to it again adds nothing. In the third row the First back to the parent gives "b" no
    // children, but its Next is still followed to "c".
    const std::vector<Row> rows = {
        {"last Next back to the first",
         "5 0 obj << /First 6 0 R >> endobj\n6 0 obj << /Title (a) /Next 7 0 R >> endobj\n"
         "7 0 obj << /Title (b) /Next 6 0 R >> endobj\n",
         "a,b"},
        {"child that is also a sibling",
         "5 0 obj << /First 6 0 R >> endobj\n6 0 obj << /Title (a) /First 7 0 R /Next 7 0 R >> "
         "endobj\n7 0 obj << /Title (b) >> endobj\n",
         "a(b)"},
        {"child pointing back to its parent",
         "5 0 obj << /First 6 0 R >> endobj\n6 0 obj << /Title (a) /First 7 0 R >> endobj\n"
         "7 0 obj << /Title (b) /First 6 0 R /Next 8 0 R >> endobj\n8 0 obj << /Title (c) >> "
         "endobj\n",
         "a(b,c)"},
        {"a chain ending in something else",
         "5 0 obj << /First 6 0 R >> endobj\n6 0 obj << /Title (a) /Next 7 0 R >> endobj\n"
         "7 0 obj [1 2] endobj\n",
         "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DocInfo info = outlined(doc("/Outlines 5 0 R", row.objects));
        EXPECT_EQ(shape(info.outline), row.shape);
        // Dropping a repeat or stopping at a non-dictionary does not count as truncation; the flag
        // is for the limits tested below.
        EXPECT_FALSE(info.outline_truncated);
    }
}

TEST(Outline, LimitsCutTheWalkShort) {
    {
        SCOPED_TRACE("10,001 top-level items");
        std::string objects = "5 0 obj << /First 10 0 R >> endobj\n";
        // Writes objects 10 to 10010, one more than the limit, so the cut falls on the last item
        // that really exists.
        for (int i = 0; i < 10'001; ++i)
            objects += std::to_string(10 + i) + " 0 obj << /Title (t) /Next " +
                       std::to_string(11 + i) + " 0 R >> endobj\n";
        const DocInfo info = outlined(doc("/Outlines 5 0 R", objects));
        EXPECT_EQ(info.outline.size(), 10'000u);
        EXPECT_TRUE(info.outline_truncated);
    }
    {
        SCOPED_TRACE("40 nested levels");
        std::string objects = "5 0 obj << /First 10 0 R >> endobj\n";
        // Each item is the only child of the one before it, so the item limit is far away and only
        // depth can stop the walk.
        for (int i = 0; i < 40; ++i)
            objects += std::to_string(10 + i) + " 0 obj << /Title (L" + std::to_string(i) +
                       ") /First " + std::to_string(11 + i) + " 0 R >> endobj\n";
        const DocInfo info = outlined(doc("/Outlines 5 0 R", objects));
        EXPECT_TRUE(info.outline_truncated);
        int levels = 0;
        const OutlineItem* item = info.outline.empty() ? nullptr : &info.outline[0];
        // Follows the single child down and checks the titles on the way, so a level that was
        // skipped or doubled would show up as well as a wrong total.
        while (item) {
            EXPECT_EQ(item->title, "L" + std::to_string(levels));
            ++levels;
            EXPECT_LE(item->children.size(), 1u);
            item = item->children.empty() ? nullptr : &item->children[0];
        }
        // Levels L0 to L32 are kept: 32 steps below the top level, which makes 33 items.
        EXPECT_EQ(levels, 33);
    }
    {
        SCOPED_TRACE("no First");
        // Here the outline root is a direct dictionary. Without First the outline is empty, and
        // that is not reported as cut short.
        const DocInfo info = outlined(doc("/Outlines << /Count 0 >>"));
        EXPECT_TRUE(info.outline.empty());
        EXPECT_FALSE(info.outline_truncated);
    }
}

}  // namespace

}  // namespace labels_outline_test
