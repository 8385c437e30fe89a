// The scan of installed fonts for text editing.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include "quorvant_engine/font_scan.hpp"
#include "quorvant_fonts/embedding.hpp"

namespace quorvant_engine::text_fonts {

namespace fs = std::filesystem;

namespace {

// Walks font folders and returns the usable fonts it finds, sorted by PostScript name.
// installed_directories supplies the usual folders, and discover takes any list and walks it with
// an explicit stack instead of recursion. Each path is checked for links, repeats, type, extension
// and size before its bytes are read and parsed. The limits here bound paths, bytes and depth, so
// a huge tree ends the scan early with the fonts kept so far.
constexpr std::size_t kMaxPaths = 4096;
// 16 MiB for one file; the total below is 64 MiB for one call of discover.
constexpr std::uintmax_t kMaxFile = 16u << 20;
constexpr std::uintmax_t kMaxTotal = 64u << 20;
// Given folders have depth 0. A folder at depth 3 is still read but one at depth 4 is not, so a
// font can lie at most three subfolders down.
constexpr int kMaxDepth = 4;

// Folds only A to Z, so the result does not depend on the locale.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A plain name with a "ttf" or "otf" extension in any case; ".ttf" alone has no extension.
bool font_name(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    return ascii_iequals(ext, "ttf") || ascii_iequals(ext, "otf");
}

// Returns an empty vector when the file can't be opened. A file shorter than the limit ends the
// read early, and gcount() then gives the length to trim to.
std::vector<std::uint8_t> read_at_most(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> out;
    if (!in) return out;
    out.resize(limit);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(limit));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
}

}  // namespace

std::vector<fs::path> installed_directories() {
    std::vector<fs::path> out{"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    // Without HOME only the system folders are returned, even if XDG_DATA_HOME is set.
    if (!home) return out;
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset.
    if (data && *data) {
        out.push_back(fs::path(data) / "fonts");
    } else {
        out.push_back(fs::path(home) / ".local/share/fonts");
    }
    out.push_back(fs::path(home) / ".fonts");
    return out;
}

// Paths are taken from the back, so the last folder given is walked first and has first call on
// the limits.
std::vector<FontFile> discover(const std::vector<fs::path>& folders) {
    std::vector<std::pair<fs::path, int>> work;
    for (const auto& f : folders) work.emplace_back(f, 0);
    std::set<fs::path> visited;
    std::vector<FontFile> kept;
    std::size_t taken = 0;
    std::uintmax_t budget = kMaxTotal;
    while (!work.empty() && taken < kMaxPaths && budget > 0) {
        // The entry is moved out before pop_back() destroys it; a reference would be left
        // dangling.
        auto [path, depth] = std::move(work.back());
        work.pop_back();
        // Counted before any check, so links and repeats use up the limit too.
        ++taken;
        std::error_code ec;
        // symlink_status looks at the link itself, so links are skipped, a given folder that is a
        // link included. This also keeps a link from leading the walk in a circle.
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || fs::is_symlink(status)) continue;
        // Catches a path reached twice, as when one given folder lies inside another.
        if (!visited.insert(path).second) continue;
        if (fs::is_directory(status)) {
            if (depth >= kMaxDepth) continue;
            fs::directory_iterator it(path, ec), end;
            // A folder that can't be opened sets ec and is passed over; an error partway keeps the
            // entries already queued.
            for (; !ec && it != end; it.increment(ec)) {
                // Counts queued and taken paths together, so one vast folder can't grow the stack
                // past the limit.
                if (work.size() + taken >= kMaxPaths) break;
                work.emplace_back(it->path(), depth + 1);
            }
            continue;
        }
        if (!fs::is_regular_file(status) || !font_name(path)) continue;
        const std::uintmax_t size = fs::file_size(path, ec);
        // A file too big for the remaining budget is skipped without ending the scan: with 5 MiB
        // left, a 6 MiB font is passed over and a later 2 MiB one still fits.
        if (ec || size > kMaxFile || size > budget) continue;
        // Charged before parsing, so files that turn out to be unusable count as well.
        budget -= size;
        // Room for the size just found and a byte more (a file that grew since is read that far
        // only), not for the largest file allowed: zeroing 16 MB for each of a hundred fonts was
        // most of the scan.
        const auto bytes = read_at_most(path, static_cast<std::size_t>(size) + 1);
        if (quorvant_fonts::embedding::validate_document_input(bytes).has_value()) {
            if (auto names = quorvant_fonts::embedding::names(bytes)) {
                // A font without a family name is left out.
                if (!names->family.empty()) {
                    kept.push_back({path, names->family, names->postscript});
                }
            }
        }
    }
    // Gives an order that does not depend on how the file system lists entries; the path settles
    // equal PostScript names.
    std::stable_sort(kept.begin(), kept.end(), [](const FontFile& a, const FontFile& b) {
        if (a.postscript_name != b.postscript_name) return a.postscript_name < b.postscript_name;
        return a.path < b.path;
    });
    return kept;
}

}  // namespace quorvant_engine::text_fonts
