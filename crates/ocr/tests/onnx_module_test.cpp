// The model pipeline's network runner as a module of its own: where a program looks for it, and
// what a missing, foreign or broken file gives (an error that says so, never a crash).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "onnx_module.h"
#include "onnx_run.hpp"
#include "quorvant_testkit/tool.hpp"

namespace fs = std::filesystem;
namespace tk = quorvant_testkit;
using quorvant_ocr::onnx_module_paths;
using quorvant_ocr::open_onnx_module;

namespace {

fs::path this_program() { return fs::read_symlink("/proc/self/exe"); }

TEST(OcrRunnerModule, LookedForBesideTheProgramAndInItsLibraryFolder) {
    // An installed or portable program: its own folder and the private library folder, nothing else.
    EXPECT_EQ(onnx_module_paths("/opt/kestrelon/bin/quorvant"),
              (std::vector<fs::path>{"/opt/kestrelon/bin/quorvant_ocr_onnx.so",
                                     "/opt/kestrelon/bin/../lib/quorvant/quorvant_ocr_onnx.so"}));
    // A program of the build tree also finds the tree's module, which is there.
    const auto paths = onnx_module_paths(this_program());
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.back().filename(), QV_OCR_ONNX_FILE);
    EXPECT_TRUE(fs::is_regular_file(paths.back())) << paths.back();
    // So does one deeper in it; one in a folder that only starts with the tree's name is outside.
    const fs::path tree = fs::weakly_canonical(QV_OCR_TEST_BUILD_DIR);
    EXPECT_EQ(onnx_module_paths(tree / "apps/quorvant/quorvant").size(), 3u);
    EXPECT_EQ(onnx_module_paths(tree.parent_path() / (tree.filename().string() + "-other") / "quorvant").size(), 2u);
}

TEST(OcrRunnerModule, TheFirstFileFoundIsOpened) {
    tk::TempDir empty;
    const auto built = onnx_module_paths(this_program()).back();
    const auto opened = open_onnx_module({fs::path(empty.path()) / QV_OCR_ONNX_FILE, built});
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ((*opened)->abi, QV_OCR_ONNX_ABI);
    // Opening again answers the same interface: the module stays loaded.
    const auto again = open_onnx_module({built});
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *opened);
}

TEST(OcrRunnerModule, MissingForeignOrDamagedGivesAClearError) {
    tk::TempDir dir;
    // A folder of the module's name, a file that is no shared object, and a shared object that
    // is not ours.
    fs::create_directory(dir.file("folder"));
    fs::create_directory(dir.file("folder/" QV_OCR_ONNX_FILE));
    fs::create_directory(dir.file("text"));
    tk::write_file(dir.file("text/" QV_OCR_ONNX_FILE), "not a shared object\n");
    const fs::path libz = "/lib/x86_64-linux-gnu/libz.so.1";
    ASSERT_TRUE(fs::exists(libz));
    struct Case {
        std::vector<fs::path> paths;
        std::string what;     // the error's subject
        std::string says;     // a part of its text
    } cases[] = {
        {{}, QV_OCR_ONNX_FILE, "network runner isn't available (reinstall Kestrelon PDF)"},
        {{dir.file("none/" QV_OCR_ONNX_FILE), dir.file("folder/" QV_OCR_ONNX_FILE)}, QV_OCR_ONNX_FILE,
         "isn't available"},
        {{dir.file("text/" QV_OCR_ONNX_FILE)}, dir.file("text/" QV_OCR_ONNX_FILE), "isn't available: "},
        {{libz}, libz.string(), "undefined symbol: " QV_OCR_ONNX_ENTRY},
    };
    for (const auto& c : cases) {
        const auto opened = open_onnx_module(c.paths);
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error().kind, quorvant_ocr::OcrError::Kind::Loading);
        EXPECT_EQ(opened.error().what, c.what);
        EXPECT_NE(opened.error().message().find(c.says), std::string::npos) << opened.error().message();
    }
}

}  // namespace
