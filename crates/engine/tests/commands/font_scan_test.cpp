#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_engine/font_scan.hpp"
#include "quorvant_testkit/tool.hpp"

namespace font_scan_test {

namespace {

namespace fs = std::filesystem;
namespace tf = quorvant_engine::text_fonts;
const fs::path kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontScan, LimitsNamesLinksAndOrder) {
    if (!fs::exists(kFace)) {
        if (std::getenv("CI")) FAIL() << "fonts-dejavu-core is missing";
        GTEST_SKIP() << "no DejaVu face";
    }
    quorvant_testkit::TempDir tmp;
    const fs::path root = tmp.path();
    auto put = [&](const fs::path& rel) {
        fs::create_directories((root / rel).parent_path());
        fs::copy_file(kFace, root / rel);
    };
    put("a/Font.TTF");                 // upper-case extension counts
    put("a/font.ttc");                 // collections do not
    put("a/font.woff");
    put("a/.ttf");                     // a name without an extension
    put("b/x/y/deep.ttf");             // depth 4: found
    put("b/x/y/z/deeper.ttf");         // below a folder at depth 4: not listed
    fs::create_directory_symlink(root / "b", root / "link_dir");
    fs::create_symlink(root / "a/Font.TTF", root / "link.ttf");
    {
        // 20 MiB: over the per-file limit.
        std::ofstream big(root / "big.ttf", std::ios::binary);
        big.seekp((20 << 20) - 1);
        big.put('\0');
    }

    const auto found = tf::discover({root});
    std::vector<std::string> rel;
    for (const auto& f : found) {
        rel.push_back(fs::relative(f.path, root).string());
        EXPECT_EQ(f.postscript_name, "DejaVuSans");
        EXPECT_EQ(f.family, "DejaVu Sans");
    }
    // Same PostScript name: ordered by path.
    EXPECT_EQ(rel, (std::vector<std::string>{"a/Font.TTF", "b/x/y/deep.ttf"}));
}

TEST(FontScan, PathBudgetUsedUpExactly) {
    if (!fs::exists(kFace)) GTEST_SKIP() << "no DejaVu face";
    quorvant_testkit::TempDir tmp;
    const fs::path fonts = fs::path(tmp.path()) / "fonts";
    fs::create_directories(fonts);
    fs::copy_file(kFace, fonts / "one.ttf");
    // Folders are taken last first, so the font folder goes first in the list; every missing
    // folder before it uses one path of the 4,096.
    auto scan_with = [&](int missing) {
        std::vector<fs::path> folders{fonts};
        for (int i = 0; i < missing; ++i) folders.push_back(fs::path(tmp.path()) / "missing");
        return tf::discover(folders).size();
    };
    EXPECT_EQ(scan_with(4094), 1u);  // the font is the 4,096th path taken
    EXPECT_EQ(scan_with(4095), 0u);  // the folder is the last path and lists nothing
}

TEST(FontScan, InstalledDirectoriesPutTheUsersLast) {
    const char* home = std::getenv("HOME");
    const auto dirs = tf::installed_directories();
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], "/usr/share/fonts");
    EXPECT_EQ(dirs[1], "/usr/local/share/fonts");
    if (home) {
        ASSERT_EQ(dirs.size(), 4u);
        EXPECT_EQ(dirs[3], fs::path(home) / ".fonts");
    }
}

}  // namespace

namespace {

// The names read from each kept face agree with fontconfig's for the same file.
TEST(FontScan, PostScriptNamesAgreeWithFcScan) {
    if (!quorvant_testkit::tool_exists("fc-scan")) {
        if (std::getenv("CI")) FAIL() << "fc-scan is missing";
        GTEST_SKIP() << "fc-scan missing";
    }
    const auto found = tf::discover({"/usr/share/fonts"});
    ASSERT_FALSE(found.empty());
    std::vector<std::string> argv{"fc-scan", "--format", "%{file}\\t%{index}\\t%{postscriptname}\\n"};
    for (const auto& f : found) argv.push_back(f.path.string());
    const auto result = quorvant_testkit::run_tool(argv);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, std::string> oracle;  // file -> name of face 0
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto t1 = line.find('\t');
        const auto t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        if (line.substr(t1 + 1, t2 - t1 - 1) != "0") continue;
        oracle[line.substr(0, t1)] = line.substr(t2 + 1);
    }
    for (const auto& f : found) {
        EXPECT_EQ(f.postscript_name, oracle[f.path.string()]) << f.path;
    }
}

}  // namespace

}  // namespace font_scan_test
