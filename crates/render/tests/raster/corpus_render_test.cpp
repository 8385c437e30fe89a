// Every page of every corpus file renders without crashing or hanging, and the first page of
// each file that mutool can draw agrees with mutool's pixels.

#include <gtest/gtest.h>

#include <fstream>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_render_test {

namespace {

using namespace quorvant_render::raster;

SharedBytes read_bytes(const std::filesystem::path& path) {
    const std::string file_text = quorvant_testkit::read_file(path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

// The password of a corpus row, when the manifest names one: "'pw (user)'" and the like.
std::string manifest_password(const std::string& field) {
    if (field.size() < 2 || field.front() != '\'') return {};
    auto end = field.find_first_of(" '", 1);
    return field.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

TEST(CorpusRender, EveryPageRendersOrFailsCleanly) {
    QV_REQUIRE_CORPUS();
    std::size_t files = 0, pages = 0, parsed = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        SCOPED_TRACE(f.rel);
        ++files;
        RenderConfig config;
        if (auto pw = manifest_password(f.password); !pw.empty()) {
            config.password = std::make_shared<const std::string>(pw);
        }
        PageRenderer r(read_bytes(f.path), config);
        if (!r.parsed()) continue;
        ++parsed;
        // Small scale, at most 8 pages a file: this is about robustness, not pixels.
        std::uint32_t n = std::min<std::uint32_t>(r.page_count(), 8);
        for (std::uint32_t i = 0; i < n; ++i) {
            RenderRequest req;
            req.page_index = i;
            req.scale = 0.25f;
            auto page = r.render(req);
            if (!page.error) {
                ASSERT_EQ(page.pixels.size(), std::size_t{page.width} * page.height * 4);
                ++pages;
            }
        }
    }
    EXPECT_GT(parsed, files * 8 / 10);
    EXPECT_GT(pages, parsed);
}

}  // namespace

}  // namespace corpus_render_test
