// The signature dialog in the real window under Xvfb, driven with xdotool: "Change signature"
// opens the pad; a typed name and Apply save the signature and arm its tool, and a click on the
// page places it; a stroke dragged on the Draw tab becomes the initials, placed the same way;
// the Image tab's "Browse…" opens the real file dialog (zenity) where a PNG on white is chosen
// and shown without its white; the Scan tab takes a photo lying on its side, turns it upright
// and allows Apply only once the full scan is in. Every tab is photographed, light and dark.

#include "quorvant/command_line.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace signature_dialog_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_ui::state::ActiveTool;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

// The pad's button of this label: of the buttons so named (a tool bar behind the dialog may
// have its own), the first below the dialog's title.
std::optional<qt::AccessNode> pad_button(Driver& d, const std::string& label) {
    const auto tree = d.tree();
    const qt::AccessNode* title = nullptr;
    for (const auto& n : tree) {
        if (n.role == qt::Role::Label && (n.label.starts_with("Create ") || n.label.starts_with("Change ")) &&
            (n.label.ends_with(" signature") || n.label.ends_with(" initials")))
            title = &n;
    }
    if (!title) return std::nullopt;
    const qt::AccessNode* best = nullptr;
    for (const auto& n : tree) {
        if (n.role != qt::Role::Button || n.label != label || n.bounds.min.y < title->bounds.min.y) continue;
        if (n.bounds.min.x < title->bounds.min.x - 20 || n.bounds.min.x > title->bounds.min.x + 520) continue;
        if (!best || n.bounds.min.y < best->bounds.min.y) best = &n;
    }
    if (!best) return std::nullopt;
    return *best;
}

// Settles, then finds the button again (a dialog that just appeared may still move), and clicks.
bool click_button(Driver& d, const std::string& label) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!pad_button(d, label) && std::chrono::steady_clock::now() < end) d.settle(2);
    d.settle(6);
    const auto b = pad_button(d, label);
    if (!b) return false;
    click(d, b->bounds.center());
    return true;
}

void write_png(const std::string& path, const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    const auto png = quorvant_create::picture::encode_rgba_png(rgba, w, h).value();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
}

// A dark green scribble on white, 240 × 80.
void write_ink_png(const std::string& path) {
    constexpr std::uint32_t w = 240, h = 80;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    for (std::uint32_t x = 20; x < 220; ++x) {
        const double yc = 40 + 22 * std::sin(x / 14.0);
        for (std::uint32_t y = 0; y < h; ++y) {
            if (std::abs(y - yc) > 3) continue;
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            p[0] = 10, p[1] = 90, p[2] = 40;
        }
    }
    write_png(path, rgba, w, h);
}

// A photo of a signed sheet lying on its side: light paper with a shadow, and a pen line that
// runs down the picture (across the sheet), 700 × 1000.
void write_sideways_photo(const std::string& path) {
    constexpr std::uint32_t w = 700, h = 1000;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            const auto paper = static_cast<std::uint8_t>(236 - 30 * (x + y) / (w + h));
            p[0] = p[1] = paper;
            p[2] = static_cast<std::uint8_t>(paper - 6);
        }
    for (std::uint32_t y = 200; y < 800; ++y) {
        const double xc = 350 + 60 * std::sin(y / 30.0) + 25 * std::sin(y / 7.0);
        for (std::uint32_t x = 0; x < w; ++x) {
            if (std::abs(x - xc) > 4) continue;
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            p[0] = 25, p[1] = 35, p[2] = 120;
        }
    }
    write_png(path, rgba, w, h);
}

// A visible window matched by xdotool's `search`, or empty after the time limit.
std::string visible_window(Driver& d, const std::vector<std::string>& match, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> args{"xdotool", "search", "--onlyvisible"};
        args.insert(args.end(), match.begin(), match.end());
        if (auto out = d.tool_out(args)) {
            std::istringstream lines(*out);
            for (std::string id; std::getline(lines, id);) {
                if (!id.empty()) return id;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

void both_themes(Driver& d, const std::string& base) {
    d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
    d.settle(6);
    EXPECT_TRUE(d.screenshot(base + "-light.png"));
    EXPECT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
    d.settle(6);
    EXPECT_TRUE(d.screenshot(base + "-dark.png"));
    EXPECT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));
    d.settle(6);
}

bool page_click(Driver& d, double x, double y) {
    std::optional<qt::Vec2> at;
    d.on_main([&](auto& app) { at = quorvant_test::page_to_window(app, 0, x, y); });
    if (!at) return false;
    d.xdotool({"mousemove", "--window", d.window(), str(at->x), str(at->y)});
    d.settle(4);
    d.xdotool({"click", "1"});
    return true;
}

}  // namespace

TEST(SignatureDialogWindow, TypeDrawImageAndScanMakeMarksThatArePlaced) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "zenity");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    // No session bus: the dialog is zenity's, whatever desktop runs the tests.
    quorvant_test::EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "");
    quorvant_test::EnvVar runtime("XDG_RUNTIME_DIR", dir.file("run").c_str());
    const std::string file = dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string ink = dir.file("ink.png"), photo = dir.file("sideways.png");
    write_ink_png(ink);
    write_sideways_photo(photo);
    {
        quorvant_toolkit::Store store(dir.file("settings"));
        store.set("quorvant", Json{{"author", "Ada Lovelace"}}.dump());
        ASSERT_TRUE(store.flush());
    }
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "signature-dialog");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.set_theme_preference(quorvant_ui::app::Theme::Light);
            (void)app.execute("sign.fill.signature.change");
        }));
        // Type: the author's name is there; a name typed in its place and Apply.
        const auto field = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Type your signature."; }, 30s);
        ASSERT_TRUE(field) << d.labels_seen();
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Create signature"; }, 5s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) { app.sig_draft.text.clear(); }));
        d.settle(6);
        const auto again = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Type your signature."; }, 5s);
        ASSERT_TRUE(again);
        click(d, again->bounds.center());
        d.xdotool({"type", "--delay", "20", "Grace Hopper"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.sig_draft.text == "Grace Hopper"; }, 20s));
        both_themes(d, shots + "/type");
        ASSERT_TRUE(click_button(d, "Apply")) << d.labels_seen();
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return !app.dialog && app.saved_signature && app.saved_signature->typed() &&
                       app.saved_signature->typed()->text == "Grace Hopper" &&
                       app.tool == ActiveTool{ActiveTool::Kind::Fill, 6};
            },
            20s))
            << d.labels_seen();
        ASSERT_TRUE(page_click(d, 200, 300));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1;
            },
            60s))
            << "the typed signature was not placed";

        // Draw: a stroke dragged across the canvas becomes the initials.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.tool = ActiveTool{};
            app.docs[*app.active].selected_comment.reset();
            (void)app.execute("sign.fill.initials.change");
        }));
        ASSERT_TRUE(click_button(d, "Draw")) << d.labels_seen();
        const auto canvas = d.wait_label(qt::Role::Image, [](const std::string& l) { return l == "Drawing area for your initials"; }, 20s);
        ASSERT_TRUE(canvas) << d.labels_seen();
        const qt::Rect c = canvas->bounds;
        d.xdotool({"mousemove", "--window", d.window(), str(c.min.x + 60), str(c.center().y + 20)});
        d.settle(2);
        d.xdotool({"mousedown", "1"});
        for (int i = 1; i <= 16; ++i) {
            const float px = c.min.x + 60 + static_cast<float>(i) * 20;
            const float py = c.center().y + 20 - 30 * std::sin(static_cast<float>(i) / 2.5f);
            d.xdotool({"mousemove", "--window", d.window(), str(px), str(py)});
            d.settle(1);
        }
        d.xdotool({"mouseup", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.sig_draft.ready(); }, 20s));
        both_themes(d, shots + "/draw");
        ASSERT_TRUE(click_button(d, "Apply"));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return !app.dialog && app.saved_initials && app.saved_initials->drawn() &&
                       app.tool == ActiveTool{ActiveTool::Kind::Fill, 7};
            },
            20s));
        ASSERT_TRUE(page_click(d, 150, 420));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 2;
            },
            60s))
            << "the drawn initials were not placed";

        // Image: "Browse…" opens the real file dialog; the PNG typed into it shows without its
        // white.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.tool = ActiveTool{};
            (void)app.execute("sign.fill.signature.change");
        }));
        ASSERT_TRUE(click_button(d, "Image")) << d.labels_seen();
        ASSERT_TRUE(click_button(d, "Browse\u2026")) << d.labels_seen();
        const std::string chooser = visible_window(d, {"--class", "zenity"}, 60s);
        ASSERT_FALSE(chooser.empty()) << "no file dialog showed";
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", chooser, "key", "ctrl+l"}), 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(d.xdotool({"type", "--delay", "15", ink}), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", chooser, "key", "Return"}), 0);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.sig_draft.image.has_value(); }, 60s))
            << "the picture never reached the pad";
        ASSERT_TRUE(d.on_main([](auto& app) {
            // The white became transparent; the ink stayed.
            const auto& px = *app.sig_draft.image->pixels();
            EXPECT_EQ(px[3], 0);
            std::size_t opaque = 0;
            for (std::size_t i = 3; i < px.size(); i += 4) opaque += px[i] == 255;
            EXPECT_GT(opaque, 200u);
        }));
        both_themes(d, shots + "/image");

        // Scan: the sideways photo comes up turned, and Apply waits for the full scan.
        ASSERT_TRUE(click_button(d, "Scan"));
        ASSERT_TRUE(d.on_main([&](auto& app) { app.read_signature_file(photo); }));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.sig_draft.scan.has_value(); }, 60s));
        ASSERT_TRUE(d.on_main([](auto& app) {
            EXPECT_EQ(app.sig_draft.scan->photo.width(), 1000u);  // turned upright
            EXPECT_EQ(app.sig_draft.scan->photo.height(), 700u);
            // While the scan runs the draft is not ready.
            if (app.sig_draft.scan->running()) {
                EXPECT_FALSE(app.sig_draft.ready());
            }
        }));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.sig_draft.ready(); }, 120s)) << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            EXPECT_TRUE(app.sig_draft.scan->settled);
            ASSERT_TRUE(app.sig_draft.image);
            EXPECT_GT(app.sig_draft.image->width(), app.sig_draft.image->height());
        }));
        both_themes(d, shots + "/scan");
        ASSERT_TRUE(click_button(d, "Apply"));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return !app.dialog && app.saved_signature && app.saved_signature->image(); }, 20s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace signature_dialog_window_test
