// Reading ahead (the bulk load of annotations and named destinations on a few threads) changes
// nothing an inspection finds: the same file filled with and without it gives the same record,
// and a structure that failed one way fails the other way too.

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

namespace {

using namespace quorvant_render::inspect;

core::SharedBytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

core::SharedBytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

struct Filled {
    DocInfo info;
    bool failed = false;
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
    Inspector ins(**structure);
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
