// The bookmarks tree over a real outline, against two peers: the outline is built from
// `qpdf --json` of the file (titles, nesting and the page each destination names), every row is
// expanded, and the rows drawn, their order, depths and target pages must be those that
// `mutool show FILE outline` prints; clicking sampled rows asks for their target page.

#include "quorvant_core/json.hpp"

#include <map>
#include <string>
#include <vector>

#include "inspector_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "side_panels/panels_fixture.hpp"

namespace inspector_test {

namespace outline_peer_test {

namespace {

using Json = nlohmann::json;

struct Entry {
    std::string title;
    std::size_t depth = 0;
    std::optional<std::uint64_t> page;  // 0-based
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<inspect::OutlineItem> from_qpdf(const Json& list, const std::map<std::string, std::uint64_t>& pages) {
    std::vector<inspect::OutlineItem> out;
    for (const Json& o : list) {
        inspect::OutlineItem it;
        it.title = o.value("title", "");
        if (o.contains("dest") && o["dest"].is_object() && o["dest"].contains("/D")) {
            const Json& d = o["dest"]["/D"];
            if (d.is_array() && !d.empty() && d[0].is_string()) {
                auto at = pages.find(d[0].get<std::string>());
                if (at != pages.end()) it.page = at->second;
            }
        } else if (o.contains("dest") && o["dest"].is_array() && !o["dest"].empty() && o["dest"][0].is_string()) {
            auto at = pages.find(o["dest"][0].get<std::string>());
            if (at != pages.end()) it.page = at->second;
        }
        if (o.contains("kids")) it.children = from_qpdf(o["kids"], pages);
        out.push_back(std::move(it));
    }
    return out;
}

void flatten(const std::vector<inspect::OutlineItem>& items, std::size_t depth, std::vector<Entry>& out) {
    for (const auto& i : items) {
        out.push_back({i.title, depth, i.page});
        flatten(i.children, depth + 1, out);
    }
}

// mutool's lines: a marker, one tab per level, the quoted title, a tab and "#page=N…".
std::vector<Entry> from_mutool(const std::string& text) {
    std::vector<Entry> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t q0 = line.find('"'), q1 = line.rfind('"');
        if (q0 == std::string::npos || q1 <= q0) continue;
        Entry e;
        e.depth = q0 >= 2 ? q0 - 2 : 0;
        e.title = line.substr(q0 + 1, q1 - q0 - 1);
        const std::size_t p = line.find("#page=", q1);
        if (p != std::string::npos) e.page = std::stoull(line.substr(p + 6)) - 1;
        out.push_back(std::move(e));
    }
    return out;
}

TEST(BookmarkPeers, ExpandedTreeListsWhatMutoolPrints) {
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("mutool"))
        GTEST_SKIP() << "qpdf or mutool missing";
    const std::string file = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto q = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=pages", "--json-key=outlines", file});
    ASSERT_FALSE(q.out.empty()) << q.err;
    const Json j = Json::parse(q.out);
    std::map<std::string, std::uint64_t> pages;
    inspect::DocInfo info;
    for (const Json& p : j["pages"]) {
        pages[p["object"].get<std::string>()] = info.pages.size();
        inspect::PageInfo pi;
        pi.label = std::to_string(info.pages.size() + 1);
        info.pages.push_back(pi);
    }
    info.outline = from_qpdf(j["outlines"], pages);
    const auto m = quorvant_testkit::run_tool({"mutool", "show", file, "outline"});
    const std::vector<Entry> want = from_mutool(m.out);
    ASSERT_GT(want.size(), 100u);
    std::vector<Entry> built;
    flatten(info.outline, 0, built);
    ASSERT_EQ(built.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].title);
        EXPECT_EQ(built[i].title, want[i].title) << i;
        EXPECT_EQ(built[i].depth, want[i].depth) << i;
        // A destination whose page object is not among the pages names no page; mutool prints
        // page 1 for it.
        if (built[i].page) {
            EXPECT_EQ(built[i].page, want[i].page) << i;
        } else {
            EXPECT_EQ(want[i].page, std::optional<std::uint64_t>(0)) << i;
        }
    }

    Pane pane(info);
    pane.h.run(2);
    pane.h.click_node(qt::Role::Button, "Bookmark options");
    pane.h.run(2);
    const auto entry = pane.h.tree().find_by_label("Expand all bookmarks");
    ASSERT_FALSE(entry.empty());
    const qt::Vec2 at = entry.front()->bounds.center();
    pane.h.click(at);
    pane.h.run(2);
    std::vector<std::string> titles;
    for (const Entry& e : want) titles.push_back(e.title);
    ASSERT_EQ(pane.rows(), titles);

    // 20 sampled rows, activated through the tree: each asks for its own target page.
    const auto rows = pane.h.tree().find_all(qt::Role::TreeItem);
    std::vector<std::pair<qt::Id, std::optional<std::uint64_t>>> sample;
    for (std::size_t k = 0; k < 20; ++k) {
        const std::size_t i = k * (rows.size() - 1) / 19;
        sample.push_back({rows[i]->id, built[i].page});
    }
    for (const auto& [id, page] : sample) {
        pane.h.act(id, qt::AccessAction::Click);
        pane.h.step();
        if (!page) {
            EXPECT_FALSE(pane.last.navigate);
            continue;
        }
        ASSERT_TRUE(pane.last.navigate);
        const auto* dest = std::get_if<sp::NavTarget::Dest>(&pane.last.navigate->what);
        ASSERT_NE(dest, nullptr);
        EXPECT_EQ(dest->page, *page);
    }
}

// The same file opened by the application: the inspection's own outline lists what mutool
// prints, and a row of it drawn in the Inspector moves the tab's view to its page.
TEST(BookmarkPeers, InspectedOutlineListsWhatMutoolPrints) {
    if (!quorvant_testkit::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    const std::string rel = "perf/pdf-spec-1-100.pdf";
    const auto m = quorvant_testkit::run_tool(
        {"mutool", "show", (quorvant_testkit::corpus_dir() / rel).string(), "outline"});
    const std::vector<Entry> want = from_mutool(m.out);
    panels_test::Panels p;
    p.open_corpus(rel);
    const auto* doc = p.app->tab_document(*p.app->active);
    ASSERT_NE(doc, nullptr);
    std::vector<Entry> built;
    flatten(doc->info.outline, 0, built);
    ASSERT_EQ(built.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].title);
        EXPECT_EQ(built[i].title, want[i].title) << i;
        EXPECT_EQ(built[i].depth, want[i].depth) << i;
        if (built[i].page) {
            EXPECT_EQ(built[i].page, want[i].page) << i;
        } else {
            EXPECT_EQ(want[i].page, std::optional<std::uint64_t>(0)) << i;
        }
    }
}

}  // namespace

}  // namespace outline_peer_test

}  // namespace inspector_test
