// Reading ahead (the bulk load of annotations, named destinations and the nodes of the page and
// name trees on a few threads) changes nothing an inspection finds: the same file filled with
// and without it gives the same record, and a structure that failed one way fails the other way
// too.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_list.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace read_ahead_test {

namespace {

using namespace quorvant_render::inspect;

core::SharedBytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

core::SharedBytes read_bytes(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

struct Filled {
    DocInfo info;
    bool failed = false;
};

// The lazy structure with every read ahead turned off: each object is loaded when the walk
// asks for it, as a structure without bulk reads does.
class OneByOne final : public Structure {
public:
    explicit OneByOne(LazyStructure& inner) : inner_(inner) {}
    const InspDict& trailer() const override { return inner_.trailer(); }
    InspResult<const InspObject*> get_object(ObjId id) override { return inner_.get_object(id); }
    bool encrypted() const override { return inner_.encrypted(); }

private:
    LazyStructure& inner_;
};

// The store pass's fill over `bytes`, reading ahead first or not.
Filled fill(const core::SharedBytes& bytes, const std::optional<std::string>& password,
            bool ahead) {
    auto pages = core::page_list(bytes, password);
    EXPECT_TRUE(pages);
    quorvant_cos::document::Credentials cred;
    cred.password = password;
    auto doc = quorvant_cos::document::Document::open_as(bytes, cred,
                                                         quorvant_cos::document::Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc);
    if (!pages || !doc) return {};
    auto structure = LazyStructure::build(std::move(*doc));
    EXPECT_TRUE(structure);
    if (!structure) return {};
    OneByOne one_by_one(**structure);
    Inspector ins(ahead ? static_cast<Structure&>(**structure) : one_by_one);
    if (ahead) ins.read_ahead();
    Filled out;
    out.info.pages = pages->pages;
    ins.fill(out.info);
    out.failed = (*structure)->failed();
    return out;
}

void expect_same_fill(const core::SharedBytes& bytes,
                      const std::optional<std::string>& password = std::nullopt) {
    const Filled alone = fill(bytes, password, false);
    const Filled ahead = fill(bytes, password, true);
    EXPECT_EQ(ahead.failed, alone.failed);
    EXPECT_TRUE(ahead.info == alone.info);
    EXPECT_EQ(ahead.info.links.size(), alone.info.links.size());
    EXPECT_EQ(ahead.info.annotations.size(), alone.info.annotations.size());
}

// One page with `links` link annotations (enough to be read ahead on threads), named
// destinations for half of them, and annotation references of every awkward kind: to no object,
// to the wrong generation, to an object whose definition is gone, and to a non-dictionary.
std::string many_links(int links, bool lose_one) {
    std::string annots, objs, names;
    const int first = 10;
    for (int i = 0; i < links; ++i) {
        const int n = first + i;
        annots += fmt::format("{} 0 R ", n);
        if (i % 2 == 0) {
            objs += fmt::format(
                "{} 0 obj << /Type /Annot /Subtype /Link /Rect [{} 0 {} 10] /A << /S /GoTo /D "
                "(d{}) >> >> endobj\n",
                n, i, i + 5, i);
            names += fmt::format("(d{}) {} 0 R ", i, first + links + i);
            objs += fmt::format("{} 0 obj << /D [3 0 R /XYZ 0 {} null] >> endobj\n",
                                first + links + i, i);
        } else {
            objs += fmt::format(
                "{} 0 obj << /Type /Annot /Subtype /Link /Rect [{} 20 {} 30] /A << /S /URI /URI "
                "(https://example.org/{}) >> >> endobj\n",
                n, i, i + 5, i);
        }
    }
    annots += "999999 0 R 11 3 R 5 0 R ";
    // Names in a name tree's leaf must be sorted: the keys are written as they sort.
    std::string pdf = "%PDF-1.7\n"
                      "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >> endobj\n"
                      "4 0 obj [" + annots + "] endobj\n"
                      "5 0 obj 42 endobj\n"
                      "6 0 obj << /Names [" + names + "] >> endobj\n" + objs +
                      "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    std::string built = quorvant_testkit::build_pdf(pdf);
    if (lose_one) {
        // The definition of one annotation is broken where its entry points: it fails to load.
        const std::string head = fmt::format("{} 0 obj", first + 7);
        const auto at = built.find(head);
        built.replace(at, head.size(), std::string(head.size(), 'x'));
    }
    return built;
}

TEST(ReadAhead, ChangesNothingTheWalkFinds) {
    struct Row {
        const char* what;
        bool lose_one;
    };
    for (const Row row : {Row{"every object loads", false}, Row{"one annotation is lost", true}}) {
        SCOPED_TRACE(row.what);
        const auto bytes = bytes_of(many_links(1200, row.lose_one));
        expect_same_fill(bytes);
        const Filled alone = fill(bytes, std::nullopt, false);
        EXPECT_EQ(alone.failed, row.lose_one);
        if (!row.lose_one) {
            EXPECT_EQ(alone.info.links.size(), 1200u);
        }
    }
}

// `pages` pages under a tree of Pages nodes `fan` wide, and a named-destination tree of as many
// leaves, with kids of every awkward kind: to no object, to the wrong generation, to a node's
// own ancestor, through an indirect Kids array, and (with `lose_one`) to a node whose
// definition is broken.
std::string deep_trees(int pages, int fan, bool lose_one) {
    // Object numbers: 1 catalog, 2 the page tree's root, then the page tree's intermediate
    // nodes, its pages, the name tree's nodes and the destinations, in that order.
    std::string objs;
    int next = 3;
    struct Node {
        int num;
        std::vector<int> kids;
    };
    // Builds a tree of Pages over `leaves`, `fan` kids a node; returns the top nodes' numbers.
    auto level_up = [&](std::vector<int> leaves, std::vector<Node>& nodes) {
        while (leaves.size() > static_cast<std::size_t>(fan)) {
            std::vector<int> up;
            for (std::size_t i = 0; i < leaves.size(); i += fan) {
                Node n{next++, {}};
                for (std::size_t j = i; j < std::min(leaves.size(), i + fan); ++j)
                    n.kids.push_back(leaves[j]);
                up.push_back(n.num);
                nodes.push_back(n);
            }
            leaves = std::move(up);
        }
        return leaves;
    };
    std::vector<int> page_nums;
    const int first_page = 100000;  // renumbered below, once the intermediate count is known
    for (int i = 0; i < pages; ++i) page_nums.push_back(first_page + i);
    std::vector<Node> page_nodes;
    const std::vector<int> top = level_up(page_nums, page_nodes);
    const int page_base = next;
    auto page_num = [&](int n) { return n >= first_page ? page_base + (n - first_page) : n; };
    next = page_base + pages;
    const int kids_array = next++;  // the root's Kids, written as an object of its own
    auto kids_text = [&](const std::vector<int>& kids) {
        std::string t;
        for (int k : kids) t += fmt::format("{} 0 R ", page_num(k));
        return t;
    };
    objs += fmt::format("2 0 obj << /Type /Pages /Kids {} 0 R /Count {} >> endobj\n", kids_array, pages);
    // The root's kids: the top nodes, a missing object, a wrong generation and the root itself.
    objs += fmt::format("{} 0 obj [{}888888 0 R {} 5 R 2 0 R] endobj\n", kids_array, kids_text(top),
                        page_base);
    for (const Node& n : page_nodes)
        objs += fmt::format("{} 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj\n", n.num,
                            kids_text(n.kids) + (n.num % 7 == 0 ? "2 0 R " : ""), n.kids.size());
    for (int i = 0; i < pages; ++i)
        objs += fmt::format("{} 0 obj << /Type /Page /MediaBox [0 0 612 792] >> endobj\n",
                            page_base + i);
    // The name tree: leaves of two names each, under intermediate nodes `fan` wide.
    const int dest_base = next;
    next += pages;
    std::vector<int> leaf_nums;
    std::vector<Node> name_nodes;
    std::string leaves;
    for (int i = 0; i < pages; i += 2) {
        const int num = next++;
        leaf_nums.push_back(num);
        std::string names;
        for (int j = i; j < std::min(pages, i + 2); ++j)
            names += fmt::format("(n{:06}) {} 0 R ", j, dest_base + j);
        leaves += fmt::format("{} 0 obj << /Names [{}] /Limits [(n{:06}) (n{:06})] >> endobj\n", num,
                              names, i, std::min(pages, i + 2) - 1);
    }
    const std::vector<int> name_top = level_up(leaf_nums, name_nodes);
    std::string name_objs = leaves;
    for (const Node& n : name_nodes) {
        std::string k;
        for (int kid : n.kids) k += fmt::format("{} 0 R ", kid);
        name_objs += fmt::format("{} 0 obj << /Kids [{}] >> endobj\n", n.num, k);
    }
    std::string top_kids;
    for (int kid : name_top) top_kids += fmt::format("{} 0 R ", kid);
    const int name_root = next++;
    name_objs += fmt::format("{} 0 obj << /Kids [{}777777 0 R] >> endobj\n", name_root, top_kids);
    for (int i = 0; i < pages; ++i)
        name_objs += fmt::format("{} 0 obj << /D [{} 0 R /Fit] >> endobj\n", dest_base + i,
                                 page_base + i);
    std::string pdf = fmt::format(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests {} 0 R >> "
        "/OpenAction << /S /GoTo /D (n{:06}) >> >> endobj\n",
        name_root, pages - 1);
    pdf += objs + name_objs +
           "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    std::string built = quorvant_testkit::build_pdf(pdf);
    if (lose_one) {
        // One intermediate node of each tree no longer loads: the pages and names below it are
        // not reached, and the walk meets the failure.
        for (int num : {page_nodes.at(page_nodes.size() / 2).num, name_nodes.at(1).num}) {
            const std::string head = fmt::format("\n{} 0 obj", num);
            const auto at = built.find(head);
            built.replace(at + 1, head.size() - 1, std::string(head.size() - 1, 'x'));
        }
    }
    return built;
}

TEST(ReadAhead, ChangesNothingThePageAndNameTreeWalksFind) {
    struct Row {
        const char* what;
        bool lose_one;
    };
    for (const Row row : {Row{"every node loads", false}, Row{"a node of each tree is lost", true}}) {
        SCOPED_TRACE(row.what);
        const auto bytes = bytes_of(deep_trees(1500, 6, row.lose_one));
        expect_same_fill(bytes);
        const Filled alone = fill(bytes, std::nullopt, false);
        EXPECT_EQ(alone.failed, row.lose_one);
        if (!row.lose_one) {
            // The opening view's named destination, found through the name tree, is the last
            // page as the inspection's own page walk counts them.
            ASSERT_TRUE(alone.info.open_action);
            EXPECT_EQ(alone.info.open_action->first, 1499u);
        }
    }
}

TEST(ReadAhead, ChangesNothingOnCorpusFiles) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::optional<std::string> password;
    };
    // Thousands of named links; links and comments; an encrypted file with object streams;
    // form fields.
    const Row rows[] = {{"perf/pdf-spec-1-100.pdf", std::nullopt},
                        {"pdfjs/tracemonkey_with_annotations.pdf", std::nullopt},
                        {"pdfjs/issue17069.pdf", std::string()},
                        {"pdfjs/issue12706.pdf", std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        expect_same_fill(read_bytes(quorvant_testkit::corpus_dir() / row.file), row.password);
    }
}

}  // namespace

}  // namespace read_ahead_test
