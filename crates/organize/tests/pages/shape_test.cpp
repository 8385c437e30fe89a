// Moving, reversing and deleting pages inside a page tree that is read whole: only the nodes
// on the paths of the pages concerned change, the tree stays balanced, and every page keeps
// the attributes in force for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/writer.hpp"
#include "quorvant_organize/deletion.hpp"
#include "quorvant_organize/pages.hpp"
#include "support.hpp"

namespace shape_test {

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;
using Nums = std::vector<std::uint32_t>;

// Root 2 (MediaBox, Resources) over node 3 (Rotate 90: pages 10, 11, 12) and node 4 (its own
// MediaBox: pages 13, 14, 15); Parents and Counts right.
Document two_nodes() {
    std::string body =
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 /MediaBox [0 0 600 800]"
        " /Resources << /Font << >> >> >> endobj\n"
        "3 0 obj << /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R 12 0 R] /Count 3"
        " /Rotate 90 >> endobj\n"
        "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R 15 0 R] /Count 3"
        " /MediaBox [0 0 300 400] >> endobj\n";
    for (int n = 10; n < 16; ++n)
        body += std::to_string(n) + " 0 obj << /Type /Page /Parent " + (n < 13 ? "3" : "4") +
                " 0 R >> endobj\n";
    return open_body(body);
}

// A root over `nodes` nodes of `per` pages each; page i is object 1000 + i.
Document balanced(int nodes, int per) {
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages"
                       " /MediaBox [0 0 612 792] /Count " +
                       std::to_string(nodes * per) + " /Kids [";
    for (int n = 0; n < nodes; ++n) body += std::to_string(100 + n) + " 0 R ";
    body += "] >> endobj\n";
    for (int n = 0; n < nodes; ++n) {
        body += std::to_string(100 + n) + " 0 obj << /Type /Pages /Parent 2 0 R /Count " +
                std::to_string(per) + " /Kids [";
        for (int p = 0; p < per; ++p) body += std::to_string(1000 + n * per + p) + " 0 R ";
        body += "] >> endobj\n";
        for (int p = 0; p < per; ++p)
            body += std::to_string(1000 + n * per + p) + " 0 obj << /Type /Page /Parent " +
                    std::to_string(100 + n) + " 0 R >> endobj\n";
    }
    return open_body(body);
}

// Checks the tree under the root: every kid's Parent is the node listing it, every Count is the
// number of pages below, no node holds more than `most` kids; gives the number of pages.
std::int64_t check_node(const Document& doc, ObjRef node, std::size_t most, int depth = 0) {
    EXPECT_LT(depth, 32);
    Dict d = dict(doc, node.num);
    const auto* kids = d.get("Kids") ? d.get("Kids")->as_array() : nullptr;
    if (!kids) {
        ADD_FAILURE() << "node " << node.num << " has no Kids";
        return 0;
    }
    EXPECT_LE(kids->size(), most) << "node " << node.num;
    std::int64_t pages = 0;
    for (const Object& kid : *kids) {
        auto ref = kid.as_ref();
        if (!ref) {
            ADD_FAILURE() << "a kid of " << node.num << " is no reference";
            continue;
        }
        Dict k = dict(doc, ref->num);
        EXPECT_EQ(k.reference("Parent"), node) << "object " << ref->num;
        pages += k.name("Type") == "Pages" ? check_node(doc, *ref, most, depth + 1) : 1;
    }
    EXPECT_EQ(d.integer("Count"), pages) << "node " << node.num;
    return pages;
}

void check_tree(const Document& doc, std::size_t most = 64) {
    check_node(doc, pages::pages_root(doc).value(), most);
}

// Each page's attributes in force, by page object, as text in a fixed key order.
std::map<std::uint32_t, std::string> in_force(const Document& doc) {
    std::map<std::uint32_t, std::string> out;
    const auto list = pages::walk(doc).value();
    for (const auto& e : list) {
        Dict own = dict(doc, e.page.num);
        auto value = [&](const char* key) -> const Object* {
            if (const Object* v = own.get(key)) return v;
            return e.inherited.get(key);
        };
        const Object zero = Object::integer(0);
        const Object* media = value("MediaBox");
        // A page showing its whole media box, with or without a CropBox saying so.
        const Object* crop = value("CropBox") ? value("CropBox") : media;
        const Object* rotate = value("Rotate") ? value("Rotate") : &zero;
        std::string text;
        for (const Object* v : {value("Resources"), media, crop, rotate}) {
            std::vector<std::uint8_t> bytes;
            if (v) quorvant_cos::writer::serialize(*v, bytes);
            text += std::string(bytes.begin(), bytes.end()) + " ";
        }
        out[e.page.num] = text;
    }
    return out;
}

Nums order(std::initializer_list<std::uint32_t> indices) {
    Nums out;
    for (auto i : indices) out.push_back(10 + i);
    return out;
}

TEST(MovePagesInTree, StoresOnlyTheNodesOnThePath) {
    struct Row {
        std::vector<std::uint64_t> list;
        std::uint64_t to;
        Nums want;
        Nums stored;
    };
    const Row rows[] = {
        // Inside one node: that node alone.
        {{0}, 1, order({1, 0, 2, 3, 4, 5}), {3}},
        // From one node to the other: both, and the page that changed parent.
        {{0}, 5, order({1, 2, 3, 4, 5, 0}), {3, 4, 10}},
        {{5}, 0, order({5, 0, 1, 2, 3, 4}), {3, 4, 15}},
        {{1, 4}, 2, order({0, 2, 1, 4, 3, 5}), {3, 4, 14}},
        // Emptying a node takes it out of the root.
        {{0, 1, 2}, 3, order({3, 4, 5, 0, 1, 2}), {2, 4, 10, 11, 12}},
        // Nowhere to go: nothing stored.
        {{2}, 2, order({0, 1, 2, 3, 4, 5}), {}},
        {{0, 1, 2, 3, 4, 5}, 0, order({0, 1, 2, 3, 4, 5}), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.list) + " to " + std::to_string(row.to));
        auto doc = two_nodes();
        const auto before = in_force(doc);
        ASSERT_TRUE(pages::move_pages(doc, row.list, row.to));
        EXPECT_EQ(page_nums(doc), row.want);
        EXPECT_EQ(doc.modified_objects(), row.stored);
        check_tree(doc);
        EXPECT_EQ(in_force(doc), before);
    }
}

TEST(MovePagesInTree, AttributesFollowThePageBothWays) {
    // Page 10 leaves the turned node for the one with its own MediaBox: it keeps its turn and
    // the root's MediaBox; page 13 comes the other way, gaining no turn and keeping its box.
    auto doc = two_nodes();
    ASSERT_TRUE(pages::move_pages(doc, {0}, 5));
    EXPECT_EQ(dict(doc, 10).integer("Rotate"), 90);
    EXPECT_EQ(*dict(doc, 10).get("MediaBox"),
              Object(quorvant_cos::Array{Object(0), Object(0), Object(600), Object(800)}));
    ASSERT_TRUE(pages::move_pages(doc, {2}, 0));  // page 13 to the front, into node 3
    EXPECT_EQ(page_nums(doc), order({3, 1, 2, 4, 5, 0}));
    EXPECT_EQ(dict(doc, 13).integer("Rotate"), 0);
    EXPECT_EQ(*dict(doc, 13).get("MediaBox"),
              Object(quorvant_cos::Array{Object(0), Object(0), Object(300), Object(400)}));
}

TEST(ReversePagesInTree, PagesTradePlacesAcrossNodes) {
    auto doc = two_nodes();
    const auto before = in_force(doc);
    ASSERT_TRUE(pages::reverse_pages(doc, {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page_nums(doc), order({5, 4, 3, 2, 1, 0}));
    check_tree(doc);
    EXPECT_EQ(in_force(doc), before);
    EXPECT_FALSE(doc.is_edited(2));
}

TEST(DeletePagesInTree, NodesLoseTheirPagesAndEmptyOnesGo) {
    auto doc = two_nodes();
    ASSERT_TRUE(pages::delete_pages(doc, {1}));
    EXPECT_EQ(page_nums(doc), order({0, 2, 3, 4, 5}));
    check_tree(doc);
    for (std::uint32_t n : {4u, 10u, 12u, 13u, 14u, 15u}) EXPECT_FALSE(doc.is_edited(n)) << n;

    auto emptied = two_nodes();
    ASSERT_TRUE(pages::delete_pages(emptied, {3, 4, 5}));
    EXPECT_EQ(page_nums(emptied), order({0, 1, 2}));
    check_tree(emptied);
    EXPECT_EQ(*dict(emptied, 2).get("Kids"), Object(quorvant_cos::Array{Object(ObjRef{3, 0})}));
    EXPECT_FALSE(emptied.is_edited(3));
}

TEST(MovePagesInTree, AFullNodeSplitsAndKeepsItsAttributes) {
    // Node 100 holds 64 pages and a Rotate; the two pages of node 101 go into its middle.
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Count 66 /Kids [100 0 R 101 0 R]"
                       " /MediaBox [0 0 612 792] >> endobj\n"
                       "100 0 obj << /Type /Pages /Parent 2 0 R /Count 64 /Rotate 180 /Kids [";
    for (int p = 0; p < 64; ++p) body += std::to_string(1000 + p) + " 0 R ";
    body += "] >> endobj\n101 0 obj << /Type /Pages /Parent 2 0 R /Count 2 /Kids [1064 0 R "
            "1065 0 R] >> endobj\n";
    for (int p = 0; p < 66; ++p)
        body += std::to_string(1000 + p) + " 0 obj << /Type /Page /Parent " +
                (p < 64 ? "100" : "101") + " 0 R >> endobj\n";
    auto doc = open_body(body);
    const auto before = in_force(doc);
    ASSERT_TRUE(pages::move_pages(doc, {64, 65}, 32));
    Nums want;
    for (std::uint32_t p = 0; p < 64; ++p) {
        if (p == 32) want.insert(want.end(), {1064, 1065});
        want.push_back(1000 + p);
    }
    EXPECT_EQ(page_nums(doc), want);
    check_tree(doc, 32);
    EXPECT_EQ(in_force(doc), before);
}

TEST(MovePagesInTree, ManyMovesKeepTheTreeSound) {
    // 400 pages in 20 nodes, 300 moves of one to three pages: after each the order is the
    // expected one and the tree sound, and no node grows past 64 kids.
    auto doc = balanced(20, 20);
    Nums model;
    for (std::uint32_t p = 0; p < 400; ++p) model.push_back(1000 + p);
    std::mt19937 random(237);
    for (int step = 0; step < 300; ++step) {
        const std::uint64_t first = random() % 398;
        const std::uint64_t count = 1 + random() % 3;
        // Every move into the same neighbourhood, so that a few nodes fill up.
        const std::uint64_t to = step % 2 ? 5 : 200;
        std::vector<std::uint64_t> list;
        for (std::uint64_t i = first; i < first + count && i < 400; ++i) list.push_back(i);
        Nums moved, rest;
        for (std::size_t i = 0; i < model.size(); ++i)
            (std::find(list.begin(), list.end(), i) != list.end() ? moved : rest)
                .push_back(model[i]);
        rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(to, rest.size())),
                    moved.begin(), moved.end());
        model = rest;
        ASSERT_TRUE(pages::move_pages(doc, list, to));
        ASSERT_EQ(page_nums(doc), model) << "step " << step;
        if (step % 50 == 49 || ::testing::Test::HasFailure()) check_tree(doc);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
    }
    check_tree(doc);
}

TEST(MovePagesInTree, ADamagedTreeIsStillWrittenFlat) {
    // Page 13 names no Parent: the tree is rebuilt flat, as every reordering used to do.
    auto doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 13 0 R] /Count 4 >> endobj\n"
        "3 0 obj << /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >> endobj\n"
        "10 0 obj << /Type /Page /Parent 3 0 R >> endobj\n"
        "11 0 obj << /Type /Page /Parent 3 0 R >> endobj\n"
        "12 0 obj << /Type /Page /Parent 3 0 R >> endobj\n"
        "13 0 obj << /Type /Page >> endobj\n");
    ASSERT_TRUE(pages::move_pages(doc, {0}, 1));
    EXPECT_EQ(page_nums(doc), order({1, 0, 2, 3}));
    const Dict root = dict(doc, 2);
    const auto* kids = root.get("Kids")->as_array();
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->size(), 4u);
    check_tree(doc);
}

}  // namespace

}  // namespace shape_test
