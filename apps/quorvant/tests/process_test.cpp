// The quorvant executable as a process.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace process_test {

namespace {

namespace fs = std::filesystem;
using quorvant_test::EnvVar;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;

TEST(Process, VersionAndHelpPrintAndTouchNothing) {
    TempDir home;
    EnvVar xdg("XDG_DATA_HOME", home.file("data").c_str());
    EnvVar h("HOME", home.path().c_str());
    fs::create_directory(home.file("data"));
    fs::create_directory(home.file("data/Ferrovista"));  // would move if start-up went on
    struct Row {
        std::vector<std::string> args;
        std::string out;
    };
    const Row rows[] = {
        {{"--version"}, "quorvant 0.15.0\n"},
        {{"--help"}, std::string(quorvant::usage_text()) + "\n"},
        {{"a.pdf", "-h", "--control", "x.json"}, std::string(quorvant::usage_text()) + "\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        std::vector<std::string> argv{QV_QUORVANT_EXE};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        auto res = run_tool(argv);
        EXPECT_EQ(res.exit_code, 0);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, "");
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home.file("data"))) {
            names.push_back(e.path().filename());
        }
        EXPECT_EQ(names, std::vector<std::string>{"Ferrovista"});
    }
    EXPECT_EQ(run_tool({QV_QUORVANT_EXE, "--help"}).out.size(), 765u);
}

// The libraries the loader maps before main: the SVG library and its graphics, text and
// object libraries are loaded on the first icon instead, off the path to the window. (The XML
// library is no longer a sign of them: the text recognizer's archive library maps it too.)
TEST(Process, TheSvgLibraryIsNotLoadedWithTheExecutable) {
    EnvVar trace("LD_TRACE_LOADED_OBJECTS", "1");
    auto res = run_tool({QV_QUORVANT_EXE});
    ASSERT_EQ(res.exit_code, 0) << res.err;
    EXPECT_THAT(res.out, testing::HasSubstr("libSDL2"));  // the listing is the loader's
    for (const char* lib : {"librsvg", "libcairo", "libpango", "libgio", "libgdk_pixbuf"}) {
        EXPECT_THAT(res.out, testing::Not(testing::HasSubstr(lib))) << lib;
    }
}

// The system's text recognizer, and the network and archive libraries of the updater, are
// opened when first used: with what they bring (image formats, TLS, name lookup, directory
// and authentication services) they were a quarter of the libraries mapped at every start.
TEST(Process, TheRecognizerAndUpdaterLibrariesAreNotLoadedWithTheExecutable) {
    EnvVar trace("LD_TRACE_LOADED_OBJECTS", "1");
    auto res = run_tool({QV_QUORVANT_EXE});
    ASSERT_EQ(res.exit_code, 0) << res.err;
    EXPECT_THAT(res.out, testing::HasSubstr("libSDL2"));  // the listing is the loader's
    for (const char* lib : {"libtesseract", "liblept", "libgomp", "libcurl", "libarchive", "libssh2", "libldap",
                            "libgnutls", "libkrb5", "libnghttp2"}) {
        EXPECT_THAT(res.out, testing::Not(testing::HasSubstr(lib))) << lib;
    }
}

}  // namespace

}  // namespace process_test
