// Pruning on real pages: one Do or one property use is taken out of a page's content, its
// resources are pruned, and peers read the result: the file checks clean, the pruned name is
// gone from the page's resources while shared dictionaries stay as they were, and the page
// renders exactly as the same rewrite without pruning.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace prune_corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using redact_test::Doc;
namespace prune = quorvant_redact::interp::prune;
namespace tk = quorvant_testkit;

bool tools() {
    return tk::corpus_available() && tk::tool_exists("qpdf") && tk::tool_exists("pdftoppm");
}

struct Page {
    Doc doc;
    quorvant_model::Page page;
    std::vector<std::uint8_t> content;  // the page's content joined
    Dict resources;                     // a copy of its resources
};

Page open_page(const std::string& rel, std::size_t index) {
    Doc doc = redact_test::open_bytes(redact_test::read((tk::corpus_dir() / rel).string()));
    auto page = quorvant_model::pages(doc).at(index);
    auto streams = quorvant_redact::page_streams(doc, page.dict, index);
    EXPECT_TRUE(streams);
    std::vector<std::uint8_t> joined;
    for (const auto& s : streams->bytes) {
        joined.insert(joined.end(), s.begin(), s.end());
        joined.push_back('\n');
    }
    const Dict resources =
        quorvant_redact::dict_copy_of(doc, *page.dict.get("Resources")).value_or(Dict{});
    return {std::move(doc), std::move(page), std::move(joined), resources};
}

// The content with the first occurrence of `what` replaced.
std::vector<std::uint8_t> replaced(const std::vector<std::uint8_t>& content, const std::string& what,
                                   const std::string& with) {
    std::string s(content.begin(), content.end());
    const auto at = s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) s.replace(at, what.size(), with);
    return {s.begin(), s.end()};
}

// The page stored with new content and resources, written whole to `path`.
void store(Page& p, const std::vector<std::uint8_t>& content, const Dict& resources,
           const std::string& path) {
    const auto ref = p.doc.add(Object(quorvant_cos::Stream::flate(Dict{}, content)));
    ASSERT_TRUE(p.doc.update_dict(p.page.id.num, p.page.id.generation, [&](Dict& d) {
        d.set("Contents", Object(ref));
        d.set("Resources", Object(resources));
    }));
    tk::write_file(path, redact_test::written(p.doc));
}

// The same, as an update appended to the file it came from: for a page that is only rendered
// beside another, with no need to rewrite a hundred pages that stay as they were.
void store_update(Page& p, const std::vector<std::uint8_t>& content, const Dict& resources,
                  const std::string& path) {
    const auto ref = p.doc.add(Object(quorvant_cos::Stream::flate(Dict{}, content)));
    ASSERT_TRUE(p.doc.update_dict(p.page.id.num, p.page.id.generation, [&](Dict& d) {
        d.set("Contents", Object(ref));
        d.set("Resources", Object(resources));
    }));
    const auto bytes = quorvant_cos::writer::write_incremental(p.doc, {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    tk::write_file(path, std::string(bytes->begin(), bytes->end()));
}

std::string rendered(const std::string& path, int page, const tk::TempDir& dir, const std::string& stem) {
    const auto prefix = dir.file(stem);
    const auto r = tk::run_tool({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l",
                                 std::to_string(page), "-singlefile", path, prefix});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(prefix + ".ppm");
}

// qpdf's list of the pages of the written file, read once for all the pages asked about.
std::string pages_shown(const std::string& path) {
    return tk::run_tool({"qpdf", "--show-pages", path}).out;
}

// qpdf's view of the page's resources in the written file; `pages` is its pages_shown().
std::string resources_shown(const std::string& path, const std::string& pages, int page) {
    const auto at = pages.find("page " + std::to_string(page) + ": ");
    EXPECT_NE(at, std::string::npos);
    const auto num = std::stoi(pages.substr(pages.find(": ", at) + 2));
    return tk::run_tool({"qpdf", "--show-object=" + std::to_string(num), path}).out;
}

void check(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(PruneCorpus, DroppedFormDrawGoesFromTheSharedXObjectsOfARealPage) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    tk::TempDir dir;
    Page p = open_page("pdfjs/issue15629.pdf", 0);
    // The page's /XObject is an indirect dictionary with X0 and X1; the content draws both.
    const auto xobject_ref = p.resources.get("XObject")->as_ref();
    ASSERT_TRUE(xobject_ref);
    const Object shared_before = *p.doc.get(xobject_ref->num);
    const auto content = replaced(p.content, "/X1 Do", "");

    Page plain = open_page("pdfjs/issue15629.pdf", 0);
    store(plain, content, plain.resources, dir.file("plain.pdf"));

    Dict xobjects = quorvant_redact::interp::res_dict(p.doc, p.resources, "XObject");
    const std::vector<std::vector<std::uint8_t>> pieces{content};
    prune::prune(xobjects, std::vector<std::string>{"X0", "X1"}, pieces);
    Dict resources = p.resources;
    resources.set("XObject", Object(xobjects));
    EXPECT_EQ(*p.doc.get(xobject_ref->num), shared_before) << "the shared dictionary is untouched";
    store(p, content, resources, dir.file("pruned.pdf"));

    check(dir.file("pruned.pdf"));
    const auto shown =
        resources_shown(dir.file("pruned.pdf"), pages_shown(dir.file("pruned.pdf")), 1);
    EXPECT_NE(shown.find("/XObject << /X0 "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("/X1"), std::string::npos) << shown;
    EXPECT_EQ(rendered(dir.file("pruned.pdf"), 1, dir, "pruned"),
              rendered(dir.file("plain.pdf"), 1, dir, "plain"));
}

TEST(PruneCorpus, UnusedPropertyListGoesFromOneRealPageOnly) {
    if (!tools()) GTEST_SKIP() << "corpus or peer tools missing";
    tk::TempDir dir;
    // Page 19 marks one section with the property list /MC0; pages 47 and 53 have their own.
    const std::string rel = "perf/pdf-spec-1-100.pdf";
    Page p = open_page(rel, 18);
    const Object mc0 = *quorvant_redact::interp::res_dict(p.doc, p.resources, "Properties").get("MC0");
    const auto content = replaced(p.content, "/Document /MC0 BDC", "/Document BMC");
    const std::vector<std::vector<std::uint8_t>> pieces{content};

    Page plain = p;
    store_update(plain, content, plain.resources, dir.file("plain.pdf"));

    // While the content still names it, it stays (as a direct copy).
    Dict kept = p.resources;
    const std::vector<std::vector<std::uint8_t>> unchanged{p.content};
    const auto none = prune::prune_properties(p.doc, kept, unchanged);
    ASSERT_TRUE(none.has_value()) << none.error().message();
    EXPECT_TRUE(none->empty());
    ASSERT_TRUE(kept.get("Properties") && kept.get("Properties")->as_dict());

    Dict resources = p.resources;
    const auto removed = prune::prune_properties(p.doc, resources, pieces);
    ASSERT_TRUE(removed.has_value()) << removed.error().message();
    ASSERT_EQ(removed->size(), 1U);
    EXPECT_EQ(removed->front(), mc0);
    EXPECT_EQ(resources.get("Properties"), nullptr);
    store(p, content, resources, dir.file("pruned.pdf"));

    check(dir.file("pruned.pdf"));
    const std::string listed = pages_shown(dir.file("pruned.pdf"));
    EXPECT_EQ(resources_shown(dir.file("pruned.pdf"), listed, 19).find("/Properties"),
              std::string::npos);
    for (const int other : {47, 53})
        EXPECT_NE(resources_shown(dir.file("pruned.pdf"), listed, other).find("/MC0"),
                  std::string::npos)
            << other;
    EXPECT_EQ(rendered(dir.file("pruned.pdf"), 19, dir, "pruned"),
              rendered(dir.file("plain.pdf"), 19, dir, "plain"));
}

}  // namespace

}  // namespace prune_corpus_test
