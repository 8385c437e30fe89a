// The add-text tool in the real program's window under Xvfb, driven with xdotool: a click in the
// margin of tracemonkey's first page opens a box, typed text finished with ✓ is one "Add text",
// the box dragged 80 pixels right and saved is found 80 pixels further right by pdftotext; a
// character no face draws shows the red message, keeps ✓ from finishing and stops Ctrl+S until the
// box is discarded. Screenshots of the box being typed, the selected item with its handles, a
// dragged image over its move pictures and the Fill & Sign field, light and dark, go to
// QV_SCREENSHOT_DIR/add_text when it is set.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace add_text_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_ui::state::ActiveTool;
using namespace std::chrono_literals;

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
}

void click(Driver& d, qt::Vec2 p) {
    move(d, p);
    d.xdotool({"click", "1"});
    d.settle(4);
}

// A slow drag with the primary button, a screenshot half way when `shot` is given.
void drag(Driver& d, qt::Vec2 from, qt::Vec2 by, const std::string& shot = {}) {
    move(d, from);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 8; ++i) {
        move(d, {from.x + by.x * static_cast<float>(i) / 8, from.y + by.y * static_cast<float>(i) / 8});
        if (i == 5 && !shot.empty()) {
            d.settle(10);
            d.screenshot(shot);
        }
    }
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

std::optional<qt::Vec2> at(Driver& d, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, 0, x, y); });
    return p;
}

std::size_t undo_size(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.tab_document(*app.active);
    return doc && doc->editor ? doc->editor->undo.size() : 0;
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

// The first saved word starting with `word`: its left edge in points from the page's left.
std::optional<double> word_left(const std::string& file, const std::string& word) {
    for (const auto& block : quorvant_test::pdftotext_blocks(file, 1))
        for (const auto& w : block)
            if (w.text.starts_with(word)) return w.x0;
    return std::nullopt;
}

std::optional<qt::AccessNode> button(Driver& d, const std::string& label) {
    return d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 30s);
}

void themed(Driver& d, const std::string& path) {
    d.settle(8);
    d.screenshot(path + ".png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); });
    d.settle(10);
    d.screenshot(path + "-dark.png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); });
    d.settle(8);
}

}  // namespace

TEST(AddTextWindow, ATypedBoxIsAddedDraggedAndSavedAndAnUndrawableOneStopsTheSave) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "add_text");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        d.on_main([](auto& app) { (void)app.execute("edit.text"); });
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool.kind == ActiveTool::Kind::AddText; }, 30s));

        // The left margin, level with the abstract.
        const auto in_margin = at(d, 14, 300);
        ASSERT_TRUE(in_margin);
        click(d, *in_margin);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].content.draft.has_value(); }, 30s))
            << "no box opened";
        d.settle(4);
        // The dash by its key name: xdotool's typing of characters off the keymap is unreliable.
        d.xdotool({"type", "--delay", "30", "Approved "});
        // A key off the server's keymap is mapped for the moment of the press and now and then
        // lost on the way: pressed again until it arrives.
        auto dash_arrived = [](auto& app) {
            const auto& draft = app.docs[*app.active].content.draft;
            return draft && draft->text.ends_with("\u2013");
        };
        bool dashed = false;
        for (int i = 0; i < 5 && !dashed; ++i) {
            d.xdotool({"key", "endash"});
            dashed = d.wait_main(dash_arrived, 3s);
        }
        // On a busy server the remapped key can be lost every time; the box then gets the dash
        // as an input method would hand it over, with the rest of the text: text handed to the
        // box this way leaves its caret where it was, so keys typed after it would land before it.
        if (dashed) {
            d.xdotool({"type", "--delay", "30", " Q3"});
        } else {
            d.on_main([](quorvant_ui::app::QuorvantApp& app) {
                if (auto& draft = app.docs[*app.active].content.draft) draft->text += "\u2013 Q3";
            });
        }
        std::string typed;
        ASSERT_TRUE(d.wait_main(
            [&](auto& app) {
                const auto& draft = app.docs[*app.active].content.draft;
                typed = draft ? draft->text : "(no box)";
                return typed == "Approved \u2013 Q3";
            },
            30s))
            << "the typing did not reach the box: " << typed;
        themed(d, shots + "/draft");

        const auto done = button(d, "Done adding text");
        ASSERT_TRUE(done) << d.labels_seen();
        click(d, {(done->bounds.min.x + done->bounds.max.x) / 2, (done->bounds.min.y + done->bounds.max.y) / 2});
        ASSERT_TRUE(d.wait_main([](auto& app) { return undo_size(app) == 1; }, 60s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Add text"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].content.selected.has_value(); }, 30s))
            << "the new box is not selected";
        themed(d, shots + "/selected");

        // The box's place on screen, then 80 pixels to the right.
        std::optional<qt::Rect> box;
        double zoom = 1;
        d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
            const auto& view = app.docs[*app.active];
            const auto* doc = app.tab_document(*app.active);
            const auto scan = doc->markers(app.session.services());
            for (const auto& [p, xf] : view.page_xforms) {
                if (p != 0 || !scan || scan->items.empty()) continue;
                box = quorvant_ui::tools::content_ui::screen_rect(xf, doc->info.pages, 0, scan->items[0].content.rect());
                zoom = static_cast<double>((xf.screen.max.x - xf.screen.min.x) / xf.view_size.x);
            }
        });
        ASSERT_TRUE(box);
        d.xdotool({"key", "ctrl+s"});
        std::optional<double> left;
        ASSERT_TRUE(Driver::wait([&] { return (left = word_left(file, "Approved")).has_value(); }, 90s))
            << "the saved page holds no added text";
        drag(d, {box->min.x + 10, (box->min.y + box->max.y) / 2}, {80, 0});
        ASSERT_TRUE(d.wait_main([](auto& app) { return undo_size(app) == 2; }, 60s));
        EXPECT_EQ(history(d), (std::vector<std::string>{"Add text", "Edit content"}));
        d.xdotool({"key", "ctrl+s"});
        std::optional<double> moved;
        EXPECT_TRUE(Driver::wait(
            [&] {
                moved = word_left(file, "Approved");
                return moved && std::fabs(*moved - *left - 80 / zoom) < 1.0;
            },
            90s))
            << "saved at " << (moved ? *moved : -1) << ", was " << *left << ", zoom " << zoom;

        // A character no face draws (an unassigned code point): the red message, ✓ does nothing and the save is refused.
        const auto lower = at(d, 14, 380);
        ASSERT_TRUE(lower);
        click(d, *lower);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].content.draft.has_value(); }, 30s));
        d.settle(4);
        d.xdotool({"type", "--delay", "30", "\u0378"});
        // xdotool cannot always type a character the server's keymap lacks; the box then gets it
        // as an input method would hand it over.
        auto has_it = [](auto& app) {
            const auto& draft = app.docs[*app.active].content.draft;
            return draft && draft->text.find("\u0378") != std::string::npos;
        };
        if (!d.wait_main(has_it, 5s)) {
            d.on_main([](quorvant_ui::app::QuorvantApp& app) {
                if (auto& draft = app.docs[*app.active].content.draft) draft->text += "\u0378";
            });
        }
        ASSERT_TRUE(d.wait_main(has_it, 10s));
        const auto message = d.wait_label(
            qt::Role::Label, [](const std::string& l) { return l.find("U+0378") != std::string::npos; }, 30s);
        ASSERT_TRUE(message) << "no message; seen: " << d.labels_seen();
        themed(d, shots + "/undrawable");
        const auto done2 = button(d, "Done adding text");
        ASSERT_TRUE(done2);
        click(d, {(done2->bounds.min.x + done2->bounds.max.x) / 2, (done2->bounds.min.y + done2->bounds.max.y) / 2});
        d.settle(8);
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].content.draft.has_value(); }, 10s));
        const auto written = std::filesystem::last_write_time(file);
        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l.find("U+0378") != std::string::npos &&
                                                                         l.find("Choose supported text") != std::string::npos; },
                                      30s));
        d.settle(20);
        EXPECT_EQ(std::filesystem::last_write_time(file), written) << "nothing was written";
        EXPECT_EQ(history(d).size(), 2u);
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.docs[*app.active].content.draft; }, 30s));

        // An added image dragged with the edit tool: the page without it and the item alone.
        std::vector<std::uint8_t> rgba(60 * 40 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 220, rgba[i + 1] = 60, rgba[i + 2] = 40, rgba[i + 3] = 255;
        const auto png = qt::encode_png(60, 40, rgba, {});
        ASSERT_TRUE(png);
        ASSERT_TRUE(d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
            (void)app.apply_edit(quorvant_engine::edit::AddImage{
                quorvant_engine::edit::Rect{20, 420, 140, 500}, "red.png",
                std::make_shared<const std::vector<std::uint8_t>>(*png), 0});
            app.tool = ActiveTool{ActiveTool::Kind::EditText, 0};
        }));
        std::optional<qt::Rect> image;
        ASSERT_TRUE(d.wait_main(
            [&](quorvant_ui::app::QuorvantApp& app) {
                const auto* doc = app.tab_document(*app.active);
                const auto scan = doc->markers(app.session.services());
                for (const auto& [p, xf] : app.docs[*app.active].page_xforms)
                    if (p == 0 && scan && scan->items.size() == 2)
                        image = quorvant_ui::tools::content_ui::screen_rect(xf, doc->info.pages, 0, scan->items[1].content.rect());
                return image.has_value();
            },
            30s));
        const qt::Vec2 middle{(image->min.x + image->max.x) / 2, (image->min.y + image->max.y) / 2};
        click(d, middle);
        drag(d, middle, {120, 60}, shots + "/image-dragged.png");
        ASSERT_TRUE(d.wait_main([](auto& app) { return undo_size(app) == 4; }, 60s));
        EXPECT_EQ(history(d).back(), "Edit content");
        d.settle(6);
        d.screenshot(shots + "/image-after.png");

        // The Fill & Sign field, typed into.
        d.on_main([](quorvant_ui::app::QuorvantApp& app) {
            app.tool = ActiveTool{ActiveTool::Kind::Select, 0};
            app.docs[*app.active].fill_text = quorvant_ui::canvas::FillText{0, {320, 560}, "", 12};
        });
        ASSERT_TRUE(d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Text to place"; }, 30s));
        d.settle(4);
        d.xdotool({"type", "--delay", "30", "Ada"});
        themed(d, shots + "/fill-sign");
        d.xdotool({"key", "Escape"});
        d.settle(4);
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// Text in characters the standard fonts lack, handed to a box as an input method would: no
// red message, ✓ adds it, and the saved page gives it back to pdftotext as typed.
TEST(AddTextWindow, TextTheStandardFontsLackIsAddedAsTyped) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "add_text");
    const std::string text = "\u041f\u0440\u0438\u0432\u0435\u0442 \u0141\u00f3d\u017a \u03a9mega \u6771\u4eac";
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        d.on_main([](auto& app) { (void)app.execute("edit.text"); });
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool.kind == ActiveTool::Kind::AddText; }, 30s));
        const auto in_margin = at(d, 14, 300);
        ASSERT_TRUE(in_margin);
        click(d, *in_margin);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].content.draft.has_value(); }, 30s));
        d.settle(4);
        d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
            if (auto& draft = app.docs[*app.active].content.draft) draft->text = text;
        });
        d.settle(8);
        EXPECT_FALSE(d.wait_label_ever([](const std::string& l) { return l.find("Choose supported text") != std::string::npos; }, 2s))
            << "the box refused what a covering face draws";
        themed(d, shots + "/covered-draft");
        const auto done = button(d, "Done adding text");
        ASSERT_TRUE(done) << d.labels_seen();
        click(d, {(done->bounds.min.x + done->bounds.max.x) / 2, (done->bounds.min.y + done->bounds.max.y) / 2});
        ASSERT_TRUE(d.wait_main([](auto& app) { return undo_size(app) == 1; }, 60s)) << d.labels_seen();
        d.settle(10);
        d.screenshot(shots + "/covered-added.png");
        d.xdotool({"key", "ctrl+s"});
        std::string saved;
        EXPECT_TRUE(Driver::wait(
            [&] {
                saved = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", file, "-"}).out;
                return saved.find(text) != std::string::npos;
            },
            90s))
            << saved.substr(0, 600);
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace add_text_window_test
