// Making one PDF from photos in the real program's window under Xvfb: twenty 12-megapixel
// JPEGs, as the file dialog's pick hands them over, give the import screen; "Create" gives one
// tab of twenty pages, and a larger run of PNG pictures cancelled from its progress line leaves
// no tab and no import.

#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace image_import_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// A photo's bytes, read whole in one call the first time it is named: the later picks name
// the same files again, and every pick gets a buffer of its own as a fresh read would give.
class PhotoBytes {
public:
    std::shared_ptr<const std::vector<std::uint8_t>> copy(const std::string& path) {
        auto it = read_.find(path);
        if (it == read_.end()) {
            const std::string bytes = quorvant_testkit::read_file(path);
            it = read_.emplace(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())).first;
        }
        return std::make_shared<const std::vector<std::uint8_t>>(it->second);
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> read_;
};

// What the pick leaves once its files are read: the import screen over these images. The files
// are read here, on the test's thread, as the file job would; the frame only takes them in.
void picked(Driver& d, PhotoBytes& files, const std::vector<std::string>& paths) {
    quorvant_ui::workflows::create_ui::ImageImport import;
    for (const auto& p : paths) import.files.emplace_back(fs::path(p).filename().string(), files.copy(p));
    d.on_main([&](auto& app) {
        app.image_import = std::move(import);
        app.dialog = quorvant_ui::app::Dialog(quorvant_ui::app::DialogKind::CreateImages);
    });
}

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
}

}  // namespace

TEST(ImageImportWindow, TwentyPhotosBecomeOneTabAndACancelledRunLeavesNone) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "convert", "pdfinfo");
    quorvant_test::WindowHome home;
    // Two distinct photos of 4000 × 3000 pixels, each named ten times over under its own name.
    std::vector<std::string> photos;
    for (int k = 0; k < 2; ++k) {
        const std::string first = home.dir.file(fmt::format("photo-{}-00.jpg", k));
        ASSERT_EQ(run_tool({"convert", "-size", "4000x3000", "gradient:navy-orange", "-seed",
                            std::to_string(k + 1), "-attenuate", "0.3", "+noise", "Gaussian",
                            "-quality", "90", first})
                      .exit_code,
                  0);
        for (int i = 0; i < 10; ++i) {
            const std::string name = home.dir.file(fmt::format("photo-{}-{:02}.jpg", k, i));
            if (i > 0) fs::copy_file(first, name);
            photos.push_back(name);
        }
    }

    // Two distinct 4000 × 3000 PNG pictures, each named ten times over, for the run that is
    // cancelled.
    std::vector<std::string> pictures;
    for (int k = 0; k < 2; ++k) {
        const std::string first = home.dir.file(fmt::format("picture-{}-00.png", k));
        ASSERT_EQ(run_tool({"convert", "-size", "4000x3000", k == 0 ? "gradient:navy-orange" : "gradient:teal-ivory",
                            first})
                      .exit_code,
                  0);
        for (int i = 0; i < 10; ++i) {
            const std::string name = home.dir.file(fmt::format("picture-{}-{:02}.png", k, i));
            if (i > 0) fs::copy_file(first, name);
            pictures.push_back(name);
        }
    }

    // The frame-time log, when the run asks for it, measures the window while the job runs.
    if (const char* filter = std::getenv("QUORVANT_LOG")) quorvant_core::log::set_filter(filter);
    quorvant::Launch launch;
    PhotoBytes files;
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        d.settle(4);
        picked(d, files, photos);
        d.settle(10);  // the screen has finished opening
        auto create = d.wait_label(qt::Role::Button, is("Create"), 120s);
        ASSERT_TRUE(create) << d.labels_seen();
        if (const char* dir = std::getenv("QV_SCREENSHOT_DIR")) {
            d.screenshot(std::string(dir) + "/image-import.png");
        }
        click(d, create->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.file_jobs.empty(); }, 240s))
            << d.labels_seen();
        d.on_main([&](auto& app) {
            const auto* doc = app.tab_document(0);
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(doc->name, "Images.pdf");
            EXPECT_EQ(doc->info.pages.size(), photos.size());
            EXPECT_TRUE(app.has_unsaved_work(0)) << "a made document is unsaved";
            EXPECT_FALSE(app.image_import);
        });

        // Three times as many, as PNG pictures whose pixels are decoded and compressed again
        // (JPEG photos are taken as they are, which a build without the sanitizers does for
        // sixty in well under the progress line's delay): the run outlasts the delay, and
        // Cancel on the line drops its result.
        std::vector<std::string> more;
        for (int i = 0; i < 3; ++i) more.insert(more.end(), pictures.begin(), pictures.end());
        picked(d, files, more);
        d.settle(10);
        create = d.wait_label(qt::Role::Button, is("Create"), 120s);
        ASSERT_TRUE(create) << d.labels_seen();
        click(d, create->bounds.center());
        ASSERT_TRUE(d.wait_label(qt::Role::ProgressIndicator, is("Creating a PDF from images"), 60s))
            << d.labels_seen();
        auto cancel = d.wait_label(qt::Role::Button, is("Cancel"), 10s);
        ASSERT_TRUE(cancel) << d.labels_seen();
        click(d, cancel->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.file_jobs.empty(); }, 240s))
            << d.labels_seen();
        d.settle(6);
        d.on_main([&](auto& app) {
            EXPECT_EQ(app.docs.size(), 1u) << "the cancelled run opened nothing";
            EXPECT_FALSE(app.image_import);
        });
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace image_import_window_test
