// Pruning on real pages. The corpus holds no file whose pages share an XObject dictionary, so
// the test makes one: six pages of a manual that each show one image are given one resources
// object, the union of their own. A page extracted from that file by qpdf (told to keep
// unreferenced resources) keeps the shared dictionary whole; after pruning it lists only the page's own image, the page draws as before,
// qpdf's check passes and the file is smaller.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/prune.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "render_compare.hpp"

namespace prune_corpus_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
using quorvant_testkit::run_tool;

Document open_file(const std::string& path) {
    const std::string bytes = quorvant_testkit::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << path;
    return std::move(*doc);
}

void save(const Document& doc, const std::string& path) {
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    quorvant_testkit::write_file(path, std::string(bytes->begin(), bytes->end()));
}

std::vector<std::string> xobject_names(const Document& doc, const Dict& resources) {
    std::vector<std::string> out;
    if (auto x = doc.dict(resources.get("XObject") ? *resources.get("XObject") : Object()))
        for (const auto& [k, v] : *x) out.push_back(k);
    return out;
}

TEST(PruneCorpus, AnExtractedPageKeepsOnlyTheImageItShows) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    const auto source = quorvant_testkit::corpus_dir() / "perf/abuild-manual-1-100.pdf";
    auto six = run_tool({"qpdf", source.string(), "--pages", source.string(), "42,47,49,74,76,79",
                         "--", dir.file("six.pdf")});
    ASSERT_EQ(six.exit_code, 0) << six.err;

    // One resources object for the six pages, the union of their own.
    Document doc = open_file(dir.file("six.pdf"));
    auto pages = quorvant_organize::pages::walk(doc);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 6u);
    Dict shared;
    std::vector<std::string> own_image;
    for (const auto& page : *pages) {
        const auto resources = doc.dict(*page.inherited.get("Resources"));
        ASSERT_TRUE(resources);
        const auto names = xobject_names(doc, *resources);
        ASSERT_EQ(names.size(), 1u);
        own_image.push_back(names[0]);
        for (const auto& [category, value] : *resources) {
            const auto entries = doc.dict(value);
            if (!entries) {
                shared.set(category, value);
                continue;
            }
            Dict merged = shared.get(category) ? *shared.get(category)->as_dict() : Dict();
            for (const auto& [name, v] : *entries) {
                if (const Object* there = merged.get(name)) {
                    ASSERT_EQ(*there, v) << name;
                }
                merged.set(name, v);
            }
            shared.set(category, Object(merged));
        }
    }
    const auto shared_ref = doc.add(Object(shared));
    for (const auto& page : *pages)
        ASSERT_TRUE(doc.update_dict(page.page.num, page.page.generation,
                                    [&](Dict& d) { d.set("Resources", Object(shared_ref)); }));
    save(doc, dir.file("shared.pdf"));
    ASSERT_EQ(quorvant_organize::testing::pages_differing(dir, dir.file("six.pdf"),
                                                          dir.file("shared.pdf")),
              0);

    for (const int n : {2, 5}) {
        SCOPED_TRACE(n);
        const std::string one = dir.file("one.pdf");
        // qpdf would drop the unused entries itself when it sees pages sharing resources.
        auto extracted = run_tool({"qpdf", "--remove-unreferenced-resources=no",
                                   dir.file("shared.pdf"), "--pages", dir.file("shared.pdf"),
                                   std::to_string(n), "--", one});
        ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
        Document page_doc = open_file(one);
        save(page_doc, dir.file("unpruned.pdf"));
        auto walked = quorvant_organize::pages::walk(page_doc);
        ASSERT_TRUE(walked);
        std::vector<quorvant_organize::prune::PageResources> list;
        for (const auto& p : *walked) list.push_back({p.page, p.inherited.get("Resources")});
        EXPECT_EQ(quorvant_organize::prune::prune_pages(page_doc, list), 5u);
        const auto resources = page_doc.dict(*walked->front().inherited.get("Resources"));
        ASSERT_TRUE(resources);
        EXPECT_EQ(xobject_names(page_doc, *resources),
                  std::vector<std::string>{own_image[static_cast<std::size_t>(n - 1)]});

        const std::string pruned = dir.file("pruned.pdf");
        save(page_doc, pruned);
        auto check = run_tool({"qpdf", "--check", pruned});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        EXPECT_EQ(quorvant_organize::testing::pages_differing(dir, dir.file("shared.pdf"), pruned,
                                                              std::to_string(n)),
                  0);
        EXPECT_LT(std::filesystem::file_size(pruned),
                  std::filesystem::file_size(dir.file("unpruned.pdf")));
    }
}

}  // namespace

}  // namespace prune_corpus_test
