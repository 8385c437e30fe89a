/*
 * Turns the corpus folder's MANIFEST.tsv into a list of records that lives as long as the process,
 * and answers questions about single rows. The folder is looked up first, then the manifest is
 * read once on first use, and shards are references into that one list. Feature and password texts
 * are kept raw in each record and picked apart only when asked for.
 */
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/corpus_password.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace quorvant_testkit {

// Matches the start of an item, not the whole: with "objstm,enc:x", "enc:" is found but "stm" is
// not.
bool CorpusFile::has_feature(std::string_view prefix) const {
    std::string_view f = features;
    while (!f.empty()) {
        auto comma = f.find(',');
        auto item = f.substr(0, comma);
        if (item.starts_with(prefix)) return true;
        if (comma == std::string_view::npos) break;
        f.remove_prefix(comma + 1);
    }
    return false;
}

std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("QV_CORPUS_DIR"); env && *env) return env;
    return QV_CORPUS_DIR;
}

bool corpus_available() { return std::filesystem::exists(corpus_dir() / "MANIFEST.tsv"); }

namespace {

// Leading digits are enough, so "12x" gives 12; empty or out-of-range text gives `fallback`.
int to_int(const std::string& s, int fallback) {
    int v = fallback;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : fallback;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        // On the last field `tab` is npos and substr clamps the huge count to the rest of the
        // line. Empty fields are kept, so column numbers hold.
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

}  // namespace

const std::vector<CorpusFile>& corpus_files() {
    // Built once, so a QV_CORPUS_DIR changed after the first call no longer affects the list,
    // though corpus_available() looks it up afresh.
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        auto dir = corpus_dir();
        std::ifstream in(dir / "MANIFEST.tsv");
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (header) {
                header = false;
                continue;
            }
            auto c = split_tabs(line);
            if (c.size() < 9) continue;
            CorpusFile f;
            f.rel = c[0];
            f.path = dir / c[0];
            f.source = c[1];
            f.bytes = to_int(c[3], 0);
            f.pages = to_int(c[4], -1);
            f.version = c[5];
            f.qpdf_check = to_int(c[6], -1);
            f.password = c[7];
            f.features = c[8];
            out.push_back(std::move(f));
        }
        return out;
    }();
    return files;
}

std::vector<std::reference_wrapper<const CorpusFile>> corpus_shard(int shard, int shards) {
    std::vector<std::reference_wrapper<const CorpusFile>> out;
    if (shards < 1 || shard < 0 || shard >= shards) return out;
    const auto& files = corpus_files();
    // Shard 1 of 3 over 8 rows takes rows 1, 4 and 7.
    for (std::size_t i = static_cast<std::size_t>(shard); i < files.size();
         i += static_cast<std::size_t>(shards)) {
        out.push_back(std::cref(files[i]));
    }
    return out;
}

}  // namespace quorvant_testkit

namespace quorvant_testkit {

std::optional<std::string> corpus_password(const CorpusFile& file) {
    const std::string& m = file.password;
    if (m.size() < 2 || m[0] != '\'') return std::nullopt;
    // The kind in brackets follows the password; without one the closing quote ends it.
    auto end = m.find(" (", 1);
    if (end == std::string::npos) end = m.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    // "'abc (user)'" has " (" at index 4, so three characters from index 1 give "abc"; "''" gives
    // an empty password, not nullopt.
    return m.substr(1, end - 1);
}

}  // namespace quorvant_testkit
