#pragma once
// Access to the real-PDF corpus beside the checkout (../shared/corpus, or QV_CORPUS_DIR).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvant_testkit {

struct CorpusFile {
    std::filesystem::path path;  // absolute
    std::string rel;             // as in MANIFEST.tsv, e.g. "qpdf/minimal.pdf"
    std::string source;
    long bytes = 0;
    int pages = -1;              // -1 when the manifest gives none
    std::string version;
    int qpdf_check = -1;         // 0 ok, 2 errors, 3 warnings, -1 unknown
    std::string password;        // the manifest's text, unparsed
    std::string features;        // comma-separated
    bool has_feature(std::string_view prefix) const;  // "objstm", "enc:", "damaged:"...
};

// The corpus folder. When it is missing, the calling test fails under CI (CI is set) and is
// skipped elsewhere; the result is then empty. Use through QV_REQUIRE_CORPUS.
std::filesystem::path corpus_dir();
bool corpus_available();

// Every manifest row, in manifest order.
const std::vector<CorpusFile>& corpus_files();

// The rows of shard `shard` of `shards` (0 <= shard < shards), dealt in turn in manifest order:
// every row is in exactly one shard. A test that loops over the whole corpus runs as one test
// per shard (TEST_P over ::testing::Range(0, shards)), so that no single test holds up a
// parallel run.
std::vector<std::reference_wrapper<const CorpusFile>> corpus_shard(int shard, int shards);

}  // namespace quorvant_testkit

// At the top of a test that reads the corpus.
#define QV_REQUIRE_CORPUS()                                                          \
    do {                                                                             \
        if (!::quorvant_testkit::corpus_available()) {                               \
            if (std::getenv("CI")) FAIL() << "corpus missing: " << QV_CORPUS_DIR;    \
            GTEST_SKIP() << "corpus missing: " << QV_CORPUS_DIR;                     \
        }                                                                            \
    } while (0)
