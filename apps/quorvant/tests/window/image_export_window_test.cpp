// Pictures out of the real program's window under Xvfb, driven with xdotool: with "Edit text &
// images", "Save Image As…" on page 1's large picture, the folder answered by a stand-in zenity
// on PATH, writes the JPEG stored in the PDF (what pdfimages -j writes for that object), and
// "Copy Image in Original Format" puts a file with the same bytes on the clipboard, which
// xclip names as a URI list.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "folder_answer.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

namespace image_export_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using namespace std::chrono_literals;

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
}

// The window centre of page 1's picture drawing object `num`, through the view's last frame.
std::optional<qt::Vec2> picture_centre(Driver& d, std::uint32_t num) {
    std::optional<qt::Vec2> c;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        const auto* doc = app.tab_document(*app.active);
        if (!doc) return;
        const auto images = quorvant_engine::document::page_images(*doc, app.session.services(), 0);
        for (const auto& [p, xf] : app.docs[*app.active].page_xforms) {
            if (p != 0) continue;
            for (const auto& i : images) {
                if (!i.visible || !i.xobject || i.xobject->num != num) continue;
                const auto r = xf.user_rect(doc->info.pages, 0,
                                            {static_cast<float>(i.visible->x0), static_cast<float>(i.visible->y0),
                                             static_cast<float>(i.visible->x1), static_cast<float>(i.visible->y1)});
                c = qt::Vec2{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
                return;
            }
        }
    });
    return c;
}

// Right-clicks the picture and clicks the menu item labelled `label`.
void menu_item(Driver& d, qt::Vec2 at, const std::string& label) {
    move(d, at);
    d.xdotool({"click", "1"});
    d.settle(6);
    d.xdotool({"click", "3"});
    auto item = d.wait_label(qt::Role::MenuItem, [&](const std::string& l) { return l == label; }, 30s);
    ASSERT_TRUE(item) << label << ": " << d.labels_seen();
    d.settle(4);
    move(d, {(item->bounds.min.x + item->bounds.max.x) / 2, (item->bounds.min.y + item->bounds.max.y) / 2});
    d.xdotool({"click", "1"});
    d.settle(4);
}

std::string uri_path(std::string uri) {
    while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
    if (const auto nl = uri.find('\n'); nl != std::string::npos) uri.resize(nl);
    if (uri.rfind("file://", 0) == 0) uri.erase(0, 7);
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

}  // namespace

TEST(ImageExportWindow, SaveImageAsAndCopyGiveTheStoredJpeg) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdfimages");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    // The folder is asked through zenity, here a stand-in that answers it.
    const quorvant_test::FolderAnswer answer(dir);
    const std::string& out = answer.folder;

    const std::string file = dir.file("images.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "qpdf/encrypted-with-images.pdf", file);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // pdfimages' file for object 8, the first image of page 1.
    ASSERT_EQ(quorvant_testkit::run_tool({"pdfimages", "-j", "-f", "1", "-l", "1", file, dir.file("peer")}).exit_code, 0);
    const std::string expected = quorvant_testkit::read_file(dir.file("peer-000.jpg"));
    ASSERT_FALSE(expected.empty());

    // No recognizer: under the edit tool a page covered by a picture would otherwise get its
    // text by itself, an undo step and a job of its own beside the picture's.
    const quorvant_testkit::TempDir no_models;
    quorvant_testkit::ScopedEnv no_recognizer;
    no_recognizer.set("QUORVANT_MODELS", no_models.path()).set("TESSDATA_PREFIX", no_models.path());
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.tab_document(*app.active); }, 120s));
        d.settle(20);
        ASSERT_TRUE(d.on_main([](auto& app) {
            (void)app.execute("edit.edit_text");
            app.docs[*app.active].set_zoom(0.75f);
        }));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::EditText; }, 30s));
        d.settle(30);
        const auto c = picture_centre(d, 8);
        ASSERT_TRUE(c) << "page 1's picture is not shown";

        menu_item(d, *c, "Save Image As\u2026");
        std::string saved;
        ASSERT_TRUE(Driver::wait(
            [&] {
                for (const auto& e : fs::directory_iterator(out))
                    if (e.path().extension() == ".jpg") saved = e.path().string();
                return !saved.empty() && fs::file_size(saved) == expected.size();
            },
            60s))
            << d.labels_seen();
        EXPECT_EQ(quorvant_testkit::read_file(saved), expected);

        menu_item(d, *c, "Copy Image in Original Format");
        std::string copied;
        ASSERT_TRUE(Driver::wait(
            [&] {
                const auto uris = d.tool_out({"xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
                if (!uris || uris->find("file://") == std::string::npos) return false;
                copied = uri_path(*uris);
                return fs::exists(copied);
            },
            60s))
            << d.labels_seen();
        EXPECT_EQ(quorvant_testkit::read_file(copied), expected);
        d.settle(10);
        d.screenshot(dir.file("menu.png"));
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace image_export_window_test
