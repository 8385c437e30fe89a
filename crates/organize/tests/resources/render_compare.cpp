/*
 * Counts the pages that differ between two PDF files by letting mutool draw both and comparing the
 * image files byte for byte.
 */
#include "render_compare.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace quorvant_organize::testing {

int pages_differing(const quorvant_testkit::TempDir& dir, const std::string& before,
                    const std::string& after, const std::string& pages_before) {
    namespace fs = std::filesystem;
    const std::string a = dir.file("draw-before"), b = dir.file("draw-after");
    // Images left by an earlier call with the same `dir` would be counted as pages, so both
    // folders start out empty.
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directory(a);
    fs::create_directory(b);
    auto drawn_a = quorvant_testkit::run_tool(
        {"mutool", "draw", "-q", "-r", "36", "-o", a + "/%04d.ppm", before, pages_before});
    auto drawn_b =
        quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", "36", "-o", b + "/%04d.ppm", after});
    if (drawn_a.exit_code != 0 || drawn_b.exit_code != 0) return -1;
    std::vector<fs::path> pa, pb;
    for (const auto& e : fs::directory_iterator(a)) pa.push_back(e.path());
    for (const auto& e : fs::directory_iterator(b)) pb.push_back(e.path());
    // A directory is listed in no fixed order. Page numbers padded to four digits make the order
    // of names the order of pages, which pairs the images by position.
    std::sort(pa.begin(), pa.end());
    std::sort(pb.begin(), pb.end());
    if (pa.size() != pb.size()) return static_cast<int>(std::max(pa.size(), pb.size()));
    int differing = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        differing += quorvant_testkit::read_file(pa[i].string()) !=
                     quorvant_testkit::read_file(pb[i].string());
    return differing;
}

}  // namespace quorvant_organize::testing
