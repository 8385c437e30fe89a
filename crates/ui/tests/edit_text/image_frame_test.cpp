// The image tool in the application's frame on real pages (headless harness, real engine):
// each gesture and menu entry becomes its edit, the engine applies it, the saved file passes
// qpdf's check and shows the placement where the gesture put it, and undo brings it back.
// "Add image…" through a preset picture adds the picture selected in the edit mode; a preset
// naming a pipe or a missing file is refused with a notice and changes nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "built_surfaces.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

namespace image_frame_test {

namespace {

namespace tk = quorvant_toolkit;
namespace tkit = quorvant_testkit;
namespace im = quorvant_ui::tools::edit_text_ui::image;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;

struct Window {
    // No recognizer: under the edit tool a page covered by a picture would otherwise get its
    // text by itself, an undo step and a job of its own beside the picture's.
    quorvant_testkit::TempDir no_models;
    quorvant_testkit::ScopedEnv no_recognizer;
    QuorvantApp* app = nullptr;
    std::unique_ptr<tk::Harness> h;

    explicit Window(const std::string& pdf) {
        no_recognizer.set("QUORVANT_MODELS", no_models.path()).set("TESSDATA_PREFIX", no_models.path());
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<tk::Harness>(std::move(owned), tk::Vec2{1800, 1400});
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
        auto r = app->open_bytes_with_focus("doc.pdf", bytes, true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        app->tool = ActiveTool{ActiveTool::Kind::EditText, 0};
        settle();
        view().set_zoom(1.0f);
        settle();
    }
    void settle() {
        h->step();
        for (int i = 0; i < 400; ++i) {
            if (!h->step().repaint_after && app->file_jobs.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Steps until the file jobs are done, without waiting for the toast to go.
    void finish_jobs() {
        for (int i = 0; i < 400 && !app->file_jobs.empty(); ++i) {
            h->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        h->step();
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.front(); }
    const quorvant_engine::document::Document& doc() { return *app->tab_document(0); }
    std::vector<quorvant_edit::PageImage> images() {
        return quorvant_engine::document::page_images(doc(), app->session.services(), 0);
    }
    std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const auto& e : doc().editor->undo) out.push_back(e.label.text);
        return out;
    }
    tk::Rect on_screen(const quorvant_content::Rect& b) {
        for (const auto& [p, xf] : view().page_xforms) {
            if (p != 0) continue;
            return xf.user_rect(doc().info.pages, 0,
                                {static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                                 static_cast<float>(b.y1)});
        }
        ADD_FAILURE() << "page 1 is not shown";
        return {};
    }
    tk::Rect image_rect(std::size_t i) {
        const auto list = images();
        EXPECT_LT(i, list.size());
        return on_screen(*list.at(i).visible);
    }
    void click(tk::Vec2 p, tk::PointerButton b = tk::PointerButton::Primary) {
        h->move_to(p);
        h->step();
        h->click(p, b);
        h->step();
        h->step();
    }
    void drag(tk::Vec2 from, tk::Vec2 by) {
        h->move_to(from);
        h->step();
        h->press(from);
        h->step();
        for (int i = 1; i <= 4; ++i) {
            h->move_to({from.x + by.x * static_cast<float>(i) / 4, from.y + by.y * static_cast<float>(i) / 4});
            h->step();
        }
        h->release({from.x + by.x, from.y + by.y});
        h->step();
        settle();
    }
    std::string last() {
        const auto all = history();
        return all.empty() ? std::string() : all.back();
    }
    bool has_menu_item(std::string_view label) {
        return h->tree().find(tk::Role::MenuItem, label) != nullptr;
    }
    // Saves, checks with qpdf and returns the page's image placements as mutool traces them
    // (a, d, e, f of each transform, device space).
    int check_code(const std::string& path) { return tkit::run_tool({"qpdf", "--check", path}).exit_code; }
    // `checked`: qpdf's answer for the file as opened (3: warnings, which the saved file may keep).
    std::vector<std::array<double, 4>> saved_placements(tkit::TempDir& dir, int checked) {
        auto bytes = app->session.save_bytes(view().doc);
        EXPECT_TRUE(bytes);
        if (!bytes) return {};
        const std::string path = dir.file("out.pdf");
        tkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        const auto check = tkit::run_tool({"qpdf", "--check", path});
        EXPECT_TRUE(check.exit_code == 0 || check.exit_code == checked) << check.out << check.err;
        const auto trace = tkit::run_tool({"mutool", "trace", path, "1"});
        std::vector<std::array<double, 4>> out;
        const std::string_view text = trace.out;
        for (std::size_t at = text.find("<fill_image"); at != std::string_view::npos;
             at = text.find("<fill_image", at + 1)) {
            const std::size_t t = text.find("transform=\"", at);
            if (t == std::string_view::npos) break;
            std::istringstream in(std::string(text.substr(t + 11, 200)));
            std::array<double, 6> m{};
            for (double& v : m) in >> v;
            out.push_back({m[0], m[3], m[4], m[5]});
        }
        return out;
    }
};

std::string corpus_path(std::string_view name) {
    return (tkit::corpus_dir() / std::string(name)).string();
}
std::string corpus_file(std::string_view name) {
    return tkit::read_file(corpus_path(name));
}

bool have_tools() {
    return tkit::tool_exists("qpdf") && tkit::tool_exists("mutool");
}

void expect_box(const quorvant_content::Rect& got, const quorvant_content::Rect& want, double within) {
    EXPECT_NEAR(got.x0, want.x0, within);
    EXPECT_NEAR(got.y0, want.y0, within);
    EXPECT_NEAR(got.x1, want.x1, within);
    EXPECT_NEAR(got.y1, want.y1, within);
}

// The gestures on both images of the encrypted file's first page and on the clipped images of
// the other file, one edit each, undone in turn.
void gestures_on(const std::string& file) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or mutool missing";
    Window w(corpus_file(file));
    tkit::TempDir dir;
    const auto start = w.images();
    ASSERT_FALSE(start.empty());
    // The largest visible bitmap: it is fully on screen in the big harness window.
    std::size_t pick = 0;
    double area = -1;
    bool bitmaps = false;
    for (const auto& i : start) bitmaps = bitmaps || (i.visible && !i.is_form);
    for (std::size_t i = 0; i < start.size(); ++i) {
        // Bitmaps first; a page whose only drawing is grouped artwork uses that.
        if (!start[i].visible || (start[i].is_form && bitmaps)) continue;
        const auto& v = *start[i].visible;
        const double a = (v.x1 - v.x0) * (v.y1 - v.y0);
        const tk::Rect r = w.on_screen(v);
        if (a > area && r.max.y < 1300 && r.min.y > 60 && r.min.x > 0 && r.max.x < 1795) pick = i, area = a;
    }
    if (area <= 0)
        for (const auto& i : start)
            if (i.visible) {
                const tk::Rect r = w.on_screen(*i.visible);
                ADD_FAILURE() << i.is_form << " " << r.min.x << "," << r.min.y << " " << r.max.x << "," << r.max.y;
            }
    ASSERT_GT(area, 0);
    const int checked = w.check_code(corpus_path(file));
    const std::size_t traced = w.saved_placements(dir, checked).size();

    // Select at the centre: the topmost image whose shape holds the point.
    tk::Rect r = w.image_rect(pick);
    const tk::Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    w.click(c);
    ASSERT_TRUE(w.view().edit_text->image);
    pick = w.view().edit_text->image->index;
    const auto before = start.at(pick);
    r = w.image_rect(pick);
    // Screen points per page point: 100 % shows a point as 96/72 screen points here.
    const auto& xf = w.view().page_xforms.front().second;
    const double k = static_cast<double>((xf.screen.max.x - xf.screen.min.x) / xf.view_size.x);

    // Moved by 40 × 25 screen points: right and down on screen, x up and y down in user space.
    w.drag(c, {40, 25});
    ASSERT_EQ(w.history(), std::vector<std::string>{"Move image"});
    const double dx = 40 / k, dy = 25 / k;
    auto moved = w.images().at(pick);
    expect_box(moved.bounds, {before.bounds.x0 + dx, before.bounds.y0 - dy, before.bounds.x1 + dx, before.bounds.y1 - dy}, 0.5);
    const auto placements = w.saved_placements(dir, checked);
    EXPECT_EQ(placements.size(), traced);
    // In device space the picture's origin moved by dx.
    bool found = false;
    for (const auto& p : placements)
        found = found || (std::fabs(p[2] - (before.bounds.x0 + dx)) < 0.5 &&
                          std::fabs(p[0] - (before.bounds.x1 - before.bounds.x0)) < 0.5);
    EXPECT_TRUE(found || before.is_form);
    w.app->undo();
    w.settle();
    expect_box(w.images().at(pick).bounds, before.bounds, 0.01);

    // A corner resize from the bottom-left corner keeps the aspect ratio.
    r = w.image_rect(pick);
    w.click(c);
    w.drag({r.min.x + 1, r.max.y - 1}, {30, -10});
    ASSERT_EQ(w.last(), "Move image");
    const auto resized = w.images().at(pick).bounds;
    const double aspect = (before.bounds.x1 - before.bounds.x0) / (before.bounds.y1 - before.bounds.y0);
    EXPECT_NEAR((resized.x1 - resized.x0) / (resized.y1 - resized.y0), aspect, 0.01 * aspect);
    EXPECT_LT(resized.x1 - resized.x0, before.bounds.x1 - before.bounds.x0);
    w.saved_placements(dir, checked);
    w.app->undo();
    w.settle();

    // A 30° turn from the rotation handle.
    r = w.image_rect(pick);
    w.click(c);
    const im::Handle handle = im::rotation_handle(r, w.view().page_xforms.front().second.screen.min.y);
    const float reach = c.y - handle.centre.y;
    const double a = 30 / 57.29578;
    const double along = static_cast<double>(reach);
    w.drag(handle.centre, {static_cast<float>(along * std::sin(a)), static_cast<float>(along - along * std::cos(a))});
    ASSERT_EQ(w.last(), "Rotate image");
    w.saved_placements(dir, checked);
    w.app->undo();
    w.settle();
    expect_box(w.images().at(pick).bounds, before.bounds, 0.01);

    // The menu: a secondary click on the selected image opens it.
    w.click(c);
    w.click(c, tk::PointerButton::Secondary);
    ASSERT_TRUE(w.has_menu_item("Rotate Clockwise"));
    w.h->click_node(tk::Role::MenuItem, "Rotate Clockwise");
    w.settle();
    ASSERT_EQ(w.last(), "Rotate image");
    const auto turned = w.images().at(pick).bounds;
    EXPECT_NEAR(turned.x1 - turned.x0, before.bounds.y1 - before.bounds.y0, 0.5);
    w.saved_placements(dir, checked);
    w.app->undo();
    w.settle();

    w.click(c);
    w.click(c, tk::PointerButton::Secondary);
    w.h->click_node(tk::Role::MenuItem, "Flip Horizontal");
    w.settle();
    ASSERT_EQ(w.last(), "Flip image");
    // Turned over about the middle of what shows: the visible box stays where it was.
    ASSERT_TRUE(w.images().at(pick).visible);
    expect_box(*w.images().at(pick).visible, *before.visible, 0.5);
    w.saved_placements(dir, checked);
    w.app->undo();
    w.settle();

    // Crop mode: the top handle down to the middle, the bottom handle up, Enter.
    w.click(c);
    w.click(c, tk::PointerButton::Secondary);
    w.h->click_node(tk::Role::MenuItem, "Crop Image");
    w.settle();
    ASSERT_TRUE(w.view().edit_text->image);
    ASSERT_EQ(w.view().edit_text->image->mode, im::ImageMode::Cropping);
    r = w.image_rect(pick);
    const float quarter = (r.max.y - r.min.y) / 4;
    w.drag({c.x, r.min.y}, {0, quarter});
    w.drag({c.x, r.max.y}, {0, -quarter});
    w.h->key(tk::Key::Enter);
    w.settle();
    ASSERT_EQ(w.last(), "Crop image");
    const auto cropped = w.images().at(pick);
    ASSERT_TRUE(cropped.visible);
    const auto& v0 = *before.visible;
    const double h4 = (v0.y1 - v0.y0) / 4;
    EXPECT_NEAR(cropped.visible->y1, v0.y1 - h4, 0.6);
    EXPECT_NEAR(cropped.visible->y0, v0.y0 + h4, 0.6);
    w.saved_placements(dir, checked);

    // "Remove Crop" after the crop shows the whole picture again.
    w.click(c);
    w.click(c, tk::PointerButton::Secondary);
    w.h->click_node(tk::Role::MenuItem, "Remove Crop");
    w.settle();
    ASSERT_EQ(w.last(), "Crop image");
    ASSERT_TRUE(w.images().at(pick).visible);
    expect_box(*w.images().at(pick).visible, v0, 0.6);
    w.saved_placements(dir, checked);
    w.app->undo();
    w.app->undo();
    w.settle();

    // A nudge of 10 with Shift: 10 points right.
    w.click(c);
    w.h->key(tk::Key::ArrowRight, tk::Modifiers::shift_only());
    w.settle();
    ASSERT_EQ(w.last(), "Move image");
    expect_box(w.images().at(pick).bounds, {before.bounds.x0 + 10, before.bounds.y0, before.bounds.x1 + 10, before.bounds.y1}, 0.01);
    w.saved_placements(dir, checked);
    w.app->undo();
    w.settle();

    // Delete: one image fewer, back with undo.
    w.click(c);
    w.h->key(tk::Key::Delete);
    w.settle();
    ASSERT_EQ(w.last(), "Delete image");
    EXPECT_FALSE(w.view().edit_text->image);
    EXPECT_EQ(w.images().size() + 1, start.size());
    const std::size_t left = w.saved_placements(dir, checked).size();
    // A bitmap is one drawing of a picture (grouped artwork may draw pictures in its masks).
    if (!before.is_form) {
        EXPECT_EQ(left + 1, traced);
    }
    w.app->undo();
    w.settle();
    EXPECT_EQ(w.images().size(), start.size());
}

TEST(ImageToolOnRealPages, EncryptedFileWithImages) {
    gestures_on("qpdf/encrypted-with-images.pdf");
}

TEST(ImageToolOnRealPages, ClippedImages) {
    gestures_on("pdfjs/issue12798_page1_reduced.pdf");
}

TEST(ImageToolOnRealPages, TheMenuOpensOnlyOnTheSelectedImageAndHidesAgain) {
    QV_REQUIRE_CORPUS();
    Window w(corpus_file("qpdf/encrypted-with-images.pdf"));
    const tk::Rect r = w.image_rect(1);
    const tk::Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    w.click(c, tk::PointerButton::Secondary);
    ASSERT_TRUE(w.view().edit_text->image);
    EXPECT_FALSE(w.has_menu_item("Rotate Clockwise"));
    w.h->move_to({c.x + 3, c.y + 3});
    w.h->step();
    w.click({c.x + 3, c.y + 3}, tk::PointerButton::Secondary);
    EXPECT_EQ(w.view().edit_text->image_menu_page, std::optional<std::uint64_t>(0));
    EXPECT_FALSE(w.view().edit_text->image_menu_blocked);
    EXPECT_TRUE(w.has_menu_item("Rotate Clockwise"));
    EXPECT_TRUE(w.has_menu_item("Replace Image\u2026"));
    // Empty page space: the image menu goes.
    w.h->advance(1);
    w.click({r.max.x + 20, r.min.y - 30}, tk::PointerButton::Secondary);
    EXPECT_FALSE(w.has_menu_item("Rotate Clockwise"));
}

std::string png_file(tkit::TempDir& dir, const std::string& name) {
    std::vector<std::uint8_t> rgba(30 * 20 * 4, 120);
    const auto png = tk::encode_png(30, 20, rgba, {});
    EXPECT_TRUE(png);
    const std::string path = dir.file(name);
    tkit::write_file(path, std::string(png->begin(), png->end()));
    return path;
}

TEST(ImagePickers, AddImageThroughAPresetSelectsTheNewItemInTheEditMode) {
    QV_REQUIRE_CORPUS();
    tkit::TempDir dir;
    Window w(corpus_file("qpdf/encrypted-with-images.pdf"));
    const std::string png = png_file(dir, "pic.png");
    // Two added images first: the new one is item 2.
    for (int i = 0; i < 2; ++i) {
        w.app->pickers.preset = std::vector<std::string>{png};
        quorvant_ui::app::add_image_dialog(*w.app);
        w.settle();
    }
    ASSERT_EQ(w.history(), (std::vector<std::string>{"Add image", "Add image"}));
    w.app->mode = quorvant_ui::state::Mode::AllTools;
    w.app->pickers.preset = std::vector<std::string>{png};
    quorvant_ui::app::add_image_dialog(*w.app);
    w.settle();
    EXPECT_EQ(w.history().size(), 3u);
    EXPECT_EQ(w.app->mode, quorvant_ui::state::Mode::Edit);
    EXPECT_EQ(w.view().content.selected, std::pair(std::uint64_t{0}, std::uint64_t{2}));
}

TEST(ImagePickers, PresetsOtherThanPngAndJpgAndUnreadableFilesChangeNothing) {
    QV_REQUIRE_CORPUS();
    tkit::TempDir dir;
    Window w(corpus_file("qpdf/encrypted-with-images.pdf"));
    const std::string png = png_file(dir, "pic.png");
    for (const std::string& preset : {dir.file("pic.PNG"), dir.file("pic.jpeg"), std::string()}) {
        SCOPED_TRACE(preset);
        tkit::write_file(dir.file("pic.PNG"), tkit::read_file(png));
        w.app->pickers.preset = std::vector<std::string>{preset};
        quorvant_ui::app::add_image_dialog(*w.app);
        w.settle();
        EXPECT_TRUE(w.history().empty());
    }
    // A named pipe in the picture's place is refused at once instead of holding the reader.
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    w.app->pickers.preset = std::vector<std::string>{fifo};
    quorvant_ui::app::add_image_dialog(*w.app);
    w.finish_jobs();
    EXPECT_TRUE(w.history().empty());
    EXPECT_NE(w.app->toast.value_or("").find("Couldn't read"), std::string::npos) << w.app->toast.value_or("");
    // A missing file too.
    w.app->pickers.preset = std::vector<std::string>{dir.file("missing.jpg")};
    quorvant_ui::app::add_image_dialog(*w.app);
    w.finish_jobs();
    EXPECT_TRUE(w.history().empty());
    EXPECT_NE(w.app->toast.value_or("").find("missing.jpg"), std::string::npos) << w.app->toast.value_or("");
}

}  // namespace

}  // namespace image_frame_test
